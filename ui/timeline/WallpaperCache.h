#pragma once
// The timeline's wallpaper: the picture decoded once per file and blur, and
// composed over the lane colour once per size, ratio, colour, strength and fit.
// [[ gui_thread ]]

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

struct Wallpaper
{
    QString picture;        // empty: no wallpaper
    double strength = 0.42; // 0..1, how much of the picture shows
    double blur = 0.6;      // 0..1
    int fit = 0;            // 1 tile, else cover
};

class WallpaperCache
{
public:
    /** The composed picture for a viewport of that logical size, or a null pixmap. */
    QPixmap pixmapFor(const Wallpaper& wallpaper, QSize size, double ratio, const QColor& base);
    static QImage loadPicture(const Wallpaper& wallpaper);
    static QPixmap compose(const QImage& picture, const Wallpaper& wallpaper, QSize device, double ratio,
                           const QColor& base);
    void clear();

    int decodes = 0;
    int compositions = 0;

private:
    QString m_sourceKey;
    QImage m_decoded;
    QString m_scaledKey;
    QPixmap m_composed;
};
