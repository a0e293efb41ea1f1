#include "ui/browser/AuditionBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using browsernav::AuditionBar;

namespace {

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
        const std::size_t start = std::size_t(std::llround(k * beat));
        if (start >= pcm.size())
            break;
        for (int i = 0; i < int(0.008 * rate) && start + std::size_t(i) < pcm.size(); ++i)
            pcm[start + std::size_t(i)] = qint16(20000.0 * std::exp(-i / (0.002 * rate)) *
                                                 std::sin(2.0 * M_PI * 1500.0 * i / rate));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(pcm.size() * 2);
    f.write("RIFF");
    s << quint32(36 + bytes);
    f.write("WAVEfmt ");
    s << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    f.write("data");
    s << bytes;
    for (qint16 v : pcm)
        s << v;
}

bool waitFor(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

void clickButton(AuditionBar& bar, QPoint at)
{
    QTest::mousePress(&bar, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
}

} // namespace

TEST(AuditionRules, LoopBeatsTable)
{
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
    for (const Case& c : cases)
        EXPECT_EQ(browsernav::acceptedLoopBeats(c.tempo, c.seconds, c.estimateBeats, c.exact), c.beats)
            << c.tempo << " " << c.seconds;
}

TEST(AuditionRules, PeaksMinSecAndTempoMemory)
{
    // First channel only, capped at 1.
    std::vector<float> stereo;
    for (int i = 0; i < 1200; ++i) {
        stereo.push_back(i < 600 ? 0.25f : -1.5f);
        stereo.push_back(0.9f);
    }
    const QList<float> peaks = browsernav::computePeaks(stereo, 2, 600);
    ASSERT_EQ(peaks.size(), 600);
    EXPECT_FLOAT_EQ(peaks.first(), 0.25f);
    EXPECT_FLOAT_EQ(peaks.last(), 1.0f);
    EXPECT_TRUE(browsernav::computePeaks({}, 2, 600).isEmpty());
    EXPECT_TRUE(browsernav::computePeaks(stereo, 0, 600).isEmpty());

    EXPECT_EQ(browsernav::formatMinSec(75.4), QStringLiteral("1:15"));
    EXPECT_EQ(browsernav::formatMinSec(59.6), QStringLiteral("1:00"));
    EXPECT_EQ(browsernav::formatMinSec(-3), QStringLiteral("0:00"));

    browsernav::rememberLoopTempo(QStringLiteral("/A/b/../Loop.WAV"), 126);
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/a/loop.wav")), 126);
    for (int i = 0; i < 256; ++i)
        browsernav::rememberLoopTempo(QStringLiteral("/x/%1.wav").arg(i), 100 + i % 50);
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/a/loop.wav")), 0); // oldest went
    EXPECT_EQ(browsernav::rememberedLoopTempo(QStringLiteral("/x/0.wav")), 100);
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
    bar.audition(dir.filePath(QStringLiteral("notes.txt"))); // not a sound
    EXPECT_TRUE(bar.currentPath().isEmpty());

    bar.audition(loop);
    EXPECT_EQ(bar.statusText(), QStringLiteral("   loading..."));
    bar.grab().save(artefact(QStringLiteral("audition_bar_loading_320x76.png")));
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == loop; }));
    EXPECT_EQ(started, QStringList { loop });
    EXPECT_EQ(bar.statusText(), QStringLiteral("   120 BPM loop"));
    EXPECT_EQ(browsernav::rememberedLoopTempo(loop.toLower()), 120);
    bar.grab().save(artefact(QStringLiteral("audition_bar_loop_playing_320x76.png")));

    // The loaded path again rewinds without a decode.
    bar.audition(loop);
    EXPECT_EQ(bar.decodesRunning(), 0);
    EXPECT_EQ(bar.loadedPath(), loop);
}

TEST(AuditionBarView, UnreadableFileSaysSoAndLateResultsAfterDeletionAreDropped)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("broken.wav"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound at all");
    f.close();

    AuditionBar bar;
    float lastFraction = 0.0f;
    bar.onProgress = [&](const QString&, float fr) { lastFraction = fr; };
    bar.audition(bad);
    ASSERT_TRUE(waitFor([&] { return bar.decodesRunning() == 0; }));
    EXPECT_EQ(bar.statusText(), QStringLiteral("   could not be read"));
    EXPECT_EQ(lastFraction, -1.0f);

    // A bar deleted while its decode runs: the result is dropped on the GUI thread.
    const QString good = dir.filePath(QStringLiteral("hit.wav"));
    writeClickWav(good, 100, 3.0);
    auto doomed = std::make_unique<AuditionBar>();
    doomed->audition(good);
    doomed.reset();
    EXPECT_TRUE(AuditionBar::waitForDecodes(2000));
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
    const QPoint previous(21, 76 - 15), next(73, 76 - 15), stop(47, 76 - 15);

    clickButton(bar, previous); // nothing current: the last sibling
    EXPECT_EQ(bar.currentPath(), files[2]);
    clickButton(bar, next);     // no wrap-around
    EXPECT_EQ(bar.currentPath(), files[2]);
    clickButton(bar, previous);
    EXPECT_EQ(bar.currentPath(), files[1]);

    // Press on one button, release on another: nothing.
    QTest::mousePress(&bar, Qt::LeftButton, {}, previous);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, stop);
    EXPECT_EQ(bar.currentPath(), files[1]);
    ASSERT_TRUE(waitFor([&] { return bar.decodesRunning() == 0; }));

    // Volume: a wheel of 60 changes nothing, 240 down takes 0.10; the engine gets the square.
    const QPoint vol(320 - 74 + 28, 76 - 30 + 15);
    QWheelEvent small(vol, bar.mapToGlobal(vol), {}, QPoint(0, -60), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &small);
    EXPECT_DOUBLE_EQ(bar.level(), 1.0);
    QWheelEvent big(vol, bar.mapToGlobal(vol), {}, QPoint(0, -240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &big);
    EXPECT_NEAR(bar.level(), 0.9, 1e-9);
}
