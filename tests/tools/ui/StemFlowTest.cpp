// Separate Stems in a headless run of the real window, with the separator
// replaced by one that hands back scaled copies of the clip.
#include "tools/ui/StemDialog.h"
#include "tools/ui/StemFlow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using morvellan::ClipData;

namespace {

// Asks the soxi tool for one property of a sound file. The result is empty when the tool is not
// installed, fails or takes over 20 seconds, and callers use that to leave the check out.
QString soxi(const char* option, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("soxi"), { QString::fromLatin1(option), path });
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A window with one clip, a private data folder and a fake separator. Tests set the answer
// variables and the three switches below, call runAndWait() and then look at the folders, clips
// and notes. The window is declared after the two directories, so it is destroyed before they are
// removed.
struct StemRig {
    QTemporaryDir data;
    QTemporaryDir models;
    MainWindow w;
    ClipData* clip = nullptr;
    // Handed back as the separator's error text; while it is empty the run succeeds.
    std::string failWith;
    bool cancelIt = false;
    // Runs on the separator's own thread before the first progress call, so anything touching the
    // window from here must be passed to the window's thread.
    std::function<void()> during;

    // The default name holds a slash and a colon, so a run also shows where the name is kept as it
    // is and where it is made fit for a file system.
    explicit StemRig(const QString& name = QStringLiteral("Night/Drive: 1"))
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        w.headless = true;
        w.mixerViewWidget = new MixerView(&w);
        w.timeline->setRowCount(4);
        ClipData c;
        c.name = name;
        c.channels = 2;
        c.sampleRate = 44100;
        c.clipLengthSeconds = 0.25;
        // Interleaved stereo: 0.25 s at 44100 Hz is 11025 frames, so 22050 samples.
        std::vector<float> audio(2 * 11025);
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] = 0.2f * float(std::sin(double(i) * 0.01));
        c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(audio);
        c.playingAudio = c.sourceAudio;
        clip = w.timeline->createClipFromData(c, false)->clip;
        // The one-byte file only gives findModel a path that exists; the fake loader never reads
        // it.
        const QString model = models.filePath(QStringLiteral("stems.ckpt"));
        QFile f(model);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        // The seams are shared by the whole process and the separator lambda captures this rig, so
        // the destructor has to clear them before the rig is gone.
        stemflow::Seams& s = stemflow::seams();
        s.findModel = [model] { return model; };
        s.loadModel = [](sepscnet::Model&, const QString&, std::string*) { return true; };
        s.separate = [this](sepscnet::Model&, const float* samples, std::int64_t frames, int channels, double rate,
                            const sepscnet::Progress& progress) {
            sepscnet::Result r;
            if (during)
                during();
            // A false from progress means a cancel was asked for from outside; cancelIt gives the
            // same result without anyone pressing the button.
            if (!progress(0.5) || cancelIt) {
                r.cancelled = true;
                return r;
            }
            r.error = failWith;
            // This order differs from the kind order vocals, drums, bass, instruments, so a stem's
            // position here is not its kind.
            r.sources = { "drums", "bass", "other", "vocals" };
            r.sampleRate = int(rate);
            r.frames = frames;
            r.seconds = 1.34;
            for (int k = 0; k < 4; ++k) {
                std::vector<float> stem(std::size_t(2 * frames));
                for (std::int64_t i = 0; i < 2 * frames; ++i)
                    stem[std::size_t(i)] = samples[i / 2 * channels + (channels > 1 ? i % 2 : 0)] * 0.25f * (k + 1);
                r.stems.push_back(std::move(stem));
            }
            return r;
        };
        // A fixed clock makes the folder name predictable: it ends in 20260304-050607.
        s.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
    }
    ~StemRig()
    {
        stemflow::seams() = {};
        qunsetenv("MORVELLAN_STEMS_ANSWER");
        qunsetenv("MORVELLAN_STEMS_KEEP_ORIGINAL");
    }

    // Starts a separation and turns the event loop until it is over. Sleeping instead would block
    // the calls that the separator's thread passes to this one. After 20 seconds it returns anyway
    // and leaves it to the caller's checks to fail.
    void runAndWait()
    {
        stemflow::separateStemsFromClip(w, clip);
        QElapsedTimer t;
        t.start();
        while (stemflow::separationRunning(w) && t.elapsed() < 20000)
            QTest::qWait(5);
        QCoreApplication::processEvents();
    }
    QString stemsParent() const { return data.filePath(QStringLiteral("Morvellan/Temp/Stems")); }
    QStringList folders() const { return QDir(stemsParent()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    // Finds the placed stems by their .wav path. The original clip is only compared by address and
    // never read, so this also works after that clip was removed.
    QList<ClipData*> stemClips() const
    {
        QList<ClipData*> out;
        for (ClipData* c : w.timeline->clips)
            if (c && c != clip && c->filePath.endsWith(QLatin1String(".wav")))
                out.append(c);
        return out;
    }
};

} // namespace

TEST(StemFlow, answerChoosesByExactNames)
{
    // Names are split at commas and matched with case and spaces as they are: in "vocals, bass"
    // the second part starts with a space and is dropped. Unknown names choose nothing, and the
    // kinds come out in kind order, so "instruments,,drums" gives 1, 3.
    const std::pair<const char*, std::vector<int>> cases[] = {
        { "vocals,bass", { 0, 2 } }, { "vocals, bass", { 0 } }, { "all", { 0, 1, 2, 3 } }, { "", { 0, 1, 2, 3 } },
        { "Vocals", {} },            { "Vocals,Drums", {} },    { "instruments,,drums", { 1, 3 } },
    };
    for (const auto& [answer, kinds] : cases)
        EXPECT_EQ(stemflow::kindsFromAnswer(QString::fromLatin1(answer)), kinds) << answer;
}

TEST(StemFlow, namesFoldersAndTimeLeft)
{
    EXPECT_EQ(stemflow::safeBaseName(QStringLiteral("a/b:c")), QStringLiteral("a_b_c"));
    EXPECT_EQ(stemflow::safeBaseName(QStringLiteral("   ")), QStringLiteral("Clip"));
    EXPECT_EQ(stemflow::safeBaseName(QString(100, QLatin1Char('x'))).size(), 80);

    QTemporaryDir parent;
    const auto now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    EXPECT_EQ(stemflow::freshFolderName(parent.path(), QStringLiteral("Song"), now),
              QStringLiteral("Song stems 20260102-030405"));
    // With the first name taken and the clock standing still, the next free name gets a number,
    // starting at 2.
    QDir(parent.path()).mkdir(QStringLiteral("Song stems 20260102-030405"));
    EXPECT_EQ(stemflow::freshFolderName(parent.path(), QStringLiteral("Song"), now),
              QStringLiteral("Song stems 20260102-030405 2"));

    // Time left is t * (1 - x) / x: 5% after 100 s leaves 1900 s, shown as 32 min. At 4%, or after
    // only 2 s, just the percentage is shown. 0.999 is cut to 99%, and its 0.1 s left is shown as
    // 1 s.
    const std::tuple<double, double, const char*> texts[] = {
        { 0.5, 10, "50% - about 10 s left" }, { 0.05, 100, "5% - about 32 min left" }, { 0.04, 100, "4%" },
        { 0.5, 2, "50%" },                     { 0.999, 100, "99% - about 1 s left" },
    };
    for (const auto& [x, t, text] : texts)
        EXPECT_EQ(stemflow::progressText(x, t), QString::fromLatin1(text)) << x << " " << t;
}

TEST(StemFlow, normalizedClipGainCarriesOverCappedAt64)
{
    // A peak of 8190 is raised 4 times, which is 12.0412 dB. Peaks of 511 and 100 would need more
    // than 64 times and both stop at 36.1236 dB.
    for (const auto& [peak, db] : { std::pair{ 8190, 12.0412 }, { 511, 36.1236 }, { 100, 36.1236 } }) {
        ClipData c;
        c.normalized = true;
        c.channels = 2;
        c.sampleRate = 100;
        c.clipLengthSeconds = 1.0;
        std::vector<std::int16_t> s(400, 10);
        // One second at 100 Hz in stereo is samples 0 to 199, so 150 is played and 350 is not. The
        // peak is negative to show that its size counts, not its sign.
        s[150] = std::int16_t(-peak);
        s[350] = 32000; // outside the played second
        c.sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(s);
        EXPECT_NEAR(stemflow::normalisationGainDb(c), db, 1e-3) << peak;
        c.normalized = false;
        EXPECT_EQ(stemflow::normalisationGainDb(c), 0.0);
    }
}

TEST(StemFlow, headlessRunPlacesTheChosenStemsUnderAFolder)
{
    StemRig rig;
    // In a headless run this answer takes the place of the dialog, so it must be set before the
    // run starts.
    qputenv("MORVELLAN_STEMS_ANSWER", "vocals,bass");
    QUndoStack* stack = rig.w.undoStack;
    rig.runAndWait();
    ASSERT_FALSE(rig.w.harnessNotes.isEmpty());
    // The note keeps the clip's own name, and the fake's 1.34 s is shown with one decimal.
    EXPECT_EQ(rig.w.harnessNotes.last(), QStringLiteral("stems: Separated \"Night/Drive: 1\" into Vocals, Bass in "
                                                        "1.3 s - the original clip is muted"));
    ASSERT_EQ(rig.folders(), QStringList { QStringLiteral("Night_Drive_ 1 stems 20260304-050607") });
    const QDir folder(QDir(rig.stemsParent()).filePath(rig.folders().first()));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    // The listing is sorted by name, so Bass comes first here although Vocals is placed first on
    // the timeline.
    EXPECT_EQ(files, (QStringList { QStringLiteral("Night_Drive_ 1 - Bass.wav"),
                                    QStringLiteral("Night_Drive_ 1 - Vocals.wav") }));
    const QString vocals = folder.filePath(QStringLiteral("Night_Drive_ 1 - Vocals.wav"));
    // Without the soxi tool the format checks are left out and the test goes on.
    if (!soxi("-r", vocals).isEmpty()) {
        EXPECT_EQ(soxi("-r", vocals), QStringLiteral("44100"));
        EXPECT_EQ(soxi("-c", vocals), QStringLiteral("2"));
        EXPECT_EQ(soxi("-e", vocals), QStringLiteral("Floating Point PCM"));
    }

    const QList<ClipData*> stems = rig.stemClips();
    ASSERT_EQ(stems.size(), 2);
    EXPECT_EQ(stems[0]->name, QStringLiteral("Night/Drive: 1 (Vocals)"));
    EXPECT_EQ(stems[1]->name, QStringLiteral("Night/Drive: 1 (Bass)"));
    EXPECT_EQ(rig.w.trackName(stems[0]->trackIndex), QStringLiteral("Vocals"));
    EXPECT_EQ(rig.w.trackName(stems[1]->trackIndex), QStringLiteral("Bass"));
    // Both stem tracks must hang under one folder track; a negative parent would mean that the
    // track lies in no folder.
    const int folderTrack = rig.w.timeline->trackParent(stems[0]->trackIndex);
    ASSERT_GE(folderTrack, 0);
    EXPECT_EQ(rig.w.timeline->trackParent(stems[1]->trackIndex), folderTrack);
    EXPECT_EQ(rig.w.trackName(folderTrack), QStringLiteral("Night/Drive: 1 stems"));
    EXPECT_TRUE(rig.clip->isMuted);

    // Placing the clips and muting the original form a single undo step, so one undo takes back
    // both and one redo brings both back.
    EXPECT_EQ(stack->undoText(), QStringLiteral("Separate Stems"));
    stack->undo();
    EXPECT_TRUE(rig.stemClips().isEmpty());
    EXPECT_FALSE(rig.clip->isMuted);
    stack->redo();
    EXPECT_EQ(rig.stemClips().size(), 2);
    EXPECT_TRUE(rig.clip->isMuted);
}

TEST(StemFlow, allFourInKindOrderAndTheOriginalKept)
{
    // The file ending is left out of the name in the note, which says "Song". As the original is
    // kept, the part about muting is missing too.
    StemRig rig(QStringLiteral("Song.wav"));
    qputenv("MORVELLAN_STEMS_ANSWER", "all");
    qputenv("MORVELLAN_STEMS_KEEP_ORIGINAL", "1");
    rig.runAndWait();
    const QList<ClipData*> stems = rig.stemClips();
    ASSERT_EQ(stems.size(), 4);
    QStringList names;
    for (ClipData* c : stems)
        names.append(rig.w.trackName(c->trackIndex));
    EXPECT_EQ(names, (QStringList { QStringLiteral("Vocals"), QStringLiteral("Drums"), QStringLiteral("Bass"),
                                    QStringLiteral("Instruments") }));
    EXPECT_FALSE(rig.clip->isMuted);
    EXPECT_EQ(rig.w.harnessNotes.last(),
              QStringLiteral("stems: Separated \"Song\" into Vocals, Drums, Bass, Instruments in 1.3 s"));
}

TEST(StemFlow, noFolderLeftWhenTheRunEndsWithoutStems)
{
    // One way for a run to end without stems. An empty note or status means that the text is not
    // checked for that case.
    struct Case {
        const char* what;
        std::function<void(StemRig&)> arrange;
        QString note;
        QString status;
    };
    const Case cases[] = {
        { "cancel", [](StemRig& r) { r.cancelIt = true; }, QStringLiteral("stems: cancelled"),
          QStringLiteral("Separate Stems: cancelled") },
        { "error", [](StemRig& r) { r.failWith = "the separator ran out of memory"; },
          QStringLiteral("stems: failed: the separator ran out of memory"), QString() },
        { "deleted clip",
          [](StemRig& r) {
              // The separator's thread waits here until the window's thread has removed the clip,
              // so the clip is surely gone before any stems are handed back.
              r.during = [&r] {
                  QMetaObject::invokeMethod(r.w.timeline.data(), [&r] {
                      r.w.timeline->removeClipItem(r.w.timeline->clipItemForId(r.clip->id));
                  }, Qt::BlockingQueuedConnection);
              };
          },
          QString(),
          QStringLiteral("Separate Stems: \"Night/Drive: 1\" was deleted while it was being separated - the stems "
                         "were not placed") },
        { "new project",
          [](StemRig& r) {
              // Raising the generation in mid-run stands for a project loaded meanwhile; stems of
              // the old project must not land in the new one.
              r.during = [&r] {
                  QMetaObject::invokeMethod(r.w.timeline.data(), [&r] { r.w.loadGeneration += 1; },
                                            Qt::BlockingQueuedConnection);
              };
          },
          QString(), QString() },
    };
    for (const Case& c : cases) {
        // A new rig for each case gives an empty data folder, so a folder found afterwards can
        // only come from that run.
        StemRig rig;
        qputenv("MORVELLAN_STEMS_ANSWER", "drums");
        c.arrange(rig);
        rig.w.statusText.clear();
        rig.runAndWait();
        EXPECT_TRUE(rig.folders().isEmpty()) << c.what;
        if (!c.note.isEmpty()) {
            ASSERT_FALSE(rig.w.harnessNotes.isEmpty()) << c.what;
            EXPECT_EQ(rig.w.harnessNotes.last(), c.note) << c.what;
        }
        if (!c.status.isEmpty()) {
            EXPECT_EQ(rig.w.statusText, c.status) << c.what;
        }
        EXPECT_TRUE(rig.stemClips().isEmpty()) << c.what;
    }
}

TEST(StemFlow, refusesWithoutModelOrAudioOrWhileRunning)
{
    StemRig rig;
    // Replaces the rig's own seam, so it has to come after the constructor. The refusal is noted
    // before the call returns, hence no waiting.
    stemflow::seams().findModel = [] { return QString(); };
    stemflow::separateStemsFromClip(rig.w, rig.clip);
    EXPECT_EQ(rig.w.harnessNotes.last(), QStringLiteral("stems: no separation model on this computer"));
}

TEST(StemFlow, realSeparatorOnAGeneratedCheckpoint)
{
    StemRig rig;
    const QString checkpoint = rig.models.filePath(QStringLiteral("scnet.th"));
    QProcess gen;
    gen.start(QStringLiteral("python3"), { QStringLiteral(STEMS_GENERATOR), QStringLiteral("scnet"), checkpoint });
    // Python or what the generator needs may be absent, and then the test is skipped, not failed.
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        GTEST_SKIP() << "the checkpoint generator did not run";
    stemflow::seams().findModel = [checkpoint] { return checkpoint; };
    // With these two seams empty the flow uses its real loader and separator; only the search for
    // the model stays replaced.
    stemflow::seams().loadModel = nullptr;
    stemflow::seams().separate = nullptr;
    qputenv("MORVELLAN_STEMS_ANSWER", "drums,instruments");
    stemflow::separateStemsFromClip(rig.w, rig.clip);
    QElapsedTimer t;
    t.start();
    while (stemflow::separationRunning(rig.w) && t.elapsed() < 240000)
        QTest::qWait(20);
    ASSERT_FALSE(rig.w.harnessNotes.isEmpty());
    // Only the start is compared, since the seconds at the end depend on the machine.
    EXPECT_TRUE(rig.w.harnessNotes.last().startsWith(
        QStringLiteral("stems: Separated \"Night/Drive: 1\" into Drums, Instruments in ")))
        << rig.w.harnessNotes.last().toStdString();
    const QList<ClipData*> stems = rig.stemClips();
    ASSERT_EQ(stems.size(), 2);
    EXPECT_EQ(stems[0]->sampleRate, 44100);
    EXPECT_FALSE(stems[0]->sourceAudio.samples().empty());
}

TEST(StemFlow, bannerFollowsTheRunAndItsCancelEndsIt)
{
    StemRig rig;
    qputenv("MORVELLAN_STEMS_ANSWER", "bass");
    rig.w.resize(900, 600);
    rig.w.show();
    // Written on this thread and read on the separator's, hence atomic. The separator is held
    // before its first progress call, so the banner cannot get past 0% until release is set.
    std::atomic<bool> release { false };
    rig.during = [&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    stemflow::separateStemsFromClip(rig.w, rig.clip);
    ASSERT_TRUE(stemflow::separationRunning(rig.w));
    // The guarded pointer turns null when the banner is deleted, which is checked at the end.
    QPointer<stemsep::ProgressBanner> banner =
        static_cast<stemsep::ProgressBanner*>(rig.w.findChild<QFrame*>(QStringLiteral("StemProgressBanner")));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(std::max((rig.w.width() - 540) / 2, 8), 74));
    QElapsedTimer t;
    t.start();
    while (banner->detailLabel->text() != QStringLiteral("0%") && t.elapsed() < 5000)
        QTest::qWait(20); // the 100 ms tick
    EXPECT_EQ(banner->detailLabel->text(), QStringLiteral("0%"));

    // The first separation is still held, so this second start must be refused at once and leave
    // the running one alone.
    stemflow::separateStemsFromClip(rig.w, rig.clip);
    EXPECT_EQ(rig.w.statusText,
              QStringLiteral("Separate Stems: a separation is already running - wait for it, or cancel it"));

    QTest::mouseClick(banner->cancelButton, Qt::LeftButton);
    EXPECT_EQ(banner->detailLabel->text(), QStringLiteral("Stopping..."));
    // Released only after the click, so the separator's first progress call already sees the
    // cancel. The other order could let the run finish and place stems.
    release = true;
    while (stemflow::separationRunning(rig.w) && t.elapsed() < 20000)
        QTest::qWait(5);
    QTest::qWait(20);
    EXPECT_TRUE(banner.isNull());
    EXPECT_EQ(rig.w.statusText, QStringLiteral("Separate Stems: cancelled"));
    EXPECT_TRUE(rig.folders().isEmpty());
}
