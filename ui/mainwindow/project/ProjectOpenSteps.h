#pragma once
// The pure steps of opening a project file: which road a path takes, the
// fingerprint of a project's content and the text that says where a received
// copy started from.

#include <QString>
#include <QStringList>

namespace morvellan {
struct ProjectState;
}

namespace projectopen {

/** The road of a file: a foreign importer or the own reader. */
enum class Route { Fl, DawProject, Rpp, Als, Song, Logic, Flm, Aaf, Own };

/** The first matching road by the end of the path, letter case ignored;
    anything unrecognised is read as an own project. */
Route routeFor(const QString& path);

/** The origin line of a copy ("It started from ...") from the copy's lineage and
    the user's, oldest first, ending ".\n\n"; empty without a shared entry. */
QString copyOriginText(const QStringList& copyLineage, const QStringList& ownLineage);

} // namespace projectopen

/** MD5 of the compact JSON of the state with its lineage emptied, 32 lower-case hex digits. */
QString projectFingerprint(const morvellan::ProjectState& state);
