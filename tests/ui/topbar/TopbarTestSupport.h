#pragma once
// Shared helpers of the top-bar tests: the Inter files loaded once, and PNGs
// written to the artefacts folder.

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QString>
#include <QWidget>

namespace topbartest {

inline void loadInter()
{
    static const bool loaded = [] {
        for (const char* file : { "Inter-Regular.otf", "Inter-Light.otf", "Inter-Medium.otf", "Inter-SemiBold.otf" })
            QFontDatabase::addApplicationFont(QStringLiteral(MORVELLAN_INTER_DIR "/") + QLatin1String(file));
        return true;
    }();
    (void)loaded;
}

inline QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + name;
}

/** Renders the widget at its own size and writes it; returns the image. */
inline QImage shoot(QWidget& w, const QString& name)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image);
    image.save(artefact(name));
    return image;
}

} // namespace topbartest
