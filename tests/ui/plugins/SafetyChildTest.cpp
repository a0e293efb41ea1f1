// The child side of the ready-copy safety test over fake host calls: each way
// it can end, the phase written last and its exit code, and a whole pass.
#include "plugins/readycopy/SafetyChild.h"
#include "support/TestSandbox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUndoStack>

#include <memory>

using readysafety::childCalls;
using readysafety::childWaits;

namespace {

// Replaces the child's calls to its host with callbacks on plain fields, then runs the safety test
// in a real event loop and checks its exit code and the JSON it leaves behind. A test sets fields,
// calls install() and then runChild(), and reads the file through result(). The callbacks hold a
// pointer to the Fake and read the fields when called, so it must outlive the run. The call and
// wait tables are shared by the process, so each test installs its own Fake first.
struct Fake {
    bool running = true;
    bool accepts = true;
    // As the cases below use it, 1 is still building, 3 is a failed build and 0 is a copy that is
    // gone. The default 2 lets the pass go on.
    int state = 2;
    std::int32_t id = 42;
    bool exists = true;
    QList<std::int32_t> removed;
    int releases = 0;
    void install()
    {
        childCalls() = { [this] { return running; },
                         [this](const QString&) { return accepts; },
                         [this](const QString&) { return state; },
                         [this](const QString&) { return id; },
                         [this](std::int32_t) { return exists; },
                         [this](std::int32_t i) { removed << i; },
                         [this] { ++releases; } };
        // Short limits, so that the cases which run into one still finish quickly.
        childWaits() = { 300, 300, 50, 10 };
    }
};

QString resultPath()
{
    return QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/result.json");
}

QJsonObject result()
{
    QFile f(resultPath());
    // If the file is missing, the read gives an empty object, and the checks on its values fail
    // instead of crashing.
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

int runChild(MainWindow* window)
{
    // The zero timer starts the test from inside the event loop. An exit requested before exec()
    // would be lost, and exec() is what returns the child's code.
    QTimer::singleShot(0, [window] {
        MainWindow::runReadyCopySafetyTest(window, QStringLiteral("/usr/lib/vst3/Slow.vst3"), resultPath());
    });
    return QApplication::exec();
}

} // namespace

TEST(SafetyChild, EachWayItEnds)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*setup)(Fake&);
        int code;
        const char* phase;
        const char* note;
    };
    // The phase is the last one reached, so a refusal by the engine still reads "start". Codes 2
    // and 3 end there, 4 in the build and 5 while opening.
    const Case cases[] = {
        { "engine not running", [](Fake& f) { f.running = false; }, 2, "start", "engine not ready" },
        { "declined", [](Fake& f) { f.accepts = false; }, 3, "start", "the engine declined" },
        { "build failed", [](Fake& f) { f.state = 3; }, 4, "build", "the build failed" },
        { "copy went away", [](Fake& f) { f.state = 0; }, 4, "build", "the copy went away" },
        { "still building at the limit", [](Fake& f) { f.state = 1; }, 4, "build", "the copy went away" },
        { "no instance", [](Fake& f) { f.exists = false; }, 5, "open", "no instance appeared" },
        { "no id", [](Fake& f) { f.id = -1; }, 5, "open", "no instance appeared" },
    };
    for (const Case& c : cases) {
        Fake fake;
        c.setup(fake);
        fake.install();
        // Removes the previous case's result so that it cannot pass for this one's.
        QFile::remove(resultPath());
        // None of these cases gets as far as needing a main window, so null will do.
        EXPECT_EQ(runChild(nullptr), c.code) << c.what;
        const QJsonObject r = result();
        EXPECT_EQ(r.value("phase").toString(), QString::fromLatin1(c.phase)) << c.what;
        EXPECT_TRUE(r.value("done").toBool()) << c.what;
        EXPECT_FALSE(r.value("ok").toBool()) << c.what;
        EXPECT_EQ(r.value("note").toString(), QString::fromLatin1(c.note)) << c.what;
        EXPECT_EQ(r.value("plugin").toString(), QStringLiteral("/usr/lib/vst3/Slow.vst3")) << c.what;
        // No instance was opened in these cases, so none may be removed.
        EXPECT_TRUE(fake.removed.isEmpty()) << c.what;
    }
}

TEST(SafetyChild, AWholePassClosesThePluginThroughAnUndoStep)
{
    Fake fake;
    fake.install();
    MainWindow w;
    // An editor that never shows.
    w.pluginController()->editorOpener = [](std::int32_t, const QString&) {};
    EXPECT_EQ(runChild(&w), 0);
    QJsonObject r = result();
    EXPECT_EQ(r.value("phase").toString(), QStringLiteral("close"));
    EXPECT_TRUE(r.value("done").toBool());
    EXPECT_TRUE(r.value("ok").toBool());
    EXPECT_EQ(r.value("note").toString(), QStringLiteral("no window was shown"));
    // The editor never shows, so this phase runs to its limit, which install() sets to 50.
    EXPECT_GE(r.value("ms").toDouble(), 50.0) << "the window phase waited";
    // The one instance opened, id 42, is removed exactly once, and the undo text below shows that
    // this went through the undo stack.
    EXPECT_EQ(fake.removed, QList<std::int32_t>({ 42 }));
    EXPECT_EQ(fake.releases, 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Remove Plug-in"));

    // An editor that shows: no note.
    std::unique_ptr<PluginContainerWindow> editor;
    w.pluginController()->editorOpener = [&](std::int32_t id, const QString&) {
        editor = std::make_unique<PluginContainerWindow>(id);
        editor->show();
    };
    EXPECT_EQ(runChild(&w), 0);
    EXPECT_EQ(result().value("note").toString(), QString());
}

TEST(SafetyChild, ADevicelessChildStartsItsEngineRenderOnly)
{
    Fake fake;
    // Stays false for both runs below, so a pass can only come from what the render-only start
    // reports.
    fake.running = false;
    fake.install();
    MainWindow w;
    w.deviceless = true;
    w.devicelessRate = 48000;
    int asked = 0;
    // The device calls are shared by the process, so the original is kept and put back at the end.
    const auto original = MainWindow::deviceCalls().startRenderOnly;
    MainWindow::deviceCalls().startRenderOnly = [&](int rate, int block) {
        asked = rate;
        EXPECT_EQ(block, 2048);
        return std::string("Audio Engine Started - no device (render only) @ 48000 Hz, 2048 smp");
    };
    EXPECT_EQ(runChild(&w), 0);
    EXPECT_EQ(asked, 48000);
    // This reply does not announce a started engine, and the child ends with code 2, as when the
    // engine is not running.
    MainWindow::deviceCalls().startRenderOnly = [](int, int) { return std::string("Audio Engine Already Running"); };
    MainWindow other;
    other.deviceless = true;
    EXPECT_EQ(runChild(&other), 2) << "no engine, no test";
    MainWindow::deviceCalls().startRenderOnly = original;
}
