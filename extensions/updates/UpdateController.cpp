/*
 * Takes an update from the feed request to the start of the installer. Automatic and asked-for
 * checks share one path, fetchFeed() to onFeedReply(), whose outcome reaches offer(), upToDate()
 * or error() through the m_on... callbacks. m_manualCheck records that the user is waiting for an
 * answer; without it, an up-to-date result shows nothing and a failed check is only logged. An
 * accepted offer goes through beginDownload(), ready() and install(), with m_downloading and
 * m_installing marking the stage, so that checks and clicks arriving meanwhile do not start a
 * second run.
 */
#include "extensions/updates/UpdateController.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/updates/CachedInstaller.h"
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/UpdateBanner.h"
#include "extensions/updates/UpdateFeed.h"
#include "extensions/updates/UpdateWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWidget>

namespace upd {
namespace {

const char* kRestartNote =
    "Restarts Morvellan. It asks about unsaved changes first, and the system asks for permission to install.";

// Only a value that parses as the number 1 counts: "true" leaves ok false, and "2" parses but is
// refused.
bool allowedByEnvironment()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("MORVELLAN_UPDATE_ALLOW_DEV", &ok);
    return ok && value == 1;
}

} // namespace

QString asSentence(const QString& message)
{
    // An empty message has no first character to change, so s[0] below needs this return.
    // Otherwise "no route" becomes "No route.", while "Timed out." stays as it is.
    if (message.isEmpty())
        return message;
    QString s = message;
    s[0] = s[0].toUpper();
    if (!s.endsWith(QLatin1Char('.')))
        s += QLatin1Char('.');
    return s;
}

Controller::Controller(QWidget* parent, std::function<bool()> canQuitForInstall, std::function<void()> quitForInstall,
                       std::function<bool()> isBusy, Timings timings)
    : QObject(parent), m_canQuitForInstall(std::move(canQuitForInstall)), m_quitForInstall(std::move(quitForInstall)),
      m_isBusy(std::move(isBusy)), m_timings(timings)
{
    m_network = new QNetworkAccessManager(this);
    // Both widgets belong to the parent and may be destroyed before the controller. The QPointer
    // members then turn null, which is why they are tested before use.
    m_banner = new Banner(parent);
    m_window = new UpdateWindow(parent);
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(m_timings.checkIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { autoCheck(); });

    m_download.network = m_network;
    m_download.makeNetworkRequest = [](const QUrl& url) { return net::makeUpdateRequest(url); };
    m_download.transferTimeoutMs = m_timings.downloadTimeoutMs;
    // The fraction passed in is ignored; the window is given the byte counts instead.
    m_download.onProgress = [this](double) {
        if (m_onProgress)
            m_onProgress(m_download.received(), m_download.size());
    };
    // m_downloading is still true when this runs. On failure error() relies on that to report in
    // the window rather than in the banner; on success m_onReady clears it.
    m_download.onFinished = [this](bool ok, const QString& message) {
        if (ok) {
            m_onReady(m_download.target());
            return;
        }
        // Receiving more bytes than the manifest's size gets its own wording, in place of the
        // downloader's message.
        m_onError(m_download.received() > m_download.size()
                      ? QStringLiteral("the download was larger than the release says it is")
                      : message);
    };

    m_onOffer = [this](const Manifest& m) { offer(m); };
    m_onUpToDate = [this](int build) { upToDate(build); };
    m_onError = [this](const QString& message) { error(message); };
    m_onProgress = [this](std::int64_t received, std::int64_t total) {
        if (m_window)
            m_window->setProgress(received, total);
    };
    m_onReady = [this](const QString& path) {
        m_downloading = false;
        ready(path);
    };
}

Controller::~Controller()
{
    // The download's callbacks capture this, so it is stopped here, while the members and the
    // network manager still exist.
    m_download.abort();
}

void Controller::startAutomaticChecks()
{
    // Both waits count from this call: with the default timings the checks fall at 30 seconds, 12
    // hours, 24 hours and so on. Passing this as context drops the single shot if the controller
    // is destroyed first.
    QTimer::singleShot(m_timings.firstCheckMs, this, [this] { autoCheck(); });
    m_checkTimer->start();
}

void Controller::autoCheck()
{
    // The setting is read at each check, so switching it off takes effect without stopping the
    // timer.
    if (!app::openSettings()->value(settingskey::updatesAutoCheck, true).toBool())
        return;
    if (!isInstalledCopy() && !allowedByEnvironment())
        return;
    // An automatic check must not disturb a request, a download or a message already on screen.
    // The skipped check is not queued; the next timer tick tries again.
    if (m_feedReply || m_downloading || (m_banner && m_banner->isVisible()) || (m_window && m_window->isVisible()))
        return;
    fetchFeed();
}

void Controller::checkNow()
{
    // A release already announced by the bubble is offered from m_offered without asking the
    // server again.
    if (m_noticePending) {
        showOffer();
        return;
    }
    if (!updatesConfigured()) {
        if (m_banner)
            m_banner->show(QStringLiteral("Updates are not set up in this build"),
                           QStringLiteral("Install the latest Morvellan from the link you were sent."), QString(), {},
                           QStringLiteral("OK"), [this] { hideBanner(); }, 10000);
        return;
    }
    if (!m_downloading && !m_installing) {
        // Set before fetchFeed(), which returns at once if an automatic request is under way. That
        // request's reply then counts as the answer to the user.
        m_manualCheck = true;
        if (m_banner)
            m_banner->show(QStringLiteral("Checking for updates..."), QString(), QString(), {}, QString(), {}, 0);
        fetchFeed();
        return;
    }
    // While a download or install step is open, asking again only brings its window forward.
    if (m_window && m_window->build() > 0)
        m_window->present();
}

void Controller::showOffer()
{
    // With nothing announced this falls back to a fresh check. The two methods cannot call each
    // other endlessly, because checkNow() comes back here only when m_noticePending is true.
    if (!m_noticePending) {
        checkNow();
        return;
    }
    if (!m_downloading && !m_installing) {
        // Marks the offer as asked for, so offer() opens the window instead of announcing the
        // release again, and ignores an earlier "Later".
        m_manualCheck = true;
        offer(m_offered);
        return;
    }
    if (m_window && m_window->build() > 0)
        m_window->present();
}

void Controller::fetchFeed()
{
    if (m_feedReply)
        return;
    if (!updatesConfigured()) {
        m_onError(QStringLiteral("updates are not configured in this build"));
        return;
    }
    const QUrl address(expandFeedTemplate(feedUrl(), kOwnBuild, app::versionString(), QLatin1String(kChannel),
                                          QLatin1String(kPlatform)));
    // Tested after the placeholders are filled in, so the check covers the exact address that is
    // requested.
    if (!acceptableFeedUrl(address)) {
        m_onError(QStringLiteral("the update address is not https"));
        return;
    }
    QNetworkRequest request = net::makeUpdateRequest(address);
    // Bypasses Qt's own cache, while the header below asks caches along the way to revalidate; a
    // stale feed would hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(m_timings.feedTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_feedReply = reply;
    connect(reply, &QNetworkReply::finished, reply, [this, reply] { onFeedReply(reply); });
}

void Controller::onFeedReply(QNetworkReply* reply)
{
    // The reply is still emitting finished, so it must not be deleted directly here.
    reply->deleteLater();
    // Cleared before any outcome is handled, so that isChecking() is false by then and a new check
    // can start.
    if (reply == m_feedReply.data())
        m_feedReply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        m_onError(QStringLiteral("could not reach the update server (%1)").arg(reply->errorString()));
        return;
    }
    // At most 1 MiB is handed to the reader, however much the server sent.
    const QByteArray bytes = reply->read(1048576);
    // reply->url() is the address after any redirects; a relative installer address is resolved
    // against it.
    const FeedResult result = readUpdateFeed(bytes, reply->url(), builtInTrustedKeys(), kOwnBuild,
                                             QLatin1String(kChannel), QLatin1String(kPlatform));
    if (!result.ok)
        m_onError(result.error);
    else if (result.manifest.build <= kOwnBuild)
        m_onUpToDate(result.manifest.build);
    else
        m_onOffer(result.manifest);
}

void Controller::upToDate(int build)
{
    if (!m_manualCheck)
        return;
    m_manualCheck = false;
    if (m_banner)
        m_banner->show(QStringLiteral("Morvellan is up to date"),
                       QStringLiteral("You have build %1; the newest published is build %2.").arg(kOwnBuild).arg(build),
                       QString(), {}, QStringLiteral("OK"), [this] { hideBanner(); }, 8000);
}

void Controller::error(const QString& message)
{
    // Logged before the decision to stay quiet, so failed automatic checks still leave a trace.
    qWarning("Morvellan update: %s", qPrintable(message));
    const bool tell = m_manualCheck || m_downloading;
    m_manualCheck = false;
    if (!tell)
        return;
    const QString sentence = asSentence(message);
    if (m_downloading) {
        m_downloading = false;
        if (m_window)
            m_window->showMessage(QStringLiteral("Could not update Morvellan: %1").arg(sentence), QString(), {},
                                  QStringLiteral("OK"), [this] { closeWindow(); });
        return;
    }
    if (m_banner)
        m_banner->show(QStringLiteral("Could not update Morvellan"), sentence, QString(), {}, QStringLiteral("OK"),
                       [this] { hideBanner(); }, 0);
}

void Controller::offer(const Manifest& release)
{
    const bool asked = m_manualCheck;
    m_manualCheck = false;
    // "Later" silences automatic offers up to that build: after dismissing 25, builds 24 and 25
    // stay quiet and 26 is offered. Required releases and asked-for checks get past this.
    if (!asked && !release.required && m_dismissedBuild >= release.build)
        return;
    if (m_isBusy && m_isBusy()) {
        hideBanner();
        // The lambda holds its own copy of the release, since the reference may be gone when the
        // timer fires. The retry repeats the tests above.
        QTimer::singleShot(m_timings.busyRetryMs, this, [this, release] { offer(release); });
        return;
    }
    m_offered = release;
    if (!asked && !release.required && onNotice) {
        m_noticePending = true;
        // The bubble pops once per build. If a later check finds build 25 again, 25 < 25 is false
        // and nothing pops, but the notice stays pending for showOffer().
        if (m_highestNoticedBuild < release.build) {
            m_highestNoticedBuild = release.build;
            onNotice(release.display);
        }
        return;
    }
    hideBanner();
    if (!m_window)
        return;
    // This build is too old to update in place, for example minBuild 24 against own build 22. It
    // is tested first, so it outranks even a required release: the browser fetches the installer
    // and no download starts here.
    if (release.minBuild > kOwnBuild) {
        m_window->showOffer(release,
                            QStringLiteral("This version needs a fresh install. Run the installer; your projects are kept."),
                            QStringLiteral("Download Installer"),
                            [this, release] {
                                QDesktopServices::openUrl(release.url);
                                closeWindow();
                            },
                            QStringLiteral("Later"), [this, release] { dismiss(release); });
    } else if (!isInstalledCopy() && !allowedByEnvironment()) {
        m_window->showOffer(release,
                            QStringLiteral("This is a development build, so it does not install updates. Use the "
                                           "installer for build %1.")
                                .arg(release.build),
                            QString(), {}, QStringLiteral("OK"), [this] { closeWindow(); });
    } else if (release.required) {
        // A required release gets no buttons, and its download starts at once.
        m_window->showOffer(release, QString(), QString(), {}, QString(), {});
        beginDownload(release);
    } else {
        m_window->showOffer(release, QLatin1String(kRestartNote), QStringLiteral("Update now"),
                            [this, release] { beginDownload(release); }, QStringLiteral("Later"),
                            [this, release] { dismiss(release); });
    }
}

void Controller::dismiss(const Manifest& release)
{
    m_dismissedBuild = release.build;
    // "Later" in the ready step ends that step, so Check now looks again.
    m_installing = false;
    hideBanner();
    closeWindow();
}

void Controller::beginDownload(const Manifest& release)
{
    // Must be set before saveDownload(), which can reach m_onReady in the same call when a
    // verified installer is already on disk; that callback clears it again.
    m_downloading = true;
    m_installing = false;
    // An empty action is passed for a required release, so it has no cancel handler.
    if (m_window)
        m_window->showProgress(release.required ? UpdateWindow::Action() : [this] { cancelDownload(); });
    saveDownload(release);
}

void Controller::saveDownload(const Manifest& release)
{
    if (m_download.isRunning())
        return;
    // An installer that was already fetched and verified skips the download and goes straight to
    // the ready step.
    const QString verified = findVerifiedInstaller(release);
    if (!verified.isEmpty()) {
        m_onReady(verified);
        return;
    }
    QDir().mkpath(updatesFolder());
    // Runs only once a download is really needed, after the folder has been created.
    removeOldInstallers(release);
    m_downloadManifest = release;
    FileDownload::Request request;
    request.url = release.url;
    request.size = release.size;
    request.sha256 = release.sha256;
    request.target = updatesFolder() + QLatin1Char('/') + installerFileName(release);
    request.what = QStringLiteral("installer");
    request.source = QStringLiteral("signed release");
    m_download.start(request);
}

void Controller::cancelDownload()
{
    m_download.abort();
    m_downloading = false;
    closeWindow();
}

void Controller::ready(const QString& installerPath)
{
    if (m_isBusy && m_isBusy()) {
        // The program is busy, so the prompt waits and asks again after busyRetryMs, for as long
        // as the work lasts.
        QTimer::singleShot(m_timings.busyRetryMs, this, [this, installerPath] { ready(installerPath); });
        return;
    }
    m_installing = true;
    if (!m_window)
        return;
    const Manifest release = m_offered;
    const QString note = QStringLiteral("Downloaded. ")
        + (release.required ? QStringLiteral("This update fixes a problem that can damage projects. Morvellan saves "
                                             "your work, closes, updates and opens again.")
                            : QLatin1String(kRestartNote));
    // A required release has no "Later" and so no way to dismiss this step from its buttons.
    m_window->showMessage(note, QStringLiteral("Restart and update"),
                          [this, installerPath, release] { install(installerPath, release.build); },
                          release.required ? QString() : QStringLiteral("Later"),
                          release.required ? UpdateWindow::Action() : [this, release] { dismiss(release); });
}

void Controller::install(const QString& installerPath, int build)
{
    // The main window may refuse, for instance over unsaved changes. The ready message then stays
    // up, so the button can be pressed again.
    if (m_canQuitForInstall && !m_canQuitForInstall())
        return;
    QString reason;
    // The program quits only after the installer has started; if the start fails it keeps running
    // and shows the reason.
    if (launchInstaller(installerPath, build, &reason)) {
        if (m_quitForInstall)
            m_quitForInstall();
        return;
    }
    if (!m_window)
        return;
    const QString folder = QFileInfo(installerPath).absolutePath();
    m_window->showMessage(QStringLiteral("Could not start the installer: %1").arg(asSentence(reason)),
                          QStringLiteral("Show File"),
                          [this, folder] {
                              QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                              closeWindow();
                          },
                          QStringLiteral("OK"), [this] { closeWindow(); });
}

void Controller::showWindowForShot(const Manifest& release, int stage)
{
    m_offered = release;
    if (!m_window)
        return;
    m_window->showOffer(release, QLatin1String(kRestartNote), QStringLiteral("Update now"), {},
                        QStringLiteral("Later"), [this] { closeWindow(); });
    // Stages build on each other: stage 2 passes through the offer and the progress view first.
    // The progress is fixed at four tenths, so a size of 1000 shows 400 received.
    if (stage >= 1) {
        m_window->showProgress([this] { closeWindow(); });
        m_window->setProgress(release.size * 4 / 10, release.size);
    }
    if (stage >= 2)
        m_window->showMessage(QStringLiteral("Downloaded. ") + QLatin1String(kRestartNote),
                              QStringLiteral("Restart and update"), {}, QStringLiteral("Later"),
                              [this] { closeWindow(); });
}

void Controller::closeWindow()
{
    if (m_window)
        m_window->close();
}

void Controller::hideBanner()
{
    if (m_banner)
        m_banner->hide();
}

} // namespace upd
