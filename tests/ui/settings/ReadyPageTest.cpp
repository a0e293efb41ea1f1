// The Startup page: the master switch, card switches and menus pressed at
// their hit areas, the add picker and its untested warning, the painted
// states, and a real plug-in kept always ready until its copy is built.
#include "ModalAnswers.h"
#include "ReadyFixtures.h"

#include "plugins/scan/PluginCatalogue.h"
#include "plugins/vst3/ReadyCopies.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/settings/ReadyCards.h"
#include "ui/shared/PluginPictures.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace settingstest;
using namespace readypage;

namespace {

// These tests drive the page inside a real settings dialog: they prepare settings and fixture
// fields, call open(), click at the areas the widgets report, then read back the settings, the
// cards and the fixture's counters. The copy services are the fixture's fakes, except in the
// ZamComp test, which puts the real ones back.
class ReadyPage : public ReadyTest
{
protected:
    // Settings written before this call are what the first set of cards shows. The events are
    // processed so that the widgets have their final sizes before a test asks for hit areas. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void open()
    {
        dialog = std::make_unique<SettingsDialog>();
        dialog->openPagePath(QStringLiteral("Plugins/Startup"));
        dialog->resize(920, 680);
        dialog->show();
        QCoreApplication::processEvents();
        panel = dialog->findChild<Panel*>();
        ASSERT_NE(panel, nullptr);
    }

    // The dialog goes first because its page may still ask the services, whose fakes read this
    // fixture; only then does the base class put the real services back.
    void TearDown() override
    {
        dialog.reset();
        ReadyTest::TearDown();
    }

    // Searches the panel's present cards at each call and returns null if none has the name, which
    // is how tests check that a card is gone. Needs open() first.
    Card* card(const QString& name) const
    {
        for (Card* c : panel->cards())
            if (c->entry().name == name)
                return c;
        return nullptr;
    }

    // Clicks the centre of the area, which is in the widget's own coordinates.
    static void press(QWidget* w, const QRectF& area, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(w, button, Qt::NoModifier, area.center().toPoint());
    }

    /** Three plug-ins: a pinned one, a measured one that is built, a measured one being built. */
    void threePlugins()
    {
        mine = plugin(QStringLiteral("Mine.vst3"));
        built = plugin(QStringLiteral("Built.vst3"));
        building = plugin(QStringLiteral("Building.vst3"));
        setList("plugins/readyPinned", {mine});
        setMap("plugins/slowLoads", {{built, 200}, {building, 100}});
        setMap("plugins/slowLoadMs", {{built, 9000}, {building, 12000}});
        setMap("plugins/slowLoadBytes", {{built, qint64(700) << 20}, {building, qint64(1500) << 20}});
        // With a passed verdict none of the three is held in the checking state, so the copy
        // states set below decide what their cards show.
        for (const QString& p : {mine, built, building})
            passed(p);
        copies[built] = 2;
        copies[building] = 1;
        elapsed[building] = 4000;
    }

    std::unique_ptr<SettingsDialog> dialog;
    Panel* panel = nullptr;
    QString mine, built, building;
};

TEST_F(ReadyPage, theMasterSwitchOffReleasesEveryCopyAndShowsOff)
{
    threePlugins();
    open();
    ASSERT_EQ(panel->cards().size(), 3);
    // Only Built is finished, but all three are switched on. The saved time is counted for Built
    // alone: 8000 is 1000 less than its load of 9000 ms, and Building's 12000 is not part of it.
    EXPECT_EQ(panel->hero()->readyCount, 1);
    EXPECT_EQ(panel->hero()->enabledCount, 3);
    EXPECT_EQ(panel->hero()->savedMs, 8000);
    EXPECT_TRUE(panel->animationTimer().isActive()) << "a copy is being built";
    saveShot(panel, QStringLiteral("settings-startup-ready.png"));

    press(panel->hero(), panel->hero()->switchArea().adjusted(2, 2, -2, -2)); // the grown area's edge counts too
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(stored(QStringLiteral("plugins/keepSlowReady")), QVariant(false));
    for (Card* c : panel->cards()) {
        EXPECT_EQ(c->statusLabel().text, QStringLiteral("Off"));
        EXPECT_FALSE(c->keepSlow);
    }
    EXPECT_FALSE(panel->hero()->keepSlow);
    EXPECT_FALSE(panel->addCard()->enabled);
    // The timer ran for Building's progress; with every card Off there is nothing left to animate,
    // although the fake still reports that copy as being built.
    EXPECT_FALSE(panel->animationTimer().isActive());
    saveShot(panel->hero(), QStringLiteral("ready-hero-off.png"));

    // Card presses and the add card do nothing now.
    press(card(QStringLiteral("Mine")), card(QStringLiteral("Mine"))->switchArea());
    // The press hit the card's switch area, so an empty list shows that a card ignores its switch
    // while the master switch is off.
    EXPECT_TRUE(list("plugins/readyExcluded").isEmpty());
    press(panel->addCard(), QRectF(panel->addCard()->rect()));
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("PluginSpotlight")), nullptr);

    // On again plans copies again.
    press(panel->hero(), panel->hero()->switchArea());
    // Exactly one start also shows that neither switching off nor the ignored presses asked for
    // copies.
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(panel->hero()->keepSlow);
    EXPECT_TRUE(panel->addCard()->enabled);
}

TEST_F(ReadyPage, theCardSwitchAndMenuWriteTheirLists)
{
    threePlugins();
    // Built waits in the pending list so that switching its card off can be seen to take it out of
    // there too.
    setList("plugins/readyPending", {built});
    const QString m1 = plugin(QStringLiteral("KORG/M1.vst3"));
    // Three unused sessions pause M1, which gives the menu checks below a card on which Resume is
    // enabled.
    setMap("plugins/readyUnused", {{m1, 3}});
    open();
    ASSERT_EQ(panel->cards().size(), 4);
    Card* b = card(QStringLiteral("Built"));
    ASSERT_NE(b, nullptr);
    press(b, b->switchArea().adjusted(1, 1, -1, -1));
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyExcluded"), built));
    EXPECT_TRUE(list("plugins/readyPending").isEmpty());
    // The copy is dropped by the plug-in's path key, not by the path as the test wrote it.
    EXPECT_EQ(dropped, QStringList{pluginPathKey(built)});
    EXPECT_EQ(card(QStringLiteral("Built"))->entry().state, Off);
    // The same card pointer is used again: a switch press updates the card and does not replace
    // it.
    press(b, b->switchArea());
    EXPECT_TRUE(list("plugins/readyExcluded").isEmpty());

    // "Resume" is greyed unless the card is Paused; Always Keep Ready ticks.
    for (Card* c : panel->cards()) {
        MenuAnswer menu;
        // The answer must be armed before the press that opens the menu, because the results are
        // read as soon as the press returns.
        menu.arm();
        press(c, c->menuButtonArea());
        ASSERT_TRUE(menu.seen);
        EXPECT_EQ(menu.enabled.contains(QStringLiteral("Resume")), c->entry().state == Paused)
            << c->entry().name.toStdString();
        EXPECT_TRUE(menu.enabled.contains(QStringLiteral("Remove from List")));
    }
    Card* paused = card(QStringLiteral("M1"));
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->entry().state, Paused);
    MenuAnswer resume;
    resume.action = QStringLiteral("Resume");
    resume.arm();
    // Switching Built on again may already have counted a start, so the test checks the difference
    // and not a total.
    const int startsBefore = starts;
    press(paused, paused->menuButtonArea());
    // Resume works by setting the unused count back to 0, which ends the pause, and then asks for
    // copies once.
    EXPECT_EQ(readycopy::unusedCount(m1), 0);
    EXPECT_EQ(starts, startsBefore + 1);
    EXPECT_NE(card(QStringLiteral("M1"))->entry().state, Paused);
    MenuAnswer always;
    always.action = QStringLiteral("Always Keep Ready");
    always.arm();
    // A right click on the card's body opens the same menu as the button. The uneven margins put
    // the click 50 pixels left of the card's middle.
    press(b, QRectF(b->rect()).adjusted(200, 0, -300, 0), Qt::RightButton);
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyAlways"), built));
    EXPECT_TRUE(card(QStringLiteral("Built"))->entry().always);
}

TEST_F(ReadyPage, aRemovedPluginComesBackPinnedFromThePicker)
{
    threePlugins();
    open();
    Card* m = card(QStringLiteral("Mine"));
    MenuAnswer remove;
    remove.action = QStringLiteral("Remove from List");
    remove.arm();
    press(m, m->menuButtonArea());
    ASSERT_TRUE(remove.seen);
    // Removing does two things: it takes the path out of the pinned list and records it as
    // removed, so that the plug-in stays off the list even if it would qualify by its load time.
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyRemoved"), mine));
    EXPECT_TRUE(list("plugins/readyPinned").isEmpty());
    EXPECT_EQ(card(QStringLiteral("Mine")), nullptr);
    ASSERT_EQ(panel->cards().size(), 2);

    // Mine has passed its safety test, so no question is asked. With no measured time to list it,
    // it has to be pinned to come back.
    addReadyPlugin(mine, QStringLiteral("Mine"));
    EXPECT_FALSE(readycopy::listHasPath(list("plugins/readyRemoved"), mine));
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyPinned"), mine));
    ASSERT_NE(card(QStringLiteral("Mine")), nullptr);

    // A listed measured plug-in is not pinned; only its marks go.
    setList("plugins/readyExcluded", {built});
    addReadyPlugin(built, QStringLiteral("Built"));
    EXPECT_FALSE(readycopy::listHasPath(list("plugins/readyPinned"), built));
    EXPECT_TRUE(list("plugins/readyExcluded").isEmpty());
}

TEST_F(ReadyPage, anUntestedPluginIsAskedAboutWithCancelAsTheDefault)
{
    open();
    const QString fresh = plugin(QStringLiteral("Fresh.vst3"));
    const QString failed = plugin(QStringLiteral("Failed.vst3"));
    // A failed verdict is treated like a missing one: the loop expects the same question for both
    // plug-ins.
    readycopy::recordSafetyVerdict(failed, false, QStringLiteral("build"));
    for (const QString& path : {fresh, failed}) {
        BoxAnswer box;
        box.button = QStringLiteral("Cancel");
        box.arm();
        addReadyPlugin(path, QFileInfo(path).completeBaseName());
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.title, QStringLiteral("Untested Plug-in"));
        EXPECT_EQ(box.text, QStringLiteral("%1 hasn't been tested with Ready to Open yet.").arg(QFileInfo(path).completeBaseName()));
        // The ampersand that marks a button's shortcut key is taken out, as it may be part of the
        // label.
        EXPECT_EQ(box.defaultButton.remove(QLatin1Char('&')), QStringLiteral("Cancel"));
        // Cancel must leave the settings as they were. This is checked on each turn, so the second
        // question starts from an empty list too.
        EXPECT_TRUE(list("plugins/readyPinned").isEmpty());
    }
    BoxAnswer prepare;
    prepare.button = QStringLiteral("Prepare Anyway");
    prepare.arm();
    addReadyPlugin(fresh, QStringLiteral("Fresh"));
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyPinned"), fresh));
    ASSERT_NE(card(QStringLiteral("Fresh")), nullptr);
    // Agreeing to the question does not count as a test: the card is listed but keeps its untested
    // mark.
    EXPECT_TRUE(card(QStringLiteral("Fresh"))->entry().untested);
}

TEST_F(ReadyPage, thePickerOpensOnceHoweverOftenItIsAsked)
{
    open();
    // The first request comes from the card and the next two straight from the dialog, so both
    // ways in must find the picker that is already open.
    press(panel->addCard(), QRectF(panel->addCard()->rect()));
    dialog->openStartupAddDialog();
    dialog->openStartupAddDialog();
    EXPECT_EQ(dialog->findChildren<QWidget*>(QStringLiteral("PluginSpotlight")).size(), 1);
}

TEST_F(ReadyPage, thePickerIsThePluginSearchAndListsWhatIsPicked)
{
    const QString synth = plugin(QStringLiteral("Slow Synth.vst3"));
    const QString listed = plugin(QStringLiteral("Listed Comp.vst3"));
    // The passed verdict keeps the untested question from coming up when this plug-in is picked at
    // the end.
    passed(synth);
    setList("plugins/readyPinned", {listed});
    const auto descriptor = [](const QString& name, const QString& path, std::uint32_t kind, const QString& clapId) {
        PluginDescriptor d;
        d.name = name;
        d.path = path;
        d.kind = kind;
        d.clapId = clapId;
        return d;
    };
    // Replaces the process-wide catalogue with three known plug-ins: one that can be added, one
    // already listed and one in a format that can't be kept ready. The lists are rebuilt
    // afterwards, since they have to follow the new contents.
    pluginscan::catalogue() = {descriptor(QStringLiteral("Slow Synth"), synth, 0, QString()),
                               descriptor(QStringLiteral("Listed Comp"), listed, 1, QString()),
                               descriptor(QStringLiteral("Clap Verb"), QStringLiteral("/x/Verb.clap"), 1,
                                          QStringLiteral("org.example.verb"))};
    pluginscan::catalogueFlags().loaded = true;
    pluginscan::catalogueFlags().lazyAdded = true;
    pluginscan::rebuildInstrumentAndEffectLists();
    open();

    press(panel->addCard(), QRectF(panel->addCard()->rect()));
    // A guarded pointer, because picking deletes the overlay; it turns null by itself and the wait
    // below relies on that.
    QPointer<spotlight::Overlay> overlay =
        dynamic_cast<spotlight::Overlay*>(dialog->findChild<QWidget*>(QStringLiteral("PluginSpotlight")));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->kind(), 1) << "it opens on the instruments";
    EXPECT_EQ(overlay->destinationText(), QStringLiteral("Ready to Open"));
    QHash<QString, QString> notes;
    for (const spotlight::Entry& e : overlay->entries())
        notes.insert(e.name, e.unavailableReason);
    const QHash<QString, QString> expected{{QStringLiteral("Slow Synth"), QString()},
                                           {QStringLiteral("Listed Comp"), QStringLiteral("Already on the list")},
                                           {QStringLiteral("Clap Verb"),
                                            QStringLiteral("CLAP plug-ins can't be kept ready yet")}};
    // Comparing the whole map shows that plug-ins which can't be added stay in the picker with
    // their reason, and that the one which can has none.
    EXPECT_EQ(notes, expected);
    QTest::qWait(400); // the opening fade
    saveShot(dialog.get(), QStringLiteral("settings-startup-add-picker.png"));

    QTest::keyClicks(overlay->searchField(), QStringLiteral("slow"));
    QTest::keyClick(overlay->searchField(), Qt::Key_Return);
    QElapsedTimer waited;
    waited.start();
    // Closing the overlay and adding the card both need the event loop, so this waits for both, up
    // to 5 seconds. A timeout is then reported by the checks that follow.
    while ((overlay || !card(QStringLiteral("Slow Synth"))) && waited.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_TRUE(overlay.isNull()) << "picking closes it";
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyPinned"), synth));
    EXPECT_NE(card(QStringLiteral("Slow Synth")), nullptr);
}

TEST_F(ReadyPage, aCardShowsItsPluginsPictureCutFromTheTop)
{
    // Red over green on the left, blue over yellow on the right; the lower
    // colours start below what a cut from the top keeps.
    QImage art(448, 400, QImage::Format_RGB32);
    {
        QPainter p(&art);
        p.fillRect(0, 0, 224, 260, QColor(210, 40, 40));
        p.fillRect(224, 0, 224, 260, QColor(40, 60, 210));
        p.fillRect(0, 260, 224, 140, QColor(40, 200, 60));
        p.fillRect(224, 260, 224, 140, QColor(230, 220, 40));
    }
    QTemporaryDir pictures;
    ASSERT_TRUE(art.save(pictures.filePath(QStringLiteral("alpha-synth.png"))));
    qputenv("MORVELLAN_PLUGIN_PREVIEW_DIR", pictures.path().toUtf8());
    // Makes the picture index be built again, this time from the folder just set; an index from an
    // earlier test would not hold this file.
    pictureIndexBuilt() = false;

    // Declared before the card, which keeps a pointer to it, so that it is also destroyed after
    // the card.
    Hooks hooks;
    Card c(&hooks);
    c.resize(700, 84);
    ReadyEntry e;
    e.name = QStringLiteral("Alpha Synth");
    e.path = QStringLiteral("/x/Alpha Synth.vst3");
    e.state = Ready;
    e.enabled = true;
    c.setEntry(e, true);
    const QImage painted = c.grab().toImage();
    saveShot(&c, QStringLiteral("ready-card-picture.png"));
    const struct
    {
        QPoint at; // in the picture box
        QColor colour;
    } samples[] = {{{20, 8}, QColor(210, 40, 40)},
                   {{90, 8}, QColor(40, 60, 210)},
                   {{20, 56}, QColor(210, 40, 40)},
                   {{90, 56}, QColor(40, 60, 210)}};
    for (const auto& s : samples) {
        // The box starts at (12, 11) in the card, so the sample positions are shifted by that
        // much.
        const QColor got = painted.pixelColor(QPoint(12, 11) + s.at);
        // The three channel differences are added up and may reach 29, which leaves room for the
        // small colour changes of scaling.
        EXPECT_LT(std::abs(got.red() - s.colour.red()) + std::abs(got.green() - s.colour.green())
                      + std::abs(got.blue() - s.colour.blue()),
                  30)
            << s.at.x() << "," << s.at.y() << " " << got.name().toStdString();
    }

    // Another name looks its picture up again: none, so the initials' tile.
    e.name = QStringLiteral("Beta");
    // The path stays the same and only the name changes, so this shows that the picture is looked
    // up by name.
    c.setEntry(e, true);
    // (32, 19) is the first sample again, (20, 8) inside the box, which was red with the picture.
    EXPECT_NE(c.grab().toImage().pixelColor(32, 19), painted.pixelColor(32, 19));
    qunsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
}

TEST_F(ReadyPage, cardsPaintInitialsAndTheTimeLeft)
{
    // Paints a card and cuts out only the picture box, so the name written beside it can't make
    // two tiles differ.
    auto paintedTile = [](const QString& name) {
        Hooks hooks;
        Card c(&hooks);
        c.resize(700, 84);
        ReadyEntry e;
        e.name = name;
        e.path = QStringLiteral("/x/") + name + QStringLiteral(".vst3");
        c.setEntry(e, true);
        return c.grab().toImage().copy(12, 11, 112, 62);
    };
    // Alpha, Alps and alpine share their first two letters apart from case, and their tiles must
    // match in every pixel, colour included. A tile that depended on the whole name would fail
    // here.
    EXPECT_EQ(paintedTile(QStringLiteral("Alpha")), paintedTile(QStringLiteral("Alps")));
    EXPECT_EQ(paintedTile(QStringLiteral("Alpha")), paintedTile(QStringLiteral("alpine")));
    EXPECT_NE(paintedTile(QStringLiteral("Alpha")), paintedTile(QStringLiteral("Beta")));

    // The time left is rounded up to whole seconds: 10000 - 8999 = 1001 ms reads 2 s, 10000 - 9001
    // = 999 ms reads 1 s. It does not fall below 1 s when the load runs over its estimate. With no
    // load time or an unknown elapsed time the text has no number.
    const struct
    {
        std::int64_t loadMs;
        std::int64_t elapsedMs;
        const char* text;
    } pills[] = {{10000, 0, "Preparing  10 s"}, {10000, 8999, "Preparing  2 s"}, {10000, 9001, "Preparing  1 s"},
                 {10000, 40000, "Preparing  1 s"}, {0, 500, "Preparing"},        {10000, -1, "Preparing"}};
    Hooks hooks;
    Card c(&hooks);
    for (const auto& p : pills) {
        ReadyEntry e;
        e.state = Preparing;
        e.loadMs = p.loadMs;
        e.elapsedMs = p.elapsedMs;
        c.setEntry(e, true);
        EXPECT_EQ(c.statusLabel().text, QString::fromLatin1(p.text)) << p.loadMs << " " << p.elapsedMs;
        EXPECT_TRUE(c.statusLabel().pulses);
    }
}

TEST_F(ReadyPage, cardStatesPicture)
{
    QWidget column;
    // Nine cards of 84 pixels, each with the layout's spacing of 8.
    column.resize(720, 9 * 92);
    auto* layout = new QVBoxLayout(&column);
    layout->setSpacing(8);
    Hooks hooks;
    const char* names[] = {"Off Plugin", "Ready Synth", "Preparing Pads", "Waiting Verb", "Memory Hog",
                           "Paused Piano", "Huge Library", "Broken Delay", "New Comp"};
    // The state number also picks the name, so the names must stay in the order of the state
    // values. Nothing is compared here; the test only paints the states into one picture. The
    // figures grow with the state: state 3 gets 7000 ms and 900 MB.
    for (int state = 0; state <= 8; ++state) {
        // The column is the card's parent and deletes it.
        auto* c = new Card(&hooks, &column);
        ReadyEntry e;
        e.name = QString::fromLatin1(names[state]);
        e.state = state;
        e.enabled = state != Off;
        e.loadMs = state == CheckingFirst ? 0 : 4000 + 1000 * state;
        e.elapsedMs = state == Preparing ? 2500 : -1;
        e.progress = state == Preparing ? 0.4 : -1;
        e.bytes = qint64(300 + 200 * state) << 20;
        e.memoryKnown = state != CheckingFirst;
        e.always = state == Ready;
        e.pinned = state == CheckingFirst;
        e.untested = state == CheckingFirst;
        e.knownSlow = state == WaitingForMemory;
        c->setEntry(e, true);
        layout->addWidget(c);
    }
    column.show();
    QCoreApplication::processEvents();
    saveShot(&column, QStringLiteral("ready-card-states.png"));
}

// A real plug-in: ZamComp from the system's VST3 folder, kept always ready in a
// fresh profile, ends Ready once its copy is built in the background.
TEST_F(ReadyPage, zamCompKeptAlwaysReadyEndsReady)
{
    const QString zam = QStringLiteral("/usr/lib/vst3/ZamComp.vst3");
    if (!QFileInfo::exists(zam))
        GTEST_SKIP() << "zam-plugins is not installed";
    // Drops the fixture's fakes, which would not build anything, so that the real copy services
    // answer from here on.
    restoreServices();
    qputenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3");
    // The verdict is recorded by hand, so the plug-in does not have to go through the safety test
    // first.
    passed(zam);
    setList("plugins/readyPinned", {zam});
    open();
    Card* c = card(QStringLiteral("ZamComp"));
    ASSERT_NE(c, nullptr);
    MenuAnswer always;
    always.action = QStringLiteral("Always Keep Ready");
    always.arm();
    press(c, c->menuButtonArea());
    ASSERT_TRUE(always.seen);
    QElapsedTimer waited;
    waited.start();
    // Waits up to two minutes for the background build and looks the card up anew on each turn.
    // The wait keeps the event loop running, which the page's refresh needs.
    while (card(QStringLiteral("ZamComp"))->entry().state != Ready && waited.elapsed() < 120000)
        QTest::qWait(50); // the page's own 400 ms refresh follows the copy
    EXPECT_EQ(card(QStringLiteral("ZamComp"))->entry().state, Ready);
    EXPECT_EQ(card(QStringLiteral("ZamComp"))->statusLabel().text, QStringLiteral("Ready"));
    EXPECT_EQ(panel->hero()->readyCount, 1);
    // The dialog is closed before the copies are released, so that its refresh is no longer
    // running when they go.
    dialog.reset();
    vst3host::releaseAllReadyCopies();
}

} // namespace

TEST_F(ReadyPage, switchingOffAnAlwaysReadyCardTakesItOutForGood)
{
    threePlugins();
    setList("plugins/readyAlways", {built});
    setList("plugins/readyPending", {built});
    // Two unused sessions are too few to pause the card, but they let the test see the count
    // return to 0 when the card is switched on again.
    setMap("plugins/readyUnused", {{built, 2}});
    open();
    Card* b = card(QStringLiteral("Built"));
    ASSERT_NE(b, nullptr);
    press(b, b->switchArea().adjusted(1, 1, -1, -1));
    EXPECT_TRUE(readycopy::listHasPath(list("plugins/readyExcluded"), built));
    // Switching off takes the plug-in out of the always and pending lists as well as excluding it,
    // so no other list keeps asking for its copy.
    EXPECT_TRUE(list("plugins/readyAlways").isEmpty());
    EXPECT_TRUE(list("plugins/readyPending").isEmpty());
    EXPECT_EQ(dropped, QStringList {pluginPathKey(built)});

    b = card(QStringLiteral("Built"));
    press(b, b->switchArea().adjusted(1, 1, -1, -1));
    EXPECT_TRUE(list("plugins/readyExcluded").isEmpty());
    // Switching on again lifts the exclusion but does not restore the always mark; the user has to
    // set that again from the menu.
    EXPECT_TRUE(list("plugins/readyAlways").isEmpty());
    EXPECT_EQ(readycopy::unusedCount(built), 0);
    // Still the one drop from switching off: switching on must not drop a copy.
    EXPECT_EQ(dropped.size(), 1);
}

TEST(ReadyCard, repaintsOnlyForAChangeItShows)
{
    // Counts the paint events that reach the card. Returning false passes each event on, so the
    // card still paints as usual.
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };
    Card card(nullptr);
    card.resize(300, 84);
    ReadyEntry first;
    first.path = QStringLiteral("/p/A.vst3");
    first.name = QStringLiteral("A");
    first.progress = 0.501;
    first.elapsedMs = 1200;
    card.setEntry(first, true);
    card.show();
    // The first paints belong to showing the window, so the counter is installed only after the
    // window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    Paints paints;
    card.installEventFilter(&paints);

    struct Case
    {
        const char* what;
        std::function<void(ReadyEntry&)> edit;
        int repaints;
    };
    // The edits add up, as each row changes the entry the row before left behind. Progress goes
    // from 0.501 to 0.503 without a paint, then to 0.513 with one. Elapsed time moves from 1200 to
    // 1900 ms within the same second, and 2000 starts the next.
    const Case cases[] = {
        {"progress within 0.004", [](ReadyEntry& e) { e.progress = 0.503; }, 0},
        {"time within the second", [](ReadyEntry& e) { e.elapsedMs = 1900; }, 0},
        {"the estimate flag", [](ReadyEntry& e) { e.knownSlow = !e.knownSlow; }, 0},
        {"the name alone", [](ReadyEntry& e) { e.name = QStringLiteral("B"); }, 0},
        {"progress by 0.01", [](ReadyEntry& e) { e.progress = e.progress + 0.01; }, 1},
        {"the next second", [](ReadyEntry& e) { e.elapsedMs = 2000; }, 1},
        {"the switch", [](ReadyEntry& e) { e.enabled = !e.enabled; }, 1},
        {"the tool tip", [](ReadyEntry& e) { e.details = QStringLiteral("tip"); }, 1},
    };
    ReadyEntry entry = first;
    for (const Case& c : cases) {
        // Paints still waiting from the row before are handled first, so they are not counted for
        // this one.
        QCoreApplication::processEvents();
        paints.count = 0;
        c.edit(entry);
        card.setEntry(entry, true);
        // A requested repaint is only queued, so the events must run before the count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, c.repaints) << c.what;
    }
    // The name change caused no paint, yet the card must have kept it: skipping a repaint must not
    // skip storing the entry.
    EXPECT_EQ(card.entry().name, QStringLiteral("B"));
    EXPECT_EQ(card.toolTip(), QStringLiteral("tip"));
}
