// The browser's shell: the section registry, the level stack and its
// transitions on a fake clock, the cards' heights, hover and press, the shelf
// springs and tile order, and pictures of the home level and a transition.
#include "CardStyleGuard.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/BrowserUtilities.h"
#include "ui/browser/BrowserTiles.h"
#include "ui/browser/CardSurface.h"
#include "ui/browser/NavCards.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/library/CoverPictures.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

namespace {

using browsernav::NavCard;
using browsernav::NavStack;

// The fake clock the transitions and shelf springs read, and the frame pump.
struct FakeClock
{
    // The hook gets a lambda that reads now through this, so the object must stay where it is.
    // Tests declare it before the NavStack or card it drives, so it is destroyed after them.
    FakeClock()
    {
        browsernav::navClockNs() = [this] { return now; };
    }
    ~FakeClock()
    {
        // The fake's lambda would point at a dead object, so a monotonic real clock takes its
        // place. Its timer starts on the first reading, which makes that first value close to
        // zero.
        browsernav::navClockNs() = [] {
            static QElapsedTimer t;
            if (!t.isValid())
                t.start();
            return std::int64_t(t.nsecsElapsed());
        };
    }
    // Moves time on by ms and then tells the change listeners, which stand in for a frame tick.
    // Nothing moves between calls, so a test decides exactly how far a run has come.
    void frame(int ms)
    {
        // The time must change before the listeners run, since they read it. The cast comes before
        // the multiplication because frame(5000) gives 5,000,000,000 ns, too much for a 32-bit
        // int.
        now += std::int64_t(ms) * 1000000;
        notifyChangeListeners();
    }
    std::int64_t now = 1000000000;
};

// Switches panel animation for one scope and puts the earlier value back, so a test that stops at
// a failed ASSERT does not change the preference for later ones.
struct AnimateGuard
{
    // The member initialiser copies the old value before the body overwrites it.
    explicit AnimateGuard(bool on) : saved(uiprefs::current().animatePanels) { uiprefs::current().animatePanels = on; }
    ~AnimateGuard() { uiprefs::current().animatePanels = saved; }
    bool saved;
};

// Delivers deferred deletions and pending events. Deletions are sent explicitly because
// processEvents alone does not deliver them in a test that runs outside an event loop. Three
// rounds cover work that posts further work.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

QString artefact(const QString& name)
{
    // Making the path again when it exists does no harm, so callers need no set-up. The macro must
    // expand to a string literal, as it is joined to others at compile time.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// A sound packs folder of its own with `count` packs "Pack 1" ... ; the first
// has a red cover when `cover` is set.
struct PacksHome
{
    // Points the environment variable at a temporary folder and fills it. It must be constructed
    // before the Panel or the scan that is to see the packs.
    explicit PacksHome(int count, bool cover = false)
    {
        saved = qgetenv("MORVELLAN_SOUND_PACKS_HOME");
        qputenv("MORVELLAN_SOUND_PACKS_HOME", dir.path().toUtf8());
        for (int i = 1; i <= count; ++i) {
            const QString folder = dir.path() + QStringLiteral("/p%1").arg(i);
            QDir().mkpath(folder);
            // The file is local to the loop, so it is closed and flushed at the end of each round,
            // before anything scans the folder.
            QFile manifest(folder + QStringLiteral("/pack.json"));
            manifest.open(QIODevice::WriteOnly);
            manifest.write(QStringLiteral(R"({"name":"Pack %1","colors":["#ff0000","#0000ff"]})").arg(i).toUtf8());
            if (cover && i == 1) {
                QImage red(64, 64, QImage::Format_RGB32);
                red.fill(Qt::red);
                red.save(folder + QStringLiteral("/cover.png"));
            }
        }
    }
    ~PacksHome()
    {
        // An empty saved value counts as not set, so a variable that was set but empty is removed
        // afterwards. This body runs before dir is destroyed, so the variable stops naming the
        // folder before the folder is deleted.
        if (saved.isEmpty())
            qunsetenv("MORVELLAN_SOUND_PACKS_HOME");
        else
            qputenv("MORVELLAN_SOUND_PACKS_HOME", saved);
    }
    QTemporaryDir dir;
    QByteArray saved;
};

// A built panel with plain hosts: a files host holding a tree, a plug-ins
// host and a library host.
struct Panel
{
    // Builds and shows a 320x720 panel. With withFiles false the files host stays null, and the
    // panel then has no Files card.
    explicit Panel(bool withFiles = true)
    {
        panel.resize(320, 720);
        if (withFiles) {
            files = new QWidget;
            new QTreeView(files);
        }
        plugins = new QLabel(QStringLiteral("plug-ins host"));
        library = new QLabel(QStringLiteral("library host"));
        // The list is read through this at call time, so a test may change pinned after
        // construction and then call refreshFilesCard. For the same reason a Panel must not be
        // moved.
        panel.pinnedFolders = [this] { return pinned; };
        BrowserPanel::Hosts h;
        h.files = files;
        h.plugins = plugins.data();
        h.library = library;
        panel.build(h);
        panel.show();
        // Lets the show and layout events run, so that sizes and visibility can be checked
        // straight after construction.
        QApplication::processEvents();
    }
    // Reads the titles in layout order. A layout item without a widget gives a null pointer, which
    // the cast passes on as null, so spacers and other widgets are skipped.
    QStringList homeTitles() const
    {
        QStringList out;
        for (int i = 0; i < panel.homeLayout->count(); ++i)
            if (auto* c = dynamic_cast<NavCard*>(panel.homeLayout->itemAt(i)->widget()))
                out << c->title;
        return out;
    }
    // Returns the first card with exactly this title, or null when there is none; tests assert on
    // it where a missing card is possible.
    NavCard* homeCard(const QString& title) const
    {
        for (int i = 0; i < panel.homeLayout->count(); ++i)
            if (auto* c = dynamic_cast<NavCard*>(panel.homeLayout->itemAt(i)->widget()); c && c->title == title)
                return c;
        return nullptr;
    }
    BrowserPanel panel;
    QWidget* files = nullptr;
    // A guarded pointer, so a test can tell a host that was merely hidden from one that was
    // deleted.
    QPointer<QWidget> plugins;
    QWidget* library = nullptr;
    QStringList pinned;
};

// Makes a section the registry can accept. Its open function is set but returns an empty level,
// which is enough where only registration matters; a test that opens the section replaces it.
browsersections::Section section(const QString& id, const QString& title, int order)
{
    browsersections::Section s;
    s.id = id;
    s.title = title;
    s.order = order;
    s.open = [] { return browsersections::Level {}; };
    return s;
}

TEST(BrowserRegistry, RefusesIncompleteOrTakenSectionsAndSortsByOrderThenRegistration)
{
    browsersections::Registry r;
    int changes = 0;
    r.changed = [&changes] { ++changes; };
    ASSERT_TRUE(r.add(section("a", "Alpha", 300)));
    // The rows run in order against a registry that already holds id a with title Alpha. Each of
    // the first five breaks one rule: empty id, empty title, no open function, taken id, taken
    // title.
    const struct { browsersections::Section s; bool ok; } cases[] = {
        { section("", "Empty id", 1), false },
        { section("b", "", 1), false },
        { [] { auto s = section("c", "No open", 1); s.open = nullptr; return s; }(), false },
        { section("a", "Other title", 1), false },
        { section("d", "Alpha", 1), false },
        { section("e", "Echo", 300), true },
        { section("f", "Foxtrot", 100), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.add(c.s), c.ok) << c.s.id.toStdString() << "/" << c.s.title.toStdString();
    // Alpha's own add counts too: one before the table plus Echo and Foxtrot makes three.
    EXPECT_EQ(changes, 3) << "refusals run no change";
    QStringList order;
    for (const auto& s : r.sorted())
        order << s.title;
    // Foxtrot's order of 100 comes first. Alpha and Echo share 300, so the one registered earlier
    // leads.
    EXPECT_EQ(order, (QStringList { "Foxtrot", "Alpha", "Echo" }));
    EXPECT_EQ(r.find("alpha"), nullptr) << "titles match exactly";
}

TEST(BrowserPanelShell, HomeCardsFollowTheRegisteredSections)
{
    {
        Panel p;
        EXPECT_EQ(p.homeTitles(), (QStringList { "Extensions", "Audio Plugins", "Files", "Library" }));
        // An extension's section comes after Library; a taken title is refused.
        browsersections::Section ext = section("ext:demo.panel", "Demo", 1000);
        // The 1 beside the widget marks a level that is kept when left, in contrast to the
        // ownership-0 levels that are deleted.
        ext.open = [&p] { return browsersections::Level { new QLabel("demo"), 1 }; };
        EXPECT_TRUE(p.panel.sections.add(ext));
        EXPECT_FALSE(p.panel.sections.add(section("ext:x", "Files", 1001)));
        // Events run before the titles are read again, so a home that is refilled from the event
        // loop has caught up.
        settle();
        EXPECT_EQ(p.homeTitles(), (QStringList { "Extensions", "Audio Plugins", "Files", "Library", "Demo" }));
        // Its level open while it goes away: home again.
        ASSERT_TRUE(p.panel.openLevel("Demo", false));
        // No events run between the removal and the checks, so the open level and the back card
        // must go within the call itself.
        p.panel.sections.remove("ext:demo.panel");
        EXPECT_TRUE(p.panel.openLevels().isEmpty());
        EXPECT_FALSE(p.panel.backContainer->isVisible());
    }
    // Without a files host the section is left out altogether, and the other cards keep their
    // order.
    Panel noFiles(false);
    EXPECT_EQ(noFiles.homeTitles(), (QStringList { "Extensions", "Audio Plugins", "Library" }));
}

TEST(BrowserPanelShell, PathsOpenThroughTheRootSectionAndTheBackCardLeadsUp)
{
    // With animation off, pushes and pops finish inside the call, so the levels can be compared
    // straight away.
    AnimateGuard off(false);
    Panel p;
    BrowserPanel& b = p.panel;
    EXPECT_FALSE(b.openLevel("Layouts", false)) << "no section has that title";
    // Only the first title is looked up among the sections. Layouts is then resolved inside
    // Extensions, which is why it opens here although it was refused from home.
    b.openPath({ "Extensions", "Layouts" });
    EXPECT_EQ(b.openLevels(), (QList<QString> { "Extensions", "Layouts" }));
    EXPECT_EQ(b.levels, (QStringList { "Extensions", "Layouts" }));
    EXPECT_EQ(b.backCard->title, QStringLiteral("Layouts"));
    EXPECT_TRUE(b.backContainer->isVisible());
    // Instruments does exist, but under Audio Plugins. While Extensions is the root, it is not
    // found, and the failed call leaves both open levels as they were.
    EXPECT_FALSE(b.openLevel("Instruments", false)) << "child titles resolve in the Extensions section";
    EXPECT_EQ(b.openLevels().size(), 2);
    // One click goes up one level, so the card that read Layouts now reads Extensions. The second
    // click reaches home, where the back card is hidden.
    QTest::mouseClick(b.backCard, Qt::LeftButton);
    settle();
    EXPECT_EQ(b.openLevels(), QList<QString> { "Extensions" });
    EXPECT_EQ(b.backCard->title, QStringLiteral("Extensions"));
    QTest::mouseClick(b.backCard, Qt::LeftButton);
    settle();
    EXPECT_TRUE(b.openLevels().isEmpty());
    EXPECT_FALSE(b.backContainer->isVisible());
    // A path stops at its first title that opens nothing.
    b.openPath({ "Audio Plugins", "Nothing", "Effects" });
    // Nothing opens no level, so the walk ends there and Effects is not tried, although the level
    // already opened stays.
    EXPECT_EQ(b.openLevels(), QList<QString> { "Audio Plugins" });
    // Sections: already showing is a success without change; another pops home first.
    EXPECT_TRUE(b.openSection("Audio Plugins", false));
    EXPECT_EQ(b.openLevels(), QList<QString> { "Audio Plugins" });
    b.openPath({ "Extensions", "Layouts" });
    // Extensions is already the root here but has Layouts above it. The call succeeds and leaves
    // Extensions alone on top.
    EXPECT_TRUE(b.openCustomizeSection());
    settle();
    EXPECT_EQ(b.openLevels(), QList<QString> { "Extensions" });
    EXPECT_FALSE(b.openSection("Nowhere", false));
}

TEST(BrowserPanelShell, LeavingALevelDeletesBuiltLevelsAndHidesKeptOnes)
{
    AnimateGuard off(false);
    Panel p;
    BrowserPanel& b = p.panel;
    b.openPath({ "Audio Plugins", "Instruments" });
    // A guarded pointer, so the deletion can be seen after the pop.
    QPointer<QWidget> list = b.navStack->top();
    ASSERT_TRUE(list);
    EXPECT_NE(dynamic_cast<browsernav::PluginListPanel*>(list.data()), nullptr);
    // The number is how many levels stay above home: 1 keeps Audio Plugins and drops Instruments.
    b.navStack->popTo(1, false);
    settle();
    EXPECT_TRUE(list.isNull()) << "an ownership-0 level is deleted";
    b.showPluginsLevel();
    QApplication::processEvents();
    // The container is 14 px taller than the card. The events above must run first, as the heights
    // come from the layout.
    EXPECT_EQ(b.backContainer->height(), 14 + b.backCard->height()) << "the back card shows whole";
    EXPECT_EQ(b.backCard->height(), b.backCard->cardHeightFor(b.backCard->width()));
    EXPECT_EQ(b.openLevels(), (QList<QString> { "Audio Plugins", "All Audio Plugins" }));
    EXPECT_TRUE(b.isPluginsLevelOnTop());
    EXPECT_TRUE(p.plugins->isVisible());
    // Pushing what is already on the stack succeeds and pushes nothing.
    EXPECT_TRUE(b.pushLevel({ p.plugins, 1 }, "Again", false));
    EXPECT_EQ(b.openLevels().size(), 2);
    b.navStack->popTo(0, false);
    settle();
    // settle has delivered any deferred deletion by now, so a pointer that is still set proves the
    // host survived.
    EXPECT_FALSE(p.plugins.isNull());
    EXPECT_FALSE(p.plugins->isVisible()) << "a kept level is only hidden";
    // Home has a widget but no title, so levels holds one more entry than titles: here one level
    // and no titles.
    EXPECT_EQ(b.navStack->titles.size() + 1, b.navStack->levels.size());
}

TEST(NavStackTransition, SlidesAndFadesOnTheFrameTicks)
{
    AnimateGuard on(true);
    FakeClock clock;
    NavStack stack;
    stack.resize(320, 400);
    stack.show();
    auto* home = new QLabel("home");
    stack.setRoot(home);
    auto* next = new QLabel("next");
    // The second argument asks for deletion when the level is popped, and the last one asks for a
    // transition. The push returns with the canvas in place and the run not yet started.
    ASSERT_TRUE(stack.push(next, true, "Next", true));
    ASSERT_TRUE(stack.canvas);
    browsernav::TransitionCanvas* c = stack.canvas;
    EXPECT_DOUBLE_EQ(c->toOffset, 16.0);
    EXPECT_DOUBLE_EQ(c->fromOpacity, 1.0);
    EXPECT_FALSE(next->isVisible()) << "the new level shows only at the end";
    // These 16 ms do not count towards the run; time is measured from this tick.
    clock.frame(16); // the first tick starts the clock
    // The run lasts 200 ms, but the old level fades out over 160. After 100 ms the progress is
    // 100/160 = 0.625 for the old level and 100/200 = 0.5 for the new. After 160 ms the old one is
    // gone and the new one is at 160/200 = 0.8.
    struct { int ms; double fromOpacity; double toOpacity; } const steps[] = {
        { 100, 1.0 - QEasingCurve(QEasingCurve::InOutSine).valueForProgress(0.625),
          QEasingCurve(QEasingCurve::InOutSine).valueForProgress(0.5) },
        { 60, 0.0, QEasingCurve(QEasingCurve::InOutSine).valueForProgress(0.8) },
    };
    for (const auto& s : steps) {
        clock.frame(s.ms);
        EXPECT_NEAR(c->fromOpacity, s.fromOpacity, 1e-9) << s.ms;
        EXPECT_NEAR(c->toOpacity, s.toOpacity, 1e-9) << s.ms;
    }
    // The old level drifts left towards -12 along its own curve. At 0.8 that curve gives 0.9984,
    // so the offset is about -11.98.
    EXPECT_NEAR(c->fromOffset, -12.0 * QEasingCurve(QEasingCurve::OutQuart).valueForProgress(0.8), 1e-9);
    // 100 + 60 + 40 makes the full 200 ms, so this tick ends the run and the real widget replaces
    // the canvas.
    clock.frame(40);
    EXPECT_TRUE(stack.canvas.isNull());
    EXPECT_TRUE(next->isVisible());
    EXPECT_DOUBLE_EQ(c->toOffset, 0.0);
    EXPECT_DOUBLE_EQ(c->fromOpacity, 0.0);
    // Back: the entering picture starts at -16, the leaving one drifts to +12.
    QPointer<QWidget> leaving = next;
    stack.popTo(0, true);
    ASSERT_TRUE(stack.canvas);
    EXPECT_DOUBLE_EQ(stack.canvas->toOffset, -16.0);
    clock.frame(16);
    // The tick before started the clock, and 250 ms is past the 200 of the run, so it ends here in
    // one step.
    clock.frame(250);
    settle();
    EXPECT_TRUE(leaving.isNull()) << "the popped level that asked for it is deleted";
    EXPECT_TRUE(home->isVisible());
}

TEST(NavStackTransition, ASecondTransitionSettlesTheFirstAndOffSwitchesAtOnce)
{
    FakeClock clock;
    NavStack stack;
    stack.resize(320, 400);
    stack.show();
    stack.setRoot(new QLabel("home"));
    {
        AnimateGuard on(true);
        auto* a = new QLabel("a");
        // Pushed with false, so the level is kept after its pop and can still be asked about at
        // the end of the block.
        stack.push(a, false, "A", true);
        clock.frame(16);
        clock.frame(50);
        QPointer<browsernav::TransitionCanvas> first = stack.canvas;
        ASSERT_TRUE(first);
        // The pop comes 50 ms into a 200 ms run. The stack must finish the push first and then
        // start the way back, since it has a single canvas pointer.
        stack.popTo(0, true);
        EXPECT_FALSE(first->isVisible()) << "the forward canvas goes at once";
        EXPECT_NE(stack.canvas.data(), first.data());
        clock.frame(16);
        clock.frame(200);
        EXPECT_FALSE(a->isVisible());
    }
    {
        AnimateGuard off(false);
        auto* b = new QLabel("b");
        stack.push(b, true, "B", true);
        EXPECT_TRUE(stack.canvas.isNull()) << "0 ms finishes inside the push";
        EXPECT_TRUE(b->isVisible());
        // This level was pushed with true, so even a pop without a transition must delete it.
        QPointer<QWidget> gone = b;
        stack.popTo(0, true);
        settle();
        EXPECT_TRUE(gone.isNull());
    }
}

// There is no fake clock here and nothing calls the listeners, so only the timer can end the run.
// The wait is limited to 100 times 50 ms, well above the 800 ms needed, so a broken timer fails
// the test instead of hanging it.
TEST(NavStackTransition, TheSafetyTimerEndsARunWithoutTicks)
{
    AnimateGuard on(true);
    NavStack stack;
    stack.resize(320, 400);
    stack.show();
    stack.setRoot(new QLabel("home"));
    auto* next = new QLabel("next");
    stack.push(next, false, "Next", true);
    ASSERT_TRUE(stack.canvas);
    QPointer<browsernav::TransitionCanvas> c = stack.canvas;
    // No frame ticks: the run ends 200 + 600 ms after it started.
    for (int i = 0; i < 100 && stack.canvas; ++i)
        QTest::qWait(50);
    EXPECT_TRUE(stack.canvas.isNull());
    EXPECT_TRUE(next->isVisible());
    // Resizing while a canvas runs keeps it over the whole stack.
    stack.push(new QLabel("deeper"), false, "Deeper", true);
    ASSERT_TRUE(stack.canvas);
    // The canvas covers the real levels, so it must grow along with the stack, here to 400x500.
    stack.resize(400, 500);
    EXPECT_EQ(stack.canvas->geometry(), stack.rect());
}

TEST(NavCards, HeightsFollowTheWidthAndTheLook)
{
    // Look 2 is the shelf look, 1 the flat one and 0 the photo one, as the names in the pictures
    // test show.
    LookGuard shelf(2);
    NavCard plain("Plain", 0);
    NavCard withTiles("Shelf", 1);
    withTiles.setShelf("3 installed", { browsernav::pictureTile(QPixmap(), 1.45) }, 0, true);
    // The two kinds of card grow at different rates: at 160 px the shelf card is the taller one
    // with 50 against 42, and at 500 px it is the lower one with 70 against 84.
    const struct { int width; int shelfHeight; int plainHeight; } cases[] = {
        { 160, 50, 42 }, { 500, 70, 84 }, { 300, 60, 59 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withTiles.cardHeightFor(c.width), c.shelfHeight) << c.width;
        EXPECT_EQ(plain.cardHeightFor(c.width), c.plainHeight) << c.width;
    }
    // This guard sits inside the first, and they are undone in reverse order. The card still has
    // its tiles, but at 160 px it now gets the plain card's 42.
    LookGuard flat(1);
    EXPECT_EQ(withTiles.cardHeightFor(160), 42) << "only the shelf look draws shelves";
}

TEST(NavCards, LeafEntriesSizeTheirPreviewBox)
{
    browsernav::LeafEntry e("Layout", 0);
    // The box is 110 px high here and its width follows the aspect.
    EXPECT_EQ(e.previewSize(276), QSize(197, 110));
    QScrollArea area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    area.setWidget(content);
    area.setWidgetResizable(true);
    auto* entry = new browsernav::LeafEntry("Wide", 0, content);
    layout->addWidget(entry);
    const int bar = area.verticalScrollBar()->sizeHint().width();
    // The short entry fits into 400 px, so no scroll bar is needed, yet its width is added. The
    // viewport is therefore wider than 300 by one bar, and the height of 160 must come out with
    // that room left over.
    area.resize(300 + bar + 2 * area.frameWidth(), 400);
    area.show();
    QApplication::processEvents();
    entry->updateHeight();
    EXPECT_EQ(entry->height(), 160);
    // With neither a picture nor a placeholder the preview goes and the entry shrinks from 160 to
    // 44.
    entry->placeholder.clear();
    entry->updateHeight();
    EXPECT_EQ(entry->height(), 44) << "nothing to preview";
    e.aspect = 0.1;
    // 0.2 times the height of 110 gives the width of 22; the 0.1 asked for would have given 11.
    EXPECT_EQ(e.previewSize(276), QSize(22, 110)) << "aspect raised to 0.2";
}

TEST(NavCards, HoverFadesAndTheWatchdogClearsAStaleHover)
{
    AnimateGuard on(true);
    QPoint cursor(-1000, -1000);
    // The cursor is faked so that the real pointer cannot affect the result. The lambda refers to
    // a local variable, so it must be replaced before the test returns.
    browsernav::hoverCursorPos() = [&cursor] { return cursor; };
    QWidget host;
    host.resize(300, 200);
    auto* a = new NavCard("A", 0, &host);
    auto* b = new NavCard("B", 1, &host);
    a->setGeometry(0, 0, 300, 42);
    b->setGeometry(0, 60, 300, 42);
    host.show();
    QApplication::processEvents();
    // The argument is not the new hover state: this call lights the card. A fade from 0 to 1 takes
    // the full 140 ms.
    a->setHovered(false);
    EXPECT_EQ(a->hoverAnim->property("morvellanNaturalMs").toInt(), 140);
    // The running animation must stop first, or it would overwrite the level that is set by hand.
    a->hoverAnim->stop();
    a->hoverLevel = 0.5;
    a->hovered = false;
    a->animateHover(0.0);
    // The time follows the distance left: from 0.5 to 0 is half the way, so 70 of the 140 ms.
    EXPECT_EQ(a->hoverAnim->property("morvellanNaturalMs").toInt(), 70);
    // B's hover cuts A to nothing at once: one card hovered.
    a->hoverLevel = 0.8;
    a->hovered = true;
    b->setHovered(false);
    EXPECT_FALSE(a->hovered);
    EXPECT_DOUBLE_EQ(a->hoverLevel, 0.0);
    EXPECT_TRUE(browsernav::HoverSurface::watchdog()->isActive());
    // The cursor is elsewhere: the sweep clears B although no leave came.
    b->hoverAnim->stop();
    b->hoverLevel = 1.0;
    // The faked cursor is still at -1000, -1000, outside both cards, so the hover is dropped at
    // once without a fade.
    browsernav::HoverSurface::sweep();
    EXPECT_FALSE(b->hovered);
    EXPECT_DOUBLE_EQ(b->hoverLevel, 0.0);
    // The sweep before cleared the last hovered card; this one finds none and stops the timer.
    browsernav::HoverSurface::sweep();
    EXPECT_FALSE(browsernav::HoverSurface::watchdog()->isActive()) << "nothing left to watch";
    // Under the cursor a card stays hovered; a lit card keeps its layer through hide.
    cursor = b->mapToGlobal(QPoint(10, 10));
    b->recheckHover(true);
    browsernav::HoverSurface::sweep();
    EXPECT_TRUE(b->hovered);
    a->lit = true;
    a->hoverLevel = 1.0;
    // Hiding a card must not reset the level while lit is set, or an open card would come back
    // dark.
    a->hide();
    EXPECT_DOUBLE_EQ(a->hoverLevel, 1.0);
    // Puts the real cursor back, as the earlier lambda refers to a variable that ends with this
    // test.
    browsernav::hoverCursorPos() = [] { return QCursor::pos(); };
}

TEST(NavCards, OnlyALeftClickReleasedInsideActivates)
{
    NavCard card("Card", 0);
    card.resize(200, 42);
    card.show();
    int activations = 0;
    card.onActivate = [&activations] { ++activations; };
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(activations, 1);
    QTest::mouseClick(&card, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseClick(&card, Qt::MiddleButton, {}, QPoint(20, 20));
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    // The card is 200 px wide, so x = 260 is outside. The release does not activate, but it must
    // still clear the pressed state.
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(260, 20));
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(card.pressed);
}

TEST(CardSurfaces, ShapeAndCache)
{
    const struct { int h; int radius; } radii[] = { { 20, 2 }, { 42, 2 }, { 70, 4 }, { 160, 6 } };
    for (const auto& r : radii)
        EXPECT_EQ(cardCornerRadius(r.h), r.radius) << r.h;
    CardSurfaceKey key;
    key.width = 100;
    key.height = 40;
    // The ratio is stored as ten times its value: 20 means 2.0, so a 100x40 card becomes 200x80
    // pixels.
    key.ratio10 = 20;
    key.colour1 = 0x336699;
    const QImage img = buildCardSurface(key).toImage();
    EXPECT_EQ(img.size(), QSize(200, 80));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "transparent outside the rounded corner";
    // The middle of the card shows the plain colour; the mask takes the alpha byte off before
    // comparing.
    EXPECT_EQ(img.pixel(100, 40) & 0xffffff, 0x336699u);
    // New sizes fill the cache until a miss finds more than 96 stored.
    int before = 0;
    int after = 0;
    // Each width is a new key. Other tests may have left entries, so the loop watches for the drop
    // in size rather than counting calls.
    for (int w = 1; w <= 300 && after <= before; ++w) {
        before = browsernav::cardSurfaceCacheSize();
        browsernav::cardSurface(w, 7, 0, false, 1.0, false);
        after = browsernav::cardSurfaceCacheSize();
        if (after < before)
            break;
        // Both go back to zero because the loop condition would otherwise see the cache grow by
        // one and stop.
        before = after = 0;
    }
    // The limit is checked before storing: a miss with 96 stored still adds one, giving 97. The
    // next miss empties the cache and stores its own picture, leaving 1.
    EXPECT_EQ(before, 97);
    EXPECT_EQ(after, 1) << "emptied past 96";
}

TEST(CardSurfaces, AWornSkinsCardPartIsNineSlicedAndADeclineFallsBackUntilTheRevisionMoves)
{
    // The runtime is shared by the whole program, so what this test sets must be undone at its
    // end.
    skinparts::Runtime& r = skinparts::runtime();
    const int slot = skinparts::slotIndex(QStringLiteral("card"));
    // A missing slot must stop the test here, since a negative index would turn into a huge one in
    // the casts below.
    ASSERT_GE(slot, 0);
    r.worn = true;
    r.bump(r.skinGeneration);
    // A part in the skin's cache answers the request: a red plate.
    QPixmap plate(72, 72);
    plate.setDevicePixelRatio(2.0);
    plate.fill(Qt::red);
    r.dataParts[std::size_t(slot)].present = true;
    // The part is stored under the key that the card code will ask for, so no skin has to be
    // loaded. The ratio of 2.0 is part of the request and must match the calls below.
    skinparts::storePart(browsernav::cardSurfaceRequest(false, false, 2.0).cacheKey(), plate);
    // The 72 px plate is stretched to the card: 120x50 at ratio 2.0 is 240x100 pixels.
    const QPixmap skinned = browsernav::cardSurface(120, 50, 5, false, 2.0, false);
    EXPECT_EQ(skinned.size(), QSize(240, 100));
    EXPECT_EQ(skinned.toImage().pixel(120, 50), qRgb(255, 0, 0));
    // Equal cache keys mean the same pixmap, not just equal pixels, so the second seed did not
    // build another.
    EXPECT_EQ(browsernav::cardSurface(120, 50, 9, false, 2.0, false).cacheKey(), skinned.cacheKey())
        << "one skin picture serves every seed";
    // A script part not built yet declines: the built-in card stands in while the revision stands.
    r.dataParts[std::size_t(slot)].present = false;
    r.hasScriptPart[std::size_t(slot)] = true;
    // Both flags are now true, which is a different request from the red plate's, so that stored
    // part cannot answer it.
    const QPixmap fallback = browsernav::cardSurface(120, 50, 5, true, 2.0, true);
    EXPECT_NE(fallback.toImage().pixel(120, 50), qRgb(255, 0, 0));
    EXPECT_EQ(browsernav::cardSurface(120, 50, 5, true, 2.0, true).cacheKey(), fallback.cacheKey());
    QPixmap hoverPlate(72, 72);
    hoverPlate.setDevicePixelRatio(2.0);
    hoverPlate.fill(Qt::blue);
    skinparts::storePart(browsernav::cardSurfaceRequest(true, true, 2.0).cacheKey(), hoverPlate);
    r.bump(r.partsGeneration); // a part was rendered: the revision moves
    EXPECT_EQ(browsernav::cardSurface(120, 50, 5, true, 2.0, true).toImage().pixel(120, 50), qRgb(0, 0, 255));
    // Taken off: the built-in cache again.
    r.hasScriptPart[std::size_t(slot)] = false;
    r.worn = false;
    r.cache.clear();
    // The byte count is kept apart from the cache, so it must go to zero together with it.
    r.cacheBytes = 0;
    EXPECT_NE(browsernav::cardSurface(120, 50, 5, false, 2.0, false).toImage().pixel(120, 50), qRgb(255, 0, 0));
}

TEST(CardShelves, SevenTilesDrawBackToFrontWithTheFan)
{
    LookGuard shelf(2);
    AnimateGuard off(false);
    NavCard card("Effects", 0);
    card.resize(400, 70);
    QList<NavCard::ShelfTile> tiles;
    for (int i = 0; i < 7; ++i)
        tiles << browsernav::pictureTile(QPixmap(), 1.45);
    card.setShelf("7 installed", tiles, 0, true);
    QList<int> order;
    QList<double> angles;
    // The hook runs as each tile is drawn, so both lists are in drawing order, with tile 6 first.
    // Tile 0 comes last and lies on top.
    card.tileDrawn = [&](int i, const QRectF&, double rotation) {
        order << i;
        angles << rotation;
    };
    QPixmap target(card.size());
    // Rendering into a pixmap paints the card without showing it.
    card.render(&target);
    EXPECT_EQ(order, (QList<int> { 6, 5, 4, 3, 2, 1, 0 }));
    // Read backwards this is the fan from the front: -3.5 for tile 0, then 1.5, 4.5 and 7, and 9
    // for all tiles from the fifth on.
    const double fan[] = { 9.0, 9.0, 9.0, 7.0, 4.5, 1.5, -3.5 };
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(angles[i], fan[i]) << "tile " << order[i];
    // Hot with animation off: the lifted state at once, no sheen.
    card.lit = true;
    card.kickMotion();
    EXPECT_DOUBLE_EQ(card.springPos[0], 1.0);
    // -1 means that no sheen is running; with animation on, the sheen runs from 0 to 1.
    EXPECT_DOUBLE_EQ(card.reveal, -1.0);
}

TEST(CardShelves, SpringsSettleAndUnregisterTheirTick)
{
    LookGuard shelf(2);
    AnimateGuard on(true);
    FakeClock clock;
    NavCard card("Effects", 0);
    card.resize(300, 60);
    card.setShelf("1 installed", { browsernav::pictureTile(QPixmap(), 1.45) }, 0, true);
    card.lit = true;
    // Starts the sheen by hand, so that the tick has to stay until both the spring and the sheen
    // are done.
    card.reveal = 0.0;
    card.kickMotion();
    ASSERT_NE(card.motionTickId, 0);
    double peak = 0;
    int frames = 0;
    // 600 frames of 16 ms are 9.6 s of fake time. The limit makes a spring that does not come to
    // rest fail the test instead of looping for ever.
    while (card.motionTickId && frames < 600) {
        clock.frame(16);
        peak = std::max(peak, card.springPos[0]);
        ++frames;
    }
    EXPECT_EQ(card.motionTickId, 0) << "the tick goes once everything rests";
    EXPECT_GT(peak, 1.05) << "a hot spring overshoots";
    EXPECT_DOUBLE_EQ(card.springPos[0], 1.0);
    EXPECT_DOUBLE_EQ(card.reveal, 1.0);
    // A long stall moves at most 50 ms.
    card.lit = false;
    card.kickMotion();
    // The spring starts back from 1.0. Had the full 5 s counted, it would be at or near rest at 0,
    // so a value above 0.3 shows that the step was cut.
    clock.frame(5000);
    EXPECT_GT(card.springPos[0], 0.3);
}

TEST(BrowserTiles, FolderTilesShowWhatFits)
{
    // Shown and more add up to the number of names. The line for the rest takes room from the
    // names: 14 px hold a single name, but at 20 px three names give no name line, only 3 more.
    const struct { int height; int names; int shown; int more; } cases[] = {
        { 40, 5, 1, 4 }, { 20, 3, 0, 3 }, { 70, 3, 3, 0 }, { 14, 1, 1, 0 },
    };
    for (const auto& c : cases) {
        QStringList names;
        for (int i = 0; i < c.names; ++i)
            names << QStringLiteral("Folder %1").arg(i);
        // Starts at a value that no case expects, so a call that leaves it unset is noticed.
        int more = -1;
        EXPECT_EQ(browsernav::folderTileLines(names, c.height, &more).size(), c.shown) << c.height;
        EXPECT_EQ(more, c.more) << c.height;
    }
}

TEST(BrowserHome, TheFilesCardCountsPinnedFoldersAndDrives)
{
    LookGuard shelf(2);
    // The semaphore holds the drive scan back until the first count has been checked. It is shared
    // with the lambda, so a scan still waiting when the test ends keeps it alive.
    auto gate = std::make_shared<QSemaphore>();
    BrowserPanel::driveLister() = [gate] {
        // The wait ends after 10 s even without a release, so a failed test does not leave the
        // scan blocked for good.
        gate->tryAcquire(1, 10000);
        return QStringList { "/", "/mnt/data" };
    };
    Panel p;
    p.pinned = { "/home/a/Music", "/home/a/Samples", "/home/a/Loops" };
    // The panel was built with an empty list, and pinned is a plain variable that tells no one of
    // a change, so the card must be refreshed by hand.
    p.panel.refreshFilesCard();
    NavCard* files = p.homeCard("Files");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->countLine, QStringLiteral("3 pinned")) << "before the drive scan";
    gate->release();
    // drives stays empty until the scan's result arrives, and qWait runs the event loop so that it
    // can. The limit is 100 times 20 ms.
    for (int i = 0; i < 100 && !p.panel.drives; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(p.panel.drives.has_value());
    EXPECT_EQ(files->countLine, QStringLiteral("3 pinned, 2 drives"));
    EXPECT_EQ(p.homeCard("Library")->countLine, QStringLiteral("0 sound packs"));
    BrowserPanel::driveLister() = [] { return QStringList(); };
}

TEST(BrowserHome, TheLibraryCardCountsSoundPacksAndShowsTheFirstFour)
{
    LookGuard shelf(2);
    // Zero takes the plural and one the singular. Six packs are counted in full, but only four get
    // a tile.
    const struct { int packs; const char* line; int tiles; } cases[] = {
        { 0, "0 sound packs", 0 }, { 1, "1 sound pack", 1 }, { 6, "6 sound packs", 4 } };
    for (const auto& c : cases) {
        // Declared before the panel so that the variable is set when the panel counts the packs,
        // and set back only after the panel is gone.
        PacksHome home(c.packs);
        Panel p;
        NavCard* library = p.homeCard("Library");
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->countLine, QString::fromLatin1(c.line)) << c.packs;
        EXPECT_EQ(library->tiles.size(), c.tiles) << c.packs;
    }
}

TEST(BrowserTiles, APackTileShowsItsGradientUntilTheCoverLands)
{
    PacksHome home(2, true);
    const QList<soundpacks::Pack> packs = userlib::scanSoundPacks();
    ASSERT_EQ(packs.size(), 2);
    // A cover left in the cache by an earlier test would be drawn at once and hide the loading
    // state.
    soundpacks::clearCoverPixmapCache();
    // Held by a pointer so that it can be destroyed halfway through, while the tiles made for it
    // live on.
    auto receiver = std::make_unique<QWidget>();
    const auto paint = [](const NavCard::ShelfTile& tile) {
        QImage out(40, 40, QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        QPainter p(&out);
        tile.paint(p, QRect(0, 0, 40, 40));
        return out;
    };
    // No cover: the gradient from the first colour to the second, settled at once.
    const NavCard::ShelfTile bare = browsernav::packTile(packs[1], receiver.get());
    EXPECT_EQ(bare.aspect, 1.0);
    const QImage plain = paint(bare);
    EXPECT_GT(qRed(plain.pixel(0, 0)), 200);
    // The gradient runs from corner to corner, red at the top left and blue at the bottom right.
    EXPECT_GT(qBlue(plain.pixel(39, 39)), 200);
    EXPECT_TRUE(bare.settled());
    // A cover: expected while it loads in the background, then drawn.
    const NavCard::ShelfTile covered = browsernav::packTile(packs[0], receiver.get());
    // Copied before the first paint. It can only see the load finish if the copies share their
    // state, which the loop below relies on.
    NavCard::ShelfTile copy = covered;
    QImage drawn = paint(covered);
    for (int i = 0; i < 500 && !copy.settled(); ++i) {
        // Runs the event loop so that the loaded cover can arrive; the next paint then draws it.
        // The loop gives up after about 5 s.
        QTest::qWait(10);
        drawn = paint(covered);
    }
    EXPECT_TRUE(copy.settled()) << "copies share the expected flag";
    // This corner is blue in the gradient, so red here can only come from the cover.
    EXPECT_EQ(drawn.pixel(39, 39), qRgb(255, 0, 0));
    // The receiver gone: no cover is loaded, the gradient stays.
    soundpacks::clearCoverPixmapCache();
    receiver.reset();
    const QImage orphan = paint(covered);
    EXPECT_GT(qBlue(orphan.pixel(39, 39)), 200);
    // A tile that can no longer load must not report a cover as expected, or whoever waits for it
    // would wait in vain.
    EXPECT_TRUE(covered.settled());
}

TEST(BrowserPictures, HomeLooksAndAMidTransition)
{
    QApplication::setPalette(theme::qtPalette());
    PacksHome packs(3, true);
    for (const auto& [style, name] : { std::pair { 0, "photo" }, std::pair { 1, "flat" }, std::pair { 2, "shelf" } }) {
        LookGuard look(style);
        // Set before the panel is built, so its scan returns one fixed drive and the picture does
        // not depend on the machine.
        BrowserPanel::driveLister() = [] { return QStringList { "/" }; };
        Panel p;
        p.pinned = { QDir::homePath() + "/Music", QDir::homePath() + "/Samples" };
        for (int i = 0; i < 100 && !p.panel.drives && style == 2; ++i)
            QTest::qWait(20);
        // A tile may have no settled function; such a tile has nothing to load and counts as
        // ready.
        const auto coversIn = [&p] {
            for (const NavCard::ShelfTile& tile : p.homeCard("Library")->tiles)
                if (tile.settled && !tile.settled())
                    return false;
            return true;
        };
        for (int i = 0; i < 100 && style == 2 && !coversIn(); ++i) {
            // The grab paints the tiles, so covers that have arrived are drawn, and the wait then
            // lets others come in. Only the shelf look waits here, as it alone draws the tiles.
            p.panel.grab();
            QTest::qWait(20);
        }
        settle();
        EXPECT_TRUE(p.panel.grab().save(artefact(QStringLiteral("browser_home_%1_320x720.png").arg(name))));
    }
    AnimateGuard on(true);
    FakeClock clock;
    LookGuard look(1);
    Panel p;
    p.panel.openLevel("Audio Plugins", true);
    clock.frame(16);
    // 90 of the 200 ms have passed, so both levels are partly visible. The canvas is checked
    // before the grab, since without it the picture would show a finished level.
    clock.frame(90);
    ASSERT_TRUE(p.panel.navStack->canvas);
    EXPECT_TRUE(p.panel.grab().save(artefact(QStringLiteral("browser_transition_mid_320x720.png"))));
    // Takes the run past its end, so the transition is over before the panel is destroyed.
    clock.frame(200);
    BrowserPanel::driveLister() = [] { return QStringList(); };
}

} // namespace

namespace {

TEST(BrowserUtilities, TheCutterKeepsItsMinimumAndPanelsHaveADefaultOrder)
{
    LayoutPictureCutter cut(QRectF(0, 0, 200, 100), 30);
    // 0.25 of 100 takes 25 and leaves 75. 0.9 of 75 would take 67.5, but 30 must remain, so the
    // strip gets 45. With only 30 left there is nothing to give, and the third strip has height 0.
    const struct { double fraction; double height; double left; } steps[] = {
        { 0.25, 25, 75 }, { 0.9, 45, 30 }, { 0.5, 0, 30 },
    };
    for (const auto& s : steps) {
        const QRectF strip = cut.cutFromBottom(s.fraction);
        EXPECT_DOUBLE_EQ(strip.height(), s.height) << s.fraction;
        EXPECT_DOUBLE_EQ(cut.remaining().height(), s.left) << s.fraction;
        // The strip lies directly below what remains, so no gap or overlap arises.
        EXPECT_DOUBLE_EQ(strip.bottom(), cut.remaining().bottom() + s.height);
    }
    LayoutIO::State state;
    state.mainSplitterOrder.clear();
    EXPECT_EQ(layoutPanelOrder(state), (QStringList { "assets", "trackHeaders", "timeline", "browser" }));
    // An order that is not empty is taken as it is; panels it leaves out are not added.
    state.mainSplitterOrder = { "timeline", "browser" };
    EXPECT_EQ(layoutPanelOrder(state), (QStringList { "timeline", "browser" }));
}

TEST(BrowserHome, TheAudioPluginsCardTellsWhetherAScanWasDone)
{
    LookGuard shelf(2);
    pluginscan::CatalogueFlags& flags = pluginscan::catalogueFlags();
    // The flags are shared by the program, so both values are kept and put back by hand at the
    // end.
    const bool saved = flags.needsScan;
    const bool loaded = flags.loaded;
    flags.loaded = true;
    for (const bool needs : { true, false }) {
        // Set before the panel is built, because the card's line is checked right after
        // construction.
        flags.needsScan = needs;
        Panel p;
        // The expected number comes from the catalogue itself, so the test holds whatever is
        // installed on the machine.
        EXPECT_EQ(p.homeCard("Audio Plugins")->countLine,
                  needs ? QStringLiteral("Not scanned yet") : QStringLiteral("%1 installed").arg(pluginCatalogCount()));
    }
    flags.needsScan = saved;
    flags.loaded = loaded;
}

} // namespace
