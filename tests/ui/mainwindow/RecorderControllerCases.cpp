// The recorder controller without a device: queued reports from the finishing
// thread, the ghost list, failed starts; the finishing thread's fold of sox-made
// takes; the built-in templates, the overload text and the media register.
#include "engine/devices/takes/TakeRecorder.h"

#include "ui/mainwindow/transport/RecorderController.h"

#include "model/AssetBin.h"
#include "model/ProjectState.h"
#include "support/PictureFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

/** Runs the event loop until the condition holds or 10 s pass. */
template <typename F>
bool waitFor(F condition)
{
    // The elapsed time comes from a monotonic clock, so a change of the system time cannot cut the
    // 10 s short or stretch them.
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 10000) {
        // Queued reports are delivered only while this thread runs its event loop, so waiting
        // without this call would never see them. The short sleep after it keeps the wait from
        // using a full core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // The condition is asked once more after the loop, so a timeout returns false and a report
    // that came in the last round still counts.
    return condition();
}

// Builds the engine's report for one file of a take. The track index is the position plus 3, so
// position 0 reports track 3 and a mix-up of the two fields shows. Position and size together let
// the controller recognise the last file, for example position 2 of 3.
audiodev::TakeResult result(int position, int size, std::uint64_t run)
{
    audiodev::TakeResult r;
    r.sampleRate = 48000;
    r.channels = 1;
    r.duration = 2.0;
    r.trackIndex = position + 3;
    r.takeNumber = run;
    r.position = position;
    r.tracksInTake = std::uint32_t(size);
    r.latency = 0.0125;
    r.trimmed = 1;
    r.trim = 0.004;
    r.aligned = 1;
    r.otherActiveChannel = -1;
    return r;
}

// Blocks until sox exits. A sox that cannot be started or crashes gives a negative code, so it
// returns false just like a failed conversion, and the calling test stops at its ASSERT_TRUE.
bool sox(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("sox"), args) == 0;
}

} // namespace

TEST(RecorderController, FinishingThreadReportsArriveQueuedAndClearTheGhostsAtTheLastFile)
{
    RecorderController c;
    QList<RecordedClipInfo> got;
    QList<int> ghostsAtReport;
    // The ghost count is taken inside the handler because it must be the size at the moment of
    // each report; read after the wait it would show only the final state.
    QObject::connect(&c, &RecorderController::clipReady, [&](const RecordedClipInfo& clip) {
        got.append(clip);
        ghostsAtReport.append(int(c.ghosts().size()));
    });
    // The spy is in place before the failed starts, so the single emission expected at the end
    // covers those starts as well as the three reports.
    QSignalSpy cleared(&c, &RecorderController::ghostPeaksUpdated);
    // A failed start of several rows leaves its rows as the ghost list's... none: it is cleared.
    QString error;
    EXPECT_FALSE(c.startTake(-1, { { 0, 0 }, { 1, 0 }, { 2, 0 } }, 0.0, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(c.ghosts().isEmpty());
    // A failed one-row start writes no message and keeps its ghost entry.
    QString untouched = QStringLiteral("as before");
    EXPECT_FALSE(c.startTake(-1, { { 4, 0 } }, 0.0, {}, &untouched));
    EXPECT_EQ(untouched, QStringLiteral("as before"));
    // This leftover entry is what the finishing reports work on below: it must survive the first
    // two and vanish with the third.
    EXPECT_EQ(c.ghosts().size(), 1);
    // A start without rows fails too, and must leave the ghost entry alone, since the reports
    // below still count on it.
    EXPECT_FALSE(c.startTake(-1, {}, 0.0));

    QThread* gui = QThread::currentThread();
    // A fatal assertion in here only leaves the lambda, not the test. The captured references stay
    // valid because the thread is joined before the test goes on.
    std::thread finisher([&] {
        ASSERT_NE(QThread::currentThread(), gui);
        for (int i = 0; i < 3; ++i)
            static_cast<record::IRecorderListener&>(c).takeFinished("/tmp/take" + std::to_string(i) + ".wav",
                                                                    result(i, 3, 7), { 0.5f, 0.25f });
    });
    // After the join all three calls have returned, so an empty list proves that the reports were
    // queued and not delivered directly on the finishing thread.
    finisher.join();
    EXPECT_TRUE(got.isEmpty()) << "reports wait for the GUI thread's loop";
    ASSERT_TRUE(waitFor([&] { return got.size() == 3; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].indexInGroup, i);
        EXPECT_EQ(got[i].groupSize, 3);
        EXPECT_EQ(got[i].takeGroup, 7);
        EXPECT_EQ(got[i].track, i + 3);
        EXPECT_EQ(got[i].peaks, (QList<float> { 0.5f, 0.25f }));
    }
    EXPECT_TRUE(got[0].headTrimmed);
    EXPECT_DOUBLE_EQ(got[0].trimSeconds, 0.004);
    EXPECT_TRUE(got[0].latencyCompensated);
    // The ghost entry stayed through the first two reports and went with the last.
    EXPECT_EQ(ghostsAtReport, (QList<int> { 1, 1, 0 }));
    EXPECT_EQ(cleared.count(), 1);

    QSignalSpy stopped(&c, &RecorderController::recordingStopped);
    // With no take running, a stop must stay silent and emit no recordingStopped.
    c.stopRecording();
    EXPECT_EQ(stopped.count(), 0);
    // The preset -1 shows that a failed route lookup stores no channel. The null pointer checks
    // that the second output is optional.
    int first = -1;
    EXPECT_FALSE(c.takeRoute(0, &first, nullptr));
    EXPECT_EQ(first, -1);
}

TEST(RecorderController, RelocationsArriveAsQueuedSignalsAndDestructionClearsTheListener)
{
    auto c = std::make_unique<RecorderController>();
    // The constructor enters the controller as the listener of the one process-wide recorder. The
    // tests that stop a take rely on this and never register it themselves.
    EXPECT_EQ(audiodev::takeRecorder().listener.load(), c.get());
    QStringList moved;
    QObject::connect(c.get(), &RecorderController::clipRelocated,
                     [&](const QString& a, const QString& b) { moved << a << b; });
    // The path holds a non-ASCII letter so that the conversion from the engine's byte string to
    // QString is checked as UTF-8.
    std::thread([&] { static_cast<record::IRecorderListener&>(*c).takeCopied("/a/ä.wav", "/b/ä.wav"); }).join();
    ASSERT_TRUE(waitFor([&] { return !moved.isEmpty(); }));
    EXPECT_EQ(moved, (QStringList { QStringLiteral("/a/ä.wav"), QStringLiteral("/b/ä.wav") }));
    // A report posted just before the controller goes is dropped, not delivered to freed memory.
    static_cast<record::IRecorderListener&>(*c).takeFinished("/tmp/late.wav", result(0, 1, 9), {});
    c.reset();
    EXPECT_EQ(audiodev::takeRecorder().listener.load(), nullptr);
    // Running the loop now would deliver a report that outlived the controller. Qt discards events
    // still posted to a QObject when that object is destroyed.
    QCoreApplication::processEvents();
}

namespace {

/** A stopped take of one capture, as the recorder holds it just before the stop. */
std::vector<RecordedClipInfo> stopTake(const QString& path, int channels, int loudChannel)
{
    // The controller has to exist before the stop, because its constructor registers it as the
    // listener. It ends with this function, so a caller that needs one afterwards makes its own.
    RecorderController c;
    std::vector<RecordedClipInfo> got;
    QObject::connect(&c, &RecorderController::clipReady, [&](const RecordedClipInfo& clip) { got.push_back(clip); });
    audiodev::TakeRecorder& r = audiodev::takeRecorder();
    auto t = std::make_unique<audiodev::TrackCapture>();
    t->trackIndex = 0;
    t->firstChannel = 0;
    t->channelCount = channels;
    t->automaticInput = 1;
    // Only this channel has a peak above zero. Together with the automatic input it decides which
    // channel the fold keeps; the index counts from zero, so 2 means input 3.
    t->channelPeaks[loudChannel] = 0.5f;
    t->path = path.toStdString();
    t->widePath = t->path;
    // This is one second at 48 kHz, whatever length the file on disk has; the two-channel case,
    // for instance, holds only half a second.
    t->framesWritten.store(48000);
    // The recorder is shared by all tests in the process, so tracks of an earlier take are removed
    // before this one goes in.
    r.tracks.clear();
    r.tracks.push_back(std::move(t));
    r.sampleRate = 48000;
    r.sharedInput = false;
    r.recording.store(true);
    audiodev::stopRecordingTake();
    // Joining ends the finishing thread's work, but its report still sits in this thread's queue,
    // so the event loop has to run as well. If nothing arrives, the list comes back empty and the
    // callers' size check fails.
    audiodev::joinTakeFinisher();
    waitFor([&] { return !got.empty(); });
    return got;
}

int fileChannels(const QString& path)
{
    // libsndfile expects the format field to be zero when a file with a header is opened for
    // reading.
    SF_INFO info {};
    SNDFILE* f = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    return info.channels;
}

} // namespace

TEST(RecorderController, DestroyedWhileItsTakeFinishesItGetsNoReportAndTheTakeStillFolds)
{
    const QString dir = testsupport::freshSandboxFolder(QStringLiteral("gone_"), QStringLiteral("takes"));
    // Eight channels of 20 s, a tone on input 2: the fold is still running when the controller goes.
    const QString take = dir + QStringLiteral("/eight.wav");
    // Each number after remix names the source of one output channel, and 0 means silence. The 1
    // in second place puts the tone on zero-based channel 1, matching the channel peak set below.
    ASSERT_TRUE(sox({ QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                      QStringLiteral("8"), QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                      QStringLiteral("32"), take, QStringLiteral("synth"), QStringLiteral("20"), QStringLiteral("sine"),
                      QStringLiteral("440"), QStringLiteral("remix"), QStringLiteral("0"), QStringLiteral("1"),
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("0"), QStringLiteral("0") }));
    auto c = std::make_unique<RecorderController>();
    int ready = 0;
    QObject::connect(c.get(), &RecorderController::clipReady, [&](const RecordedClipInfo&) { ++ready; });
    audiodev::TakeRecorder& r = audiodev::takeRecorder();
    auto t = std::make_unique<audiodev::TrackCapture>();
    t->trackIndex = 0;
    t->channelCount = 8;
    t->automaticInput = 1;
    t->channelPeaks[1] = 0.5f;
    t->path = take.toStdString();
    t->widePath = t->path;
    t->framesWritten.store(48000 * 20);
    r.tracks.clear();
    r.tracks.push_back(std::move(t));
    r.sampleRate = 48000;
    r.sharedInput = false;
    r.recording.store(true);
    audiodev::stopRecordingTake();
    // The order matters: joining before the reset would let the fold end while the controller is
    // alive, and the case would test nothing.
    c.reset();
    EXPECT_EQ(r.listener.load(), nullptr);
    audiodev::joinTakeFinisher();
    // No report is expected, so there is no condition to wait for; a few rounds of the loop give a
    // stray one the chance to show up.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ready, 0);
    // One channel left shows that the finishing thread completed the fold without a listener.
    EXPECT_EQ(fileChannels(take), 1);
    EXPECT_FALSE(QFile::exists(take + QStringLiteral(".fold")));
}

TEST(TakeFold, AnAutoTakeFoldsToTheChannelThatCarriedSoundAndAFailedFoldLeavesItWhole)
{
    const QString dir = testsupport::freshSandboxFolder(QStringLiteral("fold_"), QStringLiteral("takes"));
    // Eight channels, a tone on input 3 only.
    const QString eight = dir + QStringLiteral("/eight.wav");
    ASSERT_TRUE(sox({ QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                      QStringLiteral("8"), QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                      QStringLiteral("32"), eight, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                      QStringLiteral("440"), QStringLiteral("remix"), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("0"), QStringLiteral("0") }));
    // Without this check, a file that sox wrote with one channel would pass the fold test below
    // without any fold.
    ASSERT_EQ(fileChannels(eight), 8);
    const std::vector<RecordedClipInfo> folded = stopTake(eight, 8, 2);
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded[0].channels, 1);
    EXPECT_EQ(folded[0].firstInput, 2);
    EXPECT_EQ(folded[0].inputCount, 1);
    EXPECT_EQ(fileChannels(eight), 1);
    EXPECT_FALSE(QFile::exists(eight + QStringLiteral(".fold")));
    ASSERT_FALSE(folded[0].peaks.isEmpty());
    EXPECT_EQ(folded[0].peaks.size(), 120); // one second
    // The capture was given a peak of exactly 0.5, so a larger value must have been read from the
    // file's samples, and from the channel with the tone.
    EXPECT_GT(*std::max_element(folded[0].peaks.begin(), folded[0].peaks.end()), 0.5f);

    // A route outside the file (the file has two channels, the loud one is the sixth),
    // and a file that is no WAVE at all: both stay as they are, no ".fold" remains.
    const QString two = dir + QStringLiteral("/two.wav");
    ASSERT_TRUE(sox({ QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                      QStringLiteral("2"), two, QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"),
                      QStringLiteral("220") }));
    const QString junk = dir + QStringLiteral("/junk.wav");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a sound file");
    }
    // The channel count is what the capture claims, not what the file holds: the first case claims
    // 8 for a file of 2. After a failed fold the claimed count is reported unchanged. The overview
    // flag is false for the junk file, which yields no peaks.
    struct Case { QString path; int channels; int loud; int keptChannels; bool overview; };
    for (const Case& k : { Case { two, 8, 5, 8, true }, Case { junk, 4, 1, 4, false } }) {
        // The lambda closes the file before the take is stopped, so no handle is open on it during
        // the fold attempt.
        const QByteArray before = [&] { QFile f(k.path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        const std::vector<RecordedClipInfo> kept = stopTake(k.path, k.channels, k.loud);
        ASSERT_EQ(kept.size(), 1u) << k.path.toStdString();
        EXPECT_EQ(kept[0].channels, k.keptChannels);
        EXPECT_EQ(kept[0].firstInput, 0);
        EXPECT_EQ(!kept[0].peaks.isEmpty(), k.overview);
        QFile f(k.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << k.path.toStdString();
        EXPECT_FALSE(QFile::exists(k.path + QStringLiteral(".fold")));
    }
}

TEST(TakeFold, ATakeRenamedThroughTheRecorderIsCopiedUnderItsNewName)
{
    const QString dir = testsupport::freshSandboxFolder(QStringLiteral("rename_"), QStringLiteral("takes"));
    const QString take = dir + QStringLiteral("/rec_1.wav");
    ASSERT_TRUE(sox({ QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), take,
                      QStringLiteral("synth"), QStringLiteral("0.2"), QStringLiteral("sine"), QStringLiteral("300") }));
    // The controller used here is gone when the function returns, so the later save through a new
    // one shows that the finished take is remembered by the recorder and not by the controller.
    const std::vector<RecordedClipInfo> got = stopTake(take, 1, 0);
    ASSERT_EQ(got.size(), 1u);
    const QString named = dir + QStringLiteral("/Vocal - Take 1.wav");
    ASSERT_TRUE(audiodev::renameTakeFile(take.toStdString(), named.toStdString()));
    // Never over another file.
    EXPECT_FALSE(audiodev::renameTakeFile(named.toStdString(), named.toStdString()));
    RecorderController c;
    QStringList moved;
    QObject::connect(&c, &RecorderController::clipRelocated, [&](const QString& a, const QString& b) { moved << a << b; });
    const QString project = testsupport::freshSandboxFolder(QStringLiteral("rename_"), QStringLiteral("project"));
    EXPECT_TRUE(c.saveProjectResources(project));
    // A successful save does not mean that the relocation signal has been delivered, so the test
    // waits for it before looking at the paths.
    ASSERT_TRUE(waitFor([&] { return !moved.isEmpty(); }));
    EXPECT_TRUE(moved.contains(named));
    EXPECT_TRUE(QFile::exists(project + QStringLiteral("/Vocal - Take 1.wav")));
}

TEST(RecordTexts, TemplatesOverloadsLabelsAndTheRegister)
{
    struct Tempo { double in; double out; };
    // The tempo is limited to 20 to 999: 10 is raised to 20, 1200 is lowered to 999, and 128.5
    // passes with its fraction.
    for (const Tempo t : { Tempo { 10, 20 }, Tempo { 1200, 999 }, Tempo { 128.5, 128.5 } })
        EXPECT_DOUBLE_EQ(buildProjectFromTemplate(QStringLiteral("builtin:blank"), t.in, 4, 4).metadata.tempo, t.out);
    const morvellan::ProjectState rec = buildProjectFromTemplate(QStringLiteral("builtin:recording"), 120, 6, 8);
    ASSERT_EQ(rec.tracks.size(), 4);
    EXPECT_EQ(rec.metadata.timeSignatureNumerator, 6);
    EXPECT_EQ(rec.metadata.timeSignatureDenominator, 8);
    // The active track count is separate from the track list, which has only four entries.
    EXPECT_EQ(rec.metadata.activeTrackCount, 16);
    const QStringList names { "Vocal", "Guitar", "Bass", "Keys" };
    const QStringList colours { "#E5566D", "#E8A13C", "#4FBF8A", "#7B6CE0" };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.tracks[i].trackName, names[i]);
        EXPECT_EQ(rec.tracks[i].trackColorHex, colours[i]);
        EXPECT_EQ(rec.tracks[i].isArmed, i == 0);
    }
    // Template ids are case-sensitive. An unknown id gives an empty project named Untitled instead
    // of an error.
    const morvellan::ProjectState other = buildProjectFromTemplate(QStringLiteral("builtin:Recording"), 120, 4, 4);
    EXPECT_TRUE(other.tracks.isEmpty());
    EXPECT_EQ(other.metadata.projectName, QStringLiteral("Untitled"));

    struct Ms { double us; const char* text; };
    // Input is in microseconds. Values under 10 ms get one decimal, others none, and the choice is
    // made before rounding: 9999 is 9.999 ms, still under 10, and so prints as 10.0, while 11600
    // prints as 12.
    for (const Ms m : { Ms { 15000, "15" }, Ms { 9999, "10.0" }, Ms { 11600, "12" }, Ms { 500, "0.5" } })
        EXPECT_EQ(overloadMilliseconds(m.us), QString::fromLatin1(m.text)) << m.us;

    OverloadLookups look;
    look.name = [](std::int32_t id) { return id == 42 ? QStringLiteral("Big Verb") : QString(); };
    look.place = [](std::int32_t) { return QStringLiteral("on Track 2"); };
    look.track = [](std::int32_t) { return 1; };
    look.canFreeze = [](int) { return true; };
    OverloadStats s;
    s.count = 4;
    // The first number is how many of the counted overloads involve this plugin, here 3 of 4. Then
    // come the time used and the length of a buffer in microseconds. As 9.5 ms exceeds 8.0 ms, the
    // text says "needs" instead of "used".
    s.plugins[42] = { 3, 9500, 8000 };
    EXPECT_EQ(describeOverload(s, look), QStringLiteral("Big Verb on Track 2 needs 9.5 ms per buffer, but a buffer lasts "
                                                        "only 8.0 ms - freeze that track, or raise the buffer size in "
                                                        "Settings > Audio"));
    look.canFreeze = [](int) { return false; };
    // Now the time fits into the buffer, 15 of 21.3 ms, which selects the "used" wording, and a
    // track that cannot be frozen gets the advice to remove the plugin.
    s.plugins[42] = { 3, 15000, 21300 };
    EXPECT_EQ(describeOverload(s, look), QStringLiteral("Big Verb on Track 2 used 15 ms of the 21 ms a buffer lasts - "
                                                        "raise the buffer size in Settings > Audio, or remove it"));
    s.plugins[42] = { 2, 5000, 11600 };   // exactly half: not named
    // The half refers to the overload count, 2 of 4, not to the time: 5 of 11.6 ms is less than
    // half. A culprit needs more than half of the overloads.
    EXPECT_EQ(describeOverload(s, look), QString());
    // The plugin entry still falls short at 2 of 4, so the back end with 3 of 4 is named instead.
    s.backEnds[2] = { 3, 4000, 10000 };
    EXPECT_EQ(describeOverload(s, look), QStringLiteral("The VST2 instruments that are on no track used 4.0 ms of the 10 "
                                                        "ms a buffer lasts - put them on tracks to see which one, or "
                                                        "raise the buffer size in Settings > Audio"));
    // A count of zero gives no text, even though the entries from above are still there.
    s.count = 0;
    EXPECT_EQ(describeOverload(s, look), QString());

    struct Label { const char* label; const char* name; bool match; };
    // A label matches if it equals the name or continues with a space and a bracket. "Speakers 2
    // (ALSA)" must not match "Speakers", as it is another device, and an empty name matches
    // nothing.
    for (const Label l : { Label { "Speakers (ALSA)", "Speakers", true }, Label { "Speakers", "Speakers", true },
                           Label { "Speakers 2 (ALSA)", "Speakers", false }, Label { "Speakers(ALSA)", "Speakers", false },
                           Label { "", "", false } })
        EXPECT_EQ(deviceLabelMatches(QString::fromLatin1(l.label), QString::fromLatin1(l.name)), l.match) << l.label;

    AssetBin& bin = AssetBin::instance();
    // The register is one instance for the whole process, so it is emptied here and again at the
    // end to keep entries from leaking between tests.
    bin.clear();
    bin.noteFile(QStringLiteral("/t/Take.wav"), AssetBin::Recording, QString());
    // Cleaned of ".." and compared without case, this is the same path as above, so no second
    // entry appears and the name from the first note stays.
    bin.noteFile(QStringLiteral("/t/../t/TAKE.wav"), AssetBin::Render, QString());
    ASSERT_EQ(bin.entries().size(), 1);
    EXPECT_EQ(bin.entries()[0].name, QStringLiteral("Take"));
    // A label that is not empty replaces the name, but the kind stays as first noted, Recording
    // and not Render.
    bin.noteFile(QStringLiteral("/t/take.wav"), AssetBin::Render, QStringLiteral("Track 1 take - 2.0s"));
    EXPECT_EQ(bin.entries()[0].name, QStringLiteral("Track 1 take - 2.0s"));
    EXPECT_EQ(bin.entries()[0].kind, AssetBin::Recording);
    bin.noteFile(QStringLiteral("/t/b.wav"), AssetBin::Recording, QString());
    // Removal compares paths without case too, and removing an unknown path further down changes
    // nothing.
    bin.removeFile(QStringLiteral("/T/take.WAV"));
    ASSERT_EQ(bin.entries().size(), 1);
    EXPECT_EQ(bin.entries()[0].path, QStringLiteral("/t/b.wav"));
    bin.removeFile(QStringLiteral("/t/none.wav"));
    EXPECT_EQ(bin.entries().size(), 1);
    bin.clear();
}
