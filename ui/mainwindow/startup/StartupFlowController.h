#pragma once
// The start-up window. It shows the start screen with a fade, runs the work
// that follows its first appearance in a fixed order (recovery offer, welcome
// card, pre-building the main window while the user is idle, queued projects
// and links), hands the user's pick to the main window it owns, and brings the
// start screen back when the main window asks to go home. Nothing of it is
// stored. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class MainWindow;
class MorvellanDashboard;
class QStackedWidget;
class QTimer;
struct TemplateRequest;
namespace collab { struct Share; struct ShareRecord; struct Version; }

/** Milliseconds since the last mouse, key, wheel, touch or gesture input the
    application saw. */
class InputIdleWatch : public QObject
{
public:
    explicit InputIdleWatch(QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    qint64 idleMs() const { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

class StartupFlowController : public QWidget
{
public:
    StartupFlowController();
    ~StartupFlowController() override;

    /** A project path from the command line or a later launch; empty is
        ignored, a later one replaces one not yet taken. */
    void openProject(const QString& path);
    /** A link from the command line or a later launch: queued as a project
        or pack link, else dropped. */
    void openLink(const QString& link);
    /** Centres the window on the primary screen, then shows the start screen
        from the event loop. */
    void presentCentred();
    /** Shows the window, fades the start screen in and schedules the
        recovery offer after the first paint (1500 ms at the latest). */
    void showDashboard();

    /** What builds the main window; the default makes one without parent. */
    static std::function<MainWindow*()>& mainWindowFactory();
    /** Replaces the recovery offer's work (tests); empty: the crash-report offer
        and the Recover Unsaved Work prompt, unless a project path is pending. */
    static std::function<void(StartupFlowController&)>& recoveryStep();
    /** The ready-copy request; empty: the plug-in layer's. */
    static std::function<void()>& readyCopyRequest();
    /** The system's idle time in ms, negative when it cannot say; empty: the X server's. */
    static std::function<qint64()>& systemIdleMs();
    /** The command line the flow reads; empty: the application's. */
    static QStringList& argumentOverride();
    /** Forgets the once-per-process guards (tests). */
    static void resetProcessGuards();

    QStringList projectLinks;
    QString pendingPath;
    QStringList packLinks;
    bool handOverReady = false;
    bool openRetryScheduled = false;
    bool escapeSkipped = false;
    bool welcomeChecked = false;
    bool welcomeShowing = false;
    int welcomeRetries = 0;
    bool recoveryOffered = false;
    MainWindow* mainWindow = nullptr;
    QStackedWidget* pages = nullptr;
    MorvellanDashboard* dashboard = nullptr;
    bool prewarmed = false;
    int prewarmRetries = 0;
    InputIdleWatch* idleWatch = nullptr;
    QTimer* readyCopyTimer = nullptr;

    /** Runs the recovery offer once per process. */
    void offerRecovery();
    void prewarmMainWindow();
    void openPendingProject();
    void openWorkspace();
    void onResumeProject();
    void onHomeRequested();
    void onDashboardLoadingComplete();
    void startDeferredWork();
    /** Takes the first queued project link once no modal window or welcome
        card is up (250 ms steps), then the next on the next turn. */
    void processProjectLinks();
    /** The same for pack links: the Library page adds the pack from its link. */
    void processPackLinks();
    /** Once per launch, 1500 ms after the deferred work: asks the inbox and
        announces the first version sent back meanwhile ("While you were away"). */
    void checkCollabAtLaunch();
    QPointer<QWidget> collabNotice;

    /** Shows the welcome card when MORVELLAN_WELCOME_CARD asks for it, once no
        modal window is open (150 ms steps, at most 400); `next` runs when it is done. */
    void maybeShowWelcomeCard(std::function<void()> next);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMainWindow();
    void bringTargetForward(QWidget* target);
    /** One step of a link queue: the first link handed to `handle` with the window
        brought forward, `again` called later while something holds the front
        and on the next turn while links remain. */
    void processLinks(QStringList& queue, void (StartupFlowController::*again)(),
                      const std::function<void(const QString& link, QWidget* target)>& handle);
    void collabNoticeAttempt(const QList<collab::Share>& shares, int attempt);
    void showCollabNotice(const collab::Share& share, const collab::ShareRecord& record, const collab::Version& version);
    void bringForward();
};

/** Starts a new project of the request on a used main window (after its
    unsaved-changes question): a user template's file read anew as an
    "Untitled" project of its own identity ("Template Not Available" when it
    cannot be read), the built-in recording template with four tracks, every
    other one with none. False when nothing was made. */
bool newProjectFromTemplate(MainWindow* window, const TemplateRequest& request);

namespace startflow {

/** Restores the kept version `versionFile` of the window's open project; a
    version no longer kept shows "That version is no longer kept for this
    project". Nothing without an open project. */
void restoreVersionFromStart(MainWindow* window, const QString& versionFile);

} // namespace startflow
