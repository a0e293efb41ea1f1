// Editor windows on a real X server: one window per track, native surfaces, a
// window that takes its current editor's size, and the cover that waits for a
// native editor's first paint.
// The host programs' clients first: their shared blocks name a member "slots".
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginPages.h"
#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginInstances.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/EditorRouting.h"
#include "plugins/router/ProjectLoads.h"
#include "plugins/vst3/Vst3Host.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The folder is created on each call, so a picture can be saved whichever test runs first.
// UI_ARTEFACT_DIR has to be a string literal, because QStringLiteral needs one.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Qt owns this connection, so nothing here closes it. It is null on any platform but xcb, and the
// helpers below use it without a check, hence the platform assertion that opens the first test.
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

/** A stand-in native editor: a child window of the surface, mapped at once and
    painted (or not) after a delay, as a slow plug-in editor would. */
struct FakeEditor
{
    // Stays 0 until open() has run, and paint() draws into it, so open() comes first. Nothing here
    // destroys the window: the X server does that together with the parent surface.
    xcb_window_t window = 0;
    // The size is cut to the 16 bits the protocol carries. With map false the window exists under
    // the surface but is not shown.
    void open(std::uint32_t parent, int width, int height, bool map)
    {
        xcb_connection_t* c = connection();
        window = xcb_generate_id(c);
        // One value for each bit set in the mask, here only the background pixel. The server fills
        // the window with it on mapping, so the editor looks black until paint() is called.
        const std::uint32_t values[] = {0}; // black
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, 0, 0, std::uint16_t(width),
                          std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL, values);
        if (map)
            xcb_map_window(c, window);
        // xcb buffers requests. Without the flush the server might not see the window until
        // something else happens to flush, which would upset the timings the tests measure.
        xcb_flush(c);
    }
    void paint(std::uint32_t colour, int width, int height)
    {
        xcb_connection_t* c = connection();
        // The graphics context lives just for this fill. Freeing it straight after the request is
        // fine, because the server handles the requests of one connection in order.
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all {0, 0, std::uint16_t(width), std::uint16_t(height)};
        xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        xcb_free_gc(c, gc);
        xcb_flush(c);
    }
};

QString windowName(QWidget& w)
{
    // Asks the server for the name instead of reading Qt's own title, so it proves that the title
    // reached the X window. The 256 counts 32-bit units, which allows names of up to 1024 bytes.
    xcb_connection_t* c = connection();
    auto cookie = xcb_get_property(c, 0, xcb_window_t(w.winId()), XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    const QString name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                           xcb_get_property_value_length(reply));
    // xcb hands over a reply allocated with malloc, so it is released with free, and only after
    // the text has been copied into the QString.
    std::free(reply);
    return name;
}

/** What the X server shows where the window is (native editors and covers included). */
QPixmap screenPicture(QWidget& w)
{
    // The frame geometry takes in the window manager's border and title bar as well as the client
    // area.
    const QRect r = w.frameGeometry();
    return w.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
}

/** Waits (bounded generously) until the tab's cover has finished; the cover's own clock at reveal. */
std::int64_t revealTime(PluginContainerWindow& w, QWidget* surface)
{
    // The cover may be destroyed while qWait runs the event loop. The QPointer then turns null and
    // ends the loop instead of dangling. A surface without a cover gives -1, which fails the
    // tests' lower bounds.
    QPointer<PluginRevealCover> cover = w.revealCoverFor(surface);
    if (!cover)
        return -1;
    std::int64_t start = -1;
    QElapsedTimer guard;
    guard.start();
    while (cover && !cover->finished() && guard.elapsed() < 30000) {
        // Sampled every 10 ms, so that the last known reveal time survives if the cover is gone by
        // the next round.
        start = cover->revealStart();
        QTest::qWait(10);
    }
    // A cover that is still there may have started its reveal during the last wait, so its clock
    // is read once more.
    if (cover)
        start = cover->revealStart();
    return start;
}

/** How many child windows the X server lists under the window. */
int childWindowCount(std::uint32_t window)
{
    // Counts direct children only. The answer comes from the server, so windows made by another
    // process count too. A window that no longer exists gives no reply, hence -1.
    xcb_connection_t* c = connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return -1;
    const int n = xcb_query_tree_children_length(tree);
    std::free(tree);
    return n;
}

/** Share of pixels of the picture that are not (near) black. */
double litShare(const QImage& picture)
{
    // A null picture has no pixels, so this also keeps the division below from dividing by zero.
    if (picture.isNull())
        return 0;
    qint64 lit = 0;
    // A pixel counts as lit when its grey value is above 24 of 255. With 5000 such pixels in a 100
    // x 100 picture the share is 0.5.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            lit += qGray(picture.pixel(x, y)) > 24 ? 1 : 0;
    return double(lit) / double(qint64(picture.width()) * picture.height());
}

// The condition is tested before the clock, so one that already holds returns at once, and one
// that comes true during the last sleep still counts. qWait keeps timers, repaints and replies
// from host programs running in the meantime.
bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

TEST(PluginEditorWindowsX11, OneWindowPerTrackWithNumberedTabs)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    PluginContainerWindow w;
    // These are plain fields, so the title follows them only once updateTitle() is called. The
    // track index counts from 0: index 2 is shown as "Track 3".
    w.scopeKind = 1;
    w.trackIndex = 2;
    w.trackName = QStringLiteral("Bass");
    w.updateTitle();
    w.show();
    QStringList surfaces;
    for (const char* name : {"ZamComp (VST3)", "ZamComp (CLAP)", "ZamComp (VST2)"}) {
        // Plug-in ids are 1, 2 and 3 in the order of the names, because the list holds one surface
        // fewer than the id being added.
        auto* surface = dynamic_cast<NativePluginSurface*>(
            w.addTab(int(surfaces.size()) + 1, QString::fromLatin1(name), false, nullptr, false));
        ASSERT_NE(surface, nullptr);
        EXPECT_NE(surface->nativeWindow(), 0u);
        surfaces << QString::number(surface->nativeWindow());
    }
    // The title travels to the server through the event loop, so it is polled instead of read
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(windowName(w), QStringLiteral("Track 3: Bass"), 10000);
    // Only the current surface is mapped.
    EXPECT_TRUE(w.tabList()[2].page->isVisible());
    EXPECT_FALSE(w.tabList()[0].page->isVisible());

    // The tabs start as ids 1, 2, 3. Moving the last to the front gives 3, 1, 2; id 1 is then
    // named "Glue", and closing position 2 drops id 2, the CLAP one. Numbers follow the position,
    // and a custom name replaces the whole plug-in name, format included.
    w.tabBar()->moveTab(2, 0);
    w.setTabCustomName(1, QStringLiteral("Glue"));
    w.closeTabAt(2);
    QStringList texts;
    for (int i = 0; i < w.tabBar()->count(); ++i)
        texts << w.tabBar()->tabText(i);
    EXPECT_EQ(texts, (QStringList {"1 - ZamComp (VST2)", "2 - Glue"}));
    QTest::qWait(200);
    EXPECT_TRUE(screenPicture(w).save(artefact(QStringLiteral("editor-window-track3.png"))));
}

TEST(PluginEditorWindowsX11, CoverWaitsForTheEditorsFirstPaint)
{
    PluginContainerWindow w;
    w.resize(900, 640);
    w.show();
    // The covers are judged by time and by what the screen shows, so the window has to be on
    // screen before the first tab is added.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000));

    // Paints at 300 ms: revealed once the probe sees it, well before the 1600 ms fallback.
    auto* surface = dynamic_cast<NativePluginSurface*>(w.addTab(1, QStringLiteral("Late"), false, nullptr, false));
    ASSERT_NE(surface, nullptr);
    // Lets pending layout and show events run first, because the surface's width and height are
    // read for the editor on the lines below.
    QApplication::processEvents();
    FakeEditor late;
    late.open(surface->nativeWindow(), surface->width(), surface->height(), true);
    QElapsedTimer sinceCover;
    sinceCover.start();
    // Stays -1 until the timer has fired, which the check on the upper bound below relies on.
    std::int64_t paintedAt = -1;
    // The lambda uses locals by reference, so it has to fire while the test is running. The waits
    // below run the event loop that makes it do so.
    QTimer::singleShot(300, &w, [&] {
        paintedAt = sinceCover.elapsed();
        late.paint(0xff8040, surface->width(), surface->height());
    });
    // About half way to the paint at 300 ms, so the picture is meant to show the cover and not the
    // editor.
    QTest::qWait(150);
    EXPECT_TRUE(screenPicture(w).save(artefact(QStringLiteral("reveal-cover.png"))));
    const std::int64_t lateReveal = revealTime(w, surface);
    // The fake window was mapped long before it was painted. A reveal earlier than 300 ms would
    // mean that mapping alone had lifted the cover.
    EXPECT_GE(lateReveal, 300);
    // A paint before 1200 ms leaves the probe at least 400 ms to notice it ahead of the 1600 ms
    // fallback. With a later paint the two could not be told apart, so the upper bound is dropped.
    if (paintedAt >= 0 && paintedAt < 1200) // unless a loaded machine painted it late
        EXPECT_LT(lateReveal, 1600);

    // A window that shows but stays black: revealed 1600 ms after it was first seen.
    auto* black = dynamic_cast<NativePluginSurface*>(w.addTab(2, QStringLiteral("Black"), false, nullptr, false));
    ASSERT_NE(black, nullptr);
    FakeEditor dark;
    dark.open(black->nativeWindow(), 200, 200, true);
    const std::int64_t blackReveal = revealTime(w, black);
    EXPECT_GE(blackReveal, 1600);
    // Staying under 6000 ms shows that the wait for a black window ended this, and not the longer
    // one for a surface without any window.
    EXPECT_LT(blackReveal, 6000);

    // Never shows a window: revealed at 6000 ms.
    auto* never = dynamic_cast<NativePluginSurface*>(w.addTab(3, QStringLiteral("Never"), false, nullptr, false));
    ASSERT_NE(never, nullptr);
    // No fake editor is opened on this surface, so the cover has nothing to find and only its last
    // time limit can lift it.
    EXPECT_GE(revealTime(w, never), 6000);
}

// A cover belongs to its surface: it has to hide when another tab becomes current, yet stay alive
// and keep waiting for the time when its surface is shown again.
TEST(PluginEditorWindowsX11, CoverHidesWhileItsSurfaceIsNotCurrent)
{
    PluginContainerWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000));
    QWidget* first = w.addTab(1, QStringLiteral("First"), false, nullptr, false);
    QPointer<PluginRevealCover> cover = w.revealCoverFor(first);
    ASSERT_TRUE(cover);
    QTRY_VERIFY_WITH_TIMEOUT(cover->isVisible(), 5000);
    w.addTab(2, QStringLiteral("Second"), false, nullptr, true); // a loading page becomes current
    // A destroyed cover also ends this wait, so that the null pointer is not used. The assertion
    // that follows then reports it as a failure.
    QTRY_VERIFY_WITH_TIMEOUT(!cover || !cover->isVisible(), 5000);
    ASSERT_TRUE(cover);
    // A negative start means that the reveal has not begun, so the cover was hidden by the tab
    // change and had not run its course.
    EXPECT_LT(cover->revealStart(), 0);
}

TEST(PluginEditorWindowsX11, ZamCompEditorsOpenInTheirSurfaces)
{
    const char* clap = "/usr/lib/clap/ZamComp.clap";
    const char* vst3 = "/usr/lib/vst3/ZamComp.vst3";
    if (!QFileInfo::exists(QString::fromLatin1(clap)) || !QFileInfo::exists(QString::fromLatin1(vst3)))
        GTEST_SKIP() << "zam-plugins is not installed";
    using morvellan::plugins::ClapHost;
    // Rate and block size are set before the plug-in is loaded, and the back ends are registered
    // before the first load call.
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(512);
    morvellan::plugins::registerPluginBackends();
    const std::int32_t clapId = morvellan::plugins::loadClap(clap, "com.zamaudio.ZamComp", 0);
    const std::int32_t vst3Id = morvellan::plugins::loadVst3(vst3, 0, 0);
    ASSERT_GT(clapId, 0);
    ASSERT_GT(vst3Id, 0);
    {
        // The inner scope destroys the controller, and with it its hold on the editors, before the
        // instances are removed further down.
        PluginController controller;
        QStringList statuses;
        QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
        controller.openPluginEditor(clapId, QString::fromLatin1(clap));
        controller.openPluginEditor(vst3Id, QString::fromLatin1(vst3));
        PluginContainerWindow* w = controller.containerWindowFor(clapId);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(controller.containerWindowFor(vst3Id), w); // both on no track: the global window
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Global Plugins"));
        // Editors open some time after the request, so the count is polled. The status texts are
        // read only when both are there.
        QTRY_COMPARE_WITH_TIMEOUT(controller.openNativeEditors.size(), 2, 20000);
        // Two instances of one name are told apart in id order: the CLAP one comes second.
        EXPECT_EQ(statuses.mid(0, 2).join(QLatin1Char('|')).toStdString(),
                  "Opened ZamComp #2's window|Opened ZamComp's window");
        // The current (VST3) editor is revealed once it has painted.
        QWidget* surface = w->tabList()[1].page;
        // Tab 1 was opened second and is therefore current, which means its cover is the one that
        // can lift.
        const std::int64_t reveal = revealTime(*w, surface);
        EXPECT_LT(reveal, 6000);
        QTest::qWait(100);
        EXPECT_TRUE(screenPicture(*w).save(artefact(QStringLiteral("editor-window-zamcomp.png"))));
        // Reopening selects the tab; closing it closes the editor.
        controller.openPluginEditor(clapId, QString::fromLatin1(clap));
        EXPECT_EQ(w->activePluginId(), clapId);
        w->closeTabForPlugin(clapId);
        // Checked without waiting: the editor has to be off the list by the time
        // closeTabForPlugin() returns.
        EXPECT_FALSE(controller.openNativeEditors.contains(clapId));
        // Closing the window has to close the editor still open, the VST3 one. The window object
        // outlives close(), so the test deletes it, while the controller is still alive.
        w->close();
        EXPECT_TRUE(controller.openNativeEditors.isEmpty());
        delete w;
    }
    // Teardown runs backwards: instances first, then the VST3 host, and the back ends last, since
    // removing an instance goes through them.
    morvellan::plugins::removePluginInstance(clapId);
    morvellan::plugins::removePluginInstance(vst3Id);
    vst3host::shutdownAll();
    morvellan::plugins::unregisterPluginBackends();
}

TEST(PluginEditorWindowsX11, TheWindowTakesTheSizeItsCurrentEditorAsksFor)
{
    const char* comp = "/usr/lib/vst3/ZamComp.vst3";
    const char* geq = "/usr/lib/vst3/ZamGEQ31.vst3";
    if (!QFileInfo::exists(QString::fromLatin1(comp)) || !QFileInfo::exists(QString::fromLatin1(geq)))
        GTEST_SKIP() << "zam-plugins is not installed";
    using namespace morvellan::plugins;
    registerPluginBackends();
    const std::int32_t compId = loadVst3(comp, 0, 0);
    const std::int32_t geqId = loadVst3(geq, 0, 0);
    ASSERT_GT(compId, 0);
    ASSERT_GT(geqId, 0);
    {
        PluginController controller;
        controller.openPluginEditor(compId, QString::fromLatin1(comp));
        controller.openPluginEditor(geqId, QString::fromLatin1(geq));
        PluginContainerWindow* w = controller.containerWindowFor(compId);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntil([&] { return controller.openNativeEditors.size() == 2; }, 20000));
        // The editor's own size in logical pixels, as the plug-in asks for it.
        const auto asked = [&](std::int32_t id) {
            // The plug-in answers in device pixels while Qt lays out in logical ones: 800 x 500 at
            // a ratio of 2 becomes 400 x 250, with fractions cut off. A failed query gives an
            // invalid QSize, which the assertions below catch.
            std::int32_t width = 0;
            std::int32_t height = 0;
            if (!engine::pluginEditorSize(id, &width, &height))
                return QSize();
            const double r = w->devicePixelRatioF() > 0 ? w->devicePixelRatioF() : 1.0;
            return QSize(int(width / r), int(height / r));
        };
        const QSize compSize = asked(compId);
        const QSize geqSize = asked(geqId);
        ASSERT_TRUE(compSize.isValid() && !compSize.isEmpty());
        ASSERT_TRUE(geqSize.isValid() && !geqSize.isEmpty());
        // With equal sizes the tab change below would prove nothing.
        ASSERT_NE(compSize, geqSize);
        // The position is looked up by id on each call, so the page stays right whatever the order
        // of the tabs.
        const auto pageOf = [&](std::int32_t id) { return w->tabList()[w->indexOfPlugin(id)].page; };

        // The editor opened last is current: the page is its size, not the window's first 900 x 640.
        ASSERT_EQ(w->activePluginId(), geqId);
        // The resize follows the opening of the editor with some delay, so the page size is
        // polled. The streamed text gives both sizes on failure.
        EXPECT_TRUE(waitUntil([&] { return pageOf(geqId)->size() == geqSize; }, 10000))
            << pageOf(geqId)->width() << "x" << pageOf(geqId)->height() << " for " << geqSize.width() << "x"
            << geqSize.height();
        // Only the width is compared, because the window's height also has to hold the tab bar.
        EXPECT_EQ(w->width(), geqSize.width());
        // The result is not needed here. The call serves as a wait, so that the picture shows the
        // editor and not its cover.
        revealTime(*w, pageOf(geqId));
        QTest::qWait(100);
        EXPECT_TRUE(screenPicture(*w).save(artefact(QStringLiteral("editor-window-own-size-geq31.png"))));

        // Clicking the other tab fits the window to that editor.
        QTabBar* tabs = w->tabBar();
        // A real click on the middle of the tab takes the same path as a user's, instead of
        // setting the current tab from code.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->indexOfPlugin(compId)).center());
        ASSERT_EQ(w->activePluginId(), compId);
        EXPECT_TRUE(waitUntil([&] { return pageOf(compId)->size() == compSize; }, 10000))
            << pageOf(compId)->width() << "x" << pageOf(compId)->height() << " for " << compSize.width() << "x"
            << compSize.height();
        EXPECT_EQ(w->width(), compSize.width());
        revealTime(*w, pageOf(compId));
        QTest::qWait(100);
        // The page's corner in screen coordinates limits the grab to the editor's own area,
        // without frame and tab bar. More than half of it has to be lit, which a black page would
        // fail.
        const QPoint at = pageOf(compId)->mapToGlobal(QPoint(0, 0));
        const QImage shown =
            w->screen()->grabWindow(0, at.x(), at.y(), compSize.width(), compSize.height()).toImage();
        EXPECT_GT(litShare(shown), 0.5) << "the editor fills its page";
        EXPECT_TRUE(screenPicture(*w).save(artefact(QStringLiteral("editor-window-own-size-zamcomp.png"))));
        w->close();
        delete w;
    }
    removePluginInstance(compId);
    removePluginInstance(geqId);
    vst3host::shutdownAll();
    unregisterPluginBackends();
}

TEST(PluginEditorWindowsX11, HostProgramEditorsShowInTheirTabs)
{
    const char* vst3 = "/usr/lib/vst3/ZamComp.vst3";
    const char* vst2 = "/usr/lib/vst/ZamComp-vst.so";
    if (!QFileInfo::exists(QString::fromLatin1(vst3)) || !QFileInfo::exists(QString::fromLatin1(vst2)))
        GTEST_SKIP() << "zam-plugins is not installed";
    using namespace morvellan::plugins;
    registerPluginBackends();
    // The last argument is 1 here and 0 in the tests above. The instance then runs in a host
    // program and gets an id from 200000 up; the VST2 one gets an id from 100000 up.
    const std::int32_t vst3Id = loadVst3(vst3, 0, 1);
    const std::int32_t vst2Id = loadVst2(vst2, 0);
    ASSERT_GE(vst3Id, 200000);
    ASSERT_GE(vst2Id, 100000);
    // The ids are handed out before the host programs have finished loading, so the instances are
    // waited for before their editors are asked for.
    ASSERT_TRUE(waitUntil([&] { return engine::pluginExists(vst3Id) && engine::pluginExists(vst2Id); }, 30000));
    {
        PluginController controller;
        controller.openPluginEditor(vst3Id, QString::fromLatin1(vst3));
        controller.openPluginEditor(vst2Id, QString::fromLatin1(vst2));
        PluginContainerWindow* w = controller.containerWindowFor(vst3Id);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(controller.containerWindowFor(vst2Id), w);
        ASSERT_TRUE(waitUntil([&] { return controller.openNativeEditors.size() == 2; }, 20000));
        // Each host program puts its editor under the tab's own X11 window.
        for (const PluginContainerWindow::TabEntry& tab : w->tabList()) {
            auto* surface = dynamic_cast<NativePluginSurface*>(tab.page);
            ASSERT_NE(surface, nullptr);
            // The editor's window is made by another process, and Qt has no widget for it. Only
            // the server's window tree can tell that it has arrived under the tab.
            EXPECT_TRUE(waitUntil([&] { return childWindowCount(surface->nativeWindow()) > 0; }, 20000))
                << tab.pluginId;
            std::int32_t width = 0;
            std::int32_t height = 0;
            // Width and height are filled by the call that succeeds, so they are checked after the
            // wait.
            EXPECT_TRUE(waitUntil([&] { return engine::pluginEditorSize(tab.pluginId, &width, &height); }, 20000));
            EXPECT_GT(width, 100);
            EXPECT_GT(height, 100);
        }
        // The current (VST2) editor paints: the cover goes and the tab shows the plug-in.
        QWidget* current = w->tabList()[1].page;
        const std::int64_t reveal = revealTime(*w, current);
        // A result of -1 would mean that there was no cover or that no reveal was seen. Below 6000
        // ms, the cover did not wait out its limit for a missing window.
        EXPECT_GE(reveal, 0);
        EXPECT_LT(reveal, 6000);
        // Declared outside the lambda so that the failure text can give the share of the last
        // picture taken.
        QImage shown;
        EXPECT_TRUE(waitUntil(
            [&] {
                const QPoint at = current->mapToGlobal(QPoint(0, 0));
                shown = w->screen()->grabWindow(0, at.x(), at.y(), current->width(), current->height()).toImage();
                return litShare(shown) > 0.2;
            },
            10000))
            << litShare(shown);
        EXPECT_TRUE(screenPicture(*w).save(artefact(QStringLiteral("editor-window-host-programs.png"))));
        // Closing the tab closes the editor in its host program.
        const std::uint32_t page = dynamic_cast<NativePluginSurface*>(current)->nativeWindow();
        w->closeTabForPlugin(vst2Id);
        EXPECT_FALSE(controller.openNativeEditors.contains(vst2Id));
        // Both outcomes count: 0 when the surface is still there without children, and -1 when the
        // surface's own window is gone.
        EXPECT_TRUE(waitUntil([&] { return childWindowCount(page) <= 0; }, 20000));
        w->close();
        delete w;
    }
    // Instances are removed while their host programs can still answer. The programs are shut down
    // after that, and the back ends go last.
    removePluginInstance(vst3Id);
    removePluginInstance(vst2Id);
    vst3OopClient().shutdown();
    // The list may hold empty places, hence the null check.
    for (Vst2OopProcess* p : vst2Processes())
        if (p)
            p->shutdown();
    unregisterPluginBackends();
}
