// The update controller end to end against a local feed signed with a test
// key: checks, offers, the download, the installer start and every refusal.
#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/UpdateBanner.h"
#include "extensions/updates/UpdateController.h"
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/UpdateWindow.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/UiPrefs.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace {

// Drives an update controller, with its window and banner, against a local HTTP server. A test
// builds a Rig, which points the environment at that server, then sets up the feed, the installer
// file or the busy and quit flags and starts a check. After that it clicks buttons or sends keys
// and waits until a note, the banner, a flag or a file shows the expected step. The environment
// and the updates folder are shared by the whole process, so the Rig sets them up again each time.
// UrlCatcher collects addresses that would otherwise open on the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to stay a slot with this name: QDesktopServices looks it up as "open" through the
    // meta-object system and passes the address as a QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Global because a Qt message handler is a plain function pointer and cannot carry state. It keeps
// growing while catchLog is installed, so a test clears it first.
QStringList logged;

void catchLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// Owns everything one test needs. The controller's callbacks hold a pointer to the Rig and read
// its fields at the moment of the call, so a test steers the controller simply by assigning busy
// or mayQuit.
struct Rig {
    updtest::LocalServer server;
    updtest::TestKey key;
    QTemporaryDir dir;
    QWidget host;
    bool busy = false;
    bool mayQuit = true;
    int quits = 0;
    QStringList notices;
    std::unique_ptr<upd::Controller> controller;
    QByteArray installer;
    QString record;

    explicit Rig(bool allowDev = true)
    {
        uiprefs::current().animatePanels = false;
        // A verified installer left on disk is reused instead of downloaded, so one from an
        // earlier test would change what the next test sees.
        QDir(updatesFolder()).removeRecursively();
        // The controller fills in {channel}. The tests serve the feed under /feed/beta/, so they
        // count on beta being the channel in use.
        qputenv("MORVELLAN_UPDATE_URL", "http://127.0.0.1:" + QByteArray::number(server.server.serverPort()) + "/feed/{channel}/latest.json");
        qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
        // Without this variable the controller treats the running copy as a development build,
        // which neither checks by itself nor installs. Both branches set the state outright, so
        // nothing carries over from the Rig before.
        if (allowDev)
            qputenv("MORVELLAN_UPDATE_ALLOW_DEV", "1");
        else
            qunsetenv("MORVELLAN_UPDATE_ALLOW_DEV");
        record = dir.filePath(QStringLiteral("argv.txt"));
        installer = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.toUtf8() + ".tmp'\nmv '"
            + record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n";
        // To the shell the padding is one long comment line, so the file grows past 200000 bytes
        // while the script does the same as before.
        installer += QByteArray(200000, '#') + '\n'; // a few chunks' worth
        host.resize(1280, 800);
        host.show();
        upd::Timings t;
        // The short times keep the tests quick. A busy retry every 50 ms fits about three times
        // into the 150 ms waits used below, and the 2000 ms download limit is what ends the
        // stalled download.
        t.firstCheckMs = 10;
        t.busyRetryMs = 50;
        t.feedTimeoutMs = 10000;
        t.downloadTimeoutMs = 2000;
        // Counting in quits instead of leaving the program lets a test check that quitting was
        // requested, and how often, while the process lives on.
        controller = std::make_unique<upd::Controller>(
            &host, [this] { return mayQuit; }, [this] { ++quits; }, [this] { return busy; }, t);
        controller->onNotice = [this](const QString& display) { notices << display; };
        serveInstaller(installer);
    }
    // The controller goes first, while the fields its callbacks reach through this pointer all
    // still exist.
    ~Rig() { controller.reset(); }

    // Describes the installer bytes as they are at the time of the call. A test that swaps
    // installer has to do so before calling this, or the description will not fit the file that is
    // served.
    QJsonObject description(int build) const
    {
        QJsonObject o = updtest::feedDescription(build, QStringLiteral("2027.1 beta"), installer);
        o.insert(QStringLiteral("notes"), QStringLiteral("Faster start.\n\nFixes the mixer."));
        return o;
    }
    // Signs the payload with the Rig's key, which the environment trusts. Changes made to the
    // payload before this call are therefore validly signed, and a second call replaces the
    // earlier answer.
    void serveFeed(const QJsonObject& payload)
    {
        server.answer(QStringLiteral("/feed/beta/latest.json"), {200, key.envelope(QJsonDocument(payload).toJson())});
    }
    void serveInstaller(const QByteArray& bytes, int build = 23)
    {
        // The pause after each chunk stretches the download, so a test has time to see the .part
        // file and the downloading state.
        updtest::Answer a(200, bytes);
        a.chunkDelayMs = 15;
        server.answer(QStringLiteral("/files/Morvellan-build%1-Setup.exe").arg(build), a);
    }
    upd::UpdateWindow* window() const { return controller->window(); }
    upd::Banner* banner() const { return controller->banner(); }
    QString note() const { return window()->noteLabel()->text(); }
    // The finished file's path. While the download runs, the data sits under the same name with
    // .part added.
    QString target(int build = 23) const
    {
        return updatesFolder() + QStringLiteral("/Morvellan-build%1-Setup.exe").arg(build);
    }
    bool idle() const { return !controller->isChecking(); }
    // Idle only means that no feed check is running. An offer may still be held back because the
    // program is busy, and a download may still be going on.
    bool waitIdle() { return updtest::waitFor([this] { return idle(); }); }
    bool windowShows(const QString& noteStart)
    {
        return updtest::waitFor([&] { return window()->isVisible() && note().startsWith(noteStart); });
    }
};

// Serves twice: alone it is the note of an ordinary offer, and behind "Downloaded. " it is the
// note of the ready step.
const QString kRestartNote =
    QStringLiteral("Restarts Morvellan. It asks about unsaved changes first, and the system asks for permission to install.");

} // namespace

// Follows the good path from the offer to the started installer. The last button is pressed twice,
// first with quitting refused and then with it allowed.
TEST(UpdateController, UpdateNowStreamsVerifiesAndStartsTheInstaller)
{
    Rig rig;
    rig.serveFeed(rig.description(23));
    rig.controller->checkNow();
    EXPECT_EQ(rig.banner()->titleLabel()->text(), QStringLiteral("Checking for updates..."));
    ASSERT_TRUE(rig.windowShows(kRestartNote));
    EXPECT_FALSE(rig.banner()->isVisible());
    EXPECT_EQ(rig.window()->primaryButton()->text(), QStringLiteral("Update now"));
    EXPECT_EQ(rig.window()->secondaryButton()->text(), QStringLiteral("Later"));
    EXPECT_EQ(rig.window()->build(), 23);

    rig.window()->primaryButton()->click();
    EXPECT_TRUE(rig.controller->isDownloading());
    // The .part file exists only for a while, so the waiting condition also watches for it. Once
    // seen, sawPart stays true even though the file is gone when the wait ends.
    bool sawPart = false;
    ASSERT_TRUE(updtest::waitFor([&] {
        sawPart = sawPart || QFileInfo::exists(rig.target() + QStringLiteral(".part"));
        return rig.note().startsWith(QStringLiteral("Downloaded. "));
    }));
    EXPECT_TRUE(sawPart);
    EXPECT_FALSE(QFileInfo::exists(rig.target() + QStringLiteral(".part")));
    EXPECT_EQ(rig.note(), QStringLiteral("Downloaded. ") + kRestartNote);
    EXPECT_EQ(rig.server.lastUserAgent, net::versionedUserAgent().toUtf8());
    // Fixes the running build at 22. That is why build 23 counts as an update in these tests and a
    // feed offering build 22 means up to date.
    EXPECT_TRUE(rig.server.lastUserAgent.startsWith("Morvellan/2027.0.0 (build 22; linux-x64; "));
    EXPECT_TRUE(rig.controller->isInstalling());
    EXPECT_EQ(rig.window()->primaryButton()->text(), QStringLiteral("Restart and update"));

    rig.mayQuit = false; // the user cancelled saving: nothing happens
    rig.window()->primaryButton()->click();
    EXPECT_EQ(rig.quits, 0);
    rig.mayQuit = true;
    rig.window()->primaryButton()->click();
    EXPECT_EQ(rig.quits, 1);
    // The installer is a separate process, so its record can appear some time after the quit was
    // requested.
    ASSERT_TRUE(updtest::waitFor([&] { return QFileInfo::exists(rig.record); }));
    QFile argv(rig.record);
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(argv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), upd::installerArguments(23));
}

// Checks the user asked for must show their refusal on the banner, with an OK button and without
// opening the window.
TEST(UpdateController, RefusedFeedsAndAddressesReachTheBannerWhenAsked)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
        QString text;
    };
    const Case cases[] = {
        {"a flipped byte",
         [](Rig& r) {
             QJsonObject e = r.key.envelopeObject(QJsonDocument(r.description(23)).toJson());
             QByteArray p = QByteArray::fromBase64(e.value(QStringLiteral("payload")).toString().toLatin1());
             // Changes a single bit after signing. For example, 0x61 ('a') would become 0x41
             // ('A'). The signature still belongs to the old bytes, so the check has to fail
             // before the payload is used.
             p[10] = char(p[10] ^ 0x20);
             e.insert(QStringLiteral("payload"), QString::fromLatin1(p.toBase64()));
             r.server.answer(QStringLiteral("/feed/beta/latest.json"), {200, QJsonDocument(e).toJson()});
         },
         QStringLiteral("The update feed could not be trusted: its signature is not valid.")},
        {"S at the group order",
         [](Rig& r) {
             QJsonObject e = r.key.envelopeObject(QJsonDocument(r.description(23)).toJson());
             QByteArray sig = QByteArray::fromBase64(e.value(QStringLiteral("signature")).toString().toLatin1());
             static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 0x10};
             // S fills bytes 32 to 63 of the signature, so the first half stays as it was signed
             // and only S is replaced. The refusal reads the same as for the flipped byte: the
             // banner does not tell which part of the check failed.
             for (int i = 0; i < 32; ++i)
                 sig[32 + i] = char(order[i]);
             e.insert(QStringLiteral("signature"), QString::fromLatin1(sig.toBase64()));
             r.server.answer(QStringLiteral("/feed/beta/latest.json"), {200, QJsonDocument(e).toJson()});
         },
         QStringLiteral("The update feed could not be trusted: its signature is not valid.")},
        {"http elsewhere", [](Rig&) { qputenv("MORVELLAN_UPDATE_URL", "http://updates.example/latest.json"); },
         QStringLiteral("The update address is not https.")},
        {"no feed", [](Rig&) {}, QStringLiteral("Could not reach the update server (")},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Runs after the constructor, which would otherwise overwrite a changed address. The
        // change still counts because the controller reads the address when a check starts.
        c.setUp(rig);
        rig.controller->checkNow();
        ASSERT_TRUE(updtest::waitFor([&] {
            return rig.banner()->titleLabel()->text() == QStringLiteral("Could not update Morvellan");
        })) << c.name;
        EXPECT_TRUE(rig.banner()->textLabel()->text().startsWith(c.text))
            << c.name << ": " << rig.banner()->textLabel()->text().toStdString();
        EXPECT_EQ(rig.banner()->plainButton()->text(), QStringLiteral("OK")) << c.name;
        // A refusal stays until the user closes it, unlike the up to date message, which has a
        // timer of 8000 ms.
        EXPECT_FALSE(rig.banner()->autoHideTimer()->isActive()) << c.name;
        EXPECT_FALSE(rig.window()->isVisible()) << c.name;
    }
}

TEST(UpdateController, UpToDateAndAutomaticChecksThatOnlyLog)
{
    Rig rig;
    rig.serveFeed(rig.description(22));
    rig.controller->checkNow();
    ASSERT_TRUE(updtest::waitFor([&] {
        return rig.banner()->titleLabel()->text() == QStringLiteral("Morvellan is up to date");
    }));
    EXPECT_EQ(rig.banner()->textLabel()->text(), QStringLiteral("You have build 22; the newest published is build 22."));
    EXPECT_EQ(rig.banner()->autoHideTimer()->interval(), 8000);
    // The banner is closed here so that finding it hidden further down proves that the automatic
    // checks did not bring it back.
    rig.banner()->plainButton()->click();
    EXPECT_FALSE(rig.banner()->isVisible());

    logged.clear();
    // Both automatic checks run with the handler in place. Each has to be idle again before the
    // next step, since its log line is written while the check runs.
    const QtMessageHandler previous = qInstallMessageHandler(catchLog);
    rig.controller->autoCheck(); // up to date again: nothing shown
    ASSERT_TRUE(rig.waitIdle());
    rig.server.answer(QStringLiteral("/feed/beta/latest.json"), {200, "garbage"});
    rig.controller->autoCheck();
    ASSERT_TRUE(rig.waitIdle());
    qInstallMessageHandler(previous);
    EXPECT_FALSE(rig.banner()->isVisible());
    EXPECT_FALSE(rig.window()->isVisible());
    // The log gets the bare reason behind a prefix, without the capital letter and full stop that
    // the banner adds.
    EXPECT_TRUE(logged.contains(
        QStringLiteral("Morvellan update: the update feed could not be trusted: it is not valid JSON")))
        << logged.join(QLatin1Char('|')).toStdString();
}

TEST(UpdateController, NotSetUpAndDevelopmentCopies)
{
    {
        // The inner block ends this Rig before the next one starts, because both use the same
        // variables and the same folder.
        Rig rig;
        qunsetenv("MORVELLAN_UPDATE_URL");
        // Without an address there is nothing to fetch, so the banner is expected at once and the
        // test does not wait.
        rig.controller->checkNow();
        EXPECT_EQ(rig.banner()->titleLabel()->text(), QStringLiteral("Updates are not set up in this build"));
        EXPECT_EQ(rig.banner()->textLabel()->text(), QStringLiteral("Install the latest Morvellan from the link you were sent."));
        EXPECT_EQ(rig.banner()->autoHideTimer()->interval(), 10000);
    }
    Rig rig(false);
    rig.serveFeed(rig.description(23));
    rig.controller->autoCheck(); // a development copy never checks by itself
    EXPECT_FALSE(rig.controller->isChecking());
    rig.controller->checkNow();
    ASSERT_TRUE(rig.windowShows(QStringLiteral("This is a development build")));
    EXPECT_EQ(rig.note(), QStringLiteral("This is a development build, so it does not install updates. Use the installer for build 23."));
    // isVisibleTo tells whether the button itself is hidden, apart from whether the window is on
    // screen.
    EXPECT_FALSE(rig.window()->primaryButton()->isVisibleTo(rig.window()));
    EXPECT_EQ(rig.window()->secondaryButton()->text(), QStringLiteral("OK"));
    QTest::keyClick(rig.window(), Qt::Key_Return); // no primary: nothing
    EXPECT_FALSE(rig.controller->isDownloading());
    QTest::keyClick(rig.window(), Qt::Key_Escape); // runs OK
    EXPECT_TRUE(updtest::waitFor([&] { return !rig.window()->isVisible(); }));
}

// A required release skips the question: no click starts the download, no bubble announces it, and
// the ready step has no second button to leave it with.
TEST(UpdateController, ARequiredReleaseDownloadsAtOnceWithoutCancelOrLater)
{
    Rig rig;
    QJsonObject d = rig.description(23);
    d.insert(QStringLiteral("required"), true);
    rig.serveFeed(d);
    rig.controller->autoCheck(); // even an automatic check opens it
    // Either state will do, because the download may finish between two looks.
    ASSERT_TRUE(updtest::waitFor([&] { return rig.controller->isDownloading() || rig.controller->isInstalling(); }));
    // The primary button has to be hidden only during the download and returns in the ready step.
    // If the download is already over, the combined condition is false and the check passes.
    EXPECT_FALSE(rig.window()->primaryButton()->isVisibleTo(rig.window()) && rig.controller->isDownloading());
    EXPECT_FALSE(rig.window()->secondaryButton()->isVisibleTo(rig.window()));
    ASSERT_TRUE(updtest::waitFor([&] { return rig.note().startsWith(QStringLiteral("Downloaded. ")); }));
    EXPECT_EQ(rig.note(), QStringLiteral("Downloaded. This update fixes a problem that can damage projects. Morvellan "
                                         "saves your work, closes, updates and opens again."));
    EXPECT_FALSE(rig.window()->secondaryButton()->isVisibleTo(rig.window()));
    EXPECT_TRUE(rig.notices.isEmpty());
}

TEST(UpdateController, AFreshInstallOpensTheDownloadInTheBrowser)
{
    // Runs as a development copy on purpose: the fresh install note comes before the development
    // note, as the program installs nothing itself here.
    Rig rig(false);
    UrlCatcher catcher;
    // Until it is unset, Qt passes http addresses to this object instead of a browser. The
    // registration must end before catcher goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QJsonObject d = rig.description(23);
    // The lowest build that may update itself is now 23 and the running one is 22, so the release
    // can only be installed by hand.
    d.insert(QStringLiteral("minBuild"), 23);
    rig.serveFeed(d);
    rig.controller->checkNow();
    ASSERT_TRUE(rig.windowShows(QStringLiteral("This version needs a fresh install.")));
    EXPECT_EQ(rig.window()->primaryButton()->text(), QStringLiteral("Download Installer"));
    rig.window()->primaryButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], rig.server.url(QStringLiteral("/files/Morvellan-build23-Setup.exe")));
    EXPECT_FALSE(rig.controller->isDownloading());
    // No hits on the file show that the controller passed the address on without downloading
    // anything itself.
    EXPECT_EQ(rig.server.hits(QStringLiteral("/files/Morvellan-build23-Setup.exe")), 0);
}

TEST(UpdateController, BusyOffersWaitAndOneBubblePerNewBuild)
{
    Rig rig;
    rig.serveFeed(rig.description(23));
    rig.busy = true;
    rig.controller->checkNow();
    ASSERT_TRUE(rig.waitIdle());
    // The feed has already been read, so only the offer is waiting. Neither the window nor the
    // bubble may appear while busy holds.
    QTest::qWait(150); // a few retries while busy
    EXPECT_FALSE(rig.window()->isVisible());
    EXPECT_TRUE(rig.notices.isEmpty());
    rig.busy = false;
    // The retried offer no longer counts as asked for: it ends in the bubble.
    ASSERT_TRUE(updtest::waitFor([&] { return !rig.notices.isEmpty(); }));
    EXPECT_EQ(rig.notices, QStringList{QStringLiteral("2027.1 beta")});
    EXPECT_TRUE(rig.controller->noticePending());

    rig.controller->autoCheck();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.notices.size(), 1); // build 23 again: no second bubble
    // A higher build number gets its own bubble even though the one for 23 was never opened.
    QJsonObject next = rig.description(24);
    next.insert(QStringLiteral("display"), QStringLiteral("2027.2"));
    rig.serveFeed(next);
    rig.controller->autoCheck();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.notices, (QStringList{QStringLiteral("2027.1 beta"), QStringLiteral("2027.2")}));

    // The bubble's click shows the noticed release without fetching again.
    const int fetches = rig.server.hits(QStringLiteral("/feed/beta/latest.json"));
    rig.controller->showOffer();
    EXPECT_TRUE(rig.window()->isVisible());
    EXPECT_EQ(rig.window()->build(), 24);
    EXPECT_EQ(rig.server.hits(QStringLiteral("/feed/beta/latest.json")), fetches);
}

TEST(UpdateController, LaterAndEscapeDismissAndTheReadyStepCanBeLeft)
{
    Rig rig;
    rig.serveFeed(rig.description(23));
    rig.controller->checkNow();
    ASSERT_TRUE(rig.windowShows(kRestartNote));
    QTest::keyClick(rig.window(), Qt::Key_Escape); // "Later"
    // The dismissal is kept as a build number. It silences automatic checks for that build, while
    // checkNow still offers it.
    EXPECT_EQ(rig.controller->dismissedBuild(), 23);
    ASSERT_TRUE(updtest::waitFor([&] { return !rig.window()->isVisible(); }));
    rig.controller->autoCheck(); // dismissed: an automatic check stays quiet
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_TRUE(rig.notices.isEmpty());
    EXPECT_FALSE(rig.window()->isVisible());

    rig.controller->checkNow(); // asked: offered again
    ASSERT_TRUE(rig.windowShows(kRestartNote));
    QTest::keyClick(rig.window(), Qt::Key_Return); // "Update now"
    EXPECT_TRUE(rig.controller->isDownloading());
    QTest::keyClick(rig.window(), Qt::Key_Escape); // hides; the download goes on
    ASSERT_TRUE(updtest::waitFor([&] { return !rig.window()->isVisible(); }));
    // Accepts both states, as the download may be done by the time the window is hidden.
    EXPECT_TRUE(rig.controller->isDownloading() || rig.controller->isInstalling());
    ASSERT_TRUE(updtest::waitFor([&] { return rig.controller->isInstalling(); }));
    EXPECT_TRUE(QFileInfo::exists(rig.target()));
    // Nothing is waited for: with an installer ready, the window has to be back when the call
    // returns.
    rig.controller->checkNow(); // the window comes back
    EXPECT_TRUE(rig.window()->isVisible());

    // Leaves the ready step but keeps the verified file, which the end of this test depends on.
    rig.window()->secondaryButton()->click(); // "Later" in the ready step
    EXPECT_FALSE(rig.controller->isInstalling());
    // Counted just before the check, so exactly one more fetch proves that the controller asked
    // the server again instead of reopening the old offer.
    const int fetches = rig.server.hits(QStringLiteral("/feed/beta/latest.json"));
    rig.controller->checkNow(); // looks again
    ASSERT_TRUE(rig.windowShows(kRestartNote));
    EXPECT_EQ(rig.server.hits(QStringLiteral("/feed/beta/latest.json")), fetches + 1);

    // The verified installer on disk is reused: no second download.
    const int downloads = rig.server.hits(QStringLiteral("/files/Morvellan-build23-Setup.exe"));
    rig.window()->primaryButton()->click();
    ASSERT_TRUE(updtest::waitFor([&] { return rig.note().startsWith(QStringLiteral("Downloaded. ")); }));
    EXPECT_EQ(rig.server.hits(QStringLiteral("/files/Morvellan-build23-Setup.exe")), downloads);
}

// Each case spoils either the description or the answer for the file. Those that get as far as
// downloading must all end alike: the reason in the note, an OK button and no file left behind.
TEST(UpdateController, DownloadFailuresShowInTheWindowAndLeaveNoPart)
{
    struct Case {
        const char* name;
        std::function<void(Rig&, QJsonObject&)> setUp;
        QString text;
    };
    const Case cases[] = {
        {"size 0", [](Rig&, QJsonObject& d) { d.insert(QStringLiteral("size"), 0); }, {}},
        {"one byte",
         [](Rig& r, QJsonObject& d) {
             // The installer is more than 200000 bytes long, so the data soon passes the single
             // byte that was announced.
             d.insert(QStringLiteral("size"), 1);
             Q_UNUSED(r);
         },
         QStringLiteral("Could not update Morvellan: The download was larger than the release says it is.")},
        {"a bad digest",
         [](Rig&, QJsonObject& d) { d.insert(QStringLiteral("sha256"), QString(64, QLatin1Char('0'))); },
         QStringLiteral("Could not update Morvellan: The downloaded installer does not match the signed release, so it "
                        "was deleted.")},
        {"not found", [](Rig& r, QJsonObject&) { r.server.answers.remove(QStringLiteral("/files/Morvellan-build23-Setup.exe")); },
         QStringLiteral("Could not update Morvellan: The download failed (")},
        {"truncated",
         [](Rig& r, QJsonObject&) {
             r.server.answer(QStringLiteral("/files/Morvellan-build23-Setup.exe"),
                             {200, r.installer, 1000, false, QByteArray::number(r.installer.size())});
         },
         QStringLiteral("Could not update Morvellan: The download failed (")},
        {"stalled",
         [](Rig& r, QJsonObject&) {
             // Nothing but the 2000 ms download limit ends this case, so it takes about that long.
             r.server.answer(QStringLiteral("/files/Morvellan-build23-Setup.exe"), {200, r.installer, 1000, true});
         },
         QStringLiteral("Could not update Morvellan: The download failed (")},
    };
    for (const Case& c : cases) {
        Rig rig;
        QJsonObject d = rig.description(23);
        // Edits the description before serveFeed signs it. The wrong size and digest thus carry a
        // valid signature, and only comparing them with the downloaded bytes can reveal them.
        c.setUp(rig, d);
        if (QString(c.text).isEmpty()) { // size 0 is refused by the reader before any download
            rig.serveFeed(d);
            rig.controller->checkNow();
            // No offer was opened, so the reason goes to the banner and not to the window's note.
            ASSERT_TRUE(updtest::waitFor([&] { return rig.banner()->textLabel()->text().contains(QStringLiteral("implausible size")); }))
                << c.name;
            continue;
        }
        rig.serveFeed(d);
        rig.controller->checkNow();
        ASSERT_TRUE(rig.windowShows(kRestartNote)) << c.name;
        rig.window()->primaryButton()->click();
        ASSERT_TRUE(updtest::waitFor([&] { return rig.note().startsWith(QStringLiteral("Could not update")); })) << c.name;
        EXPECT_TRUE(rig.note().startsWith(c.text)) << c.name << ": " << rig.note().toStdString();
        EXPECT_FALSE(rig.controller->isDownloading()) << c.name;
        EXPECT_EQ(rig.window()->secondaryButton()->text(), QStringLiteral("OK")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(rig.target() + QStringLiteral(".part"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(rig.target())) << c.name;
    }
}

TEST(UpdateController, AFailedInstallerStartOffersTheFile)
{
    Rig rig;
    // The order counts: the bytes are replaced, then served, then described. Size and digest
    // therefore match and the download succeeds, so that only starting the file can fail.
    rig.installer = "not a program for this system";
    rig.serveInstaller(rig.installer);
    rig.serveFeed(rig.description(23));
    rig.controller->checkNow();
    ASSERT_TRUE(rig.windowShows(kRestartNote));
    rig.window()->primaryButton()->click();
    ASSERT_TRUE(updtest::waitFor([&] { return rig.note().startsWith(QStringLiteral("Downloaded. ")); }));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    rig.window()->primaryButton()->click();
    // A failed start must leave the program running, even though mayQuit would have allowed it to
    // close.
    EXPECT_EQ(rig.quits, 0);
    EXPECT_EQ(rig.note(), QStringLiteral("Could not start the installer: The system would not start the installer (code 8)."));
    EXPECT_EQ(rig.window()->primaryButton()->text(), QStringLiteral("Show File"));
    rig.window()->primaryButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The button opens the folder that holds the installer, not the installer itself.
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(updatesFolder()));
    EXPECT_TRUE(QFileInfo::exists(rig.target())); // kept for the next attempt
}

TEST(UpdateController, AutomaticChecksFollowTheSettingAndTheTimers)
{
    Rig rig;
    rig.serveFeed(rig.description(22));
    EXPECT_FALSE(rig.controller->checkTimer()->isActive()); // the main window starts them
    // 12 hours: 12 * 60 * 60 * 1000 ms.
    EXPECT_EQ(rig.controller->checkTimer()->interval(), 43200000);
    app::openSettings()->setValue(settingskey::updatesAutoCheck, false);
    rig.controller->startAutomaticChecks();
    // The timer runs even with the setting off, so the setting holds back the check and not the
    // timer.
    EXPECT_TRUE(rig.controller->checkTimer()->isActive());
    // The first check would be due after 10 ms, so 100 ms without a fetch is enough to show that
    // it was skipped.
    QTest::qWait(100);
    EXPECT_EQ(rig.server.hits(QStringLiteral("/feed/beta/latest.json")), 0);
    app::openSettings()->setValue(settingskey::updatesAutoCheck, true);
    // Starting again schedules another first check. Exactly one fetch is expected, because the
    // repeating timer is still hours away.
    rig.controller->startAutomaticChecks();
    ASSERT_TRUE(updtest::waitFor([&] { return rig.server.hits(QStringLiteral("/feed/beta/latest.json")) == 1; }));
}

TEST(UpdateController, TheDownloadedStepWaitsWhileBusy)
{
    Rig rig;
    rig.serveFeed(rig.description(23));
    rig.controller->checkNow();
    ASSERT_TRUE(rig.windowShows(kRestartNote));
    rig.window()->primaryButton()->click();
    rig.busy = true; // playback starts during the download
    // The end of the download is not yet the ready step. In between the controller reports neither
    // downloading nor installing, until a retry finds busy cleared.
    ASSERT_TRUE(updtest::waitFor([&] { return !rig.controller->isDownloading(); }));
    QTest::qWait(150);
    EXPECT_FALSE(rig.controller->isInstalling());
    EXPECT_FALSE(rig.note().startsWith(QStringLiteral("Downloaded. ")));
    rig.busy = false;
    ASSERT_TRUE(updtest::waitFor([&] { return rig.note().startsWith(QStringLiteral("Downloaded. ")); }));
    EXPECT_TRUE(rig.controller->isInstalling());
}

#include "UpdateControllerTest.moc"
