#pragma once
// The files an SFZ instrument needs: the SFZ file, the SFZ files it includes and
// the sample files it names that exist here. Used when a project's media are
// collected or packed, so only files that can belong to an instrument are
// listed: included files must be SFZ files and samples must be audio files.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

/** Absolute, cleaned, unique paths sorted case-sensitively; empty when the file
    cannot be read. [[ gui_thread ]] */
QStringList sfzReferencedFiles(const QString& sfzPath);

/** The text without block comments (across lines, up to the nearest end) and
    then without line comments (up to the line break); an unclosed block stays.
    [[ any_thread ]] */
QString stripSfzComments(QString text);

/** The SFZ scanner: adds `sfzPath` (cleaned) and what it names to `files`.
    Includes are followed to a depth of 16 and each file is read once; relative
    samples are put behind the current default_path and then joined to
    `baseFolder`. A <control> header resets default_path. Nothing is reported. */
void collectSfzRegions(const QString& sfzPath, const QString& baseFolder, QHash<QString, QString>& defines,
                       QString& defaultPath, QSet<QString>& files, int depth);
