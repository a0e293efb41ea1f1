#pragma once
// Keeps the program current: fetches the signed update feed shortly after the
// main window is built and then twice a day, announces a newer build through
// the notice bubble (automatic checks) or offers it in the update window (asked
// for), downloads and verifies the installer, and starts it once the main
// window has agreed to close. Messages go through the banner or the window.
// GUI thread; the network replies and timers deliver there too.

#include "extensions/updates/FileDownload.h"
#include "extensions/updates/UpdateManifest.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

namespace upd {

class Banner;
class UpdateWindow;

/** The controller's waits; tests shorten them. */
struct Timings {
    int firstCheckMs = 30000;
    int checkIntervalMs = 43200000;
    int busyRetryMs = 30000;
    int feedTimeoutMs = 20000;
    int downloadTimeoutMs = 60000;
};

class Controller : public QObject
{
public:
    Controller(QWidget* parent, std::function<bool()> canQuitForInstall, std::function<void()> quitForInstall,
               std::function<bool()> isBusy, Timings timings = {});
    ~Controller() override;

    /** Called with a release's display text to pop the notice bubble. */
    std::function<void(const QString&)> onNotice;

    /** One automatic check after the first-check wait, then the check timer. */
    void startAutomaticChecks();
    void autoCheck();
    /** "Check for Updates...". */
    void checkNow();
    /** The notice bubble's click. */
    void showOffer();
    /** Shows the window in the offer (0), progress (1) or ready (2) stage. */
    void showWindowForShot(const Manifest& release, int stage);

    void offer(const Manifest& release);
    void ready(const QString& installerPath);
    void install(const QString& installerPath, int build);

    Banner* banner() const { return m_banner; }
    UpdateWindow* window() const { return m_window; }
    QTimer* checkTimer() const { return m_checkTimer; }
    QNetworkAccessManager* network() const { return m_network; }
    const Manifest& offered() const { return m_offered; }
    int dismissedBuild() const { return m_dismissedBuild; }
    bool noticePending() const { return m_noticePending; }
    bool isDownloading() const { return m_downloading; }
    bool isInstalling() const { return m_installing; }
    bool isChecking() const { return !m_feedReply.isNull(); }

private:
    void fetchFeed();
    void onFeedReply(QNetworkReply* reply);
    void upToDate(int build);
    void error(const QString& message);
    void beginDownload(const Manifest& release);
    void saveDownload(const Manifest& release);
    void cancelDownload();
    void dismiss(const Manifest& release);
    void closeWindow();
    void hideBanner();

    std::function<bool()> m_canQuitForInstall;
    std::function<void()> m_quitForInstall;
    std::function<bool()> m_isBusy;
    std::function<void(const Manifest&)> m_onOffer;
    std::function<void(int)> m_onUpToDate;
    std::function<void(const QString&)> m_onError;
    std::function<void(std::int64_t, std::int64_t)> m_onProgress;
    std::function<void(const QString&)> m_onReady;

    Timings m_timings;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_feedReply;
    FileDownload m_download;
    Manifest m_downloadManifest;
    QPointer<Banner> m_banner;
    QPointer<UpdateWindow> m_window;
    QTimer* m_checkTimer;
    Manifest m_offered;
    int m_dismissedBuild = 0;
    int m_highestNoticedBuild = 0;
    bool m_noticePending = false;
    bool m_manualCheck = false;
    bool m_downloading = false;
    bool m_installing = false;
};

/** The first character upper-cased and a full stop unless one ends it. */
QString asSentence(const QString& message);

} // namespace upd
