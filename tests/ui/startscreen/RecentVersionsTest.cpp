// A kept version picked on the start screen: listed from the project's
// "Versions" folder, restored once the project is open (its audio found beside
// the project), or a toast when it is no longer kept.
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/ProjectVersions.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Each test writes real project, version and audio files into a temporary directory of its own and
// then drives either versions::list or a whole StartupFlowController. The controller's hooks are
// static, so whatever SetUp installs has to be cleared in TearDown or it would leak into later
// tests in the same process.
class KeptVersions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartupFlowController::resetProcessGuards();
        StartupFlowController::argumentOverride().clear();
        // A step that does nothing fills the hook, so no recovery dialog can open and block the
        // flow.
        StartupFlowController::recoveryStep() = [](StartupFlowController&) {};
        StartupFlowController::mainWindowFactory() = [] { return new MainWindow(); };
        // This preference is shared by the process. TearDown sets it to true without remembering
        // what it was before.
        uiprefs::current().animatePanels = false;
    }
    void TearDown() override
    {
        StartupFlowController::recoveryStep() = {};
        StartupFlowController::mainWindowFactory() = {};
        uiprefs::current().animatePanels = true;
    }

    // Writes a project below the temporary directory and returns its cleaned path, so tests can
    // compare it directly with paths the program reports. A non-empty audioClip adds one track
    // holding one clip that names that file. An invalid `when` leaves the modification time as the
    // write made it.
    QString project(const QString& relative, const QString& projectName, const QDateTime& when = {},
                    const QString& audioClip = {})
    {
        morvellan::ProjectState state;
        state.metadata.projectName = projectName;
        if (!audioClip.isEmpty()) {
            morvellan::TrackState track;
            track.trackId = 0;
            morvellan::ClipState clip;
            clip.clipId = 1;
            clip.kind = QStringLiteral("audio");
            clip.name = QStringLiteral("Hit");
            clip.filePath = audioClip;
            clip.clipLengthSeconds = 0.1;
            // 4410 samples at 44.1 kHz are the same 0.1 s as the clip length above and the file
            // that wave() writes.
            clip.sourceSampleOffsetEnd = 4410;
            track.clips = {clip};
            state.tracks = {track};
        }
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = QJsonDocument(state.toJson()).toJson();
        // The suffix alone decides the format: .mvv gets qCompress data, and any other name, even
        // .png, gets plain JSON.
        f.write(path.endsWith(QLatin1String(".mvv")) ? qCompress(bytes, 9) : bytes);
        // Flushed before the time is set, because data still buffered would reach the disk at
        // close and move the modification time again.
        f.flush();
        if (when.isValid())
            EXPECT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        return QDir::cleanPath(path);
    }

    /** A tenth of a second of a 440 Hz tone, 16-bit mono at 44.1 kHz. */
    QString wave(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray pcm;
        for (int i = 0; i < 4410; ++i) {
            // The peak is 12000: at i = 25 the tone is a quarter of the way through its cycle, and
            // the sample 12000 (0x2EE0) is stored as E0 2E, low byte first.
            const auto v = std::int16_t(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 44100.0)));
            pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        // Gives the lowest `bytes` bytes of v, least significant first: 44100 (0xAC44) in four
        // bytes becomes 44 AC 00 00.
        const auto little = [](std::uint32_t v, int bytes) {
            QByteArray out;
            for (int i = 0; i < bytes; ++i)
                out.append(char((v >> (8 * i)) & 0xff));
            return out;
        };
        const auto u32 = [&](std::uint32_t v) { return little(v, 4); };
        const auto u16 = [&](std::uint16_t v) { return little(v, 2); };
        // The sizes must agree with the samples: 4410 of them at 2 bytes make 8820 data bytes, so
        // the RIFF size is 36 + 8820 = 8856 and the byte rate 44100 * 2 = 88200.
        QByteArray bytes = "RIFF" + u32(36 + std::uint32_t(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1)
                           + u32(44100) + u32(88200) + u16(2) + u16(16) + "data" + u32(std::uint32_t(pcm.size())) + pcm;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return QDir::cleanPath(path);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(KeptVersions, areListedNewestFirstAndTheNewestPictureNeedsALoneProjectFile)
{
    // Fixed times make the order independent of how quickly the files are written.
    const QDateTime t(QDate(2026, 2, 1), QTime(12, 0));
    const QString song = project("Song/Song.morvellan", "Song");
    project("Song/Versions/a.mvv", "A", t.addSecs(-60));
    project("Song/Versions/b.mvv", "B", t);
    // A picture belongs to the version with the same base name. Its content is not an image here,
    // which the listing does not mind.
    project("Song/Versions/b.png", "", t);
    const QList<versions::Entry> kept = versions::list(song);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, QStringLiteral("b"));
    EXPECT_EQ(kept[0].picture, QDir::cleanPath(dir.filePath("Song/Versions/b.png")));
    EXPECT_TRUE(kept[1].picture.isEmpty());
    EXPECT_TRUE(versions::list(QString()).isEmpty());
    EXPECT_EQ(versions::newestPicture(song), kept[0].picture);
    // With a second project file in the folder, b.png could belong to either project, so no
    // picture is given although the file is still there.
    project("Song/Other.morvellan", "Other");
    EXPECT_TRUE(versions::newestPicture(song).isEmpty());

    // The saver keeps versions under Versions/<project id>/.
    project("Song/Versions/0f3a/20260201-120100-000Z.mvv", "C", t.addSecs(60));
    project("Song/Versions/77aa/20260201-115000-000Z.mvv", "D", t.addSecs(-600));
    // Two projects share the folder and Song has no identity of its own: only
    // the flat versions, which no identity claims, are listed.
    const QList<versions::Entry> all = versions::list(song);
    ASSERT_EQ(all.size(), 2);
    EXPECT_FALSE(all[0].confirmed);
    const QList<versions::Entry> own = versions::list(song, QStringLiteral("0f3a"));
    // The identity adds its own subfolder to the flat versions: a, b and C are listed, and D under
    // 77aa stays out. C is 60 s newer than b and comes first.
    ASSERT_EQ(own.size(), 3);
    EXPECT_EQ(own[0].id, QStringLiteral("20260201-120100-000Z"));
}

TEST_F(KeptVersions, aPickedVersionIsRestoredAfterTheOpenAndAVanishedOneToasts)
{
    const QString song = project("Song/Song.morvellan", "Current");
    const QString kept = project("Song/Versions/Song v1.mvv", "As Kept");
    StartupFlowController flow;
    flow.presentCentred();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.handOverReady; }, 5000));
    // The open and the restore both finish inside this call; the checks below run without waiting.
    flow.dashboard->openKeptVersion(song, kept);
    ASSERT_TRUE(flow.mainWindow && flow.mainWindow->isVisible());
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("As Kept"));
    // The window stays tied to the project file, not to the version the content came from.
    EXPECT_EQ(flow.mainWindow->currentProjectPath, song);
    EXPECT_TRUE(flow.dashboard->pendingVersionPath.isEmpty());

    // A version that went away after the pick: the project opens, a toast says why.
    Q_EMIT flow.mainWindow->homeRequested();
    const QString other = project("Other/Other.morvellan", "Other");
    const QString gone = project("Other/Versions/Other v1.mvv", "Gone");
    // The fields are set by hand because openKeptVersion() would go ahead at once, leaving no
    // moment between the pick and the open in which to delete the version.
    flow.dashboard->selectedPath = other;
    flow.dashboard->pendingVersionPath = gone;
    QFile::remove(gone);
    Q_EMIT flow.dashboard->proceed();
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("Other"));
    EXPECT_EQ(flow.mainWindow->statusText, QStringLiteral("That version is no longer kept for this project"));

    // Nothing happens on the start screen when either file is missing at pick time.
    Q_EMIT flow.mainWindow->homeRequested();
    QSignalSpy proceed(flow.dashboard, &MorvellanDashboard::proceed);
    // The song still exists, but `gone` was deleted above, so the pick must not emit proceed.
    flow.dashboard->openKeptVersion(song, gone);
    EXPECT_EQ(proceed.size(), 0);
}

TEST_F(KeptVersions, aRestoredVersionFindsItsAudioBesideTheProject)
{
    const QString hit = wave("Song/Audio/hit.wav");
    const QString song = project("Song/Song.morvellan", "Current"); // the clip is only in the kept version
    // The clip's path is relative. It has to resolve against Song/, where the project lies, and
    // not against Song/Versions/, where this file lies.
    const QString kept = project("Song/Versions/Song v1.mvv", "As Kept", {}, QStringLiteral("Audio/hit.wav"));
    StartupFlowController flow;
    flow.presentCentred();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.handOverReady; }, 5000));
    flow.dashboard->openKeptVersion(song, kept);
    ASSERT_TRUE(flow.mainWindow);
    MainWindow& w = *flow.mainWindow;
    ASSERT_EQ(w.appliedState.metadata.projectName, QStringLiteral("As Kept"));
    ASSERT_TRUE(w.timeline);
    ASSERT_EQ(w.timeline->clips.size(), 1);
    EXPECT_EQ(QDir::cleanPath(w.timeline->clips[0]->filePath), hit) << "the clip names the file beside the project";
    EXPECT_TRUE(w.mediaBaseFolder.isEmpty());
    // The clip's audio is decoded, so it plays rather than staying silent.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Decoding may end after the open, hence the polling for up to 10 s. The entry is
            // looked up by the resolved path, not the relative one stored in the clip.
            const auto found = w.audioClips().decodedAudio.constFind(hit);
            return found != w.audioClips().decodedAudio.constEnd() && found->ok && !found->samples.empty();
        },
        10000));
}
