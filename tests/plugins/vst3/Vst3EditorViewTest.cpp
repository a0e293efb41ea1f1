// Editor views of the fault-injection plug-in in a native X11 child window: the
// attach rules, size requests in both directions and editor faults.

#include "plugins/vst3/Vst3Logs.h"
#include "plugins/vst3/Vst3X11.h"
#include "tests/plugins/vst3/FaultPluginFixture.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/StretchAnswers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include <fstream>
#include <memory>
#include <sstream>

using namespace vst3host;

namespace {

/** Handles events for up to ms milliseconds, or until done() answers true. */
template <class F>
void pumpUntil(F done, int ms)
{
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. Running out of time is not reported: callers check afterwards what they waited for.
    QElapsedTimer t;
    t.start();
    // A condition that stays false turns this into a fixed wait of ms milliseconds with events
    // still handled. The one-millisecond sleep keeps the loop from spinning.
    while (!done() && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Reads the whole log again on each call, so lines written since the last call are found. A file
// that cannot be opened gives an empty string, which makes the searches below fail.
std::string stretchLogText()
{
    std::ifstream in(stretchLogPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Gives each case a loaded plug-in instance and a shown native window to hold its editor. Cases
// set switches in the control block, act through the host's functions, then compare three views of
// the result: the counters, the log text and the real X11 window.
class Vst3EditorView : public FaultPluginTest
{
protected:
    void SetUp() override
    {
        // Must come first: control is null until the base class has looked it up in the module.
        FaultPluginTest::SetUp();
        // The cases share one process (and the plug-in's control block).
        control->hasView = true;
        control->attachedResult = kResultOk;
        control->viewMakesWindow = false;
        control->viewResizable = true;
        control->viewFixedSize = false;
        control->viewKeepsSize = false;
        control->viewSlackPx = 0;
        control->viewWidth = 400;
        control->viewHeight = 300;
        control->removedCalls = 0;
        control->onSizeCalls = 0;
        control->viewUsesRunLoop = false;
        control->timerTicks = 0;
        control->viewAnswer = 0;
        control->viewAnswerMs = 0;
        window_ = std::make_unique<QWidget>();
        // The widget needs an X11 window of its own, because its id is handed to the plug-in as
        // the parent to attach to.
        window_->setAttribute(Qt::WA_NativeWindow);
        window_->resize(640, 480);
        window_->show();
        QApplication::processEvents();
        // winId() is an integer while the host takes the parent as a pointer, so the id itself
        // travels in the pointer value; it must not be dereferenced.
        parent_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_->winId()));
        id_ = load();
        ASSERT_GT(id_, 0);
        // The base class keeps its own handle private. Opening the same path again returns the
        // module already loaded, so this function acts on the same views and control block.
        handle_ = ::dlopen(binary().c_str(), RTLD_NOW | RTLD_LOCAL);
        viewResize_ = reinterpret_cast<std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t)>(
            ::dlsym(handle_, "faultPluginViewResize"));
        ASSERT_NE(nullptr, viewResize_);
    }

    void TearDown() override
    {
        control->hasView = false;
        control->viewMakesWindow = false;
        // The host shuts down while the parent window still exists; destroying the window first
        // would pull it from under an editor that a case left open.
        FaultPluginTest::TearDown();
        window_.reset();
    }

    // Opens the editor in parent_ and collects what the host prints to stdout meanwhile. The
    // capture ends before returning, whatever the outcome, since googletest allows one stdout
    // capture at a time.
    bool show(std::string* out = nullptr)
    {
        testing::internal::CaptureStdout();
        const bool ok = showEditorById(id_, parent_);
        const std::string text = testing::internal::GetCapturedStdout();
        if (out != nullptr)
            *out = text;
        return ok;
    }

    std::unique_ptr<QWidget> window_;
    void* parent_ = nullptr;
    int id_ = 0;
    void* handle_ = nullptr;
    std::int32_t (*viewResize_)(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = nullptr;
};

TEST_F(Vst3EditorView, attachedSayingFalseWhileItsWindowIsUpIsKept)
{
    control->attachedResult = kResultFalse;
    // The child window is what separates this case from the next one: attached gives the same
    // answer in both.
    control->viewMakesWindow = true;
    std::string out;
    ASSERT_TRUE(show(&out));
    EXPECT_NE(std::string::npos,
              out.find("DEBUG: View->attached said 0x1 but its window is up: kept, as JUCE hosts do\n"));
    EXPECT_NE(std::string::npos, out.find("DEBUG: View attached successfully!"));
    EXPECT_EQ(1, x11::childCount(parent_));
}

TEST_F(Vst3EditorView, attachedSayingFalseWithoutAWindowFails)
{
    control->attachedResult = kResultFalse;
    std::string out;
    EXPECT_FALSE(show(&out));
    EXPECT_NE(std::string::npos, out.find("DEBUG: View->attached failed! result=0x1"));
    EXPECT_EQ(0, control->viewsAlive) << "the view is released";
}

TEST_F(Vst3EditorView, showingTwiceRemovesTheFirstViewAndHidingReleasesIt)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(show());
    // One removal with one view alive shows that the second opening released the first view
    // instead of stacking another on it.
    EXPECT_EQ(1, control->removedCalls);
    EXPECT_EQ(1, control->viewsAlive);
    EXPECT_TRUE(hideEditorById(id_));
    EXPECT_EQ(2, control->removedCalls);
    EXPECT_EQ(0, control->viewsAlive);
    EXPECT_TRUE(hideEditorById(id_)) << "nothing open is fine";
    EXPECT_TRUE(control->hasHandler) << "restart requests still reach the host after the editor closed";
}

TEST_F(Vst3EditorView, theRunLoopServesTheEditorsTimerOnTheGuiThreadUntilItFaults)
{
    control->viewUsesRunLoop = true;
    ASSERT_TRUE(show());
    // The plug-in's timer runs from this thread's event handling, so ticks arrive while events are
    // being pumped.
    pumpUntil([&] { return control->timerTicks >= 3; }, 5000);
    EXPECT_GE(control->timerTicks, 3);
    crash("timer");
    pumpUntil([&] { return isPluginFaulted(id_); }, 5000);
    // With the list empty a further timer call would succeed and count a tick, so the unchanged
    // count below proves that the calls stopped.
    control->crash[0] = 0;
    EXPECT_EQ(kFaultEditor, pluginFaultKind(id_));
    const int ticks = control->timerTicks;
    // A fixed wait of 100 ms, room for about twenty periods of the 5 ms timer.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, control->timerTicks) << "never called again";
    std::int32_t w = 500, h = 400;
    EXPECT_FALSE(resizeEditorIfAllowed(id_, &w, &h)) << "quarantined";
}

TEST_F(Vst3EditorView, aViewThatRefusesResizingIsOnlyForced)
{
    ASSERT_TRUE(show());
    control->viewResizable = false;
    std::int32_t w = 500, h = 350;
    EXPECT_FALSE(resizeEditorIfAllowed(id_, &w, &h));
    EXPECT_NE(std::string::npos, stretchLogText().find("engine: plug-in " + std::to_string(id_) + " answered canResize = no"));
    // The refusal comes before the view is asked to take a size; w and h still hold 500 x 350 for
    // the forced call below.
    EXPECT_EQ(0, control->onSizeCalls);
    EXPECT_TRUE(forceEditorSize(id_, &w, &h));
    EXPECT_EQ(500, control->viewWidth);
    std::int32_t ww = 0, wh = 0;
    ASSERT_TRUE(x11::windowSize(parent_, ww, wh));
    EXPECT_EQ(500, ww);
    EXPECT_EQ(350, wh);
}

TEST_F(Vst3EditorView, resizeOutcomesFollowWhatTheViewReallyDid)
{
    ASSERT_TRUE(show());
    struct Case
    {
        bool fixed, keeps;
        std::int32_t slack, askW, askH;
        bool result;
        const char* line;
    };
    // The order matters, as each row starts from the size the previous one left. The second asks
    // 600 x 400 with a slack of 2 and ends at 602 x 402; the third keeps that size, and the fourth
    // allows nothing else.
    const Case cases[] = {
        {false, false, 0, 520, 330, true, "engine: asked 520x330, onSize 0, plug-in says 520x330"},
        {false, false, 2, 600, 400, true, "engine: asked 600x400, onSize 0, plug-in says 602x402"},
        {false, true, 0, 700, 500, false, "engine: asked 700x500, onSize 1, plug-in says 602x402"},
        {true, false, 0, 602, 402, false, "says it resizes but allows only 602x402"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        control->viewFixedSize = c.fixed;
        control->viewKeepsSize = c.keeps;
        control->viewSlackPx = c.slack;
        // Fresh copies, because the call takes pointers and may change the values.
        std::int32_t w = c.askW, h = c.askH;
        EXPECT_EQ(c.result, resizeEditorIfAllowed(id_, &w, &h));
        EXPECT_NE(std::string::npos, stretchLogText().find(c.line)) << stretchLogText();
    }
    // The view that kept its size was put back to the size before: our window follows.
    std::int32_t ww = 0, wh = 0;
    ASSERT_TRUE(x11::windowSize(parent_, ww, wh));
    EXPECT_EQ(602, ww);
    EXPECT_EQ(402, wh);
    EXPECT_EQ(-1, verifyEditorResize(host(), id_, true)) << "nothing is left waiting";
}

TEST_F(Vst3EditorView, theSizeAnswerJudgeReachesTheVerdictOfEachAnswer)
{
    ASSERT_TRUE(show());
    pluginui::editorPluginPaths()[id_] = QString::fromStdString(bundle());
    pluginui::resetPluginSettingsCaches();
    PluginContainerWindow window;
    auto judge = std::make_shared<pluginui::SizeAnswerJudge>();
    judge->window = &window;
    std::vector<int> verdicts;
    // Passes the judge's question on to the host and records each answer, so the sequence can be
    // compared with the row's.
    judge->verdict = [&](std::int32_t id, bool final) {
        const int v = verifyEditorResize(host(), id, final);
        verdicts.push_back(v);
        return v;
    };
    int refits = 0;
    judge->refit = [&](std::int32_t) { ++refits; };
    judge->name = [](std::int32_t) { return QStringLiteral("FaultPlugin.vst3"); };

    struct Case
    {
        int answer;
        std::int32_t askW, askH;
        bool taken;
        std::vector<int> verdicts; // at 150, 400 and 1000 ms
        const char* line;
        std::int32_t endW, endH;
        bool ignores;
    };
    // Verdicts: 1 the view agrees with the asked size, 2 not yet, 0 still not at the final check,
    // -1 nothing waiting. The late view is back at 500 x 350 by 150 ms (2) and settles on 560 x
    // 380 before 400 ms (1). The view that never follows gives 2, 2, 0 and ends at 560 x 380. The
    // refused request leaves nothing to judge, and the mark from the row before it still holds.
    const Case cases[] = {
        {0, 500, 350, true, {1, -1, -1}, "FaultPlugin.vst3 took the size (its answer agreed within 150 ms)", 500, 350,
         false},
        {2, 560, 380, true, {2, 1, -1}, "FaultPlugin.vst3 took the size (its answer agreed within 400 ms)", 560, 380,
         false},
        {3, 620, 420, true, {2, 2, 0},
         "FaultPlugin.vst3 did not follow a resize (its answer never agreed): shown as a picture from now on", 560, 380,
         true},
        {1, 640, 440, false, {-1, -1, -1}, "engine: asked 640x440, onSize 1", 560, 380, true},
    };
    control->viewAnswerMs = 380; // the late view settles between the checks at 150 and 400 ms
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        control->viewAnswer = c.answer;
        std::int32_t w = c.askW, h = c.askH;
        EXPECT_EQ(c.taken, resizeEditorIfAllowed(id_, &w, &h));
        // Cleared before scheduling, so the wait below counts this row's three checks alone.
        verdicts.clear();
        refits = 0;
        judge->schedule(id_);
        pumpUntil([&] { return verdicts.size() >= 3; }, 5000);
        EXPECT_EQ(c.verdicts, verdicts);
        // A taken size brings one refit whether the view agreed early, late or never; a refused
        // one brings none.
        EXPECT_EQ(c.taken ? 1 : 0, refits);
        EXPECT_NE(std::string::npos, stretchLogText().find(c.line)) << stretchLogText();
        EXPECT_EQ(c.ignores, pluginui::ignoresHostResize(id_));
        ViewRect size{};
        // Asks the view itself, so the end size does not rest on the host's own record.
        ASSERT_EQ(kResultOk, findLive(host(), id_)->view->getSize(&size));
        EXPECT_EQ(c.endW, size.right - size.left);
        EXPECT_EQ(c.endH, size.bottom - size.top);
        std::int32_t ww = 0, wh = 0;
        ASSERT_TRUE(x11::windowSize(parent_, ww, wh));
        EXPECT_EQ(c.endW, ww) << "our window follows the view's answer";
        EXPECT_EQ(c.endH, wh);
    }
    EXPECT_NE(std::string::npos, stretchLogText().find("engine: its answer stayed 560x380 (asked 620x420): put back to "
                                                       "560x380"));
    // QSettings outlives the process, so the mark left by the third row would carry over into
    // later runs. The caches are reset after the removal so they do not keep the old value.
    QSettings().remove(QStringLiteral("plugins/ignoresHostResize"));
    pluginui::resetPluginSettingsCaches();
    pluginui::editorPluginPaths().remove(id_);
}

TEST_F(Vst3EditorView, thePluginsOwnSizeRequestResizesOurWindowAndIsTakenOnce)
{
    ASSERT_TRUE(show());
    // The arguments are left, top, right and bottom, so this asks for a width of 0 and a height of
    // 250.
    EXPECT_EQ(kResultOk, viewResize_(0, 0, 0, 250));
    std::int32_t ww = 0, wh = 0;
    ASSERT_TRUE(x11::windowSize(parent_, ww, wh));
    EXPECT_EQ(1, ww) << "a zero width becomes 1";
    EXPECT_EQ(250, wh);
    EXPECT_EQ(0, control->lastOnSizeWidth) << "the asked rectangle reaches onSize unchanged";
    std::int32_t w = 0, h = 0;
    // The host hands over the size it gave the window, 1 x 250, not the rectangle the plug-in
    // asked for.
    ASSERT_TRUE(takeEditorResize(host(), id_, w, h));
    EXPECT_EQ(1, w);
    EXPECT_EQ(250, h);
    EXPECT_EQ(kResultOk, viewResize_(0, 0, 300, 200));
    ASSERT_TRUE(takeEditorResize(host(), id_, w, h));
    EXPECT_EQ(300, w);
    EXPECT_EQ(200, h);
    EXPECT_FALSE(takeEditorResize(host(), id_, w, h)) << "taken once";
}

TEST_F(Vst3EditorView, aFaultWhileOpeningQuarantinesWithAnEditorFault)
{
    crash("attached");
    std::string out;
    EXPECT_FALSE(show(&out));
    EXPECT_NE(std::string::npos, out.find("DEBUG: VST3 faulted while opening its window (0xC0000005)"));
    EXPECT_EQ(kFaultEditor, pluginFaultKind(id_));
    // With the fault switched off, the next opening can fail only because the instance is
    // quarantined.
    control->crash[0] = 0;
    EXPECT_FALSE(show()) << "a quarantined instance opens no editor";
    EXPECT_TRUE(hideEditorById(id_));
}

TEST_F(Vst3EditorView, aControllerWithoutAViewOpensNothing)
{
    // Set after loading, since the view is created when the editor is shown.
    control->hasView = false;
    std::string out;
    EXPECT_FALSE(show(&out));
    EXPECT_NE(std::string::npos, out.find("DEBUG: createView(kEditor) returned nullptr!"));
}
