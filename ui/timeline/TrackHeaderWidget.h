#pragma once
// A track header beside its timeline row, in one of two looks: the classic one
// (a colour strip, the name over Mute / Solo / Arm / FX buttons and a level
// line) or the painted one (number, name, what plays the track and the input
// chip over caps, a volume slider and a segmented meter, all drawn by the
// header). It never edits the project: every user action is a request signal
// and the main window pushes the state back through the setters, which return
// early on unchanged values. [[ gui_thread ]]

#include "ui/timeline/TrackHeaderLayout.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QToolButton;
class TrackColorStrip;

/** The painted look's state, owned by the header. */
struct TrackHeaderPaintState
{
    QString name;
    QString plays;
    QString inputLabel;
    int listenMode = -1; // -1 no input, 0 not heard, 1 heard, 2 heard through the effects
    bool listenPlate = false;
    QPixmap picture;
    QString pictureKey;
    bool muted = false, soloed = false;
    bool hasChannel = true;
    bool hasInserts = false;
    bool automationToggle = false;
    float gain = 1.0f;
    TrackHeaderParts parts;
    bool layoutStale = true;
    QSize laidOutSize;
    QPixmap pictureCache;
    bool pictureStale = true;
    int cacheScale = 0;
    std::int64_t cacheTheme = 0;
    std::int16_t litLeft = 0, litRight = 0, holdLeft = 0, holdRight = 0;
    bool clipLatched = false;
    int hovered = 0;
    int pressed = 0;
    bool dragging = false;
    int lastX = 0;
    float sliderPosition = 0.0f;
    int pictureBuilds = 0; // static pictures drawn so far
};

class ThemePalette;
/** What the painted look's caps and picture are drawn from: 18 palette colours, the chip
    radius and, while a skin is worn, its generation; keys the header picture. */
std::uint64_t trackHeaderLookHash(const ThemePalette& palette, double chipRadius, std::uint64_t skinGeneration);

/** A Mute / Solo / Arm style button: checkable, 22 × 18, icon 12 px. */
QPushButton* makeTrackStateButton(QWidget* parent, const QString& iconName, const QString& checkedStyle);
/** The Mute button, also used by automation lane headers. */
QPushButton* makeMuteButton(QWidget* parent);
/** Dresses a button with an "iconBase" for the header style: the detailed style's 22 × 20
    letter "M" in the headers' small font, else 22 × 18 with its themed icon. */
void refreshIconTint(QPushButton* button);

class TrackHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TrackHeaderWidget(QWidget* parent = nullptr);
    TrackHeaderWidget(const QString& name, int trackIndex, QWidget* parent = nullptr);
    ~TrackHeaderWidget() override;

    /** The painted look is used for the detailed header style or the simple workflow. */
    static bool paintedLookWanted();
    bool paintedLook() const { return bool(painted); }
    /** Switches between the looks, carrying name, mute, solo, arm and the automation toggle over. */
    void setPaintedLook(bool on);
    /** Takes the look the theme and the workflow ask for; an unchanged painted look draws anew.
        Every header runs it when the workflow in force changes. */
    void applyHeaderStyle();
    /** The state buttons with an "iconBase" take their themed icons again (theme changes). */
    void refreshButtonIcons();
    /** The headers that exist now. */
    static QList<TrackHeaderWidget*>& liveHeaders();

    /** The track name from the model, else the header's label. */
    QString displayName() const { return modelName.isEmpty() ? label : modelName; }

    void setFolderState(bool isFolder, bool collapsed);
    /** Renames the track when the name is not empty and differs. */
    void setName(const QString& name);
    /** Fixed height h; inner vertical margins (h - 38) / 2 clamped to 2..8. */
    void setRowHeight(int height);
    /** 0 none, 1 above, 2 "into", 3 below. */
    void setDropMark(int mark);
    void setBadge(const QString& text, bool shown, bool marker);
    /** What plays the track (the secondary text), whether the track has content and
        whether it has insert effects; a change relays out the painted look. */
    void setSourceBadge(const QString& text, bool hasContent, bool hasInserts);
    /** The slider's gain; a change (relative 1e-5) repaints only the slider. A volume
        drag in progress keeps its own gain on the slider. */
    void setVolume(double gain);
    void setGainShown(double gain) { setVolume(gain); }
    /** Drops the painted look's header picture (header out of view or hidden); the next
        paint draws it anew. */
    void releaseCachedPicture();
    bool hasCachedPicture() const { return painted && !painted->pictureCache.isNull(); }
    void setMuted(bool on);
    void setSoloed(bool on);
    void setArmed(bool on);
    void setFrozen(bool on);
    void setDepth(int depth);
    void setLaneKind(int kind);
    void setSelected(bool on);
    void setColor(const QColor& colour);
    void clearColor() { setColor(QColor()); }
    void setColour(const QColor& colour) { setColor(colour); }
    void collapseAutomationLanes(bool collapsed);
    void showAutomationToggle(bool shown);
    /** Whether the track has a mixer channel and insert effects (painted look); the badge's flags. */
    void setChannelState(bool hasChannel, bool hasInserts);
    /** The classic level line (0..1); in the painted look 0 or less drops the meter. */
    void setLevel(double level);
    void setInputLabel(const QString& text);
    void setMonitor(int listenMode, bool plate);
    /** Linear levels of the meter; repaints the meter only when the lit
        segments, the holds or the latch change. */
    void setMeter(float left, float right, float peakLeft, float peakRight, bool clipLatched);
    /** Forgets the drawn meter so the next setMeter repaints it (header out of view). */
    void dropMeterPicture() { meterStale = true; }
    /** The meter (painted) or the level line (classic). */
    QRect meterRect() const;
    /** The editor icon and its action id (simple workflow only). */
    void setEditorAction(const QString& icon, const QString& actionId);

    /** Painted look: the laid-out parts, brought up to date. */
    const TrackHeaderParts& parts();
    QRect partRect(int kind);
    int partAt(const QPoint& pos);
    QString partTip(const QPoint& pos, QRect* rect);
    bool pressPart(QMouseEvent* event, bool doubleClick);
    bool releasePart(QMouseEvent* event);
    void dragVolume(QMouseEvent* event);
    /** The Arm area the breathing repaints. */
    QRect armArea();
    void refreshArmBreath();
    void stepArmBreath();
    /** Opens the name editor over the name; Return or leaving it asks for the rename. */
    void beginRename();

    /** The zone a header dragged onto a header of height h lands in at y: 1 above, 2 into,
        3 below; a VCA track or the dragged header itself has no "into". */
    static int headerDropZone(int height, double y, bool noInto);
    /** The header at a global position (the widget there or one of its parents); null when none. */
    static TrackHeaderWidget* headerAt(const QPoint& globalPos);
    bool headerDragRunning() const { return headerDragging; }

    /** Milliseconds of the level line's and the breathing's clocks; tests set it. */
    static std::function<qint64()>& clock();

    int trackIndex = -1;
    QString modelName;
    QString label;
    QColor color;
    bool folder = false;
    bool folderCollapsed = false;
    bool frozen = false;
    bool armed = false;
    bool muted = false;
    bool soloed = false;
    bool selected = false;
    bool automationCollapsed = false;
    bool automationToggleShown = false;
    int depth = 0;
    int laneKind = 0;
    int rowHeight = 72;
    int innerMargin = 8;
    int dropMark = 0;
    QString badgeText;
    bool badgeShown = false;
    bool badgeMarker = false;
    QString sourceText;        // the secondary text of the painted look
    bool sourceContent = true;  // the track is in use: slider and meter are shown
    bool sourceInserts = false; // the FX cap is lit
    double gain = 1.0;
    double level = 0.0;
    double fallSpeed = 0.0;
    qint64 levelStamp = -1;
    int breathListener = 0;
    int breathPhase = -1;
    QString editorIcon, editorActionId;
    int meterLit[2] = { 0, 0 };   // lit segments, left and right
    int meterHold[2] = { 0, 0 };  // hold segment, 0 when at or below the lit ones
    bool meterClip = false;
    bool meterStale = true;
    int meterRepaints = 0;
    std::uint64_t paintCount = 0;
    std::unique_ptr<TrackHeaderPaintState> painted;

    // The classic look's children.
    QPointer<TrackColorStrip> colorStrip;
    QPointer<QWidget> content;
    QPointer<QLabel> nameLabel;
    QPointer<QPushButton> muteButton, soloButton, armButton, fxButton;
    QPointer<QToolButton> automationArrow, folderArrow;
    QPointer<QLineEdit> renameEditor;

signals:
    void colorChangeRequested(int index, const QColor& colour);
    void armToggleRequested(int index, bool armed);
    void muteToggleRequested(int index, bool mute);
    void soloToggleRequested(int index, bool solo);
    void muteSoloEdited(int index, bool solo, bool on);
    void fxRequested(int index, const QPoint& globalPos);
    void inputChipRequested(int index, const QPoint& globalPos);
    void listenRequested(int index, const QPoint& globalPos, bool menu);
    void renameRequested(int index, const QString& name);
    void pluginDropped(int index, const QString& uidOrPath);
    void sampleDropped(int index, const QString& path);
    void contextMenuRequested(int index, const QPoint& globalPos);
    void automationCollapseToggled(int index, bool collapsed);
    void folderCollapseToggled(int index, bool collapsed);
    void selectRequested(int index, Qt::KeyboardModifiers modifiers);
    void headerDragHover(int from, int to, int zone);
    void headerDragDropped(int from, int to, int zone);
    void headerDragCancelled();
    void volumeGestureBegan(int index);
    void volumeEdited(int index, float gain);
    void meterClipClearRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintClassic(QPainter& p);
    void paintPainted(QPainter& p);
    /** The static picture (live false) or what is drawn over it (live true). */
    void paintPaintedLayer(QPainter& p, bool live);
    void paintMeter(QPainter& p) const;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /** A header drag from a left press: true when the move was taken. */
    bool moveHeaderDrag(QMouseEvent* event);
    /** Ends a header drag at the release: true when one was running. */
    bool endHeaderDrag(QMouseEvent* event);
    bool headerPressed = false;
    bool headerDragging = false;
    QPoint headerPressPos;
    void buildClassicContent(const QString& name);
    /** The classic look's arrows and tips follow the collapsed states. */
    void dressArrows();
    void dropClassicContent();
    void placeClassicContent();
    void markStale(bool relayout);
    TrackHeaderLayoutInput layoutInput() const;
    void computeMeter(float left, float right, float peakLeft, float peakRight, bool clipLatched);
};
