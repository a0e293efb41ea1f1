#pragma once
// The files an SFZ instrument needs: the SFZ file, the SFZ files it includes and
// the sample files it names that exist here. Used when a project's media are
// collected or packed, so only files that can belong to an instrument are
// listed: included files must be SFZ files and samples must be audio files.

#include <QHash>
#include <QSet>
#include <set>
#include <QString>
#include <QStringList>

/** Absolute, cleaned, unique paths sorted case-sensitively; empty when the file
    cannot be read or the scan stopped, with the reason (file and line) in
    `error`. [[ any_thread ]] */
QStringList sfzReferencedFiles(const QString& sfzPath, QString* error = nullptr);

/** The text without block comments (across lines, up to the nearest end) and
    then without line comments (up to the line break); an unclosed block stays.
    [[ any_thread ]] */
QString stripSfzComments(QString text);

/** What one scan has read so far. Defines hold their values expanded when they
    were defined; `expanded` counts the characters the scan has produced. */
struct SfzScan {
    QHash<QString, QString> defines;
    std::set<qsizetype> nameLengths; // of the defined names, for the longest match
    QString defaultPath;
    QSet<QString> files;
    qsizetype expanded = 0;
    QString error;
};

/** The SFZ scanner: adds `sfzPath` (cleaned) and what it names to the scan's
    files. Includes are followed to a depth of 16 and each file is read once;
    relative samples are put behind the current default_path and then joined to
    `baseFolder`. A <control> header resets default_path. Stops with false and
    the scan's error after 1,024 define names or 1 MiB of expanded text. */
bool collectSfzRegions(const QString& sfzPath, const QString& baseFolder, SfzScan& scan, int depth);
