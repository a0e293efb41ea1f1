// Effect regions: ranges to switch events and back, the strip's drags and
// menus under the window's roll with their undo steps, and the add-effect
// menu by kind of plug-in.
#include "RollTestSupport.h"
#include "model/ClipData.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/pianoroll/EffectKindMenu.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QUndoStack>

using effecttabs::Region;
using morvellan::ClipData;
using morvellan::MidiCcPoint;

namespace {

// Value 0 switches the effect off and any other value switches it on at that level. The id is the
// plug-in's; 5 is the effect most tests here work on, so it is the default.
MidiCcPoint sw(double step, int value, int id = 5)
{
    return MidiCcPoint {PatternFxRegions::kSwitchKind, step, value, id};
}

// Separators become "|", so that one list comparison checks the order and the grouping as well as
// the labels. They also count as actions, which matters where tests pick an entry by index.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

using rolltest::mouse;

} // namespace

TEST(PatternFxRegions, rangesBecomeSwitchEventsAndBack)
{
    struct Case
    {
        const char* name;
        std::vector<Region> regions;
        QList<MidiCcPoint> events;
    };
    // A region is written as id, start, stop and level, and a stop of -1 means open. In the first
    // case 4..8 and 8..12 become one on at 4 and one off at 12, with no switching at 8. The off at
    // 0 appears only when the first region starts later, so that the effect is silent until then.
    const QList<Case> cases {
        {"touching ranges merge", {{5, 4, 8, 127}, {5, 8, 12, 127}}, {sw(0, 0), sw(4, 127), sw(12, 0)}},
        {"an open range swallows what follows", {{5, 0, 16, 127}, {5, 4, -1, 127}}, {sw(0, 127)}},
        {"a range from 2 gets an off at 0 first", {{5, 2, 6, 90}}, {sw(0, 0), sw(2, 90), sw(6, 0)}},
        {"level 0 becomes 127", {{5, 0, 4, 0}}, {sw(0, 127), sw(4, 0)}},
        {"a stop not after its start is never written", {{5, 8, 8, 127}, {5, 9, 3, 127}}, {}},
        {"negative starts clamp to 0", {{5, -3, 2, 127}}, {sw(0, 127), sw(2, 0)}},
        {"an empty list removes the effect", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Other plug-ins and other kinds keep their places.
        const QList<MidiCcPoint> others {MidiCcPoint {7, 1, 100, 0}, sw(3, 127, 9), sw(5, 0, 9)};
        // The old event of effect 5 stands first on purpose. Setting the regions removes it and
        // appends the new events, so the other three move up to places 0 to 2 in their old order
        // and the new ones start at 3. Id 9 shows that switches of another plug-in are not
        // touched.
        QList<MidiCcPoint> events = {sw(1, 127)};
        events += others;
        PatternFxRegions::setRegions(events, 5, c.regions);
        EXPECT_EQ(events.mid(0, 3), others);
        EXPECT_EQ(events.mid(3), c.events);
    }
    // Id 0 stands for no plug-in, so the call must leave the list alone even though the region
    // itself is a valid one.
    QList<MidiCcPoint> events {sw(0, 0)};
    PatternFxRegions::setRegions(events, 0, {{0, 0, 4, 127}});
    EXPECT_EQ(events, QList<MidiCcPoint> {sw(0, 0)}) << "no plug-in id: nothing changes";

    struct Back
    {
        const char* name;
        QList<MidiCcPoint> events;
        std::vector<Region> regions;
    };
    // Reading back does not keep everything. A region takes the level of its first on, so the
    // change from 100 to 60 is lost, and the fractional step 2.4 becomes 2. The events are put in
    // order first: the off at 10 stands before its on at 6 and still closes it.
    const QList<Back> back {
        {"a level change inside keeps one region", {sw(0, 0), sw(4, 100), sw(8, 60), sw(12, 0)}, {{5, 4, 12, 100}}},
        {"an on without an off is open", {sw(2.4, 80)}, {{5, 2, -1, 80}}},
        {"plug-ins in id order, unsorted events",
         {sw(10, 0, 9), sw(6, 127, 9), sw(4, 0), sw(0, 127)},
         {{5, 0, 4, 127}, {9, 6, 10, 127}}},
    };
    for (const Back& b : back) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(PatternFxRegions::regions(b.events), b.regions);
    }
    EXPECT_EQ(PatternFxRegions::regionsOf(back[2].events, 9), (std::vector<Region> {{9, 6, 10, 127}}));
}

namespace {

// Runs the strip inside a real main window, so that an edit goes the whole way from the mouse
// through the clip to the window's undo stack. Each test starts with effect 5 on from 16 to 24 and
// an empty undo stack.
class Strip : public ::testing::Test
{
protected:
    // The events are set before the clip is shown, so that the roll and strip start from them. At
    // 10 px a step and a snap of 1, x is the step times 10 and edits land on whole steps. The 1200
    // px hold 120 steps, more than the 64 of the pattern. Clearing the stack comes last, so that
    // setup steps are not counted.
    void SetUp() override
    {
        w.timeline->setTempo(120.0);
        roll = w.pianoRollView;
        strip = roll->effectsStrip;
        clip = rolltest::addFourBarPattern(w);
        clip->midiEvents = {sw(0, 0), sw(16, 127), sw(24, 0)}; // effect 5 on 16..24
        w.showClipInRoll(clip);
        roll->setZoom(10.0, 20.0);
        roll->grid->setSnap(1.0);
        strip->resize(1200, strip->height());
        w.undoStack->clear();
    }
    // Reads the clip and not the strip's rows, so a check passes only when an edit has really been
    // written back.
    std::vector<Region> regions() const { return PatternFxRegions::regionsOf(clip->midiEvents, 5); }
    // A height inside the first row, 9 px below its top, away from the second row and the add row.
    double rowY() const { return strip->rowTop() + 9; }

    MainWindow w;
    // The window owns the roll and the strip, and these pointers are valid only as long as it
    // lives. The clip is the one the setup added to it.
    PianoRollView* roll = nullptr;
    PianoRollEffectsStrip* strip = nullptr;
    ClipData* clip = nullptr;
};

} // namespace

TEST_F(Strip, dragsAddAndMoveRegionsOneUndoStepEach)
{
    ASSERT_EQ(strip->effectRows.size(), 1);
    EXPECT_EQ(strip->height(), 38) << "one row, the add row and 2 px";
    struct Case
    {
        const char* name;
        double from, to; // steps
        QString text;
        std::vector<Region> after;
    };
    // Each case starts again from 16..24, as the loop undoes the one before. The body goes from 20
    // to 30, a shift of 10, so 16..24 becomes 26..34. The edges are taken 2 px inside the region,
    // at 16.2 and 23.8. A start dragged to 50 stops at 23, which leaves one step before the stop
    // at 24.
    const QList<Case> cases {
        {"a drag on an empty part from 8 back to 4 adds 4..8", 8.2, 4.2, QStringLiteral("Add Effect Region"),
         {{5, 4, 8, 127}, {5, 16, 24, 127}}},
        {"the body moves, keeping its length", 20, 30, QStringLiteral("Move Effect Region"), {{5, 26, 34, 127}}},
        {"the start edge", 16.2, 12.2, QStringLiteral("Move Effect Start"), {{5, 12, 24, 127}}},
        {"the stop edge", 23.8, 40.2, QStringLiteral("Move Effect Stop"), {{5, 16, 40, 127}}},
        {"a start edge never passes its stop", 16.2, 50, QStringLiteral("Move Effect Start"), {{5, 23, 24, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MidiCcPoint> before = clip->midiEvents;
        mouse(strip, QEvent::MouseButtonPress, {c.from * 10, rowY()});
        // The first move goes halfway: the sum of both steps times 5 is their mean times 10 px.
        // With two moves in each drag, the count below shows that a drag gives one undo step and
        // not one for each move.
        mouse(strip, QEvent::MouseMove, {(c.from + c.to) * 5, rowY()});
        mouse(strip, QEvent::MouseMove, {c.to * 10, rowY()});
        mouse(strip, QEvent::MouseButtonRelease, {c.to * 10, rowY()});
        EXPECT_EQ(regions(), c.after);
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->text(0), c.text);
        // Undo and redo have to give back the exact events, not just equal regions. The last undo
        // restores the start for the next case, and clearing the stack keeps the count at 1.
        const QList<MidiCcPoint> after = clip->midiEvents;
        w.undoStack->undo();
        EXPECT_TRUE(patternundo::eventsEqual(clip->midiEvents, before));
        w.undoStack->redo();
        EXPECT_TRUE(patternundo::eventsEqual(clip->midiEvents, after));
        w.undoStack->undo();
        w.undoStack->clear();
    }

    // A click, or a drag that comes back to its press step, records nothing.
    const QList<MidiCcPoint> before = clip->midiEvents;
    // Step 40 is an empty part of the row, where a drag would add a region. The second press goes
    // out to 45 and back to 40, so the range has no length at release.
    mouse(strip, QEvent::MouseButtonPress, {40.5 * 10, rowY()});
    mouse(strip, QEvent::MouseButtonRelease, {40.5 * 10, rowY()});
    mouse(strip, QEvent::MouseButtonPress, {40.5 * 10, rowY()});
    mouse(strip, QEvent::MouseMove, {45.5 * 10, rowY()});
    mouse(strip, QEvent::MouseMove, {40.5 * 10, rowY()});
    mouse(strip, QEvent::MouseButtonRelease, {40.5 * 10, rowY()});
    EXPECT_EQ(w.undoStack->count(), 0);
    EXPECT_EQ(clip->midiEvents, before);
}

TEST_F(Strip, regionEditsAndTheContextMenu)
{
    struct Case
    {
        const char* name;
        int start;
        bool toEnd;
        int patternSteps; // 0: the hook is gone
        int end;
    };
    // A stop is put one bar of 16 steps after the start but not past the pattern's end: 60 + 16 =
    // 76 is cut to 64, and 63 keeps a single step. Without the hook the length is unknown, so 76
    // stands. To the end stores an open region, -1, and not the number 64.
    const QList<Case> cases {
        {"Effect Stop at 60 of 64", 60, false, 64, 64},
        {"Effect Stop at 63 of 64", 63, false, 64, 64},
        {"Effect Stop without a length hook", 60, false, 0, 76},
        {"Effect On to End", 8, true, 64, -1},
    };
    // Keeps the window's hook, because one case empties it and the later parts of this test need
    // it again.
    const auto steps = strip->patternSteps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternFxRegions::setRegions(clip->midiEvents, 5, {{5, c.start, c.start + 2, 127}});
        // The events were written straight into the clip, past the strip. The roll's baseline is
        // taken again so that the edit is compared with this state, and the refresh makes row 0,
        // region 0 the region just written.
        roll->captureEditBaseline();
        strip->refresh();
        w.undoStack->clear();
        strip->patternSteps = c.patternSteps ? steps : std::function<int()>();
        strip->setRegionEnd(0, 0, c.toEnd);
        EXPECT_EQ(regions(), (std::vector<Region> {{5, c.start, c.end, 127}}));
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->text(0), c.toEnd ? QStringLiteral("Effect On to End") : QStringLiteral("Effect Stop"));
    }
    strip->patternSteps = steps;

    // Add at step 8 in 3/4: one bar of 12 steps, merged with what is there.
    w.timeSigNumerator = 3;
    PatternFxRegions::setRegions(clip->midiEvents, 5, {{5, 16, 24, 127}});
    roll->captureEditBaseline();
    strip->refresh();
    w.undoStack->clear();
    strip->addRegionAt(5, 8);
    EXPECT_EQ(regions(), (std::vector<Region> {{5, 8, 24, 127}}));
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Add Effect Region"));
    w.timeSigNumerator = 4;

    // The menu over a region and over an empty part of its row.
    pluginui::instanceNames().insert(5, QStringLiteral("Echo"));
    strip->refresh();
    // Step 12 lies inside 8..24, so this is the region's menu. The menu belongs to the caller,
    // which is why each one is held in a unique_ptr.
    std::unique_ptr<QMenu> onRegion(strip->buildContextMenu({12 * 10, rowY()}, {}));
    ASSERT_TRUE(onRegion);
    EXPECT_EQ(texts(onRegion.get()), (QStringList {QStringLiteral("Open Echo"), QStringLiteral("|"),
                                                   QStringLiteral("Keep On to End of Pattern"),
                                                   QStringLiteral("Delete This Region"),
                                                   QStringLiteral("Remove Echo From Pattern")}));
    // The entry is ticked only for an open region, and this one stops at 24. Its index is 2
    // because the separator before it takes index 1.
    EXPECT_FALSE(onRegion->actions()[2]->isChecked());
    w.undoStack->clear();
    onRegion->actions()[3]->trigger();
    EXPECT_TRUE(regions().empty());
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Delete Effect Region"));
    w.undoStack->undo();
    EXPECT_EQ(regions(), (std::vector<Region> {{5, 8, 24, 127}}));

    std::unique_ptr<QMenu> empty(strip->buildContextMenu({40 * 10, rowY()}, {}));
    ASSERT_TRUE(empty);
    const QStringList t = texts(empty.get());
    ASSERT_GE(t.size(), 3);
    EXPECT_EQ(t.mid(0, 3), (QStringList {QStringLiteral("Add Echo Here"), QStringLiteral("|"), QStringLiteral("Add Effect...")}));
    w.undoStack->clear();
    // In 4/4 again the bar is 16 steps, so the click at step 40 adds 40..56. The region at 8..24
    // is too far away to merge with.
    empty->actions()[0]->trigger();
    EXPECT_EQ(regions(), (std::vector<Region> {{5, 8, 24, 127}, {5, 40, 56, 127}}));
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Add Effect Region"));

    std::unique_ptr<QMenu> remove(strip->buildContextMenu({12 * 10, rowY()}, {}));
    // This removes both regions of the effect as one step. The stack already holds the add from
    // the menu before, so the removal is at index 1.
    remove->actions()[4]->trigger();
    EXPECT_TRUE(regions().empty());
    EXPECT_EQ(w.undoStack->text(1), QStringLiteral("Remove Effect From Pattern"));
    EXPECT_EQ(strip->effectRows.size(), 0) << "an effect without regions leaves the strip";
    EXPECT_EQ(strip->height(), 16);
    pluginui::instanceNames().remove(5);

    // A strip without effects and without add hooks offers nothing to add.
    PianoRollEffectsStrip bare;
    bare.currentClip = [&] { return clip; };
    std::unique_ptr<QMenu> none(bare.buildContextMenu({10, 5}, {}));
    ASSERT_TRUE(none);
    EXPECT_EQ(texts(none.get()), QStringList {QStringLiteral("No effects on this pattern's track")});
    EXPECT_FALSE(none->actions()[0]->isEnabled());
}

TEST(EffectKindMenu, groupsTheCatalogueByKind)
{
    // Fills in just the fields that decide the kind. The empty defaults mean that an entry is
    // neither in-house nor an audio unit, so its path has to tell.
    auto entry = [](const char* name, const char* path, const char* inHouse = "", const char* au = "") {
        PluginDescriptor d;
        d.name = QString::fromUtf8(name);
        d.path = QString::fromUtf8(path);
        d.inHouseId = QString::fromUtf8(inHouse);
        d.auId = QString::fromUtf8(au);
        return d;
    };
    struct Case
    {
        const char* name;
        PluginDescriptor entry;
        const char* kind;
    };
    // The in-house and audio unit ids name the kind where the path has no telling suffix. Suffixes
    // are matched without regard to case. A .so alone counts as VST2, but the same suffix inside a
    // .vst3 bundle is VST3, so the whole path has to be looked at and not just its end.
    const QList<Case> kinds {
        {"in-house", entry("Dynamic EQ", "", "morvellan.dynamiceq"), "Morvellan"},
        {"audio unit", entry("AU", "/x", "", "aufx"), "Audio Units"},
        {"clap", entry("C", "/usr/lib/clap/ZamComp.CLAP"), "CLAP"},
        {"windows vst2", entry("D", "C:/x/Comp.dll"), "VST2"},
        {"linux vst2", entry("S", "/usr/lib/vst/ZamComp-vst.so"), "VST2"},
        {"a vst3 bundle's module", entry("B", "/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so"), "VST3"},
        {"a vst3 bundle", entry("V", "/usr/lib/vst3/ZamComp.vst3"), "VST3"},
    };
    for (const Case& c : kinds)
        EXPECT_EQ(effectmenu::kindLabel(c.entry), QString::fromLatin1(c.kind)) << c.name;

    // With nothing to list, the menu gets one disabled line, so that it never opens empty.
    QMenu empty;
    effectmenu::fillByKind(&empty, {}, {});
    EXPECT_EQ(texts(&empty), QStringList {QStringLiteral("(no effects found)")});
    EXPECT_FALSE(empty.actions()[0]->isEnabled());

    QMenu onlyVst2;
    // Entry 4 is the Linux VST2 file. A separator is needed only between groups, so a single group
    // has none.
    effectmenu::fillByKind(&onlyVst2, {kinds[4].entry}, {});
    EXPECT_EQ(texts(&onlyVst2), QStringList {QStringLiteral("VST2")}) << "one submenu, no separator";
}

TEST_F(Strip, theAddEffectMenuListsTheInstalledEffectsByKind)
{
    const QString vst3 = QStringLiteral("/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so");
    const QString clapFile = QStringLiteral("/usr/lib/clap/ZamComp.clap");
    const QString vst2 = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    // The test depends on files installed on the machine and is skipped unless all three are
    // there, so a pass elsewhere says nothing about this menu.
    if (!QFileInfo::exists(vst3) || !QFileInfo::exists(clapFile) || !QFileInfo::exists(vst2))
        GTEST_SKIP() << "zam-plugins missing";
    // The in-house effects as the catalogue registers them, and the three installed ZamComp files.
    QList<PluginDescriptor> effects;
    for (const PluginDescriptor& d : pluginscan::inHouseEntries())
        if (d.kind == 1)
            effects.append(d);
    ASSERT_FALSE(effects.isEmpty());
    PluginDescriptor zam;
    zam.name = QStringLiteral("ZamComp");
    // One descriptor is reused for all three files, so the CLAP id has to be cleared again for the
    // others. The shared name is deliberate: only the kind tells the three apart in the menu.
    for (const QString& path : {vst3, clapFile, vst2}) {
        zam.path = path;
        zam.clapId = path == clapFile ? QStringLiteral("com.zamaudio.ZamComp") : QString();
        effects.append(zam);
    }
    roll->effectCatalogue = [&] { return effects; };
    strip->findEffect = {}; // without the finder the menu lists the catalogue by kind
    std::unique_ptr<QMenu> menu(strip->buildContextMenu({40 * 10, rowY()}, {}));
    ASSERT_TRUE(menu);
    // The submenu is the last entry. It is filled when it is about to show, and since the test
    // never opens it, the signal is sent by hand; before that its list is not ready.
    QMenu* add = menu->actions().back()->menu();
    ASSERT_TRUE(add);
    emit add->aboutToShow();
    const QStringList top = texts(add);
    bool dynamicEq = false;
    for (const QString& t : top)
        dynamicEq = dynamicEq || t.contains(QStringLiteral("Dynamic"), Qt::CaseInsensitive);
    EXPECT_TRUE(dynamicEq) << top.join(QLatin1Char(',')).toStdString();
    // The three plug-in kinds close the menu, each with a separator before it, which makes six
    // entries. The in-house effects stand above them, and as their number may change, only the
    // tail is compared in full.
    EXPECT_EQ(top.mid(top.size() - 6),
              (QStringList {QStringLiteral("|"), QStringLiteral("VST3"), QStringLiteral("|"), QStringLiteral("CLAP"),
                            QStringLiteral("|"), QStringLiteral("VST2")}))
        << top.join(QLatin1Char(',')).toStdString();
    // Each submenu must hold just its own ZamComp file, and the in-house effects must not be in
    // one. An effect put under the wrong kind would show up here as a second entry.
    for (QAction* a : add->actions())
        if (a->menu())
            EXPECT_EQ(texts(a->menu()), QStringList {QStringLiteral("ZamComp")}) << a->text().toStdString();
        else if (!a->isSeparator())
            EXPECT_FALSE(a->text().contains(QStringLiteral("ZamComp"))) << "only in-house effects sit inline";
    emit add->aboutToShow();
    EXPECT_EQ(texts(add), top) << "the menu fills itself once";
}

TEST_F(Strip, theWindowAddsAndRemovesRegionsAndFinishesTheEdit)
{
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        std::vector<Region> after;
        int rows;
    };
    // The cases build on each other, so their order matters: the second expects the region the
    // first one added, and the last removes both. A bar of 6/8 is 12 steps. A length of 0 is
    // stored as an open region. Rows count effect 5 as well, so the number goes from 2 back to 1.
    const QList<Case> cases {
        {"one bar of 6/8 from step 0", [&] { w.addPatternFxRegion(clip, 6, 0, 12); }, {{6, 0, 12, 127}}, 2},
        {"a length below 1 is open", [&] { w.addPatternFxRegion(clip, 6, 20, 0); }, {{6, 0, 12, 127}, {6, 20, -1, 127}}, 2},
        {"no plug-in id: nothing", [&] { w.addPatternFxRegion(clip, 0, 4, 4); }, {{6, 0, 12, 127}, {6, 20, -1, 127}}, 2},
        {"removing them all", [&] { w.removePatternFxRegions(clip, 6); }, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each edit, so that the flag below can only come from this one.
        w.dirty = false;
        c.edit();
        EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, 6), c.after);
        EXPECT_EQ(strip->effectRows.size(), c.rows) << "the strip shows the clip again";
        // The library holds its own copy of the pattern's events, found by pattern id. An edit
        // that changed only the clip would leave the two different.
        EXPECT_EQ(w.patternLibrary[clip->patternId].midiEvents, clip->midiEvents) << "the library entry follows";
        // Only the call without a plug-in id may leave the project unmarked. The case is
        // recognised by its name, so renaming it in the table means changing it here too. The
        // std::string makes this compare the text and not the pointers.
        EXPECT_EQ(w.dirty, std::string(c.name) != "no plug-in id: nothing");
        EXPECT_EQ(regions(), (std::vector<Region> {{5, 16, 24, 127}})) << "the other effect keeps its regions";
    }
    w.addPatternFxRegion(nullptr, 6, 0, 4); // no clip: nothing
}

// Uses a strip without a window. Three hooks stand in for it: the clip, 2 px a step and 64 steps.
// They have to be set before the refresh, which builds the rows from the clip.
TEST(StripHit, edgesBodiesAndOverlaps)
{
    ClipData c;
    PatternFxRegions::setRegions(c.midiEvents, 5, {{5, 10, 11, 127}, {5, 20, 40, 127}});
    PatternFxRegions::setRegions(c.midiEvents, 7, {{7, 0, 30, 127}});
    PianoRollEffectsStrip strip;
    strip.currentClip = [&] { return &c; };
    strip.pixelsPerStep = [] { return 2.0; };
    strip.patternSteps = [] { return 64; };
    strip.refresh();
    // Rows follow the plug-in ids, so row 0 is effect 5 and row 1 is effect 7. The cases below
    // count on that.
    ASSERT_EQ(strip.rows, (QList<int> {5, 7}));
    // Region 10..11 is 2 px, drawn 4 px wide: 20..24.
    EXPECT_EQ(strip.regionRect(0, {5, 10, 11, 127}), QRectF(20, 2, 4, 15));
    // An open region is drawn up to the pattern's length: (64 - 10) * 2 = 108 px.
    EXPECT_EQ(strip.regionRect(0, {5, 10, -1, 127}), QRectF(20, 2, 108, 15)) << "open: to the pattern's end";
    struct Case
    {
        const char* name;
        QPointF at;
        int row, region, part;
    };
    // The narrow region is drawn from 20 to 24, and its edges can be taken from outside it: 15.5
    // and 28.5 are both 4.5 px away. The long region covers 40 to 80, so 60 is its body and 100 is
    // past it. An empty part still names its row, with region -1; below the rows both are -1.
    const QList<Case> cases {
        {"within 5 px left of a narrow region", {15.5, 9}, 0, 0, PianoRollEffectsStrip::DragStart},
        {"within 5 px right of it", {28.5, 9}, 0, 0, PianoRollEffectsStrip::DragStop},
        {"the body of a long region", {60, 9}, 0, 1, PianoRollEffectsStrip::DragBody},
        {"an empty part of a row", {100, 9}, 0, -1, 0},
        {"the second row", {30, 27}, 1, 0, PianoRollEffectsStrip::DragBody},
        {"below the rows", {30, 60}, -1, -1, 0},
    };
    for (const Case& k : cases) {
        const PianoRollEffectsStrip::Hit hit = strip.hitRegion(k.at);
        EXPECT_EQ(hit.row, k.row) << k.name;
        EXPECT_EQ(hit.region, k.region) << k.name;
        EXPECT_EQ(hit.part, k.part) << k.name;
    }
    // Where two regions of a row lie over each other (a drag's working copy), the later one is hit first.
    strip.effectRows[0].regions = {{5, 0, 30, 127}, {5, 10, 20, 127}};
    EXPECT_EQ(strip.hitRegion({30, 9}).region, 1);
}

TEST_F(Strip, theFinderAndTheAddEffectMenuAddTheEffectAsOneStepEach)
{
    QList<PluginEditorRequest> requests;
    // Takes the place of the finder window: it keeps each request and reports it as handled. The
    // test can then make the choice itself by calling the request's callback.
    w.pluginRequestHandler = [&](const PluginEditorRequest& r) {
        requests.append(r);
        return true;
    };
    PluginDescriptor eq;
    for (const PluginDescriptor& d : pluginscan::inHouseEntries())
        if (d.inHouseId == QLatin1String("morvellan.dynamiceq"))
            eq = d;
    ASSERT_FALSE(eq.name.isEmpty());
    // Asks the window afresh on each call, so that the ids are right after each add, undo and
    // redo. The list is empty at first although the clip has regions for effect 5, because for
    // this pattern it comes from the track's inserts and not from the events.
    auto addedIds = [&] {
        QList<int> out;
        for (const auto& e : w.patternEffects(*clip))
            out.append(e.first);
        return out;
    };
    ASSERT_TRUE(addedIds().isEmpty());

    // "Add Effect..." asks the window's finder for an effect over one bar at the clicked step.
    std::unique_ptr<QMenu> menu(strip->buildContextMenu({40 * 10, rowY()}, {}));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().back()->text(), QStringLiteral("Add Effect..."));
    menu->actions().back()->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].mode, 1);
    // Choosing does two things, adding the insert and its region of one bar from the clicked step,
    // 40..56. Both have to go into a single undo step, so the count below must be 1.
    requests[0].chosen(eq);
    ASSERT_EQ(addedIds().size(), 1) << "the track's new insert is one of the pattern's effects";
    const int first = addedIds()[0];
    EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, first), (std::vector<Region> {{first, 40, 56, 127}}));
    EXPECT_EQ(strip->effectRows.size(), 2);
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Add %1 to Pattern").arg(eq.name));

    // The "Add Effect" submenu adds its pick the same way.
    roll->effectCatalogue = [&] { return QList<PluginDescriptor> {eq}; };
    // Which form the menu takes is settled while it is built, so the finder is emptied just for
    // that call and put back at once.
    const auto finder = strip->findEffect;
    strip->findEffect = {};
    std::unique_ptr<QMenu> second(strip->buildContextMenu({4 * 10, rowY()}, {}));
    strip->findEffect = finder;
    QMenu* add = second->actions().back()->menu();
    ASSERT_TRUE(add);
    emit add->aboutToShow();
    // The effect is found by its label among the entries that stand directly in the submenu, where
    // in-house effects are listed.
    QAction* pick = nullptr;
    for (QAction* a : add->actions())
        if (a->text() == eq.name)
            pick = a;
    ASSERT_TRUE(pick);
    pick->trigger();
    ASSERT_EQ(addedIds().size(), 2);
    const int other = addedIds()[1];
    EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, other), (std::vector<Region> {{other, 4, 20, 127}}));
    ASSERT_EQ(w.undoStack->count(), 2);
    EXPECT_EQ(w.undoStack->text(1), QStringLiteral("Add %1 to Pattern").arg(eq.name));

    // A strip edit after the add keeps the new regions when it is undone.
    strip->addRegionAt(5, 40);
    ASSERT_EQ(w.undoStack->count(), 3);
    w.undoStack->undo();
    EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, other), (std::vector<Region> {{other, 4, 20, 127}}));
    EXPECT_EQ(regions(), (std::vector<Region> {{5, 16, 24, 127}}));

    // Undo takes each effect and its regions away; redo brings them back.
    w.undoStack->undo();
    EXPECT_EQ(addedIds().size(), 1);
    EXPECT_TRUE(PatternFxRegions::regionsOf(clip->midiEvents, other).empty());
    w.undoStack->undo();
    EXPECT_TRUE(addedIds().isEmpty());
    EXPECT_EQ(strip->effectRows.size(), 1);
    EXPECT_EQ(regions(), (std::vector<Region> {{5, 16, 24, 127}}));
    w.undoStack->redo();
    w.undoStack->redo();
    // The ids are read again after the redo and not taken from before, so the checks hold whether
    // or not an effect gets its old id back. What has to match is the order and the regions.
    const QList<int> back = addedIds();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, back[0]), (std::vector<Region> {{back[0], 40, 56, 127}}));
    EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, back[1]), (std::vector<Region> {{back[1], 4, 20, 127}}));
    EXPECT_EQ(strip->effectRows.size(), 3);
    w.undoStack->clear();
}

TEST_F(Strip, anInstrumentPatternsEffectsAreItsNamedSwitchEvents)
{
    pluginui::instanceNames().insert(7, QStringLiteral("Echo"));
    pluginui::instanceNames().insert(9, QStringLiteral("Gate"));
    // Works on copies of the fixture's clip, so the window's own clip stays as it was. The plug-in
    // id is what makes this copy an instrument pattern.
    ClipData instrument = *clip;
    instrument.pluginId = 900555;
    // Effect 7 has two events but is listed once. Id 8 has no registered name and id 0 is no
    // plug-in, so both are left out. The last point is of another kind, so its id 6 does not
    // count. That leaves 7 and 9.
    instrument.midiEvents = {sw(0, 127, 7), sw(4, 0, 8), sw(8, 0, 7), sw(12, 127, 9), sw(2, 127, 0),
                             MidiCcPoint {7, 0.0, 100, 6}};
    const QList<std::pair<int, QString>> want {{7, QStringLiteral("Echo")}, {9, QStringLiteral("Gate")}};
    EXPECT_EQ(w.patternEffects(instrument), want) << "distinct, named, switch events only";
    // This copy gets the same events as the instrument pattern, so an empty answer comes from its
    // having no track and not from a lack of events.
    ClipData nowhere = *clip;
    nowhere.trackIndex = -1;
    nowhere.midiEvents = instrument.midiEvents;
    EXPECT_TRUE(w.patternEffects(nowhere).isEmpty()) << "a sample pattern on no track has none";
    // The names are shared with other tests, where a leftover one could change which effects are
    // listed.
    pluginui::instanceNames().remove(7);
    pluginui::instanceNames().remove(9);
}
