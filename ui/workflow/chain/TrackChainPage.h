/*
 * Declares the data and the widget for the card row. One int names a clickable spot throughout:
 * partAt returns it for a position, activatePart takes it, and hoverAmount is asked with it. It is
 * an int rather than a PartId because effect cards have ids counted up from a base. The rectangles
 * are state kept between events, filled by layout, so the getters that return them give null
 * rectangles until cards have been laid out.
 */
#pragma once
// A track's sound path as a row of cards in the bottom pane: MIDI effects,
// instrument, effects and an add card. The page keeps no project data; its
// owner hands it a Content record and performs every action through the
// callbacks. [[ gui_thread ]]

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace trackchain {

struct EffectEntry
{
    // Also feeds animationKey for racks, so a negative index would break the separation between
    // rack keys and plugin ids.
    int insertIndex = 0;
    int pluginId = 0; // 0 for a rack
    QString name;
    bool off = false;
    bool isRack = false;
    QPixmap picture;

    /** The key of its appear animation. */
    int animationKey() const { return pluginId > 0 ? pluginId : -insertIndex - 1000; }
    // QPixmap has no equality operator, so this cannot be defaulted. A new field takes part in the
    // comparison only once it is added to the definition.
    bool operator==(const EffectEntry& o) const;
};

struct Content
{
    // Stays -1 in a default Content, which thus names no track.
    int track = -1;
    QString name;
    QColor color;
    int instrumentId = 0;
    QString instrumentName;
    QPixmap instrumentPicture;
    bool isAudio = false;
    QList<QString> midiEffects;
    QList<EffectEntry> effects;

    // Comparing the effects lists uses EffectEntry's operator, so a change to that one also
    // changes when two Contents count as equal.
    bool operator==(const Content& o) const;
};

// Fixed parts stay below 1000. The three effect bases lie 1000 apart, which leaves indices 0 to
// 999 for each kind: base 2000 plus index 3 is 2003, still short of EffectWindowBase. A new fixed
// part must not reach 1000.
enum PartId : int {
    None = 0,
    NotesTab = 1,
    CloseButton = 2,
    ColorChip = 3,
    MidiEffectsCard = 4,
    InstrumentCard = 5,
    InstrumentWindowButton = 6,
    AddEffectCard = 7,
    EffectCardBase = 1000,
    EffectSwitchBase = 2000,
    EffectWindowBase = 3000,
};

// A std::function left empty throws std::bad_function_call when called, so a callback must be set
// or tested before use.
struct Callbacks
{
    std::function<void()> openNotes;
    std::function<void()> closePage;
    std::function<void(QPoint)> chooseColor;
    std::function<void()> chooseInstrument;
    std::function<void()> openMidiEffects;
    std::function<void(int, QRect)> openPluginWindow;
    std::function<void(int)> openRack;
    std::function<void(QPoint)> addEffect;
    std::function<void(int, bool)> setEffectOn;
    std::function<void(int)> removeEffect;
    std::function<void(int, int)> moveEffect;
    std::function<void(QString)> dropPlugin;
    std::function<void(QString)> dropOnInstrument;
};

/** A card's width for its picture on a page of that height: 220 without one, else 200..480. */
int pictureCardWidth(const QPixmap& picture, int pageHeight);

// There is no Q_OBJECT here, so the class cannot declare signals of its own; requests leave
// through the std::function members.
class Page : public QWidget
{
public:
    // The callbacks come by value and are kept as a member, so whatever they capture by pointer or
    // reference must stay valid for as long as the page may call them.
    Page(Callbacks callbacks, QWidget* parent = nullptr);
    ~Page() override;

    void setContent(const Content& content);
    // Returns a reference to the member, not a copy: a caller that holds it sees later changes and
    // must not outlive the page.
    const Content& currentContent() const { return content; }
    void animate();
    double hoverAmount(int part) const;
    QPixmap scaledPicture(const QPixmap& picture, QSize size);
    QRect addEffectCardRect() const { return addRect; }

    int partAt(QPoint pos) const;
    void activatePart(int part, QPoint globalPos);
    int insertionIndexAt(int x) const;

    // Read by tests and the painter.
    double currentScale() const { return scale; }
    double wantedScale() const { return targetScale; }
    int scrollOffset() const { return scrollX; }
    bool animating() const { return listenerId >= 0; }
    // An index outside the laid-out cards gives a null QRect, so callers need not know the card
    // count.
    QRect effectCardRect(int i) const { return i >= 0 && i < cardRects.size() ? cardRects[i] : QRect(); }
    QRect instrumentCardRect() const { return instrumentRect; }
    QRect scrollTrackRect() const { return scrollTrack; }
    /** Runs one animation step as the change listeners would. */
    void stepAnimation();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Qt sends moves without a held button only while mouse tracking is on, so hovering depends on
    // that setting.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Qt delivers drags only to widgets that accept drops, and a drop follows only if the drag was
    // accepted.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool showsMidiCard() const;
    void computeTargetScale();
    void layoutCards();
    bool layoutOnce();
    void paintHeader(QPainter& p);
    void drawCard(QPainter& p, QRect card, const QString& name, const QPixmap& picture, bool off, bool rack,
                  QRect switchRect, QRect buttonRect, const QString& caption, double h, bool highlight);
    void drawEmptySlot(QPainter& p, QRect slot, const QString& title, const QString& second, double h);
    void drawMidiEffectsCard(QPainter& p);
    void drawPicture(QPainter& p, QRectF area, const QPixmap& picture);
    double appearOf(int i) const;
    int thumbWidth() const;
    bool nearScrollTrack(QPoint pos) const;

    Callbacks callbacks;
    Content content;
    bool hasContent = false;
    int scrollX = 0;
    int contentWidth = 0;
    // Hovered and pressed hold part ids; 0 is None.
    int hoveredPart = 0;
    int pressedPart = 0;
    QPoint pressPos, dragPos;
    // -1 means that no effect card is picked up.
    int dragIndex = -1;
    int grabOffset = 0;
    bool dragging = false;
    bool dropHover = false;
    // A flag, not to be confused with the callback of the same name in Callbacks.
    bool dropOnInstrument = false;
    bool scrollDragging = false;
    bool scrollHover = false;
    int scrollAtPress = 0;
    QRect chipRect, notesRect, closeRect, midiRect, instrumentRect, instrumentButton, addRect, scrollTrack, scrollThumb;
    QList<QRect> cardRects, switchRects, buttonRects;
    QHash<int, double> hover;
    QHash<int, double> appear;
    QHash<qint64, QPixmap> pictureMemo;
    QHash<QString, QPixmap> pictureCache;
    double scale = 1.0;
    double targetScale = 1.0;
    // Any negative value means not animating; 0 counts as a valid id, as animating() tests for >=
    // 0.
    int listenerId = -1;
    QElapsedTimer frameClock;
    struct Fonts
    {
        QFont regular12, medium12, medium14, medium15;
    } paintFonts;
};

} // namespace trackchain
