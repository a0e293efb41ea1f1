#pragma once
// The overlay's child views as far as the overlay drives them: the rail of
// sections, the card grid with its format fan, the result list, the options
// bar, the destination hint and the fader. They keep what they are handed and
// report presses through their callbacks. [[ gui_thread ]]

#include "ui/browser/spotlight/SpotlightEntry.h"
#include "ui/browser/spotlight/SpotlightKit.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

class QTimer;

namespace spotlight {

/** The callbacks the grid and the list share. */
struct EntryViewCalls {
    std::function<const Entry*(int)> entryAt;
    std::function<void(int)> activate;
    std::function<void(int, const QPoint&)> contextMenu;
    std::function<void()> selectionChanged;
};

/** The category column: rows under small headers with counts, an animated highlight on the current key. */
class RailView : public QWidget
{
public:
    struct Row {
        bool header = false;
        QString key;
        QString label;
        int count = 0;
    };
    explicit RailView(QWidget* parent = nullptr);
    ~RailView() override;
    void setRows(const QList<Row>& rows, const QString& currentKey);
    QList<Row> rows;
    QString currentKey;
    std::function<void(const QString&)> choose;

    /** 12 px above and below; headers 36 px, items 32 px. */
    int contentHeight() const;
    /** The item row at the height, -1 for a header or none. */
    int rowAt(int y) const;
    double highlightY() const { return m_highlightY; }
    double scrollPosition() const { return m_scroll; }
    double scrollMaximum() const { return m_maximum; }
    bool step(double dt);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void recomputeMaximum();
    int currentTop() const;
    int m_hover = -1;
    QHash<int, double> m_glow;
    double m_scroll = 0;
    double m_target = 0;
    double m_maximum = 0;
    double m_highlightY = -1;
    std::unique_ptr<Pulse> m_pulse;
};

/** The picture grid: cards with pictures and captions under group headers, a
    selection ring that follows the current card, and the format fan's state. */
class GridView : public QWidget
{
public:
    struct Group {
        QString title;
        QString subtitle;
        QList<int> entries;
    };
    struct Header {
        QRectF rect;
        QString title;
        QString subtitle;
    };
    struct Card {
        QRectF rect;
        QRectF picture;
        int entry = -1;
        QImage image;
        double imageRatio = 0;
        bool cached = false;
        QList<QRectF> chips;
    };
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    /** Takes the groups and scrolls to the top; no card is current. */
    void setGroups(const QList<Group>& groups);
    QList<Group> groups;

    /** Every entry index of the groups in order. */
    QList<int> cardOrder() const;
    /** The entry index of the current card, -1 for none. */
    int currentCard = -1;
    /** Columns of the last layout. */
    int columns = 2;
    /** Left, Right, Up and Down move the current card (the first when there is none); true when used. */
    bool moveByKey(int key);
    /** Makes the card (an index into the cards) current and scrolls it into view. */
    void setCurrent(int card);
    /** Makes the entry's card current when the grid shows it; false when it does not. */
    bool selectEntry(int entry);

    // Layout: columns of 216 px or more, pictures at 0.62 of the card width.
    void layoutCards();
    const QList<Card>& cards() const { return m_cards; }
    const QList<Header>& headers() const { return m_headers; }
    int cardAt(const QPoint& at) const;
    int contentHeight() const { return m_contentHeight; }
    double scrollPosition() const { return m_scroll; }
    double scrollTarget() const { return m_target; }
    double scrollMaximum() const { return m_maximum; }
    QRectF ringRect() const { return m_ring; }
    double reveal() const { return m_reveal; }
    qint64 busyUntil = 0;
    int captionCacheSize() const { return int(m_captions.size()); }
    /** One frame; true while something moves. */
    bool step(double dt);
    void kick();

    // The format fan over a card: choice 0 is the entry itself, k its other format k - 1.
    /** Opens the fan over the card (an index into the cards) with the choice highlighted. */
    void openFan(int card, int choice);
    /** A fan is open or opening. */
    bool fanOpen() const { return m_fanCard >= 0 && m_fanTarget > 0; }
    int fanCard() const { return m_fanCard; }
    double fanOpenness() const { return m_fanOpenness; }
    int fanChoice = 0;
    int fanChoiceCount() const;
    void closeFan();
    void chooseFanChoice(int choice);
    /** Choice a's rectangle at openness x in content coordinates, and its tilt in degrees. */
    QRectF fanChoiceRect(int choice, double openness, double* tilt = nullptr) const;
    /** The choice under the point (widget coordinates), -1 for none. */
    int fanChoiceAt(const QPointF& at) const;
    /** The choice's title: "VST2, 32-bit" for a 32-bit VST2 variant, else its format. */
    static QString fanChoiceTitle(const Entry& choice);
    static QString fanChoiceSubtitle(const Entry& choice, int index);
    static QString fanHintText();
    /** Test seam: fixes the openness (as a finished animation would). */
    void setFanOpenness(double openness) { m_fanOpenness = openness; }
    /** The card (an index into the cards) of the entry, -1 when the grid does not show it. */
    int cardOfEntry(int entry) const;
    /** Loading placeholders of the last frame (shimmers and pictures still fading in). */
    int placeholderCount() const { return int(m_placeholders.size()); }

    void restartReveal();
    int reveals = 0;
    double scrollTop = 0;

    EntryViewCalls calls;
    std::function<void(int entry, int choice)> formatChosen;

    /** Pixel scrolling off (as MORVELLAN_SPOTLIGHT_FULL_REPAINT does), for measurement. */
    static void setFullRepaint(bool full);

    struct Stats {
        int paints = 0;
        int fullUpdates = 0;
        int scrollUpdates = 0;
        double totalMs = 0;
        double longestMs = 0;
        qint64 area = 0;
    } stats;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const Entry* fanChoiceEntry(int choice) const;
    void paintFan(QPainter& painter, const QRectF& culled);
    void paintCardPicture(QPainter& painter, Card& card, const Entry& entry, double opacity);
    void applyScroll();
    void paintGhostCards(QPainter& painter, const Card& card, const Entry& entry);
    void paintFormatChips(QPainter& painter, Card& card, const Entry& entry);
    QImage captionImage(const Entry& entry, int index, int width, bool current);

    QList<Card> m_cards;
    QList<Header> m_headers;
    int m_hover = -1;
    int m_lastHover = -1;
    QHash<int, double> m_glow;
    double m_scroll = 0;
    double m_target = 0;
    double m_maximum = 0;
    int m_applied = 0;
    int m_contentHeight = 0;
    QRectF m_ring;
    double m_ringAlpha = 0;
    double m_reveal = 1;
    bool m_shimmerSeen = false;
    QList<QRectF> m_placeholders;
    int m_pressed = -1;
    QPoint m_pressAt;
    QTimer* m_pressTimer = nullptr;
    QHash<quint64, QImage> m_captions;
    QString m_captionTheme;
    double m_captionRatio = 0;
    int m_fanCard = -1;
    double m_fanOpenness = 0;
    double m_fanTarget = 0;
    QHash<int, QImage> m_fanPictures;
    std::unique_ptr<Pulse> m_pulse;
};

/** The result list with group headers on the left and the detail of the current row on the right. */
class ResultsView : public QWidget
{
public:
    struct Row {
        bool header = false;
        QString title;
        int entry = -1;
        QString note;
    };
    explicit ResultsView(QWidget* parent = nullptr);
    ~ResultsView() override;

    /** Takes the rows, scrolls to the top and makes the first item row current. */
    void setRows(const QList<Row>& rows);
    QList<Row> rows;
    /** The current row (an item row), -1 for none. */
    int current() const { return m_current; }
    /** Makes the item row current and scrolls it (with a header just above it) into view. */
    void setCurrent(int row);
    QString emptyText;

    void restartReveal();
    void clearRowCache();
    int reveals = 0;
    int cacheClears = 0;

    // Geometry: the list column, 28 px headers, 50 px items, 10 px above and below.
    int listWidth() const;
    int contentHeight() const;
    int rowTop(int row) const;
    /** The item row under the point in the list column, -1 for a header or none. */
    int rowAt(const QPoint& at) const;
    double scrollPosition() const { return m_scroll; }
    double scrollTarget() const { return m_target; }
    double scrollMaximum() const { return m_maximum; }
    double highlightY() const { return m_highlightY; }
    double reveal() const { return m_reveal; }
    double crossfade() const { return m_crossfade; }
    int detailEntry() const { return m_detail; }
    int previousDetailEntry() const { return m_previousDetail; }
    qint64 busyUntil = 0;
    /** One frame; true while something moves. */
    bool step(double dt);
    void kick();

    EntryViewCalls calls;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int rowHeight(int row) const;
    void recomputeMaximum();
    void syncDetail();
    void applyScroll();
    QImage rowTextImage(int row, int width);
    void paintDetail(QPainter& painter, int entry, double opacity, double drop);
    void paintIcon(QPainter& painter, const Entry& entry, const QRectF& rect, double opacity);

    int m_current = -1;
    int m_hover = -1;
    QHash<int, double> m_glow;
    double m_scroll = 0;
    double m_target = 0;
    double m_maximum = 0;
    int m_applied = 0;
    double m_highlightY = -1;
    double m_reveal = 1;
    double m_crossfade = 1;
    int m_detail = -1;
    int m_previousDetail = -1;
    bool m_detailWaiting = false;
    QHash<QString, QImage> m_textCache;
    std::unique_ptr<Pulse> m_pulse;
};

/** "Effects", "Instruments", "All". */
QString kindLabel(int index);

/** The strip under the search row: the kind selector with counts, the Format and
    Maker chips and Rescan. It draws and reports presses. */
class OptionsBar : public QWidget
{
public:
    explicit OptionsBar(QWidget* parent = nullptr);
    ~OptionsBar() override;
    int kindIndex = 0;
    int effectCount = 0;
    int instrumentCount = 0;
    bool locked = false;
    QString formatLabel;
    QString makerLabel;
    bool rescanOffered = false;
    std::function<void(int)> kindChosen;
    std::function<void(const QPoint&)> formatPressed;
    std::function<void(const QPoint&)> makerPressed;
    std::function<void()> rescanPressed;

    void layoutRects();
    QRectF segmentRect(int i) const { return m_segments[std::clamp(i, 0, 2)]; }
    QRectF groupRect() const { return m_group; }
    QRectF formatChipRect() const { return m_format; }
    QRectF makerChipRect() const { return m_maker; }
    QRectF rescanRect() const { return m_rescan; }
    QRectF highlightRect() const { return m_highlight; }
    int hover() const { return m_hover; }
    /** One frame of the highlight sliding to the kind's segment; true while it moves. */
    bool step(double dt);
    void kick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintChip(QPainter& painter, const QRectF& rect, const QString& label, const QString& value, bool hovered);
    QRectF m_segments[3];
    QRectF m_group;
    QRectF m_format;
    QRectF m_maker;
    QRectF m_rescan;
    QRectF m_highlight;
    int m_hover = 0;
    std::unique_ptr<Pulse> m_pulse;
};

/** The "You choose where it goes" bubble under the search field. */
class DestinationHint : public QWidget
{
public:
    DestinationHint(const QString& title, const QString& body, QWidget* parent = nullptr);
    std::function<void()> callback;
    QString title;
    QString body;
    double arrowX = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

/** Stands over the parent while the overlay fades: a picture of the parent and the
    panel's picture at a position, drawn at an opacity and dropped by some pixels. */
class FadeCover : public QWidget
{
public:
    explicit FadeCover(QWidget* parent);
    QPixmap background;
    QPixmap panel;
    QPoint panelAt;
    double opacity = 0;
    double drop = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** A picture of a region fading out with a drift. */
class Fader : public QWidget
{
public:
    Fader(const QPixmap& picture, double drift, int durationMs, QWidget* parent);
    void start();
    QPixmap picture;
    double drift = 0;
    int duration = 150;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QElapsedTimer m_elapsed;
    std::unique_ptr<Pulse> m_pulse;
};

} // namespace spotlight
