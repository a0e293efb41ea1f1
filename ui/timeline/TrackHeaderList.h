#pragma once
// The list of track headers to the left of the timeline: one row per
// timeline row, scrolled per pixel in step with the timeline by the main
// window, with the "+ Add Track" footer floating under the last row. Each
// paint records where every visible header was drawn so that a check can
// log headers drawn away from their row. [[ gui_thread ]]

#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>

class TrackHeaderWidget;

class TrackHeaderList : public QListWidget
{
    Q_OBJECT
public:
    struct PaintRecord {
        QPointer<TrackHeaderWidget> header;
        int track = -1;          // the track the header showed when painted
        std::int32_t row = -1;
        QRect headerGeometry;
        QRect rowRect;
    };

    explicit TrackHeaderList(QWidget* parent = nullptr);

    /** Puts the footer under the last row: x 10, y content - scroll + 10,
        width viewport - 20 (at least 40), height 28 in the kit style, else 38. */
    void placeFooter();
    /** Lays the rows out and sets the scroll range at once. */
    void relayoutNow();
    /** Room below the last row, so that the footer can be scrolled into view. */
    static constexpr int kRoomBelow = 62;
    /** The height of the laid-out rows. */
    int contentHeight() const;

    QPointer<QWidget> footer;        // the add-track button, not owned
    QList<PaintRecord> paintRecords;
    bool checkScheduled = false;
    std::int32_t loggedCount = 0;
    /** The header paint check; takes the records away. Empty: the records are dropped. */
    std::function<void(TrackHeaderList*)> paintCheck;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
};

/** The header paint check: logs each header that still shows the same track
    but was not drawn over its row to "track_header_paint.log" in `folder`,
    at most 40 lines per list. */
void checkHeaderPaint(TrackHeaderList* list, const QString& folder);
