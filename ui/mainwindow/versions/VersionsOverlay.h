#pragma once
// Project Versions: a full-window layer over the main window that shows the
// kept versions of the project as a stack of picture cards receding into the
// distance (the newest in front), a smaller Now card for the project as it is,
// older/newer buttons, a time rail with a tick per version, a compare view for
// one version with the comparison by ear, and a confirmation before going back.
//
// Every animated value moves linearly towards its goal at a fixed duration per
// transition, stepped by the interface's change listeners from a monotonic
// clock; per-card pictures, title strips and summaries are made lazily, one
// unit per idle step. It reaches the main window only through its six hooks.
// [[ gui_thread ]]

#include "model/VersionEntry.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace versionab {
class ComparePanel;
}

namespace projectversions {

double easeInOutCubic(double x);
double easeOut(double x);
QRectF lerpRect(const QRectF& a, const QRectF& b, double t);
/** Draws unscaled when the pixmap's logical size matches the rect within 0.6 px, else scaled
    (smoothly unless `smooth` is off, as while the stack glides). */
void drawPixmapCrisp(QPainter& painter, const QPixmap& pixmap, const QRectF& rect, bool smooth = true);

/** Whether motion is reduced: the variable (null when unset) wins unless it is
    empty or exactly "0"; then a system animation setting (nullopt when the
    system has none); then the animate-panels preference. */
bool reduceMotionChoice(const QByteArray* variable, std::optional<bool> systemAnimations, bool animatePanels);

/** Heading of a version: its name, a copy's label, else its day and time. */
QString versionDateHeading(const Entry& entry, const QDateTime& now);
QString versionDateHeading(const Entry& entry);

/** How many change lines a compare view column of that height lists before
    its "and %1 more" row: all when they fit, else one row fewer. */
int changeLinesShown(int total, double columnHeight);

struct VersionCard
{
    Entry entry;
    QPixmap picture;
    bool pictureTried = false;
    std::map<int, QPixmap> scaled;       // by stack depth 0..8
    int scaledGeneration = -1;
    std::map<int, QPixmap> strips;       // title strips by depth
    int stripGeneration = -1;
    QString heading;
    QString summary;
    bool summaryDone = false;
};

struct CardGeometry
{
    QRectF rect;
    QRectF strip;
    QRectF picture;
    double scale = 1.0;
    double opacity = 1.0;
    double dim = 0.0;
};

class VersionsOverlay : public QWidget
{
public:
    explicit VersionsOverlay(QWidget* host);
    ~VersionsOverlay() override;

    std::function<void(const Entry&)> showChanges;
    std::function<QStringList(const Entry&)> changesSince;
    std::function<QStringList(const Entry& older, const Entry& newer)> changesBetween;
    std::function<QList<Entry>()> listVersions;
    std::function<void(const Entry&)> hearDifference;
    std::function<void(const Entry&)> restoreVersion;

    QWidget* host = nullptr;
    QPointer<versionab::ComparePanel> engine;
    QStringList compareChanges;
    QRectF actionButtonRect;
    QPixmap stripCache;
    int stripGeneration = -1;
    int stripSide = 0;
    QSize stripSize;
    int compareHover = 0;
    bool hearRequested = false;
    bool scrubbing = false;
    bool railDragging = false;
    int listenerId = 0;
    QString projectPath;
    QString projectName;
    std::vector<VersionCard> cards;
    int firstOwnVersion = -1;
    int unsavedChanges = -1;
    QPixmap livePicture;
    QPixmap backdrop;
    QPixmap nowPicture;
    QPixmap comparePicture;
    QElapsedTimer frameClock;
    double sinceOpen = 0.0;
    double opened = 0.0, compare = 0.0, fly = 0.0, confirm = 0.0, nowHover = 0.0, fadeIn = 1.0;
    double flyGoal = 0.0;
    double sincePixelScroll = 1.0;
    double wheelRemainder = 0.0;
    double scroll = 0.0;
    double target = 0.0;
    double cardAspect = 0.5625;
    double cardWidth = 600.0;
    double pictureHeight = 337.0;
    double nowWidth = 276.0;
    double nowPictureHeight = 155.0;
    double stackCentreX = 0.0, frontCentreY = 0.0, depthStep = 0.0, arrowsX = 0.0, railX = 0.0, railTop = 0.0,
           railBottom = 0.0;
    QRectF nowHeaderRect;
    QRectF nowPictureRect;
    int layoutGeneration = 0;
    int compareIndex = -1;
    int hover = 0;
    double railHoverY = -1.0;
    int flyIndex = -1;
    QRectF flyStart;
    std::function<void()> afterClose;
    bool confirmOpen = false;
    int confirmIndex = -1;
    bool reduceMotion = false;
    bool animating = false;
    bool finishing = false;
    // Paint statistics: paints, total and longest paint, and per layer (set-up
    // and backdrop, heading, compare view, stack, buttons, bottom bar, Now card, rail).
    int paintCount = 0;
    std::int64_t paintTotalNs = 0;
    std::int64_t paintMaxNs = 0;
    std::int64_t layerNs[8] = {};

    /** Monotonic milliseconds for the animation step; empty: frameClock. Tests set it. */
    std::function<qint64()> clockMs;
    /** The system's animation setting; nullopt where the system has none. */
    std::function<std::optional<bool>()> systemAnimations;

    void setEngine(versionab::ComparePanel* panel);
    void open(const QString& path, const QString& name, const QList<Entry>& incoming);
    void buildBackdrop();
    void prepareCardPicture(int index);
    void relayout();
    CardGeometry slotGeometry(double depth) const;
    CardGeometry cardGeometry(int index) const;
    QRectF nowCardRect(double openEase, double compareEase, double flyEase) const;
    QRectF comparePictureRect(int side) const;
    QRectF bottomButtonRect(int i) const;
    QRectF confirmBoxRect() const;
    QRectF confirmButtonRect(int i) const;
    QRectF linkRect(int link) const;
    QRectF lowerPanelRect() const;
    QRectF changesColumnRect() const;
    QRectF soundPanelRect() const;
    QRectF playButtonRect() const;
    QRectF stripRect() const;
    QRectF loudnessToggleRect() const;
    QRectF regionRowRect(int i) const;
    QRectF actionButtonArea() const;
    int visibleRegionRows() const;
    double timeAtStripX(double x) const;
    double railStep() const;
    int railIndexAt(double y) const;
    double railTickY(int i) const;
    QPixmap scaledPicture(int index, int depth);
    QPixmap titleStrip(int index, int depth, const QFont& font);
    QString summaryText(int index) const;
    QRegion stackDirtyRegion() const;
    QPointF frontPictureCentre() const;
    QPointF primaryButtonCentre() const;
    int ownVersionCount() const;
    /** The card the primary button is about: the compare card, else the front one; -1 without cards. */
    int cardInQuestion() const;

    void tick();
    bool warmCaches();
    void setTarget(double index, bool snap);
    void flyTo(int index);
    void finishFly();
    void onDeferredRestore(const Entry& entry);
    void dismiss();
    void openCompare(int index);
    void closeCompare();
    void acceptConfirm();
    int hitTest(const QPointF& p) const;
    int compareHitTest(const QPointF& p) const;

    void paintLayers();
    void paintHeader(QPainter& p, double o);
    void paintStack(QPainter& p, double content, double compareStep, double compareEase);
    void paintCard(QPainter& p, int index, const CardGeometry& g, double alpha, bool front, bool hovered);
    void paintFlyingPicture(QPainter& p, int index, const QRectF& rect);
    void paintNowCard(QPainter& p, double openEase, double flyEase, double compareEase, double compareStep);
    void paintArrows(QPainter& p, double o);
    void paintBottomBar(QPainter& p, double o, double compareEase);
    void paintRail(QPainter& p, double o);
    void paintConfirm(QPainter& p, double o);
    void paintPictureLabel(QPainter& p, const QRectF& rect, const QString& text, bool highlighted, bool hinted);
    void paintCompareCard(QPainter& p, double o);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 stepClockMs() const;
    qint64 lastStepMs = 0;
};

} // namespace projectversions
