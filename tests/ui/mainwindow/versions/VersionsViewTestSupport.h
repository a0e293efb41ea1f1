#pragma once
// Shared by the tool window, project picture and quick clip window tests.

#include <QDir>
#include <QString>

/** Where a test's screenshot goes: <artefacts>/<name>, the folder made. */
inline QString shot(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}
