#pragma once
// Pictures of browser and library rows: the file tree's icons, square
// thumbnails of the cover art inside audio files, and the generated covers
// of packs without a picture. [[ gui_thread ]]

#include <QColor>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;
class QWidget;

class MorvellanFileIconProvider : public QFileIconProvider
{
public:
    MorvellanFileIconProvider();

    QIcon icon(const QFileInfo& info) const override;
    QIcon icon(IconType type) const override;

    bool lineIcons() const { return m_lineIcons; }

private:
    QIcon m_folder;
    bool m_lineIcons = false;
    QIcon m_drive;
    QIcon m_sample;
    QIcon m_file;
    mutable QHash<QString, QIcon> m_bySuffix;
};

namespace audiocoverart {

/** ".mp3", ".flac", ".m4a", ".mp4" or ".aac", any case. */
bool canHaveCoverArt(const QString& path);
/** The embedded cover cut square at size x ratio pixels; empty while it is read or when there is none. */
QPixmap thumbAsync(const QString& path, int logicalSize, double ratio, QWidget* requester);
/** The square cut of a picture: scaled to fill n x n, centre kept. [[ any_thread ]] */
QImage squareCover(const QImage& picture, int n);

} // namespace audiocoverart

/** 1 drums, 2 MIDI and melodic, 3 keys, 4 other, from words in the name and tags. */
int packKind(const QString& name, const QStringList& tags = {});

/** A cover made from the name: pads, note bars, a keyboard or waveform bars
    (kind 0: from the name); invalid colours come from the name. */
void paintPlaceholderCover(QPainter& painter, const QRectF& rect, const QString& name, int kind, QColor a, QColor b);
