#pragma once

// Which command-line argument names the project to open at launch, and which
// file kinds count as openable then (also for paths handed over by a second
// launch).

#include <QString>
#include <QStringList>

namespace projectlaunch {

/** The openable project extensions, leading point included, in their fixed order. */
const QStringList& projectExtensions();

/** True when the text ends with one of the project extensions (letter case
    ignored). No file-system access. */
bool hasProjectExtension(const QString& text);

/** The absolute, cleaned path of the project named on the command line
    (program path first in the list), or empty. Any argument beginning with
    "-" means there is none. */
QString launchFileFromArguments(const QStringList& arguments);

} // namespace projectlaunch
