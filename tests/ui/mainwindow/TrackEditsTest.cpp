// Track edits around the slots: freezing (landing renders, bypasses and their
// return), the track menu and the add-track button (with screenshots), and the
// plug-in edit watch, over plain times and over a real in-process ZamComp.
// The plug-in host's headers come before any Qt header.
#include "engine/Vst3EngineHooks.h"
#include "plugins/PluginStateEntries.h"
#include "tests/ui/mainwindow/ZamCompEditor.h"

#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/plugins/FreezeState.h"
#include "ui/mainwindow/plugins/PluginEditWatch.h"
#include "ui/mainwindow/plugins/PluginStateCommands.h"
#include "ui/mainwindow/tracks/TrackCommands.h"
#include "ui/mainwindow/tracks/TrackMenu.h"
#include "ui/timeline/TrackTree.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Creates the folder on each call, which costs nothing when it exists, so any test can save a
// picture first.
QString artefact(const QString& name)
{
    QDir().mkpath(UI_ARTEFACT_DIR);
    return QString(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Leaves separators out, so lists of labels can be compared without them. Checks by position use
// actions() directly, where separators do count.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Needs the exact text, including a shortcut after a tab, and returns the first match or null.
// Several tests use the result without a check, so a renamed entry stops them there.
QAction* find(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

/** Opens the menu offscreen, its submenu beside it when named, and saves both. */
void shoot(QMenu* menu, const QString& name, const QString& submenu = {})
{
    menu->popup(QPoint(20, 20));
    QApplication::processEvents();
    QImage shot = menu->grab().toImage();
    // With no submenu named, the search can still return a separator, whose text is empty; the
    // test for a->menu() keeps that case out.
    if (QAction* a = find(menu, submenu); a && a->menu()) {
        QMenu* sub = a->menu();
        sub->popup(QPoint(20 + menu->width(), 20));
        QApplication::processEvents();
        const QImage side = sub->grab().toImage();
        QImage both(shot.width() + side.width(), std::max(shot.height(), side.height()), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled first. The space beside the shorter
        // of the two menus then stays transparent.
        both.fill(Qt::transparent);
        QPainter p(&both);
        p.drawImage(0, 0, shot);
        // Drawn at the height of the entry it belongs to, so the picture shows which one opened
        // it.
        p.drawImage(shot.width(), menu->actionGeometry(a).top(), side);
        // Painting must be over before the image is handed on to shot.
        p.end();
        shot = both;
        sub->hide();
    }
    EXPECT_TRUE(shot.save(artefact(name)));
    menu->hide();
}

// Builds one input entry. A null detail, which is also what {} gives here, becomes an empty
// string.
TrackMenuModel::InputChoice choice(int value, const char* label, const char* detail = nullptr, bool pair = false,
                                  bool firstTwo = false)
{
    TrackMenuModel::InputChoice c;
    c.value = value;
    c.label = QString::fromLatin1(label);
    c.detail = detail ? QString::fromLatin1(detail) : QString();
    c.stereoPair = pair;
    c.firstTwo = firstTwo;
    return c;
}

morvellan::ClipData clip(int id, int track, const QString& path = {}, const QString& kind = QStringLiteral("audio"))
{
    morvellan::ClipData c;
    c.id = id;
    c.trackIndex = track;
    c.filePath = path;
    c.kind = kind;
    return c;
}

} // namespace

// Follows one track through a whole freeze: the render lands on a clip, the plug-ins behind the
// track are bypassed, and unfreezing restores them. State::apply reports only the changes since
// the previous call, so the order of the calls matters.
TEST(TrackFreeze, RendersLandAndBypassesComeBack)
{
    std::vector<morvellan::ClipData> store { clip(1, 2, QStringLiteral("/tmp/render/./t2.wav")),
                                             clip(2, 2), clip(3, 4),
                                             clip(4, 2, QStringLiteral("/tmp/render/t2.wav"), QStringLiteral("pattern")) };
    // Track, channel and mute start out wrong on purpose, so the checks after landing prove that
    // each one is set.
    store[0].trackIndex = 7;
    store[0].targetMixerChannel = 5;
    store[0].isMuted = true;
    store[3].pluginId = 55;
    store[3].midiNotes = { morvellan::Note {} };
    // Holds pointers into store, so store must not grow or shrink from here on.
    QList<morvellan::ClipData*> clips;
    for (auto& c : store)
        clips.append(&c);

    // The key has no "./" while the clip's path does; the two must still be taken as the same
    // file.
    QHash<QString, int> pending { { QStringLiteral("/tmp/render/t2.wav"), 2 } };
    // One landing, although two clips name this file: the other is of kind "pattern". The entry
    // leaves pending once it has landed.
    EXPECT_EQ(freeze::landRenders(clips, pending), 1);
    EXPECT_TRUE(pending.isEmpty());
    const morvellan::ClipData& frozen = store[0];
    EXPECT_EQ(frozen.freezeOfTrack, 2);
    EXPECT_EQ(frozen.trackIndex, 2);
    EXPECT_EQ(frozen.targetMixerChannel, -1);
    EXPECT_FALSE(frozen.isMuted);
    EXPECT_DOUBLE_EQ(frozen.gainDb, 12.041199826559248);
    EXPECT_EQ(frozen.name, QStringLiteral("Frozen"));
    EXPECT_EQ(store[3].freezeOfTrack, -1) << "a pattern clip never lands";

    // Strip 2 plays 10 with inserts 11 (bypassed by the user) and 12; 55 plays the
    // pattern notes but belongs to track 4's strip, 56 to track 2's.
    QHash<std::int32_t, bool> own { { 11, true } };
    freeze::MixerAnswers mixer;
    mixer.instrumentOf = [](int t) { return t == 2 ? 10 : 0; };
    // The 0 stands for an empty slot and must lead to no change.
    mixer.insertsOf = [](int t) { return t == 2 ? QList<std::int32_t> { 11, 12, 0 } : QList<std::int32_t> {}; };
    // Settles which notes' plug-ins count. 55 sits on track 4, which is not frozen, so it is left
    // alone although a clip on track 2 plays it.
    mixer.trackHosting = [](std::int32_t id) { return id == 56 ? 2 : 4; };
    mixer.ownBypass = [&](std::int32_t id) { return own.value(id); };

    freeze::State state;
    bool applied = false;
    using C = freeze::State::Change;
    // Plug-in 11 is reported too, although the user had already bypassed it; its own setting comes
    // back from ownBypass later.
    EXPECT_EQ(state.apply(clips, &mixer, applied), (QList<C> { { 10, true }, { 11, true }, { 12, true } }));
    EXPECT_TRUE(applied);
    EXPECT_EQ(state.frozen, QSet<int>({ 2 }));
    // These are clip ids. Clips 2 and 4 lie on frozen track 2, while clip 3 is on track 4 and
    // stays visible.
    EXPECT_EQ(state.hiddenByFreeze, QSet<std::int32_t>({ 2, 4 })) << "the freeze clip itself stays";
    // The note now names a plug-in hosted on track 2. Only 56 is new, so 10, 11 and 12 are not
    // reported a second time.
    store[3].midiNotes[0].pluginId = 56;
    EXPECT_EQ(state.apply(clips, &mixer, applied), (QList<C> { { 56, true } }));

    // Unfreezing: the freeze clip leaves; every plug-in gets its own bypass back.
    store[0].freezeOfTrack = -1;
    // Each plug-in returns to what ownBypass says: 11 stays bypassed because the user chose that,
    // the others go back to false.
    EXPECT_EQ(state.apply(clips, &mixer, applied),
              (QList<C> { { 10, false }, { 11, true }, { 12, false }, { 56, false } }));
    EXPECT_TRUE(state.frozen.isEmpty());
    EXPECT_TRUE(state.hiddenByFreeze.isEmpty());
    // A further call with nothing frozen before or now finds no work and says so through applied.
    EXPECT_TRUE(state.apply(clips, &mixer, applied).isEmpty());
    EXPECT_FALSE(applied) << "nothing is or was frozen";
}

// One model serves every case and keeps its values from one to the next, so each block states only
// what changes. A new block placed in between inherits everything set above it, and also passes
// its own changes on.
TEST(TrackMenu, EntriesLabelsAndScreenshots)
{
    QWidget window;
    TrackMenuModel m;
    m.track = 2;
    m.tracks = { 2 };
    m.selectedCount = 1;
    m.hasAudioInput = true;
    m.deviceInputChannels = 2;
    m.inputChoices = { choice(1, "Input 1"), choice(2, "Input 2"), choice(3, "Stereo", {}, true, true) };
    // This is the value of a choice, not its position: 3 picks the "Stereo" entry.
    m.autoPick = 3;
    // Zero selects Auto, which is why the first entry is the checked one below.
    m.inputChoice = 0;
    m.monitoring = 1;
    // Each entry holds the track, its name and whether it is assigned. Track 7 has no name, so it
    // is listed by its number counted from 1, as "VCA 8".
    m.vcas = { { 5, QStringLiteral("Drums VCA"), true }, { 7, QString(), false } };
    QList<int> deleted;
    m.remove = [&](const QList<int>& t) { deleted = t; };

    QMenu* menu = buildTrackMenu(m, &window);
    EXPECT_EQ(texts(menu), QStringList({ QStringLiteral("Duplicate Track"), QStringLiteral("Delete Track"),
                                         QStringLiteral("Find a Plug-in for This Track..."), QStringLiteral("Input"),
                                         QStringLiteral("Hear the Input"), QStringLiteral("Freeze Track"),
                                         QStringLiteral("Convert to VCA"), QStringLiteral("VCA Assignment") }));
    QMenu* input = find(menu, QStringLiteral("Input"))->menu();
    EXPECT_EQ(texts(input), QStringList({ QStringLiteral("Auto (using both)"), QStringLiteral("Input 1"),
                                          QStringLiteral("Input 2"), QStringLiteral("Stereo") }));
    EXPECT_TRUE(input->actions().first()->isChecked());
    QMenu* vca = find(menu, QStringLiteral("VCA Assignment"))->menu();
    EXPECT_EQ(texts(vca), QStringList({ QStringLiteral("Drums VCA"), QStringLiteral("VCA 8") }));
    EXPECT_TRUE(vca->actions().first()->isChecked());
    // The callback must not run inside trigger(); the list fills only once events are processed.
    find(menu, QStringLiteral("Delete Track"))->trigger();
    EXPECT_TRUE(deleted.isEmpty()) << "the delete runs a turn later";
    QApplication::processEvents();
    EXPECT_EQ(deleted, QList<int>({ 2 }));
    shoot(menu, QStringLiteral("track-menu.png"), QStringLiteral("Input"));
    delete menu;

    // Four inputs without loopback: the pick is named; a separator comes before the pairs.
    m.deviceInputChannels = 4;
    m.inputChoices = { choice(1, "Input 1"), choice(2, "Input 2"), choice(5, "Inputs 1 + 2", "front", true, true),
                       choice(6, "Inputs 3 + 4", {}, true, false) };
    m.autoPick = 5;
    menu = buildTrackMenu(m, &window);
    input = find(menu, QStringLiteral("Input"))->menu();
    EXPECT_EQ(input->actions().first()->text(), QStringLiteral("Auto (using Inputs 1 + 2)"));
    // Positions with the separator counted: Auto is 0, the single inputs are 1 and 2, the
    // separator is 3 and the first pair is 4.
    EXPECT_TRUE(input->actions().at(3)->isSeparator());
    EXPECT_EQ(input->actions().at(4)->text(), QStringLiteral("Inputs 1 + 2  (front)"));
    delete menu;
    // Bit 0 is input 1, so 0b1100 marks inputs 3 and 4. Two of the four remain as real inputs, and
    // the label says "both" just as it does for a device with two.
    m.loopbackMask = 0b1100;   // inputs 3 and 4 are monitor sources
    EXPECT_EQ(autoInputLabel(m), QStringLiteral("Auto (using both)"));
    // No choice has been picked, so the label names none.
    m.autoPick = -1;
    EXPECT_EQ(autoInputLabel(m), QStringLiteral("Auto"));

    // A VCA among three selected tracks, in the linear workflow, without an input device.
    m.kind = TrackTree::Vca;
    m.workflow = 1;
    m.tracks = { 1, 2, 3 };
    // More than one selected track puts the count into the duplicate and delete labels and brings
    // in the grouping entry.
    m.selectedCount = 3;
    // No parent folder, so "Remove from Folder" is missing from the list below; the last case sets
    // a parent and finds it.
    m.parent = -1;
    m.hasAudioInput = false;
    m.deviceInputChannels = 0;
    m.frozen = true;
    menu = buildTrackMenu(m, &window);
    EXPECT_EQ(texts(menu), QStringList({ QStringLiteral("Duplicate 3 Tracks"), QStringLiteral("Delete 3 Tracks"),
                                         QStringLiteral("Input"), QStringLiteral("Hear the Input"),
                                         QStringLiteral("Unfreeze Track"), QStringLiteral("Group Tracks\tCtrl+G"),
                                         QStringLiteral("Convert to Audio Track") }));
    // The entry stays in the menu but is disabled, and its tooltip gives the reason.
    QAction* inputAction = find(menu, QStringLiteral("Input"));
    EXPECT_FALSE(inputAction->isEnabled());
    EXPECT_EQ(inputAction->toolTip(), QStringLiteral("Needs an input device with two or more inputs"));
    QMenu* hear = find(menu, QStringLiteral("Hear the Input"))->menu();
    EXPECT_FALSE(hear->actions().first()->isEnabled());
    EXPECT_EQ(hear->actions().last()->text(), QStringLiteral("No audio input on the active device"));
    shoot(menu, QStringLiteral("track-menu-vca.png"), QStringLiteral("Hear the Input"));
    delete menu;

    // An ordinary track with clips in a folder, in the linear workflow, that cannot be frozen.
    m.kind = TrackTree::Track;
    // The kind, the parent and the clips decide what differs here. The workflow is still the
    // linear one, and the first entry now opens the track's chain, which the VCA did not offer.
    m.parent = 4;
    m.hasClips = true;
    m.frozen = false;
    // A text here disables the freeze entry and becomes its tooltip.
    m.freezeBlocker = QStringLiteral("Nothing to freeze yet");
    menu = buildTrackMenu(m, &window);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Show Instrument and Effects"));
    EXPECT_EQ(menu->actions().first()->font().weight(), QFont::DemiBold);
    QAction* freeze = find(menu, QStringLiteral("Freeze Track"));
    EXPECT_FALSE(freeze->isEnabled());
    EXPECT_EQ(freeze->toolTip(), QStringLiteral("Nothing to freeze yet"));
    QAction* convert = find(menu, QStringLiteral("Convert to VCA"));
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_EQ(convert->toolTip(), QStringLiteral("A VCA carries no audio; move or delete this track's clips first"));
    EXPECT_NE(find(menu, QStringLiteral("Remove from Folder")), nullptr);
    delete menu;
}

// Sets one button below the limit and one at it, side by side, so the saved picture shows both
// looks.
TEST(TrackMenu, AddTrackButtonAtTheLimit)
{
    QWidget panel;
    panel.resize(200, 110);
    auto* open = new QPushButton(QStringLiteral("+ Add Track"), &panel);
    auto* full = new QPushButton(QStringLiteral("+ Add Track"), &panel);
    open->setGeometry(10, 10, 180, 38);
    full->setGeometry(10, 60, 180, 38);
    updateAddTrackButton(open, true);
    updateAddTrackButton(full, false);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(open->toolTip(), QStringLiteral("Add a new track / mixer channel"));
    EXPECT_FALSE(full->isEnabled());
    EXPECT_EQ(full->toolTip(), QStringLiteral("Track limit reached (%1)").arg(128));
    // A null button must be accepted; reaching the next line is the check.
    updateAddTrackButton(nullptr, false);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(panel.grab().save(artefact(QStringLiteral("add-track-limit.png"))));
}

// Passes the clock in as a number, so quiet times of half a second are tested without waiting.
// tick takes the touch count, the last touched plug-in, the time and whether a state is being
// restored, and returns the plug-ins that are due. commit then compares the new state with the
// baseline.
TEST(PluginEditWatch, QuietTimeSettlingAndSettingBack)
{
    PluginEditWatch w;
    const qint64 t0 = 1'000'000;
    w.start(7, "a", t0);
    w.start(8, "x", t0);
    EXPECT_TRUE(w.tick(1, 7, t0 + 100, false).isEmpty()) << "the first count is the reference";

    // Within 1.5 s of opening only the baseline moves.
    EXPECT_TRUE(w.tick(2, 7, t0 + 200, false).isEmpty());
    // The touch came at 200, so at 700 the plug-in has been quiet for 500 ms and is due.
    EXPECT_EQ(w.tick(2, 7, t0 + 700, false), QList<std::int32_t>({ 7 }));
    // 700 ms after opening is still inside the settling time: no change is returned, but the new
    // state becomes the baseline.
    EXPECT_FALSE(w.commit(7, "b", t0 + 700));
    EXPECT_EQ(w.record(7)->baseline, QByteArray("b"));
    EXPECT_EQ(w.record(8)->touchedAt, 0) << "a touch of a watched plug-in stamps only it";

    // Later: one change half a second after the last touch of a drag.
    for (qint64 t = 2000; t <= 2400; t += 100)
        EXPECT_TRUE(w.tick(std::uint64_t(t), 7, t0 + t, false).isEmpty());
    // 2899 is 499 ms after the last touch, one short of the 500 needed; the next line is exactly
    // on the limit.
    EXPECT_TRUE(w.tick(2400, 7, t0 + 2899, false).isEmpty());
    EXPECT_EQ(w.tick(2400, 7, t0 + 2900, false), QList<std::int32_t>({ 7 }));
    const auto change = w.commit(7, "c", t0 + 2900);
    ASSERT_TRUE(change);
    // The old state is the baseline that moved while settling, not the "a" given at the start.
    EXPECT_EQ(change->before, QByteArray("b"));
    EXPECT_EQ(change->after, QByteArray("c"));
    EXPECT_FALSE(w.commit(7, "d", t0 + 2901)) << "nothing pending after a commit";

    // Neither case may become a step: "c" equals the baseline, and an empty state gives nothing to
    // go back to.
    const struct { const char* what; QByteArray state; } nothing[] = { { "set back", "c" }, { "empty state", "" } };
    for (const auto& n : nothing) {
        w.tick(5000, 7, t0 + 5000, false);
        EXPECT_FALSE(w.commit(7, n.state, t0 + 5600)) << n.what;
    }
    // A touch of an unwatched plug-in stamps every record; restoring stamps nothing.
    w.tick(6000, 99, t0 + 6000, false);
    EXPECT_NE(w.record(8)->touchedAt, 0);
    w.tick(6000, 99, t0 + 6100, false);
    // Both states equal their baselines, so these commits only clear the stamps, which the
    // restoring check below needs.
    w.commit(7, "c", t0 + 6600);
    w.commit(8, "x", t0 + 6600);
    // The count rises here as in a real edit, but the last argument says a state is being
    // restored, so no stamp is set and undo cannot record itself.
    w.tick(7000, 7, t0 + 7000, true);
    EXPECT_EQ(w.record(7)->touchedAt, 0);
    w.stop(7);
    EXPECT_FALSE(w.watching(7));
}

TEST(PluginEditWatch, ARealZamCompEditBecomesOneStep)
{
    constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    engine::setProcessing(false);
    auto& host = vst3host::host();
    const int id = vst3host::loadInProcess(host, kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    ZamCompEditor zam(host, id);
    ASSERT_TRUE(zam.found);
    ASSERT_NO_FATAL_FAILURE(zam.process());
    const double start = zam.value();
    // Lies on the other side of the middle, at least 0.3 away from the start, so the state really
    // differs.
    const double other = start < 0.5 ? 0.8 : 0.2;

    PluginEditWatch watch;
    QUndoStack stack;
    // A made-up clock in milliseconds; it moves only in runTicks and where the test adds to it.
    qint64 now = 5'000'000;
    watch.start(id, pluginStateBytes(id), now);
    ASSERT_FALSE(watch.record(id)->baseline.isEmpty());
    // Ticks every 100 ms up to and including until, then leaves now 100 ms beyond it. So
    // runTicks(now) makes one tick, and runTicks(now + 200) makes three and moves the clock by
    // 300. Each due plug-in is committed on the spot and becomes at most one undo step.
    auto runTicks = [&](qint64 until) {
        for (; now <= until; now += 100)
            for (std::int32_t due : watch.tick(engine::parameterTouchCounter(), engine::lastTouchedPlugin(), now, false))
                if (auto change = watch.commit(due, pluginStateBytes(due), now))
                    stack.push(new PluginStateChangeCommand(due, QStringLiteral("ZamComp"), change->before, change->after));
    };
    // The first tick only takes the current touch count as the reference, so edits before it are
    // not counted.
    runTicks(now);

    // Moving a knob right after opening only moves the baseline.
    zam.set((start + other) / 2);
    // The touch is seen 100 ms after the start and is due at 600, well inside the 1.5 seconds of
    // settling.
    runTicks(now + 1000);
    EXPECT_EQ(stack.count(), 0);
    const QByteArray settled = watch.record(id)->baseline;

    // A drag: three values, then the hand leaves it; one step about half a second later.
    now += 1500;
    // Two ticks follow each value, so no pause comes near the quiet time and the three values stay
    // one gesture. The last one is seen 3100 ms after opening.
    for (double v : { other * 0.9, other * 0.95, other }) {
        zam.set(v);
        runTicks(now + 100);
    }
    // Ticks run up to 3500, only 400 ms after the last touch; the next run starts at 3600, where
    // the plug-in falls due.
    runTicks(now + 200);
    EXPECT_EQ(stack.count(), 0) << "still within the quiet time";
    runTicks(now + 600);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Change ZamComp Settings"));

    // Set and set back before the quiet time ends: nothing.
    const QByteArray now_state = pluginStateBytes(id);
    zam.set(start);
    zam.set(other);
    // The touch count has gone up but the state bytes are the same, so the commit finds no
    // difference and adds no step.
    EXPECT_EQ(pluginStateBytes(id), now_state);
    runTicks(now + 1000);
    EXPECT_EQ(stack.count(), 1);
    // Makes sure the drag did change the state since the settling, so the counts above were not
    // met by a plug-in that ignored the values.
    EXPECT_NE(settled, now_state);

    EXPECT_TRUE(vst3host::removeInstance(host, id));
    vst3host::shutdownAll();
}

// Uses a Recorder whose callbacks write into local maps, so no window or mixer is needed. The maps
// show what undo and redo apply, and the stack's texts show what was recorded.
TEST(TrackStripEdits, MuteSoloAndMixerParametersAreRecorded)
{
    QObject window;
    QUndoStack stack;
    QMap<int, std::pair<bool, bool>> flags;   // track -> (mute, solo)
    QMap<std::pair<int, int>, float> params;
    int dirty = 0;
    trackedits::Recorder r;
    r.window = &window;
    r.stack = &stack;
    r.stripName = [](int t) { return t == 2 ? QStringLiteral("Bass") : QString(); };
    // Runs for undo and redo only: recording leaves the flags alone because the change has already
    // been made.
    r.applyToggle = [&](int t, bool solo, bool on) { (solo ? flags[t].second : flags[t].first) = on; };
    r.setParam = [&](int c, int p, float v) { params[{ c, p }] = v; };
    r.markDirty = [&] { ++dirty; };

    // Without a mixer the strip name is not used, so track 2 is "Track 3"; with one it is "Bass".
    // A strip without a name falls back to its number counted from 1, as in "Track 6".
    const struct { int track; bool solo; bool on; bool mixer; const char* text; } toggles[] = {
        { 0, false, true, false, "Mute Track 1" },  { 2, false, true, false, "Mute Track 3" },
        { 2, false, false, true, "Unmute Bass" },   { 2, true, true, true, "Solo Bass" },
        { 5, true, false, true, "Unsolo Track 6" },
    };
    for (const auto& t : toggles) {
        r.hasMixer = t.mixer;
        ASSERT_TRUE(trackedits::noteMuteSoloEdit(r, t.track, t.solo, t.on));
        EXPECT_EQ(stack.undoText(), QString::fromLatin1(t.text));
    }
    // The change was in place before; undo takes it back, redo brings it again.
    EXPECT_TRUE(flags.isEmpty());
    // The latest step is the unsolo of track 5, so undoing it must switch solo on.
    stack.undo();
    EXPECT_TRUE(flags[5].second) << "undoing an unsolo solos";
    stack.redo();
    EXPECT_FALSE(flags[5].second);
    // One mark for each of the five edits; the undo and redo above add none through the recorder.
    EXPECT_EQ(dirty, 5);

    r.hasMixer = true;
    const int steps = stack.count();
    // Strip -1 is the master and parameter 0 the volume; the old value comes before the new one.
    // The last argument names the gesture.
    ASSERT_TRUE(trackedits::recordMixerParamEdit(r, -1, 0, 1.0f, 0.8f, 7));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Change Master Volume"));
    // The same gesture number, 7, joins this edit to the last step, which now runs from 1.0 to
    // 0.5.
    ASSERT_TRUE(trackedits::recordMixerParamEdit(r, -1, 0, 0.8f, 0.5f, 7));
    EXPECT_EQ(stack.count(), steps + 1) << "one gesture, one step";
    // Strip, parameter and gesture all differ here, so a new step begins.
    ASSERT_TRUE(trackedits::recordMixerParamEdit(r, 2, 1, 0.0f, -0.5f, 8));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Change Bass Pan"));
    ASSERT_TRUE(trackedits::recordMixerParamEdit(r, 4, 2, 1.0f, 0.5f, 9));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Change Track 5 Width"));
    stack.undo();
    stack.undo();
    stack.undo();
    // Three undos take back the width, the pan and then the merged volume. It returns to 1.0 and
    // not to the 0.8 in between.
    const float master = params.value({ -1, 0 });
    EXPECT_FLOAT_EQ(master, 1.0f) << "the merged gesture goes back to where it began";

    // Nothing while loading, without a mixer, for another parameter or a negative track.
    const int before = stack.count();
    r.loading = true;
    EXPECT_FALSE(trackedits::noteMuteSoloEdit(r, 1, false, true));
    EXPECT_FALSE(trackedits::recordMixerParamEdit(r, 1, 0, 1.0f, 0.5f, 1));
    r.loading = false;
    EXPECT_FALSE(trackedits::noteMuteSoloEdit(r, -1, false, true));
    // Parameters 0, 1 and 2 are recorded above; 3 is not one of them.
    EXPECT_FALSE(trackedits::recordMixerParamEdit(r, 1, 3, 1.0f, 0.5f, 1));
    // Only the mixer parameters need a mixer; the first two mutes in the table were recorded
    // without one.
    r.hasMixer = false;
    EXPECT_FALSE(trackedits::recordMixerParamEdit(r, 1, 0, 1.0f, 0.5f, 1));
    r.stack = nullptr;
    EXPECT_FALSE(trackedits::noteMuteSoloEdit(r, 1, false, true));
    // No refused edit may leave a step behind.
    EXPECT_EQ(stack.count(), before);
}
