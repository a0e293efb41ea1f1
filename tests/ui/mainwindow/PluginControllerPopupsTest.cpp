// The plug-in info card and the track effects popover: their texts, where they
// open near a screen's edges, the popover's buttons and its scrolling list.

#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/controller/PluginInfoCard.h"

#include "model/ClipData.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

// QPixmap::save does not create missing directories, so the folder is made here on each call.
// mkpath also succeeds when the folder already exists. UI_ARTEFACT_DIR has to be a string literal,
// because QStringLiteral takes nothing else.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Stands in for the mixer behind the controller. Each test hands it over by reference through
// mixerAccess, so a change to places or inserts shows up the next time the controller asks, with
// nothing to refresh.
struct Mixer : PluginMixerAccess
{
    // Instance id to role, zero-based track and bypass flag. Track 4 here reads as "Track 5" in
    // the texts.
    QHash<std::int32_t, std::tuple<QString, int, bool>> places;
    // The index is the slot, and the same list is returned for every track. A pair holds the
    // instance id and the name; id 0 marks an empty slot.
    QList<QPair<std::int32_t, QString>> inserts;
    QList<int> removed;
    // Track indexes start at 0, so -1 means the menu has not been asked for yet.
    int addMenuTrack = -1;
    // Every out pointer is optional. For an unknown id none of them is written, so callers must
    // check the result first.
    bool findPluginSlot(std::int32_t id, QString* role, int* track, int* slot, bool* bypassed) const override
    {
        if (!places.contains(id))
            return false;
        const auto& [r, t, b] = places.value(id);
        if (role)
            *role = r;
        if (track)
            *track = t;
        if (slot)
            *slot = 2;
        if (bypassed)
            *bypassed = b;
        return true;
    }
    bool isRouteChosen(std::int32_t) const override { return false; }
    bool findRackSlot(std::int32_t, int*, int*) const override { return false; }
    // Succeeds only for target -1, the value for no track, and leaves places unchanged. A test
    // that needs the instance moved has to edit places itself.
    bool insertPlugin(std::int32_t, int target, bool, const QString&, const QString&, bool) override { return target == -1; }
    bool appendInsert(int, std::int32_t, const QString&, const QString&) override { return false; }
    bool routeInstrumentToTrack(int, std::int32_t, const QString&) override { return false; }
    bool setTrackInstrument(int, std::int32_t, const QString&) override { return false; }
    bool removeInstance(std::int32_t) override { return false; }
    void removeInsertAt(int, int slot) override
    {
        // Recorded before the range check, so a request for a slot past the end is still seen by
        // the test.
        removed.append(slot);
        if (slot < inserts.size())
            inserts.removeAt(slot);
    }
    QList<QPair<std::int32_t, QString>> insertNames(int) const override { return inserts; }
    void showAddEffectMenu(int track, const QPoint&) override { addMenuTrack = track; }
};

QStringList labelTexts(QWidget* w)
{
    QStringList out;
    // findChildren searches recursively, so labels nested inside rows or scroll areas are
    // included.
    for (QLabel* l : w->findChildren<QLabel*>())
        out << l->text();
    return out;
}

} // namespace

TEST(PluginInfoCard, SaysWhatItIsWhereItGoesAndWhichClipsUseIt)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    PluginController* c = window.pluginController();
    Mixer mixer;
    c->mixerAccess = [&] { return &mixer; };
    // Only 810004 has a name here. The second card below uses 810005, which is absent, and so gets
    // the "Plugin 810005" title.
    c->livePlugins = [] { return QList<QPair<std::int32_t, QString>>{{810004, QStringLiteral("ZamComp")}}; };
    window.renameTrack(4, QStringLiteral("Drums"));
    // Read back instead of assumed: the rename may leave the name empty, and the expected routing
    // text differs in that case.
    const QString trackName = window.trackName(4);
    mixer.places.insert(810004, {QStringLiteral("effect"), 4, true});

    QList<morvellan::ClipData*>* clips = window.timelineClips();
    ASSERT_NE(clips, nullptr);
    morvellan::ClipData a, b, d;
    a.name = QStringLiteral("Beat");
    a.trackIndex = 4;
    b = a; // same line twice: shown once
    // Sits on another track and is tied to the plug-in by its id, while a and b match through
    // track 4. It has no name, so the card falls back to the file name, loop.wav.
    d.trackIndex = 0;
    d.pluginId = 810004;
    d.filePath = QStringLiteral("/s/loop.wav");
    clips->append({&a, &b, &d});

    QFrame* card = showPluginInfoCard(c, 810004, nullptr);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->objectName(), QStringLiteral("PluginInfoPopover"));
    const QStringList texts = labelTexts(card);
    EXPECT_TRUE(texts.contains(QStringLiteral("ZamComp  \u00B7  CLAP")));
    const QString routed = trackName.isEmpty() ? QStringLiteral("Track 5  -  insert FX, bypassed")
                                               : QStringLiteral("Track 5 (%1)  -  insert FX, bypassed").arg(trackName);
    EXPECT_TRUE(texts.contains(routed)) << texts.join(QLatin1Char('|')).toStdString();
    // One label holds the whole list, joined by newlines: three clips give two lines, since a and
    // b produce the same text.
    EXPECT_TRUE(texts.contains(QStringLiteral("Track 5 \u00B7 Beat\nTrack 1 \u00B7 loop.wav")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->grab().save(artefact(QStringLiteral("info-card.png"))));
    card->close();
    // The list holds pointers to clips on this stack frame, which are destroyed before the window,
    // so they must come out first. It also leaves the second card with no clips to list.
    clips->removeAll(&a);
    clips->removeAll(&b);
    clips->removeAll(&d);

    mixer.places.insert(810005, {QStringLiteral("instrument"), 0, false});
    card = showPluginInfoCard(c, 810005, nullptr);
    const QStringList second = labelTexts(card);
    EXPECT_TRUE(second.contains(QStringLiteral("Plugin 810005  \u00B7  CLAP")));
    EXPECT_TRUE(second.contains(QStringLiteral("No timeline clips reference this instance yet.")));
    card->close();
}

TEST(PluginInfoCard, StaysEightPixelsInsideAndFlipsAboveAtTheCorner)
{
    const QRect area(0, 0, 1920, 1080); // right() 1919, bottom() 1079
    struct Case {
        QPoint at;
        QPoint expected;
    };
    // The first point fits and stays. At 1800 a 300 wide card would pass 1919, so x becomes 1611;
    // at 1000 a 200 high card would pass 1079, so it flips above to 768, clearing the 24 and the
    // margin of 8. An x of -50 is pulled in to 8.
    const Case cases[] = {
        {{100, 100}, {100, 100}},
        {{1800, 1000}, {1919 - 300 - 8, 1000 - 24 - 200 - 8}},
        {{-50, 100}, {8, 100}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(placeInfoCard(k.at, 24, 300, 200, area), k.expected) << k.at.x();
}

TEST(TrackFxPopover, ListsInsertsScrollsPastFourteenAndReopensAfterRemoval)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    PluginController* c = window.pluginController();
    Mixer mixer;
    c->mixerAccess = [&] { return &mixer; };

    QFrame* pop = TrackFxPopover::showAt(c, 1, QPoint(200, 200));
    ASSERT_NE(pop, nullptr);
    EXPECT_TRUE(labelTexts(pop).contains(QStringLiteral("Track 2 FX")));
    EXPECT_TRUE(labelTexts(pop).contains(QStringLiteral("No effects on this track")));
    pop->close();

    // Two odd slots among the fifteen: index 3 has id 0, an empty slot, and index 5 has a real id
    // but no name, which must show as plain "Effect".
    for (int i = 0; i < 15; ++i)
        mixer.inserts.append({i == 3 ? 0 : 100 + i, i == 5 ? QString() : QStringLiteral("Effect %1").arg(i + 1)});
    pop = TrackFxPopover::showAt(c, 1, QPoint(200, 100));
    auto* scroll = pop->findChild<QScrollArea*>(QStringLiteral("TrackFxList"));
    ASSERT_NE(scroll, nullptr) << "15 slots scroll";
    QList<QPushButton*> names;
    // Name buttons are found by exclusion: no tooltip and not the add button. Giving them a
    // tooltip would break the count of 15. The indexes used below also rely on the rows coming
    // back in slot order.
    for (QPushButton* b : pop->findChildren<QPushButton*>())
        if (b->toolTip().isEmpty() && b->text() != QStringLiteral("+ Add Effect"))
            names.append(b);
    ASSERT_EQ(names.size(), 15);
    // The 4 is the gap between rows, so one step is a row plus its gap.
    const int rowStep = names[0]->parentWidget()->sizeHint().height() + 4;
    EXPECT_EQ(scroll->height(), 14 * rowStep) << "exactly 14 rows show";
    EXPECT_FALSE(names[3]->isEnabled()) << "an empty slot";
    EXPECT_EQ(names[5]->text(), QStringLiteral("Effect"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pop->grab().save(artefact(QStringLiteral("fx-popover-15.png"))));

    // Removing a slot closes the list and opens it again, updated.
    QPushButton* remove = nullptr;
    for (QPushButton* b : pop->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("Remove effect") && !remove)
            remove = b;
    ASSERT_NE(remove, nullptr);
    // QPointer turns null when the object is destroyed, so the wait below proves the popover was
    // deleted and not merely hidden.
    QPointer<QFrame> gone(pop);
    remove->click();
    EXPECT_EQ(mixer.removed, QList<int>{0});
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 5000);
    QFrame* again = nullptr;
    // Searched only after the old popover is gone, since both carry the same object name and the
    // old one could be found instead.
    QTRY_VERIFY_WITH_TIMEOUT((again = window.findChild<QFrame*>(QStringLiteral("TrackFxPopover"))) != nullptr, 5000);
    EXPECT_EQ(again->findChild<QScrollArea*>(QStringLiteral("TrackFxList")), nullptr) << "14 slots: no scroll";

    // "+ Add Effect" opens the mixer's menu for the track after the popover has gone.
    QPushButton* add = nullptr;
    for (QPushButton* b : again->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("+ Add Effect"))
            add = b;
    ASSERT_NE(add, nullptr);
    add->click();
    QTRY_COMPARE_WITH_TIMEOUT(mixer.addMenuTrack, 1, 5000);
}

TEST(TrackFxPopover, OpensUpwardsAtTheBottomAndTouchesTheRightEdge)
{
    const QRect area(0, 0, 1920, 1080);
    // Unlike the info card there is no margin: x is 1719, flush with the edge, and y is 770, with
    // the popover's bottom at the requested point.
    EXPECT_EQ(TrackFxPopover::place({1900, 1070}, 200, 300, area), QPoint(1919 - 200, 1070 - 300));
    EXPECT_EQ(TrackFxPopover::place({10, 10}, 200, 300, area), QPoint(10, 10));
}

TEST(PluginEditorSlots, TheWindowMenusAssignShowInfoAndRemove)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    PluginController* c = window.pluginController();
    Mixer mixer;
    mixer.places.insert(810007, {QStringLiteral("instrument"), 1, false});
    c->mixerAccess = [&] { return &mixer; };
    PluginContainerWindow* editorWindow = c->containerWindowForTrack(1);
    ASSERT_NE(editorWindow, nullptr);
    QStringList statuses;
    QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });

    // "Assign to Track": global first, then one checkable entry per track, the instance's own ticked.
    QMenu assign;
    ASSERT_TRUE(bool(editorWindow->trackMenuFiller));
    editorWindow->trackMenuFiller(810007, &assign);
    const QList<QAction*> entries = assign.actions();
    // Guards the two fixed indexes below; the full count depends on how many tracks the window
    // has.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Not on a track (global)"));
    EXPECT_TRUE(entries[0]->isCheckable());
    EXPECT_FALSE(entries[0]->isChecked()) << "the instance sits on track 2";
    EXPECT_TRUE(entries[1]->isSeparator());
    // Without timeline rows no track takes an instrument; choosing global assigns through the fallback.
    mixer.places.remove(810007);
    entries[0]->trigger();
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().endsWith(QStringLiteral("is no longer on a track - it sums straight to the master")))
        << statuses.last().toStdString();
    // Emptied so that the check after the removal sees only messages sent from here on.
    statuses.clear();

    // The plug-in section: info and removal, the removal posted.
    QMenu menu;
    ASSERT_TRUE(bool(editorWindow->pluginMenuFiller));
    editorWindow->pluginMenuFiller(810007, &menu, 1);
    QAction* info = nullptr;
    QAction* remove = nullptr;
    for (QAction* a : menu.actions()) {
        if (a->text() == QStringLiteral("Plug-in Info..."))
            info = a;
        if (a->text() == QStringLiteral("Remove Plug-in"))
            remove = a;
    }
    ASSERT_NE(info, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Takes it out of the project (undoable)"));
    info->trigger();
    // Looked up without waiting, so the card has to open within the trigger itself, unlike the
    // removal below.
    QFrame* card = window.findChild<QFrame*>(QStringLiteral("PluginInfoPopover"));
    ASSERT_NE(card, nullptr);
    card->close();
    remove->trigger();
    EXPECT_TRUE(statuses.isEmpty()) << "posted, not run at once";
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(QStringLiteral("Unloaded plug-in (id 810007)")), 5000);
}
