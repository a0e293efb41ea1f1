// Comparing two project documents by ear: the render key and cache, the child
// runs (a fake child stands in for the render mode), the progress line, the
// failures and the playback through a fake audition player.
#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/mainwindow/versions/CompareRenders.h"
#include "ui/shared/KeptVersions.h"
#include "ui/mainwindow/versions/ProjectDiff.h"

#include "VersionsWait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using versionab::ComparePanel;
using versionab::CompareState;

using versionstest::waitFor;

namespace {

// The file is closed when the helper returns, so its size and content are on disk for the next
// check. A failed ASSERT leaves only this helper, not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A log that does not exist gives an empty list, which is how the tests see that no child has run.
// Skipping empty parts drops the piece after the last newline.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Records what the engine asks of the audition player.
struct FakePreview
{
    QStringList calls;
    double at = 0.0;
    bool playing = false;
    // Differs from the gains the tests expect, so a restored volume can be told from one set by
    // loudness matching.
    float volume = 0.7f;
    int loadedFrames = 0;

    // The hooks hold a pointer to this object, so it must outlive the engine they are given to.
    // Bench and Playback declare the player before the engine for that reason: members are
    // destroyed in reverse order.
    versionab::PreviewCalls hooks()
    {
        versionab::PreviewCalls c;
        c.load = [this](const float*, int frames, int, double) {
            loadedFrames = frames;
            calls << QStringLiteral("load %1").arg(frames);
            return true;
        };
        // Seeking also starts playback here, so the engine needs no separate play call.
        c.seek = [this](double s) {
            at = s;
            playing = true;
            calls << QStringLiteral("seek %1").arg(s);
        };
        c.pause = [this] {
            playing = false;
            calls << QStringLiteral("pause");
        };
        c.stop = [this] {
            playing = false;
            calls << QStringLiteral("stop");
        };
        c.unload = [this] { calls << QStringLiteral("unload"); };
        // The position stands still after a seek. A test that needs time to pass sets it by hand.
        c.position = [this] { return at; };
        c.isPlaying = [this] { return playing; };
        c.volume = [this] { return volume; };
        c.setVolume = [this](float v) { volume = v; };
        return c;
    }
};

// A project folder, a cache folder and a call log for the fake child.
struct Bench
{
    QTemporaryDir project;
    QTemporaryDir cache;
    QString log;
    FakePreview player;
    ComparePanel engine;

    Bench()
    {
        log = cache.path() + QStringLiteral("/calls.txt");
        // Set before any child is started, because a child gets its environment at launch.
        qputenv("FAKE_RENDER_LOG", log.toLocal8Bit());
        engine.childProgram = QStringLiteral(FAKE_RENDER_CHILD);
        // A subfolder, which keeps calls.txt out of the folder where renders are stored and
        // pruned.
        engine.cacheFolder = cache.path() + QStringLiteral("/compare-cache");
        engine.decoder = versionab::decodeCompareRender;
        engine.preview = player.hooks();
    }
    ~Bench()
    {
        // The children must be gone before the temporary folders are removed, or they could still
        // be writing into them.
        engine.stopAll();
        qunsetenv("FAKE_RENDER_LOG");
    }
    // Any state but Rendering ends the wait, Failed included, so callers check the state
    // afterwards. False means the wait ran out.
    bool settle()
    {
        return waitFor([&] { return engine.state != CompareState::Rendering; });
    }
};

} // namespace

// The method number is part of the hashed bytes, so changing it gives each document a new key and
// old cached renders no longer match. The digests below would then have to be computed again.
TEST(CompareRenderKey, IsTheMd5OfTheDocumentWithTheRenderMethod)
{
    // Digests as Python's hashlib.md5(doc + b"\nrender-method:2").hexdigest() gives them.
    const struct { QByteArray doc; const char* key; } cases[] = {
        { QByteArray(), "76e7f29bd694998624846d410967a459" },
        { QByteArray("{\"tracks\":[]}"), "4491a0c04a0005f4bdb2e3fdf2372f86" },
        { QByteArray("abc"), "a548c900d151f03053512401aec01481" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareRenderKey(c.doc), QLatin1String(c.key)) << c.doc.constData();
}

TEST(CompareCache, CountsFilesAboveSixtyFourBytesAndKeepsTheTenNewest)
{
    QTemporaryDir dir;
    // The limit is strict: 64 bytes is still absent, 65 is present. Plain 'x' bytes pass, so this
    // test looks at size and not at the WAV structure.
    const struct { int bytes; bool present; } sizes[] = { { 0, false }, { 64, false }, { 65, true } };
    for (const auto& s : sizes) {
        const QString path = dir.filePath(QStringLiteral("size%1.wav").arg(s.bytes));
        writeBytes(path, QByteArray(s.bytes, 'x'));
        EXPECT_EQ(versionab::compareRenderPresent(path), s.present) << s.bytes;
    }
    EXPECT_FALSE(versionab::compareRenderPresent(dir.filePath(QStringLiteral("missing.wav"))));

    QTemporaryDir cache;
    // The times are set explicitly, one minute apart, because files written in a quick loop could
    // share a time and leave the order of age open. r0 is the oldest.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < 13; ++i) {
        const QString path = cache.filePath(QStringLiteral("r%1.wav").arg(i));
        writeBytes(path, QByteArray(100, 'x'));
        QFile f(path);
        // ReadWrite keeps the 100 bytes, where WriteOnly alone would empty the file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime);
    }
    writeBytes(cache.filePath(QStringLiteral("notes.txt")), "kept");
    // Thirteen renders with ten kept means r0, r1 and r2 go. notes.txt is newer than all of them,
    // yet it takes none of the ten places; if it did, r3 would go as well.
    pruneCompareCacheIn(cache.path(), 10);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(QFileInfo::exists(cache.filePath(QStringLiteral("r%1.wav").arg(i))), i >= 3) << i;
    EXPECT_TRUE(QFileInfo::exists(cache.filePath(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(ComparePanel().effectiveCacheFolder().endsWith(QLatin1String("/compare-cache")));
}

TEST(CompareWav, OnlyACompleteFileCountsAsARender)
{
    QTemporaryDir dir;
    // Builds a WAV whose stated and real sizes can disagree: riffExtra falsifies the RIFF size,
    // and actualData is the number of audio bytes really written, whatever dataBytes claims.
    auto wav = [](quint32 riffExtra, quint32 dataBytes, int actualData) {
        QByteArray b("RIFF");
        // WAV numbers are little-endian, so the lowest byte goes first: 436, or 0x1B4, is written
        // as B4 01 00 00.
        auto put32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff)); };
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and
        // 8 for the data chunk's header make 36, plus the audio. With 400 bytes of audio that is
        // 436.
        put32(36 + dataBytes + riffExtra);
        b.append("WAVEfmt ");
        put32(16);
        b.append(QByteArray::fromHex("0100020044ac000010b10200040010 00").replace(' ', ""));
        b.append("data");
        put32(dataBytes);
        b.append(QByteArray(actualData, '\0'));
        return b;
    };
    // "cut short" promises 400 bytes and holds 200, as a file does when its writer stops early.
    // "no audio" has sizes that agree but still does not count, and "wrong riff size" states 444
    // where 436 is right.
    const struct { const char* name; QByteArray bytes; bool complete; } cases[] = {
        { "whole", wav(0, 400, 400), true },
        { "cut short", wav(0, 400, 200), false },
        { "no audio", wav(0, 0, 0), false },
        { "wrong riff size", wav(8, 400, 400), false },
        { "not a wav", QByteArray(200, 'x'), false },
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        writeBytes(path, c.bytes);
        EXPECT_EQ(versionab::compareWavComplete(path), c.complete) << c.name;
    }
}

TEST(ComparePanelRenders, AnIdenticalVersionStartsNoChild)
{
    Bench bench;
    bench.engine.start(bench.project.path(), "{\"same\":1}", "{\"same\":1}", 3.0);
    EXPECT_EQ(bench.engine.state, CompareState::Identical);
    EXPECT_EQ(bench.engine.status,
              QStringLiteral("This version is the project exactly as it is now, so there is nothing to hear."));
    // The log is the real proof here, since a child that had run and ended would have left a line
    // in it.
    EXPECT_TRUE(readLines(bench.log).isEmpty());
    EXPECT_TRUE(bench.engine.sides[0].process.isNull());
}

TEST(ComparePanelRenders, ChildrenGetTheExactArgumentsAndTheCacheServesTheSecondComparison)
{
    // With the variable unset the child logs -1 as its thread value; a set value reaches it
    // unchanged.
    const struct { const char* mixThreads; const char* childSees; } cases[] = { { nullptr, "-1" }, { "3", "3" } };
    for (const auto& c : cases) {
        if (c.mixThreads)
            qputenv("MORVELLAN_MIX_THREADS", c.mixThreads);
        else
            qunsetenv("MORVELLAN_MIX_THREADS");
        Bench bench;
        const QByteArray a = QByteArray("{\"now\":") + (c.mixThreads ? "3" : "0") + "}";
        const QByteArray b = "{\"version\":1}";
        bench.engine.start(bench.project.path(), a, b, 0.0);
        // start returns while the children are still running, so Rendering can be seen before
        // settle waits for the end.
        ASSERT_EQ(bench.engine.state, CompareState::Rendering);
        EXPECT_TRUE(bench.engine.status.startsWith(QLatin1String("Rendering both in the background.")));
        ASSERT_TRUE(bench.settle());
        ASSERT_EQ(bench.engine.state, CompareState::Ready) << bench.engine.status.toStdString();

        // A log line holds the temporary project, the output file and the thread value, split by
        // tabs. The project's name uses the first ten characters of the key. The child writes to a
        // .part.wav name, and the render is later found under the plain key, so an unfinished file
        // is never taken for a cached one.
        QStringList expected;
        for (const QByteArray& doc : { a, b }) {
            const QString key = compareRenderKey(doc);
            expected << bench.project.path() + QStringLiteral("/.morvellan-compare-") + key.left(10)
                    + QStringLiteral(".morvellan\t") + bench.engine.cacheFolder + QLatin1Char('/') + key
                    + QStringLiteral(".wav.part.wav\t") + QLatin1String(c.childSees);
            EXPECT_TRUE(QFileInfo(bench.engine.cacheFolder + QLatin1Char('/') + key + QStringLiteral(".wav")).size()
                        > 64);
        }
        QStringList seen = readLines(bench.log);
        // Two children write to one log and either may come first, so both lists are sorted before
        // they are compared.
        seen.sort();
        expected.sort();
        EXPECT_EQ(seen, expected);
        // The temporary projects start with a dot. Without the Hidden filter a leftover would not
        // be listed on Unix and the check would pass wrongly.
        EXPECT_TRUE(QDir(bench.project.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(bench.player.calls.contains(QStringLiteral("load 44100")));
        EXPECT_EQ(bench.engine.analysis.generation, 1);

        // The same pair again: both sides come from the cache, no child runs.
        bench.engine.stopAll();
        // The log still has the two lines of the first run, so a count of two afterwards means
        // nothing was added.
        bench.engine.start(bench.project.path(), a, b, 0.0);
        EXPECT_EQ(bench.engine.state, CompareState::Ready);
        EXPECT_EQ(readLines(bench.log).size(), 2);
        EXPECT_TRUE(bench.engine.sides[0].process.isNull() && bench.engine.sides[1].process.isNull());
    }
    // The variable belongs to the whole test process, so the last case's value must not reach
    // later tests.
    qunsetenv("MORVELLAN_MIX_THREADS");
}

TEST(ComparePanelRenders, ASideCountsOnlyWhenItsChildFinishedAndItsFileIsWhole)
{
    // The marker travels to the fake child inside document B. Side A carries none and renders
    // normally, so a failure in these cases is B's own.
    const struct { const char* marker; bool ready; } cases[] = {
        { "#crash", false }, { "#empty", false }, { "#exit1", false }, { "#exit0", true }, { "#linger", true },
    };
    for (const auto& c : cases) {
        Bench bench;
        const QByteArray b = QByteArray("{\"version\":\"") + c.marker + "\"}";
        bench.engine.start(bench.project.path(), "{\"now\":1}", b, 0.0);
        ASSERT_TRUE(bench.settle()) << c.marker;
        // The path stays set after a failure, which lets the checks below look for the file that
        // should be gone.
        const QString cacheB = bench.engine.sides[1].cachePath;
        if (c.ready) {
            EXPECT_EQ(bench.engine.state, CompareState::Ready) << c.marker;
            EXPECT_TRUE(QFileInfo::exists(cacheB)) << c.marker;
            continue;
        }
        EXPECT_EQ(bench.engine.state, CompareState::Failed) << c.marker;
        EXPECT_EQ(bench.engine.status, QStringLiteral("B (the version) could not be rendered. An empty arrangement "
                                                      "renders nothing; otherwise try again."))
            << c.marker;
        // Neither the final name nor the partial one may remain, or a later comparison could pick
        // up a broken render.
        EXPECT_FALSE(QFileInfo::exists(cacheB)) << c.marker;
        EXPECT_FALSE(QFileInfo::exists(cacheB + QStringLiteral(".part.wav"))) << c.marker;
        EXPECT_TRUE(QFileInfo::exists(bench.engine.sides[0].cachePath)) << c.marker; // the good side stays
        EXPECT_TRUE(QDir(bench.project.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.marker;
    }
}

TEST(ComparePanelRenders, LeftoverTemporaryProjectsGoWhenAComparisonStarts)
{
    Bench bench;
    // Has the form the engine gives its own files: the prefix, ten characters and the suffix.
    // Song.morvellan shares only the suffix and must survive.
    const QString stale = bench.project.filePath(QStringLiteral(".morvellan-compare-0123456789.morvellan"));
    const QString song = bench.project.filePath(QStringLiteral("Song.morvellan"));
    writeBytes(stale, "{}");
    writeBytes(song, "{}");
    // Two files are there but one is counted, so a temporary project does not pass for a project
    // of the user's.
    EXPECT_EQ(versions::projectFileCount(bench.project.path()), 1);
    // The documents are identical and no child is needed, yet the leftovers are still removed. The
    // clean-up must therefore not depend on a render being started.
    bench.engine.start(bench.project.path(), "{\"same\":1}", "{\"same\":1}", 0.0);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(song));
}

TEST(ComparePanelRenders, AnUnwritableFolderFailsTheComparison)
{
    Bench bench;
    // A folder that does not exist makes the write fail for any user, where removed permissions
    // would not stop an administrator.
    const QString missing = bench.project.filePath(QStringLiteral("gone/deeper"));
    bench.engine.start(missing, "{\"now\":1}", "{\"then\":1}", 0.0);
    // The failure is known as soon as start returns, so there is nothing to wait for.
    EXPECT_EQ(bench.engine.state, CompareState::Failed);
    EXPECT_EQ(bench.engine.status,
              QStringLiteral("Could not write a temporary project file in %1.").arg(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(readLines(bench.log).isEmpty());
}

TEST(ComparePanelRenders, StopAllKillsAHangingChildAndDeletesItsFiles)
{
    Bench bench;
    // The keys "now" and "then" make the documents differ; equal ones would end as Identical
    // without a child.
    bench.engine.start(bench.project.path(), "{\"now\":\"#hang\"}", "{\"then\":\"#hang\"}", 0.0);
    // Waits until both children have logged, so that stopAll meets processes that are really
    // running and the later count of two is steady.
    ASSERT_TRUE(waitFor([&] { return readLines(bench.log).size() == 2; }));
    const QString temp = bench.engine.sides[0].tempProjectPath;
    EXPECT_TRUE(QFileInfo::exists(temp));
    // A QPointer becomes null when its process object is deleted, so the check after stopAll can
    // accept either a deleted process or one that has ended.
    QPointer<QProcess> child = bench.engine.sides[0].process;
    ASSERT_FALSE(child.isNull());
    // Asking for the same comparison again while it renders changes nothing.
    int repaints = 0;
    bench.engine.changed = [&] { ++repaints; };
    bench.engine.start(bench.project.path(), "{\"now\":\"#hang\"}", "{\"then\":\"#hang\"}", 0.0);
    EXPECT_EQ(bench.engine.sides[0].process.data(), child.data());
    // The repeated request still notifies the view once, though it keeps the running process.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(readLines(bench.log).size(), 2);
    QElapsedTimer clock;
    clock.start();
    bench.engine.stopAll();
    // The bound is generous for slow machines but still fails if stopAll waits for a child that
    // never ends by itself. The checks that follow do not wait, so the killing and deleting must
    // be done when stopAll returns.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(bench.engine.state, CompareState::Idle);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(child.isNull() || child->state() == QProcess::NotRunning);
    EXPECT_TRUE(QDir(bench.project.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ComparePanelProgress, ProgressLinesSetStatusAndFraction)
{
    ComparePanel engine;
    qint64 now = 1000;
    // The clock is a local variable, so time moves only when the test changes it.
    engine.clockMs = [&] { return now; };
    // Loading fills 0 to 0.35, settling 0.35 to 0.4 and rendering the rest. Load 1 of 2 gives 0.35
    // / 2 = 0.175, settle 1 of 2 gives 0.35 + 0.05 / 2 = 0.375, and half the render gives 0.4 +
    // 0.6 / 2 = 0.7. Load counts from zero but is shown from one, and a plug-in's name may contain
    // spaces.
    const struct { const char* line; const char* status; double progress; } cases[] = {
        { "MORVELLAN_RENDER_PROGRESS load 0 2", "Loading plugins (1 of 2)", 0.0 },
        { "MORVELLAN_RENDER_PROGRESS load 1 2 Zam Comp", "Loading plugins: Zam Comp (2 of 2)", 0.175 },
        { "MORVELLAN_RENDER_PROGRESS settle 1 2", "Restoring each plugin's sound", 0.375 },
        { "MORVELLAN_RENDER_PROGRESS render 0 2646000", "Rendering 0:00 of 1:00", 0.4 },
        { "MORVELLAN_RENDER_PROGRESS render 1323000 2646000", "Rendering 0:30 of 1:00", 0.7 },
        { "MORVELLAN_RENDER_PROGRESS render", "Rendering 0:30 of 1:00", 0.7 }, // too short: ignored
    };
    for (const auto& c : cases) {
        // One engine takes the lines in turn, so the last case shows that an ignored line leaves
        // the earlier status and progress in place.
        engine.parseProgress(0, c.line);
        EXPECT_EQ(engine.sides[0].status, QLatin1String(c.status)) << c.line;
        EXPECT_NEAR(engine.sides[0].progress, c.progress, 1e-9) << c.line;
    }
    EXPECT_EQ(engine.sides[0].renderStartMs, 1000);
    EXPECT_NEAR(engine.sides[0].renderFraction, 0.5, 1e-9);
}

TEST(ComparePanelProgress, TheLineFollowsTheSideBehindWithItsEstimate)
{
    ComparePanel engine;
    qint64 now = 0;
    engine.clockMs = [&] { return now; };
    // Set directly, since no child runs here; progressText gives an empty line once the state is
    // Ready.
    engine.state = CompareState::Rendering;
    // Puts a side where render lines would have brought it, with the same 0.4 + 0.6 split.
    // progressShown equals progress, so there is no gap to ease across.
    auto rendering = [&](int side, qint64 startMs, double fraction) {
        auto& s = engine.sides[side];
        s.renderStartMs = startMs;
        s.renderFraction = fraction;
        s.progress = s.progressShown = 0.4 + 0.6 * fraction;
        s.status = side == 0 ? QStringLiteral("Rendering A") : QStringLiteral("Rendering B");
        s.lastProgressMs = now;
    };
    // Estimates: 61 s left -> 65 s -> 1 min; 89 s -> 90 s -> 2 min; 2 s -> 5 s.
    const struct { double leftSeconds; const char* tail; } estimates[] = {
        { 61, " - about 1 min left" }, { 89, " - about 2 min left" }, { 2, " - about 5 s left" },
        { 42, " - about 45 s left" },
    };
    // Seconds are rounded up to a multiple of five: to the nearest, 2 would become 0 and 42 would
    // become 40. Minutes are then rounded to the nearest, so 65 s is 1 min and 90 s is 2 min.
    for (const auto& e : estimates) {
        // Large enough for the start times to stay positive: 200000 - 89000 = 111000.
        now = 200000;
        // Half done: as long again as it took so far.
        rendering(0, now - qint64(e.leftSeconds * 1000), 0.5);
        // B stands at 0.94 and A at 0.7, so the line follows A, the side the user is waiting for.
        rendering(1, now - 1000, 0.9);
        EXPECT_EQ(engine.progressText(), QStringLiteral("Rendering A") + QLatin1String(e.tail)) << e.leftSeconds;
    }
    // A side below 5 % of its render gives no estimate at all.
    rendering(1, now - 1000, 0.04);
    // B is now at 0.4 + 0.6 * 0.04 = 0.424, behind A's 0.7, so the line changes sides. One second
    // for 4 % would suggest 24 s left, too rough a guess to show.
    EXPECT_EQ(engine.progressText(), QStringLiteral("Rendering B"));
    // Equal progress follows side A; a side loading plug-ins for 6.5 s says so.
    engine.sides = {};
    engine.sides[0].status = QStringLiteral("Loading plugins: ZamComp (1 of 2)");
    engine.sides[0].lastProgressMs = 0;
    now = 6500;
    // The note depends on the time since the side's last progress line: 6.5 s brings it up and 5 s
    // does not.
    EXPECT_EQ(engine.progressText(), QStringLiteral("Loading plugins: ZamComp (1 of 2) - some plugins take a while to load"));
    now = 5000;
    EXPECT_EQ(engine.progressText(), QStringLiteral("Loading plugins: ZamComp (1 of 2)"));
    engine.sides[0].status.clear();
    // A side that has not reported yet has no status, and the line must not be blank while
    // rendering.
    EXPECT_EQ(engine.progressText(), QStringLiteral("Starting"));
    // The fraction: the mean of the eased sides while rendering, 1 when ready.
    engine.sides[0].progress = 0.2;
    engine.sides[1].progress = 0.4;
    EXPECT_NEAR(engine.progressFraction(), 0.3, 1e-9);
    engine.sides[0].progressShown = 0.3;
    engine.sides[0].lastProgressMs = now;
    now += 8000;
    // Between progress lines the bar creeps from progress towards progressShown but covers at most
    // 0.9 of the gap. After 8 s the share is 1 - 1/e, about 0.632, so the value is 0.2 + 0.09 *
    // 0.632, about 0.257.
    EXPECT_NEAR(engine.easedProgress(0), 0.2 + 0.1 * 0.9 * (1 - std::exp(-1.0)), 1e-9);
    engine.state = CompareState::Ready;
    // The sides still hold 0.2 and 0.4, so the full bar comes from the state alone.
    EXPECT_EQ(engine.progressFraction(), 1.0);
    EXPECT_TRUE(engine.progressText().isEmpty());
}

namespace {

// An engine read back from two cache files whose decoded lengths are given.
struct Playback
{
    QTemporaryDir cache;
    FakePreview player;
    ComparePanel engine;
    double secondsA;
    double secondsB;

    // Takes the lengths of A and B in seconds and leaves the engine as it is after both renders
    // have finished, without running a child.
    Playback(double a, double b, double resumeAt) : secondsA(a), secondsB(b)
    {
        engine.cacheFolder = cache.path();
        engine.preview = player.hooks();
        // Ignores the file's bytes and chooses the side by path. The samples are constant, so each
        // side's RMS is simply that constant, 0.1 or 0.2. The low rate keeps buffers small: 60 s
        // is 6000 frames, or 12000 floats.
        engine.decoder = [this](const QString& path, std::vector<float>& samples, int& channels, int& rate) {
            const bool isA = path == engine.sides[0].cachePath;
            channels = 2;
            rate = 100;
            samples.assign(std::size_t((isA ? secondsA : secondsB) * 100) * 2, isA ? 0.1f : 0.2f);
            return true;
        };
        engine.sides[0].cachePath = cache.filePath(QStringLiteral("a.wav"));
        engine.sides[1].cachePath = cache.filePath(QStringLiteral("b.wav"));
        // 100 bytes is above the 64-byte limit, so both files count as present renders.
        writeBytes(engine.sides[0].cachePath, QByteArray(100, 'a'));
        writeBytes(engine.sides[1].cachePath, QByteArray(100, 'b'));
        // Must be set before the read-back, which turns it into the starting position.
        engine.resumeAt = resumeAt;
        engine.readBackRenders();
    }
};

} // namespace

TEST(ComparePanelPlayback, StartsNearTheSongPositionAndClampsSeeks)
{
    // The start is held one second before the end: 95 in a 60 s render becomes 59. For a 0.5 s
    // render that limit would be negative, so it becomes 0.
    const struct { double durationA; double resumeAt; double start; } cases[] = {
        { 60, 95, 59 }, { 60, 10, 10 }, { 0.5, 3, 0 },
    };
    for (const auto& c : cases) {
        Playback p(c.durationA, 60, c.resumeAt);
        ASSERT_EQ(p.engine.state, CompareState::Ready);
        EXPECT_NEAR(p.engine.position, c.start, 1e-9) << c.resumeAt;
    }
    Playback p(60, 30, 0);
    p.engine.seek(12);
    EXPECT_TRUE(p.engine.playing); // a seek while stopped starts playing there
    EXPECT_NEAR(p.player.at, 12.0, 1e-9);
    p.engine.seek(1000);
    // A seek may go closer to the end than the start position does: 60 - 0.05 = 59.95. The limit
    // is that of the side being heard, as B lasts only 30 s.
    EXPECT_NEAR(p.engine.position, 59.95, 1e-9);
    EXPECT_NEAR(p.player.at, 59.95, 1e-9);
    p.engine.togglePlay();
    EXPECT_FALSE(p.engine.playing);
    // Pausing keeps the position, unlike reaching the end, which rewinds.
    EXPECT_NEAR(p.engine.position, 59.95, 1e-9);
    p.engine.togglePlay(); // at the very end play starts over
    EXPECT_NEAR(p.player.at, 0.0, 1e-9);
    // Switching sides while playing keeps the position, clamped to the other side.
    p.player.at = 45;
    // The engine takes the position from the player, now at 45, and not from its last seek to 0. B
    // is 30 s long, so 45 becomes 29.95.
    p.engine.selectSide(1);
    EXPECT_EQ(p.engine.currentSide, 1);
    EXPECT_NEAR(p.engine.position, 29.95, 1e-9);
    EXPECT_NEAR(p.player.at, 29.95, 1e-9);
    // A player that stops by itself ends playback at the next poll and rewinds.
    p.engine.onPlayPoll();
    p.player.playing = false;
    // The engine still believes it is playing while the player has stopped, and that difference is
    // how a poll recognises the end.
    p.engine.onPlayPoll();
    EXPECT_FALSE(p.engine.playing);
    EXPECT_EQ(p.engine.position, 0.0);
}

TEST(ComparePanelPlayback, LoudnessMatchTurnsTheLouderSideDown)
{
    // The louder side gets quieter / louder as its gain, 0.1 / 0.2 = 0.5, and the quieter side
    // stays at 1. The ratio 0.01 / 1.0 is held at the floor of 0.05. A silent side gives no usable
    // ratio, so the gain stays 1, as it does with matching off.
    const struct { double a; double b; int heard; bool match; float gain; } cases[] = {
        { 0.1, 0.2, 1, true, 0.5f },   { 0.1, 0.2, 0, true, 1.0f },  { 0.01, 1.0, 1, true, 0.05f },
        { 0.0, 0.2, 1, true, 1.0f },   { 0.1, 0.2, 1, false, 1.0f },
    };
    for (const auto& c : cases) {
        Playback p(10, 10, 0);
        // Replaces the values measured in the constructor. Writing the fields alone changes
        // nothing in the player, hence the explicit call below.
        p.engine.sides[0].loudness = c.a;
        p.engine.sides[1].loudness = c.b;
        p.engine.currentSide = c.heard;
        p.engine.matchLoudness = c.match;
        p.engine.applyLoudnessMatch();
        EXPECT_NEAR(p.player.volume, c.gain, 1e-6) << c.a << " " << c.b << " " << c.heard;
    }
    // Measured from the renders: 0.1 and 0.2 RMS, side A heard first.
    Playback p(10, 10, 0);
    EXPECT_NEAR(p.engine.sides[0].loudness, 0.1, 1e-6);
    EXPECT_NEAR(p.player.volume, 1.0f, 1e-6);
    // Switching sides applies the new gain by itself.
    p.engine.selectSide(1);
    EXPECT_NEAR(p.player.volume, 0.5f, 1e-6);
    // Stopping gives the player back at the volume it had.
    p.engine.stopAll();
    // The engine had already set the volume to 1.0 and 0.5, so it must have noted the 0.7 before
    // its first change.
    EXPECT_NEAR(p.player.volume, 0.7f, 1e-6);
    EXPECT_TRUE(p.player.calls.contains(QStringLiteral("unload")));
    EXPECT_FALSE(p.engine.previewInUse);
}

TEST(ComparePanelPlayback, AnUnreadableRenderIsDeletedAndFails)
{
    Playback p(10, 10, 0);
    // Ends the successful read-back from the constructor but leaves the cache files, so the next
    // read finds them again.
    p.engine.stopAll();
    p.engine.decoder = [](const QString&, std::vector<float>&, int&, int&) { return false; };
    p.engine.readBackRenders();
    EXPECT_EQ(p.engine.state, CompareState::Failed);
    EXPECT_EQ(p.engine.status, QStringLiteral("A render could not be read back. Try again."));
    // A is read first and its file is deleted, so that trying again renders it anew. Reading stops
    // there: B's file was never tried and stays, though this decoder would refuse it too.
    EXPECT_FALSE(QFileInfo::exists(p.engine.sides[0].cachePath));
    EXPECT_TRUE(QFileInfo::exists(p.engine.sides[1].cachePath));
}
