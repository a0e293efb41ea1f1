#pragma once
// The tabbed window that shows plug-in editors: one per track and one global
// window, one tab per plug-in instance. It talks to nothing but its callbacks;
// the plug-in controller sets them. [[ gui_thread ]]

#include <QHash>
#include <QSet>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QStackedWidget>
#include <QTabBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui/plugins/PluginPages.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pluginui {
struct PluginStretchStage;
}
class StretchGrip;
class EdgeCatcher;
class StretchResizeGhost;
class QLabel;
class QMenu;
class QToolButton;
class TransportKnob;

/** The page that owns a native editor window: an X11 window with a black
    background whose exposes are swallowed, mapped and unmapped with the page. */
class NativePluginSurface : public QWidget
{
public:
    explicit NativePluginSurface(QWidget* parent);
    QPaintEngine* paintEngine() const override { return nullptr; }
    /** The native window the editor becomes a child of. */
    std::uint32_t nativeWindow() const;

protected:
    void paintEvent(QPaintEvent*) override {}
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;
};

/** A page stack whose hints follow its current page. */
class PluginPageStack : public QStackedWidget
{
public:
    explicit PluginPageStack(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

class PluginContainerWindow : public QWidget
{
    // Kept so that the window's other code can find container windows with qobject_cast.
    Q_OBJECT
public:
    struct TabEntry
    {
        std::int32_t pluginId = 0;
        QString title;
        QString customName;
        QWidget* page = nullptr;
        bool ownWidget = false;
        bool loading = false;
        bool placeholder = false;
        bool pending = false;
        std::int64_t loadDeadline = 0;
        bool resizable = false;
        bool wasResizable = false;
        double scale = 1.0;
        QSize editorSize;
        pluginui::PluginStretchStage* stage = nullptr;
        bool hostSized = false;
        QSize naturalSize;
        bool ownCornerGrab = false;
        bool cornerGrabFailed = false;
        int grabInsetX = 3;
        int grabInsetY = 3;
        bool grabInsetKnown = false;
        bool ownCornerSeen = false;
        bool ownCornerOnly = false;
        bool sizeMismatch = false;
        QString modulePath;
        bool resizeOfferAllowed = false;
    };

    /** `instanceId` names the window's first plug-in for the covering panels. */
    explicit PluginContainerWindow(std::int32_t instanceId = 0, QWidget* parent = nullptr);
    explicit PluginContainerWindow(QWidget* parent) : PluginContainerWindow(0, parent) {}
    ~PluginContainerWindow() override;

    /** "Track %1", "Track %1: %2" (trimmed name) for a track's window, else "Global Plugins". */
    static QString titleFor(int scopeKind, int trackIndex, const QString& trackName);
    /** "%1 - %2": the one-based tab number and the custom name, else the title. */
    static QString tabText(int index, const TabEntry& entry);

    QWidget* addTab(std::int32_t pluginId, const QString& title, bool ownWidget, QWidget* editor, bool showLoading);
    std::int32_t activePluginId() const;
    void closeTabAt(int index);
    void closeTabForPlugin(std::int32_t pluginId);
    void removeTabForPage(QWidget* page);
    void replacePage(int index, QWidget* page);
    void replaceWithPlaceholder(int index, QWidget* page);
    bool reassignPluginId(std::int32_t oldId, std::int32_t newId, const QString& name);
    void setTabCustomName(std::int32_t pluginId, const QString& name);
    bool showCrashedPage(std::int32_t pluginId, const QString& detail, bool offerSeparateProcess,
                         std::function<void()> separateProcess, std::function<void()> close);
    /** The no-editor page now shown in the plug-in's tab, or null. */
    QWidget* showWithoutEditor(std::int32_t pluginId, PluginNoEditorPage::Reason reason);
    void setTabResizeOfferAllowed(std::int32_t pluginId, bool allowed);
    /** The module path the stretching hands to the pointer questions of the tab's plug-in. */
    void setTabModulePath(std::int32_t pluginId, const QString& path);
    /** Where inside the editor's own corner a grab takes hold (from the remembered inset). */
    void setTabGrabInset(std::int32_t pluginId, const QPoint& inset);
    void updateTitle();
    void updatePitchBox();
    void setPitchCallbacks(std::function<bool(int, int&, int&)> query, std::function<void(int, int)> changed,
                           std::function<void(int, int)> bendChanged);
    void setMpeCallbacks(std::function<bool(int, bool&, int&)> query, std::function<void(int, bool, int)> changed);
    void syncPageVisibility();
    void syncStageGeometry();
    void releaseTabStage(int index);
    void noteEditorAttached(QWidget* page);
    /** Covers a fresh native surface until its editor has painted. */
    void startReveal(QWidget* surface, const QPixmap& picture);
    /** Builds the tab's menu; null for a pending tab or a bad index. The caller owns it. */
    QMenu* buildTabMenu(int index);
    /** Asks for a new tab name and applies it (tests replace the question). */
    void renameTab(int index);
    /** The bend range and MPE menu of the pitch knob, at a global point. */
    void openPitchMenu(const QPoint& globalPos);
    /** Runs the tab's menu at a global point. */
    void showTabMenu(int index, const QPoint& globalPos);

    // Stretching: drawing an editor bigger or smaller than its own size.
    void applyEditorSize(int pluginId, QSize editorSize, bool resizable, double scale, bool hostSized,
                         bool cornerGrab, bool ownCornerSeen, bool ownCornerOnly);
    void setEditorScale(double scale);
    void zoomStockEditor(int tabIndex);
    void stopStretching();
    bool beginEdgeDrag(QPoint globalPos, int edges);
    void dragEdgeTo(QPoint globalPos);
    void endEdgeDrag();
    QRect anchoredOffset(QSize size, QPoint origin) const;
    void anchorToDragEdges();
    void keepOnScreen();
    QSize tabEditorSize(int pluginId) const;
    double editorScale(int pluginId) const;
    QString stretchModeName(int pluginId) const;
    int chromeHeight() const;
    /** Where the editor page shows, in the window's logical pixels. */
    QRect editorArea() const;
    /** Index of the first tab of the plug-in, -1 when none. */
    int tabIndexOf(std::int32_t pluginId) const { return indexOfPlugin(pluginId); }
    QSize maxEditorSize() const;
    void fixContentSize(QSize size);
    /** Asks the plug-in to take a size (at least 120 x 80); true when it did. */
    bool requestHostSize(int tabIndex, QSize size);
    void setOwnCornerOnly(int tabIndex);
    /** Presses the editor's own corner for the user; true when its drag took over. */
    bool startOwnCornerGrab(int tabIndex);
    /** Every 40 ms after an own-corner press: a drag that moved without resizing it
        leaves the editor to its own corner. */
    void watchOwnCornerGrab();
    int frameIntervalMs() const;
    // The resize animation: the ghost moves from the old rectangle to the new one.
    void startResizeAnimation(int tabIndex, QSize targetContentSize, bool scaleIsOne);
    void shrinkIntoRect(QRect globalRect);
    void stopResizeAnimation();
    void finishHold();
    void liveResize(int tabIndex, QSize size);
    void releaseLiveResize(QSize size);
    void animationTick();
    void finishAnimatedMove();
    void landResizeAnimation();
    void endResizeAnimation();
    void ensureAnimationTimer();
    QRect windowRectForContent(QSize size) const;
    /** An animation phase other than rest, a live resize or the ghost shown. */
    bool resizeAnimationBusy() const;
    StretchResizeGhost* resizeGhost() const { return m_ghost; }
    /** Tests: the animation's clock in ms instead of the steady clock. */
    std::function<std::int64_t()> animationClock;
    /** 0 rest, 1 move, 2 hold, 3 fade, 4 live drag. */
    int animPhase = 0;
    std::int64_t phaseStartMs = 0;
    std::int64_t firstFrameMs = -1;
    std::int64_t lastFrameMs = -1;
    std::int64_t longestGapMs = 0;
    int frameCount = 0;
    int animatedPluginId = 0;
    int animationSerial = 0;
    bool landAtScaleOne = false;
    QRect animStartRect;
    QRect animTargetRect;
    QSize animNaturalSize;
    QSize targetContentSize;
    bool holdDone = false;
    bool stageAtLanding = false;
    bool pictureOnLanding = false;
    bool applyAtFirstFrame = false;
    QRect pendingStageRect;
    QSize pendingContentSize;
    bool liveResizeActive = false;
    bool releasePending = false;
    double liveX = 0, liveY = 0, liveW = 0, liveH = 0;
    std::int64_t lastTickMs = 0;
    QRect liveTargetRect;
    QSize liveSize;
    QSize appliedContentSize;
    bool edgeLiveResize = false;
    QSize edgeLiveSize;
    int releaseTicks = 0;
    /** The live resize follows the plug-in's own corner, its pointer moves held back. */
    bool heldMoves = false;
    QPoint cursorAtLiveStart;
    QSize sizeAtLiveStart;
    bool cornerPollActive = false;
    // The watch of an own-corner press.
    int watchedPluginId = 0;
    QSize watchedEditorSize;
    QPoint watchedCursor;
    int watchedLargestMove = 0;
    bool gripInCornerDrag = false; ///< the grip's press started it
    QPointer<QTimer> cornerWatchTimer;
    /** The size tick: polls an own-corner drag and lets a live resize go when the button is up. */
    void pollEditorCorner();
    /** The size tick's timer (the controller makes it); its interval follows the corner poll. */
    QPointer<QTimer> sizeTickTimer;
    // Offers and the size bar.
    void updateSizeBar();
    bool resizeOfferApplies(const TabEntry& tab) const;
    bool fitOfferApplies(const TabEntry& tab) const;
    double fitScale(const TabEntry& tab) const;
    void showResizeOffer();
    void queueFitOfferUpdate();
    void updateFitOffer();
    void fitToScreen();
    void showOfferCard(int pluginId, const QString& title, const QString& text, const QString& secondaryLabel,
                       const QString& primaryLabel, std::function<void()> secondary, std::function<void()> primary,
                       bool centreOnWindow);
    void dismissOfferCard();
    /** The size menu of the current tab (null when it has none); the caller owns it. */
    QMenu* buildSizeMenu();
    void showSizeMenu();
    QWidget* offerCard() const { return m_offerCard; }
    QWidget* sizeBar() const { return m_sizeBar; }
    QToolButton* sizeButton() const { return m_sizeButton; }
    StretchGrip* stretchGrip() const { return m_grip; }
    EdgeCatcher* edgeCatcher() const { return m_edgeCatcher; }
    /** Offers the edge catcher over the frame edge under the pointer (every 30 ms while shown). */
    void pollEdgeCatcher();

    /** Tests: the room for an editor, instead of the screen's. */
    std::optional<QSize> roomOverride;
    /** Tests: takes the size menu instead of running it. */
    std::function<void(QMenu*)> sizeMenuShown;

    // Drag state; dragEdges is the grip's while no drag runs.
    int dragEdges = 12;
    QRect dragStartGeometry;
    QPoint dragPressPoint;
    double dragStartScale = 1.0;
    QSize dragStartEditorSize;
    bool edgeDragActive = false;
    bool scaleChangedInDrag = false;
    bool setScaleRequested = false;
    bool offerOnGripRelease = false;
    int pendingFitPluginId = 0;
    QSet<int> answeredFitOffers;
    bool fitOfferQueued = false;
    int cornerSizedCount = 0;
    double cornerSizingMsTotal = 0;
    double cornerSizingMsMax = 0;

    const QList<TabEntry>& tabList() const { return tabs; }
    int indexOfPlugin(std::int32_t pluginId) const;
    QTabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* pageStack() const { return m_stack; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* pitchBox() const { return m_pitchBox; }
    PluginRevealCover* revealCoverFor(QWidget* surface) const;

    // Scope, set by the controller after construction.
    int scopeKind = 0;
    int trackIndex = -1;
    QString trackName;
    int bendRange = 2;
    /** The plug-in the covering panels know the window by: the first tab's. */
    std::int32_t pluginId = 0;

    std::function<bool(int, int&, int&)> pitchQuery;
    std::function<void(int, int)> pitchChanged;
    std::function<void(int, int)> bendRangeChanged;
    std::function<bool(int, bool&, int&)> mpeQuery;
    std::function<void(int, bool, int)> mpeChanged;
    std::function<void(int, QMenu*, int)> pluginMenuFiller;
    std::function<void(int, double)> scaleChanged;
    std::function<bool(int, QSize&)> editorResizeRequest;
    std::function<void(int)> ownCornerOnlyFound;
    std::function<void(int)> pictureOnlyFound;
    std::function<void()> sizeTick;
    std::function<bool(int)> separateProcessQuery;
    std::function<void(int, bool)> separateProcessToggled;
    std::function<void(int, const QString&)> tabRenamed;
    std::function<void(int, QMenu*)> automationMenuFiller;
    std::function<void(int, QMenu*)> trackMenuFiller;
    std::function<void(int)> tabClosed;
    std::function<void(int)> currentPluginChanged;
    /** Tests: answers the rename question instead of a dialog; false = cancelled. */
    std::function<bool(const QString& current, QString& answer)> askTabName;
    /** Tests: takes the pitch menu instead of running it. */
    std::function<void(QMenu*)> pitchMenuShown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void renumberTabs();
    void onCurrentChanged(int index);
    void onTabMoved(int from, int to);
    void installPage(int index, QWidget* page, bool placeholder);
    void attachOptionsButton(int index);
    void buildStretchControls();
    QRect editorAreaPixels() const;
    static std::int64_t nowMs();

    QList<TabEntry> tabs;
    QWidget* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_pitchBox = nullptr;
    TransportKnob* m_pitchKnob = nullptr;
    QToolButton* m_closeButton = nullptr;
    QWidget* m_tabStrip = nullptr;
    QPointer<QTabBar> m_tabBar;
    PluginPageStack* m_stack = nullptr;
    QWidget* m_sizeBar = nullptr;
    QToolButton* m_sizeButton = nullptr;
    StretchGrip* m_grip = nullptr;
    EdgeCatcher* m_edgeCatcher = nullptr;
    StretchResizeGhost* m_ghost = nullptr;
    QTimer* m_animationTimer = nullptr;
    std::int64_t animationNowMs() const;
    void placeGhostStyle(int minLabelWidth);
    QTimer m_edgePoll;
    QPointer<QWidget> m_offerCard;
    QHash<QWidget*, QPointer<PluginRevealCover>> revealCovers;
    QTimer m_stageSync;
    bool dragging = false;
    QPoint dragOffset;
    bool destroying = false;
};
