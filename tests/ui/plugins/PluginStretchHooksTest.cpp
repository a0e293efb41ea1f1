// The pointer hooks of stretched editors over a recording window system: held
// moves, the press of an editor's own corner and its drag, hover, and the live
// resize that holds a plug-in's moves while its own corner is dragged.
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StretchGrip.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/theme/UiPrefs.h"

#include "plugins/vst3/Vst3Logs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QtTest/QTest>

namespace {

using namespace pluginui;

// Reads the file anew at each call, so it sees what was logged in the meantime. A log that cannot
// be opened, such as one not yet written, counts as empty.
QString stretchLogText()
{
    QFile f(QString::fromStdString(vst3host::stretchLogPath()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

/** The stretch log's lines written since it was made. */
struct LogMark
{
    // Measured when the object is made, so a mark has to be set before the action whose lines are
    // wanted. It counts characters of the decoded text, not bytes.
    qsizetype from = stretchLogText().size();
    QString added() const
    {
        const QString all = stretchLogText();
        // If the log is now shorter than the mark, say 120 characters against 500, the mark means
        // nothing any more and the whole text is returned.
        return all.size() >= from ? all.mid(from) : all; // the log may have started anew
    }
};

// The kind is used directly as an index, so the order of the names has to match the order of
// PointerEvent::Kind.
QString kindName(PointerEvent::Kind k)
{
    static const char* const names[] = {"move", "press", "release", "leave", "enter", "wheel"};
    return QString::fromLatin1(names[k]);
}

/** Windows as a parent table; records what the hooks send and tell. */
struct HookPlatform : StretchPlatform
{
    // A window without an entry has parent 0, which is where every walk up the table ends.
    QHash<std::uint32_t, std::uint32_t> parents; ///< window -> parent
    // One line per event sent, such as "move 11 at 320,230 held", so a test can compare the whole
    // sequence at once.
    QStringList sent;
    QList<BridgeStretchBlock> told;
    // Makes the page look as if its editor belonged to another process. The host is then told
    // about a hold or drag, and the hooks here leave the events alone.
    bool foreign = false;
    // Whether a held window can be watched for its release. If not, the end of a hold is found by
    // asking for the button.
    bool watchable = true;
    // Whether the window under the press reacts to it. With false, a press on the own corner has
    // to fail.
    bool takes = true;
    bool button = false;
    // The last state asked for, so tests can see that the hooks are switched off again once
    // nothing needs them.
    bool hooks = false;
    std::uint32_t gone = 0; ///< a window that closed
    // A drag measures from where this stands when it starts, which gives the 800 and 600 in the
    // expected values.
    QPoint cursor {800, 600};

    const char* name() const override { return "hooks"; }
    bool compositionAvailable() override { return false; }
    bool isWindow(std::uint32_t w) override { return w != 0 && w != gone; }
    std::uint32_t parentOf(std::uint32_t w) override { return parents.value(w); }
    QList<QRect> visibleChildren(std::uint32_t) override { return {}; }
    bool hasChildWindow(std::uint32_t) override { return true; }
    std::optional<QPoint> clientOrigin(std::uint32_t) override { return QPoint(); }
    std::uint32_t makeStage(std::uint32_t, std::uint32_t, const QSize&) override { return 0; }
    void keepInPlace(PluginStretchStage&) override {}
    std::uint32_t makePicture(PluginStretchStage&) override { return 0; }
    void applyPicture(PluginStretchStage&, const QRect&, const QSize&, int, bool) override {}
    void applyOpacity(PluginStretchStage&, int, bool) override {}
    void unstage(PluginStretchStage&, const QRect&) override {}
    bool primaryButtonDown() override { return button; }
    void fillWindowRectBlack(std::uint32_t, int, int, int, int) override {}
    bool tellHost(std::uint32_t, const BridgeStretchBlock& b) override
    {
        told << b;
        return true;
    }
    bool pageHasForeignChild(std::uint32_t) override { return foreign; }
    void setPointerHooks(bool on) override { hooks = on; }
    // Walks up from the window and counts the window itself as inside: 12 goes to 11 and then 10,
    // so it is inside 10. Window 13 has no entry and ends at 0 at once. A loop in the table would
    // never end.
    bool isInside(std::uint32_t w, std::uint32_t ancestor) override
    {
        for (; w; w = parents.value(w))
            if (w == ancestor)
                return true;
        return false;
    }
    std::uint32_t topLevelOf(std::uint32_t) override { return 1; }
    bool sendPointer(std::uint32_t target, PointerEvent::Kind kind, const QPoint& at, int, bool leftHeld) override
    {
        sent << QStringLiteral("%1 %2 at %3,%4%5")
                    .arg(kindName(kind))
                    .arg(target)
                    .arg(at.x())
                    .arg(at.y())
                    .arg(kind == PointerEvent::Move && leftHeld ? " held" : "");
        // Only a move is marked as held; for a press or release the flag is left out of the text.
        return true;
    }
    QPoint cursorPos() override { return cursor; }
    bool watchHeldWindow(std::uint32_t) override { return watchable; }
    bool grabPointer(bool) override { return true; }
    // Gives the same editor for any page: window 20, spanning 100..500 by 100..400 on screen. The
    // caller has to pass a valid rectangle to fill.
    std::uint32_t firstVisibleChild(std::uint32_t, QRect* onScreen) override
    {
        *onScreen = QRect(100, 100, 400, 300);
        return 20;
    }
    std::uint32_t deepestWindowAt(std::uint32_t, const QPoint&) override { return 21; }
    bool takesPresses(std::uint32_t, std::uint32_t) override { return takes; }
};

// The hooks keep their state outside the test's objects, so a hold, drag or hover would leak into
// the next case. This installs the recording platform on construction and ends whatever is still
// running on destruction.
struct HookScope
{
    HookPlatform fake;
    HookScope()
    {
        // A page 10 holding the editor 11 and its knob 12; 13 lies elsewhere.
        fake.parents = {{11, 10}, {12, 11}, {20, 5}, {21, 20}};
        // The platform has to be in place before the call to tellBridgeStretch(), so that what it
        // says lands in the fake, where it is then thrown away. After that, told holds the test's
        // own blocks.
        setStretchPlatform(&fake);
        tellBridgeStretch(); // what earlier cases left told
        fake.told.clear();
    }
    // Every step here may still call the platform, so it is taken away last. The release ends a
    // drag that the hooks follow, and the poll with the button up ends one that they do not.
    ~HookScope()
    {
        holdPluginMoves(0);
        PointerEvent release;
        release.kind = PointerEvent::Release;
        release.button = 1;
        pluginPointerHook(release); // ends a drag still running
        fake.button = false;
        ownCornerDragPoll();
        clearHoverWindow();
        setStretchPlatform(nullptr);
    }
};

// Sends one event through the hook and returns its verdict. The point is in screen coordinates.
// Button 1 is the left one, and 0 is used for events without a button.
PointerVerdict hook(PointerEvent::Kind kind, std::uint32_t window, QPoint at, int button = 0)
{
    PointerEvent e;
    e.kind = kind;
    e.window = window;
    e.screen = at;
    e.button = button;
    return pluginPointerHook(e);
}

// While moves are held, the hook swallows those for windows inside the page and remembers the last
// one. The left release then sends one move and the release itself, and ends the hold.
TEST(PluginStretchHooks, HeldMovesReachNothingUntilTheReleaseWhichOneMovePrecedes)
{
    HookScope scope;
    HookPlatform& f = scope.fake;
    const LogMark log;
    holdPluginMoves(10);
    EXPECT_EQ(heldMovesWindow(), 10u);
    EXPECT_TRUE(f.hooks);
    EXPECT_TRUE(log.added().endsWith(QStringLiteral("own corner drag: its moves held until the button comes up\n")));
    EXPECT_TRUE(f.told.isEmpty()) << "a plug-in in this process: nothing for a host";

    // Window 12 lies in 11, which lies in page 10, so its moves are held although the hold names
    // only the page.
    EXPECT_EQ(hook(PointerEvent::Move, 12, {300, 200}), PointerVerdict::Swallow);
    EXPECT_EQ(hook(PointerEvent::Move, 11, {310, 210}), PointerVerdict::Swallow);
    EXPECT_EQ(hook(PointerEvent::Move, 13, {310, 210}), PointerVerdict::Pass) << "outside the held window";
    EXPECT_EQ(hook(PointerEvent::Press, 11, {310, 210}, 3), PointerVerdict::Pass);
    EXPECT_EQ(hook(PointerEvent::Release, 11, {310, 210}, 3), PointerVerdict::Pass) << "only the left release ends it";
    EXPECT_TRUE(f.sent.isEmpty());
    // The fake's button is up here and the hold continues all the same.
    EXPECT_TRUE(heldMovesPoll()) << "the hooks see its release: the button is not asked";

    // The real release is swallowed because a copy of it is sent after the move. That way the
    // editor hears the final position first.
    EXPECT_EQ(hook(PointerEvent::Release, 12, {320, 230}, 1), PointerVerdict::Swallow);
    EXPECT_EQ(f.sent, (QStringList {"move 11 at 320,230 held", "release 12 at 320,230"}))
        << "one move to the window the last held move was for, then the release";
    EXPECT_EQ(heldMovesWindow(), 0u);
    EXPECT_FALSE(f.hooks);
    EXPECT_EQ(hook(PointerEvent::Move, 12, {330, 240}), PointerVerdict::Pass);

    // Without a held move the release window takes the move; no window, no hold.
    f.sent.clear();
    holdPluginMoves(10);
    hook(PointerEvent::Release, 12, {5, 6}, 1);
    EXPECT_EQ(f.sent, (QStringList {"move 12 at 5,6 held", "release 12 at 5,6"}));
    const LogMark quiet;
    // Window 0 means no hold. It writes nothing to the log, so ending a hold that does not exist
    // leaves no trace.
    holdPluginMoves(0);
    EXPECT_EQ(heldMovesWindow(), 0u);
    EXPECT_TRUE(quiet.added().isEmpty());
}

// In both cases the release does not reach the hooks, either because the editor is in another
// process or because its window cannot be watched. The poll then has to find out from the button
// that the hold is over.
TEST(PluginStretchHooks, HeldMovesTheHooksCannotSeeAreLetGoWhenTheButtonIsUp)
{
    struct Case
    {
        bool foreign;
        bool watchable;
        const char* suffix;
        int flags;
    } cases[] = {
        {true, true, " (in its own process)", kBridgeMovesHeld}, // the host holds them; told so
        {false, false, "", 0},                                   // another client's window: no grab to be had
    };
    for (const Case& c : cases) {
        HookScope scope;
        HookPlatform& f = scope.fake;
        f.foreign = c.foreign;
        f.watchable = c.watchable;
        // The button is down from the start, otherwise the first poll would already end the hold.
        f.button = true;
        const LogMark log;
        holdPluginMoves(10);
        EXPECT_TRUE(log.added().contains(
            QStringLiteral("own corner drag: its moves held until the button comes up%1\n").arg(c.suffix)));
        // Only the case in another process expects a flag, so the checks of what the host is told
        // apply to that one alone.
        if (c.flags) {
            ASSERT_EQ(f.told.size(), 1);
            EXPECT_EQ(f.told[0][0], c.flags);
            EXPECT_EQ(f.told[0][14], 1) << "the window that shows the page";
            EXPECT_EQ(hook(PointerEvent::Move, 11, {1, 1}), PointerVerdict::Pass) << "not this program's to hold";
        }
        EXPECT_TRUE(heldMovesPoll());
        f.button = false;
        // The first poll that finds the button up returns false and has already let go, as the
        // next line checks.
        EXPECT_FALSE(heldMovesPoll());
        EXPECT_EQ(heldMovesWindow(), 0u);
        if (c.flags) {
            ASSERT_EQ(f.told.size(), 2);
            EXPECT_EQ(f.told[1], BridgeStretchBlock {}) << "nothing held any more";
        }
    }
}

// A press on the grip is turned into a press on the editor's own corner. From then on the
// pointer's events are sent on to that window, shifted by the distance between the pointer and the
// pressed point.
TEST(PluginStretchHooks, AnOwnCornerPressIsCarriedOnByTheOffsetAndEndsAtTheRelease)
{
    HookScope scope;
    HookPlatform& f = scope.fake;
    f.button = true;
    const LogMark log;
    // The numbers are the distances from the right and bottom edge. 3 gives x = 500 - 3 = 497; 100
    // is cut to 64, which gives y = 400 - 64 = 336.
    ASSERT_TRUE(pressPluginOwnCorner(5, 3, 100));
    EXPECT_TRUE(log.added().endsWith(QStringLiteral("own corner drag started (3, 64 in from the corner)\n")));
    // The editor spans 100..500 x 100..400: the press lands 3 and 64 (held to 64) in.
    EXPECT_EQ(f.sent, (QStringList {"move 21 at 497,336", "press 21 at 497,336"}));
    EXPECT_TRUE(f.hooks);
    EXPECT_TRUE(ownCornerDragPoll());
    f.sent.clear();

    // The pointer started at 800,600: each event goes to the pressed window moved by (497-800, 336-600),
    // and the plug-in hears the pointer moved so, wherever it is.
    EXPECT_EQ(mapPointerQuestion({830, 640}), QPoint(527, 376));
    // Window 77 is unknown to the table: during the drag it does not matter which window the event
    // came from. The shift is (-303, -264), so 830,640 is sent on as 527,376.
    EXPECT_EQ(hook(PointerEvent::Move, 77, {830, 640}), PointerVerdict::Swallow);
    EXPECT_EQ(hook(PointerEvent::Wheel, 77, {830, 640}, 5), PointerVerdict::Pass);
    // Swallowed without being sent on, so the pressed window does not hear of a leave in the
    // middle of its drag.
    EXPECT_EQ(hook(PointerEvent::Leave, 77, {830, 640}), PointerVerdict::Swallow);
    EXPECT_EQ(hook(PointerEvent::Release, 77, {850, 650}, 1), PointerVerdict::Swallow);
    // The release at 850,650 becomes 547,386 by the same shift. The wheel and the leave do not
    // appear here.
    EXPECT_EQ(f.sent, (QStringList {"move 21 at 527,376 held", "release 21 at 547,386"}));
    EXPECT_TRUE(log.added().endsWith(QStringLiteral("own corner drag ended\n")));
    EXPECT_FALSE(ownCornerDragPoll());
    EXPECT_EQ(mapPointerQuestion({830, 640}), std::nullopt);
    EXPECT_FALSE(f.hooks);
    EXPECT_EQ(hook(PointerEvent::Move, 77, {860, 660}), PointerVerdict::Pass);

    // Nothing takes the press: it is released at once.
    f.sent.clear();
    f.takes = false;
    // Distances of 0 are raised to 1, because the corner point 500,400 itself is just outside the
    // editor: the press lands at 499,399.
    EXPECT_FALSE(pressPluginOwnCorner(5, 0, 0));
    EXPECT_EQ(f.sent, (QStringList {"move 21 at 499,399", "press 21 at 499,399", "release 21 at 499,399"}));
    EXPECT_TRUE(log.added().endsWith(QStringLiteral("own corner: nothing took the press\n")));
    EXPECT_FALSE(ownCornerDragPoll());
}

// For an editor in another process this program only starts the drag and tells the host. Neither
// the moves nor the pointer questions are changed here, and the end is found by polling the
// button.
TEST(PluginStretchHooks, AnOwnCornerDragInItsOwnProcessIsToldAndEndsWithTheButton)
{
    HookScope scope;
    HookPlatform& f = scope.fake;
    f.foreign = true;
    f.button = true;
    const LogMark log;
    ASSERT_TRUE(pressPluginOwnCorner(5, 3, 3));
    ASSERT_EQ(f.told.size(), 1);
    // Fields 9 and 10 are the pressed point, 11 and 12 the pointer at the start, 13 the pressed
    // window and 14 the top-level window. The first two pairs give the host the shift.
    const BridgeStretchBlock want {kBridgeOwnCornerDrag, 0, 0, 0, 0, 0, 0, 0, 0, 497, 397, 800, 600, 21, 1};
    EXPECT_EQ(f.told[0], want);
    EXPECT_EQ(hook(PointerEvent::Move, 77, {830, 640}), PointerVerdict::Pass) << "its host follows the drag";
    EXPECT_EQ(mapPointerQuestion({830, 640}), std::nullopt) << "its host answers its questions";
    EXPECT_TRUE(ownCornerDragPoll());
    f.button = false;
    EXPECT_FALSE(ownCornerDragPoll());
    EXPECT_TRUE(log.added().contains(QStringLiteral("own corner drag ended (plug-in in its own process)\n")));
    ASSERT_EQ(f.told.size(), 2);
    // An empty block tells the host that the drag is over.
    EXPECT_EQ(f.told[1], BridgeStretchBlock {});
}

// Windows that get redirected moves also need enter and leave events. One window is remembered at
// a time, so a change sends a leave to the old one and then an enter to the new one.
TEST(PluginStretchHooks, TheWindowUnderRetargetedMovesIsEnteredAndLeft)
{
    HookScope scope;
    HookPlatform& f = scope.fake;
    noteHoverTarget(30, {1, 2});
    // The same window again sends nothing.
    noteHoverTarget(30, {3, 4});
    noteHoverTarget(31, {5, 6});
    clearHoverWindow();
    clearHoverWindow();
    // The leave for 30 carries the point that brought in 31, and the one from clearHoverWindow()
    // carries the cursor position, 800,600. The second clear finds no window and sends nothing.
    EXPECT_EQ(f.sent, (QStringList {"enter 30 at 1,2", "leave 30 at 5,6", "enter 31 at 5,6", "leave 31 at 800,600"}));

    // A window that goes away with its stage or popup is forgotten, not left.
    noteHoverTarget(12, {7, 8});
    // Window 12 lies in 10 and is dropped without a leave, as there may be no window left to
    // receive one. The clear that follows therefore sends nothing.
    forgetHoverWindowIn(10);
    f.sent.clear();
    clearHoverWindow();
    noteHoverTarget(13, {9, 9});
    EXPECT_EQ(f.sent, (QStringList {"enter 13 at 9,9"}));
}

/** A native editor tab at its own size that sizes itself (native mode). */
struct NativeWindow
{
    // Declared before the window so that it is built first and destroyed last: the window may
    // still call the platform while it goes away.
    HookScope scope;
    PluginContainerWindow w;
    // The animation clock stands still unless a test moves it on.
    std::int64_t now = 0;
    int ticks = 0;
    NativeWindow()
    {
        uiprefs::current().animatePanels = true;
        w.roomOverride = QSize(1900, 1000);
        w.animationClock = [this] { return now; };
        w.sizeTick = [this] { ++ticks; };
        w.addTab(7, QStringLiteral("Native"), false, nullptr, false);
        w.show();
        // The sixth argument decides the mode here: false gives "native", while the grip tests
        // pass true and get "own corner".
        w.applyEditorSize(7, {400, 300}, true, 1.0, true, false, false, false);
    }
    // The page's window id, which is what the hold has to name while the editor's corner is
    // dragged.
    std::uint32_t page() const { return std::uint32_t(w.tabList()[0].page->winId()); }
};

// When the editor changes its own size with the button down, a live resize starts. The editor's
// moves are held, and the window computes the size from the pointer instead.
TEST(PluginStretchHooks, DraggingItsOwnCornerHoldsItsMovesAndTheSizeFollowsThePointer)
{
    NativeWindow n;
    HookPlatform& f = n.scope.fake;
    PluginContainerWindow& w = n.w;
    ASSERT_EQ(w.stretchModeName(7), QStringLiteral("native"));
    f.button = true;
    w.liveResize(0, {420, 310});
    ASSERT_TRUE(w.liveResizeActive);
    EXPECT_TRUE(w.heldMoves);
    EXPECT_EQ(heldMovesWindow(), n.page());

    // The pointer moved by 60 and 40, so 420 x 310 at the start becomes 480 x 350.
    f.cursor += QPoint(60, 40);
    w.pollEditorCorner();
    EXPECT_EQ(w.liveSize, QSize(480, 350)) << "the size at the start moved with the pointer";
    // From 800,600 to 0,0 the size would turn negative, so it stops at the lower limit.
    f.cursor = QPoint(0, 0);
    w.pollEditorCorner();
    EXPECT_EQ(w.liveSize, QSize(200, 120)) << "never below 200 x 120";

    // The hooks see the release: moves are let go there, and the release ticks count to 4.
    hook(PointerEvent::Release, n.page(), {0, 0}, 1);
    f.button = false;
    EXPECT_EQ(heldMovesWindow(), 0u);
    for (int i = 0; i < 4; ++i)
        w.pollEditorCorner();
    EXPECT_FALSE(w.releasePending);
    // The release becomes pending on the fifth poll with the button up, not within the first four.
    w.pollEditorCorner();
    EXPECT_TRUE(w.releasePending);
}

// The button is up the whole time, as if the release had been missed. A hold that waits for the
// hooks gets a longer wait before it is given up, and a hold without hooks ends at once.
TEST(PluginStretchHooks, HeldMovesGiveTheReleaseTwentyTicksAndStoppingLetsThemGo)
{
    struct Case
    {
        bool watchable; // false: the button is asked and the hold goes at the first tick
        // 21 is the first tick after the twenty allowed. 5 is the first after the usual four,
        // because the hold is already gone by then.
        int ticksToRelease;
    } cases[] = {{true, 21}, {false, 5}};
    for (const Case& c : cases) {
        NativeWindow n;
        n.scope.fake.watchable = c.watchable;
        PluginContainerWindow& w = n.w;
        w.liveResize(0, {420, 310});
        ASSERT_EQ(heldMovesWindow(), n.page());
        int ticks = 0;
        // The limit of 40 only keeps a failing test from running forever; both expected counts lie
        // well below it.
        while (!w.releasePending && ticks < 40) {
            w.pollEditorCorner();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksToRelease) << c.watchable;
        EXPECT_EQ(heldMovesWindow(), 0u);
        EXPECT_FALSE(w.heldMoves);
    }

    NativeWindow n;
    n.w.liveResize(0, {420, 310});
    ASSERT_NE(heldMovesWindow(), 0u);
    // Stopping the animation has to end the hold too, or the editor would go on missing its moves
    // with no resize left to finish.
    n.w.stopResizeAnimation();
    EXPECT_EQ(heldMovesWindow(), 0u);
    EXPECT_FALSE(n.w.heldMoves);
}

// The window watches whether a drag by the editor's own corner changed its size. If the pointer
// went far enough and the size stayed, the grip stops offering that corner. If nothing took the
// press at all, the mode falls back to native.
TEST(PluginStretchHooks, TheGripPressesTheOwnCornerAndADragThatDidNotResizeLeavesItToItsCorner)
{
    struct Case
    {
        bool takes;
        int moved;    // pixels the pointer went during the drag
        bool resized; // the plug-in took a new size meanwhile
        const char* mode;
    } cases[] = {
        {true, 30, false, "own corner only"},
        {true, 12, false, "own corner"}, // a click, not a drag
        {true, 30, true, "own corner"},
        {false, 0, false, "native"}, // nothing took the press: the grip drags it as the host
    };
    for (const Case& c : cases) {
        NativeWindow n;
        HookPlatform& f = n.scope.fake;
        f.takes = c.takes;
        PluginContainerWindow& w = n.w;
        const LogMark log;
        w.applyEditorSize(7, {400, 300}, true, 1.0, true, true, false, false);
        ASSERT_EQ(w.stretchModeName(7), QStringLiteral("own corner"));
        f.button = true;
        EXPECT_TRUE(w.beginEdgeDrag({900, 700}, kGripEdges));
        // The press found no taker, so the ordinary edge drag starts within the same call and the
        // user's drag is not lost. The failure is remembered in the tab.
        if (!c.takes) {
            EXPECT_TRUE(w.tabList()[0].cornerGrabFailed);
            EXPECT_EQ(w.stretchModeName(7), QLatin1String(c.mode));
            EXPECT_TRUE(w.edgeDragActive);
            w.endEdgeDrag();
            f.sent.clear();
            w.beginEdgeDrag({900, 700}, kGripEdges);
            EXPECT_FALSE(f.sent.join(' ').contains(QStringLiteral("press"))) << "not tried again";
            w.endEdgeDrag();
            // There is no own-corner drag to end in this case, so the rest of the loop does not
            // apply.
            continue;
        }
        EXPECT_FALSE(w.edgeDragActive) << "its own corner took over";
        // The grip presses 3 in from both edges: 500 - 3 and 400 - 3.
        EXPECT_TRUE(f.sent.contains(QStringLiteral("press 21 at 497,397")));
        f.cursor += QPoint(5, 5);
        w.watchOwnCornerGrab();
        EXPECT_EQ(w.stretchModeName(7), QStringLiteral("own corner")) << "the drag still runs";
        if (c.resized)
            w.applyEditorSize(7, {430, 320}, true, 1.0, true, true, false, false);
        // Together with the earlier step of 5,5 the pointer has gone exactly c.moved to the right
        // and nothing down. 30 counts as a drag, 12 still as a click.
        f.cursor += QPoint(c.moved - 5, -5);
        hook(PointerEvent::Release, 77, f.cursor, 1);
        f.button = false;
        // The verdict falls here, after the release has ended the drag. While it ran, the same
        // call left the mode alone.
        w.watchOwnCornerGrab();
        EXPECT_EQ(w.stretchModeName(7), QLatin1String(c.mode)) << c.moved << c.resized;
        EXPECT_EQ(w.tabList()[0].cornerGrabFailed, QLatin1String(c.mode) == QLatin1String("own corner only"));
        EXPECT_EQ(log.added().contains(QStringLiteral("its corner did not resize it: left to its own corner")),
                  w.tabList()[0].cornerGrabFailed);
    }
}

// The grip is pressed with the mouse, but its release may go to the drag instead. The grip
// therefore has to be let go when the drag ends, exactly once, whichever of the three ways it
// ends.
TEST(PluginStretchHooks, TheGripsPressEndsWithTheOwnCornerDragItStarted)
{
    enum End { Release, ButtonUpInItsOwnProcess, TargetClosed };
    for (const End end : {Release, ButtonUpInItsOwnProcess, TargetClosed}) {
        NativeWindow n;
        HookPlatform& f = n.scope.fake;
        PluginContainerWindow& w = n.w;
        // Has to be set before the press, since that is when it is decided whether the hooks or
        // the host follow the drag.
        f.foreign = end == ButtonUpInItsOwnProcess;
        w.applyEditorSize(7, {400, 300}, true, 1.0, true, true, false, false);
        StretchGrip* grip = w.stretchGrip();
        ASSERT_TRUE(grip->isVisible());
        int releases = 0;
        // Keeps the grip's own handler and calls it from the counting one, so the behaviour stays
        // the same while the calls are counted.
        const auto release = grip->onRelease;
        grip->onRelease = [&] {
            ++releases;
            release();
        };
        f.button = true;
        QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
        ASSERT_TRUE(grip->pressed);
        ASSERT_TRUE(ownCornerDragPoll()) << end;
        w.watchOwnCornerGrab();
        EXPECT_TRUE(grip->pressed) << "the drag still runs";
        if (end == Release)
            hook(PointerEvent::Release, 77, f.cursor, 1);
        if (end == TargetClosed) {
            // The pressed window no longer exists, and the next move is where the hook notices it
            // and ends the drag.
            f.gone = 21;
            hook(PointerEvent::Move, 77, f.cursor);
        }
        f.button = false;
        // In the case with its own process no event tells of the end, so this call finds the
        // button up. In the other two the drag is already over, and this lets the grip go.
        w.watchOwnCornerGrab();
        EXPECT_FALSE(ownCornerDragPoll());
        EXPECT_FALSE(grip->pressed) << end;
        EXPECT_EQ(releases, 1);
        // The release Qt may still deliver adds nothing.
        QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->rect().center());
        // The grip is no longer pressed, so a late release from Qt must not run the handler a
        // second time.
        EXPECT_EQ(releases, 1);
    }
}

} // namespace
