#pragma once

// The sentence shown for an earlier run that ended without quitting and
// without a crash record.

#include <QByteArray>
#include <QString>

namespace crashreports {

/** Reads a stored blackbox record (74,536 bytes): the exit breadcrumb gives
    "Something other than Morvellan ended the process.", a context text naming
    a third-party plug-in gives the plug-in sentence, anything else (a short
    record too) gives empty text. */
QString explainExit(const QByteArray& record);

} // namespace crashreports
