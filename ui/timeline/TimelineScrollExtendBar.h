#pragma once
// The arrangement's horizontal scroll bar and zoom control, under the
// timeline. The range reaches 4 bars past the last clip and never less than
// the view's minimum scene; with the song map on, the groove shows a miniature
// of the song, a row per timeline row that holds clips. [[ gui_thread ]]

#include "ui/kit/ScrollExtendBar.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <functional>

class TimelineView;

/** One clip of the song map. */
struct SongMapBlock
{
    int row = 0;
    double start = 0.0;
    double length = 0.0;
    QRgb colour = 0;
};

/** The view's visible clips as map blocks, rows numbered by the distinct row tops
    that hold clips; the row count goes to rows. */
QList<SongMapBlock> songMapBlocks(const TimelineView& view, int* rows);
/** The y of map row r of n on a band of bandHeight pixels (2 px rows when they fit, else 1 px,
    else squeezed). */
int songMapRowY(int row, int rows, int bandHeight);
/** The row's pixel height on the band. */
int songMapRowHeight(int rows, int bandHeight);
/** A block's left pixel and width on a picture w wide, or false when it lies outside. */
bool songMapBlockPixels(double start, double length, double contentStart, double contentLength, int w, int* left,
                        int* width);
/** The zoom log's line for one applied view (without the time stamp). */
QString timelineZoomLogLine(double requestedSpan, double requestedStart, double appliedStart, double spp, int width,
                            double barSeconds, double zoomPercent, double minZoomFactor, int scroll, int scrollMax,
                            double sceneWidth);

class TimelineScrollExtendBar : public ScrollExtendBar
{
    Q_OBJECT
public:
    explicit TimelineScrollExtendBar(QWidget* parent = nullptr);

    void setTimelineView(TimelineView* view);
    TimelineView* timelineView() const { return m_view; }
    /** The track colours' change counter (the window's); unset: 0. */
    std::function<quint64()> trackColourRevision;
    /** Draw the song map (the theme's "scrollBar.songMap" choice). */
    void setSongMapShown(bool on);
    bool songMapShown() const { return m_songMap; }

    bool hasView() const override { return m_view != nullptr; }
    double contentLength() const override;
    double musicLength() const override;
    double visibleSpan() const override;
    double scrollPosition() const override;
    void applyScroll(double start) override;
    void applyView(double span, double start) override;
    double minVisibleSpan() const override;
    double maxVisibleSpan() const override;
    std::int64_t viewPaintCount() const override;

    /** How often the song-map picture was drawn anew. */
    int songMapRenders() const { return m_renders; }
    /** The last zoom log line (kept also when the log is off). */
    const QString& lastZoomLogLine() const { return m_lastLogLine; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double barSeconds() const;
    int viewWidth() const;
    void paintSongMapBar(QPainter& p);
    const QPixmap* renderSongMap(const QRectF& plate, double ratio);

    QPointer<TimelineView> m_view;
    bool m_songMap = false;
    struct Key {
        qint64 clips = -1;
        quint64 colours = 0, tones = 0;
        QRgb fill = 0; // the colour of tracks without one
        double length = -1.0, start = 0.0;
        int width = 0, band = 0, ratio = 0;
        bool operator==(const Key&) const = default;
    } m_key;
    QPixmap m_picture;
    int m_band = 0;
    int m_renders = 0;
    QString m_lastLogLine;
};
