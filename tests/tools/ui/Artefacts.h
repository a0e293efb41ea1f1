#pragma once
// Pictures the audio-tool tests leave for a look.

#include <QDir>
#include <QImage>
#include <QString>

inline void saveArtefact(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(TOOLS_ARTEFACT_DIR));
    image.save(QStringLiteral(TOOLS_ARTEFACT_DIR "/") + name);
}
