/*
 * Plays synthesized click WAVs through the audition bar, drives it with Qt mouse, wheel and
 * tooltip events, and checks its helper functions on their own. A decode's result arrives through
 * the event loop, so a test calls audition() and then spins waitFor() on loadedPath() or
 * decodesRunning(); checks made straight after audition() rely on no event having run yet. Stored
 * settings and the engine's preview state are shared between tests, and a new bar takes its sync,
 * repeat and volume from the settings. The two tests that check stored settings therefore clear
 * them at start and end.
 */
#include "ui/browser/AuditionBar.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/audition/Audition.h"

#include "tests/support/PcmWav.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using browsernav::AuditionBar;

namespace {

// UI_ARTEFACT_DIR has to be a string literal, since it is joined to its neighbours at compile
// time. The folder is made here because saving a picture does not create missing folders.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// A mono 16-bit WAV of clicks at bpm.
void writeClickWav(const QString& path, double bpm, double seconds, int rate = 44100)
{
    std::vector<qint16> pcm(std::size_t(std::llround(seconds * rate)), 0);
    const double beat = 60.0 / bpm * rate;
    for (int k = 0;; ++k) {
        // Rounding k * beat afresh keeps the error under one sample; at 110 BPM a beat is about
        // 24054.5 samples, and a running sum of rounded beats would drift.
        const std::size_t start = std::size_t(std::llround(k * beat));
        // A click that would begin at the very end is left out: at 120 BPM a beat is 22050
        // samples, so a 2.0 s file gets k = 0 to 3 and holds exactly four beats.
        if (start >= pcm.size())
            break;
        // 352 samples at 44100, by which time the envelope has fallen to about e^-4. The second
        // condition keeps a click near the end inside the buffer.
        for (int i = 0; i < int(0.008 * rate) && start + std::size_t(i) < pcm.size(); ++i)
            pcm[start + std::size_t(i)] = qint16(20000.0 * std::exp(-i / (0.002 * rate)) *
                                                 std::sin(2.0 * M_PI * 1500.0 * i / rate));
    }
    writePcm16Wav(path, pcm, rate);
}

// Presses and releases at one point, since a release over a different button is ignored, as the
// sibling test checks.
void clickButton(AuditionBar& bar, QPoint at)
{
    QTest::mousePress(&bar, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
}

} // namespace

TEST(AuditionRules, LoopBeatsTable)
{
    // beats is the expected answer, with 0 for a length that is not taken as a loop.
    struct Case {
        double tempo, seconds;
        int estimateBeats;
        bool exact;
        int beats;
    } cases[] = {
        { 120, 2.0, 0, false, 4 },  { 120, 2.5, 0, false, 0 },  // five beats: odd and not 3
        { 120, 1.5, 0, false, 3 },  { 120, 2.04, 0, false, 4 }, { 120, 2.1, 0, false, 0 },
        { 119.4, 2.01, 4, true, 4 }, { 120, 0.5, 0, false, 0 }, { 0, 2.0, 0, false, 0 },
    };
    // The beat count is tempo * seconds / 60. 2.04 s gives 4.08, near enough to 4, while 2.1 s
    // gives 4.2 and is refused; 0.5 s is a single beat and is refused too. 119.4 BPM over 2.01 s
    // is 3.9999 beats.
    for (const Case& c : cases)
        EXPECT_EQ(browsernav::acceptedLoopBeats(c.tempo, c.seconds, c.estimateBeats, c.exact), c.beats)
            << c.tempo << " " << c.seconds;
}

TEST(AuditionRules, PeaksMinSecAndTempoMemory)
{
    // First channel only, capped at 1.
    std::vector<float> stereo;
    // 1200 interleaved stereo frames for 600 peaks, so two frames fall to each peak and the change
    // at frame 600 lies on a peak boundary.
    for (int i = 0; i < 1200; ++i) {
        stereo.push_back(i < 600 ? 0.25f : -1.5f);
        // Louder than the first channel's 0.25, so mixing this channel in would spoil the first
        // peak.
        stereo.push_back(0.9f);
    }
    const QList<float> peaks = browsernav::computePeaks(stereo, 2, 600);
    ASSERT_EQ(peaks.size(), 600);
    EXPECT_FLOAT_EQ(peaks.first(), 0.25f);
    // -1.5 counts by magnitude before the cap.
    EXPECT_FLOAT_EQ(peaks.last(), 1.0f);
    EXPECT_TRUE(browsernav::computePeaks({}, 2, 600).isEmpty());
    EXPECT_TRUE(browsernav::computePeaks(stereo, 0, 600).isEmpty());

    EXPECT_EQ(browsernav::formatMinSec(75.4), QStringLiteral("1:15"));
    // Rounded to whole seconds before the split into minutes; the other way round would give 0:60.
    EXPECT_EQ(browsernav::formatMinSec(59.6), QStringLiteral("1:00"));
    EXPECT_EQ(browsernav::formatMinSec(-3), QStringLiteral("0:00"));

    // The key ignores case and resolves "..", so this path and /a/loop.wav share one entry. No
    // file needs to exist.
    browsernav::rememberLoopTempo(QStringLiteral("/A/b/../Loop.WAV"), 126);
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/a/loop.wav")), 126);
    // 256 newer paths push the first one out, while /x/0.wav, the oldest of the new ones, is still
    // held: the memory keeps 256 entries.
    for (int i = 0; i < 256; ++i)
        browsernav::rememberLoopTempo(QStringLiteral("/x/%1.wav").arg(i), 100 + i % 50);
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/a/loop.wav")), 0); // oldest went
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/x/0.wav")), 100);
    // Remembering 0 forgets a path, as 0 is also the answer for an unknown one.
    browsernav::rememberLoopTempo(QStringLiteral("/x/0.wav"), 0);
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/x/0.wav")), 0);
}

TEST(AuditionBarView, LoadsLoopsAndPictures)
{
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("Drum Loop.wav"));
    writeClickWav(loop, 120, 2.0);

    AuditionBar bar;
    bar.resize(320, 76);
    bar.show();
    EXPECT_EQ(bar.statusText(), QStringLiteral("No preview"));
    bar.grab().save(artefact(QStringLiteral("audition_bar_idle_320x76.png")));

    QStringList started;
    bar.onStarted = [&](const QString& p) { started << p; };
    // The path is refused at once and does not become current; the list of started paths checked
    // below shows that onStarted stayed silent too.
    bar.audition(dir.filePath(QStringLiteral("notes.txt"))); // not a sound
    EXPECT_TRUE(bar.currentPath().isEmpty());

    bar.audition(loop);
    // Read while the decode is still out. The three leading spaces belong to the text.
    EXPECT_EQ(bar.statusText(), QStringLiteral("   loading..."));
    bar.grab().save(artefact(QStringLiteral("audition_bar_loading_320x76.png")));
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == loop; }));
    EXPECT_EQ(started, QStringList { loop });
    EXPECT_EQ(bar.statusText(), QStringLiteral("   120 BPM loop"));
    EXPECT_EQ(browsernav::rememberedLoopTempo(loop.toLower()), 120);
    bar.grab().save(artefact(QStringLiteral("audition_bar_loop_playing_320x76.png")));

    // The loaded path again rewinds without a decode.
    bar.audition(loop);
    // No events have been processed since the call, so a decode started by it would still count as
    // 1.
    EXPECT_EQ(bar.decodesRunning(), 0);
    EXPECT_EQ(bar.loadedPath(), loop);
}

TEST(AuditionBarView, UnreadableFileSaysSoAndLateResultsAfterDeletionAreDropped)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("broken.wav"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The .wav name gets the file as far as the decoder, where the contents fail.
    f.write("not a sound at all");
    f.close();

    AuditionBar bar;
    // Starts at 0, so the -1 checked below must have come through the callback.
    float lastFraction = 0.0f;
    bar.onProgress = [&](const QString&, float fr) { lastFraction = fr; };
    bar.audition(bad);
    // Waits on the decode count, which falls on failure too.
    ASSERT_TRUE(waitFor([&] { return bar.decodesRunning() == 0; }));
    EXPECT_EQ(bar.statusText(), QStringLiteral("   could not be read"));
    EXPECT_EQ(lastFraction, -1.0f);

    // A bar deleted while its decode runs: the result is dropped on the GUI thread.
    const QString good = dir.filePath(QStringLiteral("hit.wav"));
    writeClickWav(good, 100, 3.0);
    auto doomed = std::make_unique<AuditionBar>();
    doomed->audition(good);
    doomed.reset();
    // Static, so it can be asked after the bar is gone.
    EXPECT_TRUE(AuditionBar::waitForDecodes(2000));
    // Runs the event loop after the decode has ended, so that a result still queued for the
    // deleted bar is handled here, where touching the bar could crash the test.
    QTest::qWait(50);
    SUCCEED();
}

TEST(AuditionBarView, ButtonsWalkSiblingsWithoutWrapping)
{
    QTemporaryDir dir;
    QStringList files;
    for (const char* n : { "a.wav", "b.wav", "c.wav" }) {
        files << dir.filePath(QString::fromLatin1(n));
        writeClickWav(files.last(), 110, 1.2);
    }
    AuditionBar bar;
    bar.resize(320, 76);
    bar.show();
    bar.setSiblings(files);
    // Button centres in a 320x76 bar: 26 pixels apart and 15 above the bottom edge. They follow
    // the bar's layout and must move with it.
    const QPoint previous(21, 76 - 15), next(73, 76 - 15), stop(47, 76 - 15);

    clickButton(bar, previous); // nothing current: the last sibling
    EXPECT_EQ(bar.currentPath(), files[2]);
    clickButton(bar, next);     // no wrap-around
    EXPECT_EQ(bar.currentPath(), files[2]);
    clickButton(bar, previous);
    EXPECT_EQ(bar.currentPath(), files[1]);

    // Press on one button, release on another: nothing.
    QTest::mousePress(&bar, Qt::LeftButton, {}, previous);
    // Acting on the press alone would have stepped back to a.wav.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, stop);
    EXPECT_EQ(bar.currentPath(), files[1]);
    ASSERT_TRUE(waitFor([&] { return bar.decodesRunning() == 0; }));

    // Volume: a wheel of 60 changes nothing, 240 down takes 0.10; the engine gets the square.
    const QPoint vol(320 - 74 + 28, 76 - 30 + 15);
    // Qt counts 120 for a usual wheel notch, so this is half a notch.
    QWheelEvent small(vol, bar.mapToGlobal(vol), {}, QPoint(0, -60), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &small);
    EXPECT_DOUBLE_EQ(bar.level(), 1.0);
    QWheelEvent big(vol, bar.mapToGlobal(vol), {}, QPoint(0, -240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so the level can be read directly. Two notches of
    // 0.05 take 1.0 to 0.9.
    QApplication::sendEvent(&bar, &big);
    EXPECT_NEAR(bar.level(), 0.9, 1e-9);
}

TEST(AuditionSettings, StoredValuesAndTheirFallbacks)
{
    // An invalid QVariant means that the setting is not stored. wantRepeat is an index into the
    // six repeat lengths, from 0 for 1/16 to 5 for 2 bars.
    struct Case { const char* name; QVariant sync, repeat, bars, volume; bool wantSync; int wantRepeat; double wantLevel; };
    // At four beats to the bar the lengths are 0.0625, 0.125, 0.25, 0.5, 1 and 2 bars. A stored
    // number goes up to the next length: 0.3 becomes 0.5, index 3, though 0.25 is nearer, and 1.5
    // becomes 2, index 5. In the second row the label gives 5 where 0.0625 would give 0. Volumes
    // are clamped to 0..1, so 1.7 ends as 1.0 and -0.2 as 0.0.
    const Case cases[] = {
        { "nothing stored", {}, {}, {}, {}, true, 2, 1.0 },
        { "a label wins over bars", false, "2 bars", 0.0625, 0.5, false, 5, 0.5 },
        { "an unknown label falls back to bars", {}, "3 bars", 0.3, 1.7, true, 3, 1.0 },
        { "long bars", {}, {}, 1.5, -0.2, true, 5, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto s = app::openSettings();
            s->clear();
            const std::pair<const QString&, const QVariant&> values[] = { { settingskey::auditionSync, c.sync },
                                                                          { settingskey::auditionRepeat, c.repeat },
                                                                          { settingskey::auditionRepeatBars, c.bars },
                                                                          { settingskey::auditionVolume, c.volume } };
            // Invalid values are skipped so that the key stays absent and the fallback is tested,
            // not an empty stored value.
            for (const auto& [key, value] : values)
                if (value.isValid())
                    s->setValue(key, value);
        }
        // Constructing the bar is enough to read the settings and hand them to the engine; no
        // audition is needed.
        AuditionBar bar;
        EXPECT_EQ(engine::previewFollowsTransport(), c.wantSync);
        EXPECT_EQ(engine::previewRepeatMode(), c.wantRepeat);
        EXPECT_DOUBLE_EQ(bar.level(), c.wantLevel);
        EXPECT_FLOAT_EQ(engine::previewVolume(), float(c.wantLevel * c.wantLevel));
    }
    app::openSettings()->clear();
    // An index outside 0..5 is clamped to the nearer end.
    EXPECT_EQ(browsernav::repeatLabel(9), QStringLiteral("2 bars"));
    EXPECT_EQ(browsernav::repeatLabel(-1), QStringLiteral("1/16"));
}

TEST(AuditionBarView, SyncPillRepeatChipVolumeAndTips)
{
    app::openSettings()->clear();
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.wav")), pad = dir.filePath(QStringLiteral("pad.wav")),
                  loop = dir.filePath(QStringLiteral("groove.wav"));
    writeClickWav(shot, 15, 4.0);  // one click in 4 s: a one-shot
    writeClickWav(pad, 6, 9.0);    // one click in 9 s: too long to sync
    writeClickWav(loop, 120, 2.0); // a loop

    AuditionBar bar;
    bar.resize(320, 76);
    bar.show();
    bar.audition(shot);
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == shot; }));
    // Checked first, as the rectangles below are null for a sound too long for sync.
    ASSERT_TRUE(bar.syncApplies());
    ASSERT_FALSE(bar.syncPillRect().isNull());
    ASSERT_FALSE(bar.repeatChipRect().isNull());
    EXPECT_EQ(bar.syncPillRect(), QRect(320 - 74 - 24 - 54, 76 - 25, 46, 20));
    EXPECT_EQ(bar.repeatChipRect().right() + 1, bar.syncPillRect().left() - 6);
    EXPECT_TRUE(bar.statusRect().isNull()); // 5 pixels left: no status text
    bar.grab().save(artefact(QStringLiteral("audition_bar_oneshot_sync_320x76.png")));

    // The pill turns sync off and stores it.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.syncPillRect().center());
    EXPECT_FALSE(engine::previewFollowsTransport());
    // The default passed is true, so false can only be a stored value.
    EXPECT_FALSE(app::openSettings()->value(settingskey::auditionSync, true).toBool());
    // The pill stays while sync is off, so the same spot turns it on again for the rest of the
    // test.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.syncPillRect().center());
    EXPECT_TRUE(engine::previewFollowsTransport());

    // The chip's menu: six checkable lengths, the engine's checked; a choice goes to the engine and the settings.
    QStringList shown;
    QString title;
    // Takes the place of QMenu::exec(), which would block in its own event loop waiting for a
    // choice. The lambda refers to local variables, so the default runner is put back right after
    // the click.
    AuditionBar::menuRunner() = [&](QMenu* menu, const QPoint&) {
        title = menu->title();
        for (QAction* a : menu->actions())
            shown << a->text() + (a->isChecked() ? "*" : "");
        // Index 4 is 1 bar; the menu order is also the engine's repeat mode.
        menu->actions().at(4)->trigger();
    };
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.repeatChipRect().center());
    AuditionBar::menuRunner() = [](QMenu* menu, const QPoint& at) { menu->exec(at); };
    EXPECT_EQ(title, QStringLiteral("Repeat every"));
    // The star marks a checked entry. 1 beat, index 2, is the fallback with nothing stored.
    EXPECT_EQ(shown, (QStringList { "1/16", "1/8", "1 beat*", "2 beats", "1 bar", "2 bars" }));
    EXPECT_EQ(engine::previewRepeatMode(), 4);
    EXPECT_EQ(app::openSettings()->value(settingskey::auditionRepeat).toString(), QStringLiteral("1 bar"));

    // Tips, mute without storing, volume drag and double-click stored.
    const QRect track(320 - 74, 76 - 30 + 13, 56, 4);
    const QPoint speaker(track.left() - 24 + 9, 76 - 15);
    // Sends the help event directly, so there is no hover delay to wait for. An empty answer means
    // that no tip is showing.
    auto tip = [&](QPoint at) {
        QHelpEvent e(QEvent::ToolTip, at, bar.mapToGlobal(at));
        QApplication::sendEvent(&bar, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tip(speaker), QStringLiteral("Mute the preview"));
    // The press is 34 pixels into the 56-pixel track, about 0.61, and the drag goes back to 28,
    // exactly 0.5, so the level cannot have come from the press alone.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(track.left() + 34, track.center().y()));
    QTest::mouseMove(&bar, QPoint(track.left() + 28, track.center().y()));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(track.left() + 28, track.center().y()));
    EXPECT_NEAR(bar.level(), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(app::openSettings()->value(settingskey::auditionVolume).toDouble(), 0.5);
    EXPECT_FLOAT_EQ(engine::previewVolume(), 0.25f);
    EXPECT_EQ(tip(track.center()), QStringLiteral("Preview volume: 50%  (double-click for 100%)"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, speaker);
    EXPECT_EQ(bar.level(), 0.0);
    EXPECT_EQ(tip(speaker), QStringLiteral("Unmute the preview"));
    // Unmuting brings back the level from before the mute.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, speaker);
    EXPECT_NEAR(bar.level(), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(app::openSettings()->value(settingskey::auditionVolume).toDouble(), 0.5);
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, track.center());
    EXPECT_DOUBLE_EQ(bar.level(), 1.0);
    EXPECT_DOUBLE_EQ(app::openSettings()->value(settingskey::auditionVolume).toDouble(), 1.0);
    EXPECT_TRUE(tip(QPoint(150, 20)).isEmpty());

    // Too long for sync: neither; a loop: the pill without the chip.
    bar.audition(pad);
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == pad; }));
    EXPECT_TRUE(bar.syncPillRect().isNull());
    EXPECT_TRUE(bar.repeatChipRect().isNull());
    EXPECT_EQ(bar.statusRect().width(), 320 - 74 - 24 - 101);
    bar.audition(loop);
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == loop; }));
    EXPECT_GT(bar.loopTempoOfLoaded(), 0.0);
    EXPECT_FALSE(bar.syncPillRect().isNull());
    // A loop is kept in time by its tempo, so it has no repeat length to choose.
    EXPECT_TRUE(bar.repeatChipRect().isNull());
    app::openSettings()->clear();
}

TEST(AuditionBarView, SevenRequestsOnePendingCachedResultsAndCacheBounds)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 7; ++i) {
        files << dir.filePath(QStringLiteral("hit%1.wav").arg(i));
        writeClickWav(files.last(), 100 + i, 1.5);
    }
    AuditionBar bar;
    QStringList started;
    bar.onStarted = [&](const QString& p) { started << p; };
    for (const QString& f : files)
        bar.audition(f); // no event processing between: every decode is still undelivered
    // Six decodes may run at once. The count drops when a result is delivered, not when the work
    // ends, so all six still count here.
    EXPECT_EQ(bar.decodesRunning(), 6);
    EXPECT_EQ(bar.pendingPath(), files[6]);
    EXPECT_EQ(started, files.mid(0, 6)) << "the waiting path is not started yet";
    // The six earlier results come in without being played, because files[6] is the current path
    // by then; its own decode begins once a slot is free.
    ASSERT_TRUE(waitFor([&] { return bar.decodesRunning() == 0 && bar.loadedPath() == files[6]; }));
    EXPECT_TRUE(bar.pendingPath().isEmpty());
    EXPECT_EQ(started.last(), files[6]);

    // Superseded results were cached, not played: going back loads at once.
    bar.audition(files[2]);
    // Checked with no wait in between: a cached result is loaded inside audition() itself.
    EXPECT_EQ(bar.loadedPath(), files[2]);
    EXPECT_EQ(bar.decodesRunning(), 0);

    // A file changed on disk is decoded again.
    QTest::qWait(20);
    // The new contents differ in length as well as in time, 2.5 s against 1.5 s.
    writeClickWav(files[3], 90, 2.5);
    bar.audition(files[3]);
    EXPECT_EQ(bar.decodesRunning(), 1);
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == files[3]; }));

    // Over 24 MiB of samples: it plays but is not kept.
    const QString big = dir.filePath(QStringLiteral("big.wav"));
    // 150 s at 44100 is 6,615,000 floats of 4 bytes, so 26,460,000 bytes against a bound of
    // 25,165,824.
    writeClickWav(big, 120, 150.0); // 6.6 M mono floats, 26 MB
    bar.audition(big);
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == big; }, 30000));
    // Another file has to be loaded first, because asking for the loaded path again just rewinds
    // it and would show nothing about the cache.
    bar.audition(files[0]);
    EXPECT_EQ(bar.loadedPath(), files[0]);
    bar.audition(big);
    EXPECT_EQ(bar.decodesRunning(), 1) << "not cached";
    ASSERT_TRUE(waitFor([&] { return bar.decodesRunning() == 0; }, 30000));
}
