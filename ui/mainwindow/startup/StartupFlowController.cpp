/*
 * Drives the launch from the first window to an open project, as a chain of event-loop steps
 * rather than one blocking routine. presentCentred leads to showDashboard, whose finished or
 * skipped fade emits loadingComplete; that signal starts the welcome card check, and after it
 * startDeferredWork sets handOverReady and drains what has queued up. Until then project paths
 * wait in pendingPath and links in two lists, and steps that would clash with a modal window retry
 * by timer. openWorkspace hands a pick to the main window, built on demand or earlier by
 * prewarmMainWindow. Work limited to once per process is tracked in a static ProcessGuards, the
 * other progress in the controller's fields.
 */
#include "ui/mainwindow/startup/StartupFlowController.h"

#include "model/ProjectOpen.h"
#include "model/ProjectState.h"
#include "model/RecentProjects.h"
#include "plugins/readycopy/ReadyCopyPlan.h"
#include "services/collab/CollabDialogSteps.h"
#include "services/collab/CollabRecords.h"
#include "services/collab/Links.h"
#include "services/collab/ServiceAddress.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/kit/UserIdle.h"
#include "ui/startscreen/CrashOffer.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/RecoveryDialog.h"
#include "ui/startscreen/ProjectVersions.h"
#include "ui/startscreen/StartPages.h"
#include "ui/startscreen/StartTemplates.h"
#include "ui/startscreen/StartControls.h"
#include "ui/startscreen/StartupTimingHooks.h"
#include "ui/startscreen/TemplateSketch.h"
#include "ui/startscreen/ThemeSwitch.h"
#include "ui/startscreen/WelcomeCard.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The flags are set just before their work starts or is scheduled and outlive any one controller,
// so a second controller in the same process does not repeat that work. lastWaitReason only keeps
// the timing log from repeating the same line at each retry.
struct ProcessGuards
{
    bool recovery = false;
    bool devOpen = false;
    bool readyCopies = false;
    bool collabCheck = false;
    QString lastWaitReason;
};

// A function-local static, built on first use and shared by every controller in the process.
ProcessGuards& guards()
{
    static ProcessGuards g;
    return g;
}

// Letter case counts only where the file system ignores it (Windows-style paths).
bool samePathIgnoringCase(const QString& a, const QString& b)
{
    // An empty path equals nothing, not even another empty one, so an untitled project with no
    // path does not count as the project already open.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return RecentProjects::sameProject(RecentProjects::entryKey(a), RecentProjects::entryKey(b));
}

// Entry 0 is taken as the program name, as in Qt's own list, so an override needs one too:
// prewarmMainWindow treats a size above 1 as real arguments being present.
QStringList arguments()
{
    const QStringList& override = StartupFlowController::argumentOverride();
    return override.isEmpty() ? QCoreApplication::arguments() : override;
}

bool anyDashDashArgument()
{
    for (const QString& a : arguments())
        if (a.startsWith(QLatin1String("--")))
            return true;
    return false;
}

bool noPrewarmRequested()
{
    bool ok = false;
    // Base 0 lets the number carry a prefix, so "1" and "0x10" both switch pre-building off.
    // Unset, "0" and text such as "yes" leave it on, because a failed conversion clears ok.
    const int v = qEnvironmentVariable("MORVELLAN_NO_PREWARM").toInt(&ok, 0);
    return ok && v != 0;
}

/** Fires its function on the first paint of any watched object, once, from the event loop. */
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QObject* parent, std::function<void()> fn)
        : QObject(parent)
        , m_fn(std::move(fn))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The paint event is only observed, not consumed, so the watched widget still draws
        // itself.
        if (event->type() == QEvent::Paint)
            fire();
        return QObject::eventFilter(watched, event);
    }

    void fire()
    {
        // Both the paint and the fallback timer of showDashboard can arrive here; deleteLater
        // leaves the object alive until the event loop runs, so the flag is what stops a second
        // call in between.
        if (m_fired)
            return;
        m_fired = true;
        std::function<void()> fn = std::move(m_fn);
        // The timer's context is the parent, not this object, which is about to be deleted and
        // would take the pending call with it. If the parent goes first, the call is dropped.
        if (fn)
            QTimer::singleShot(0, parent(), fn);
        deleteLater();
    }

private:
    std::function<void()> m_fn;
    bool m_fired = false;
};

void writeVolumeLines()
{
    const QStorageInfo volume(QCoreApplication::applicationDirPath());
    const QString root = volume.rootPath();
    startflow::addMark(QStringLiteral("vol=%1").arg(root.isEmpty() ? QStringLiteral("?") : root));
    startflow::addMark(QStringLiteral("fs=%1").arg(QString::fromUtf8(volume.fileSystemType())));
    // QStorageInfo answers -1 for an invalid volume, so no line is written then, nor for a full
    // one. The division rounds down: 5.9 GiB free gives "free=5G", and 500 MiB gives "free=0G".
    const qint64 free = volume.bytesAvailable();
    if (free > 0)
        startflow::addMark(QStringLiteral("free=%1G").arg(free / (qint64(1) << 30)));
}

} // namespace

InputIdleWatch::InputIdleWatch(QObject* parent)
    : QObject(parent)
{
    // Starting the timer here makes elapsed() valid from the outset and counts creation as input,
    // so a fresh watch has to age before anyone sees it as idle.
    m_timer.start();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool InputIdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::NativeGesture:
        // Only the time is noted; the event goes on to its receiver through the base class result.
        m_timer.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Returned by reference so that a caller can assign a replacement; the three hooks below work the
// same way, and an empty function means the default is used.
std::function<MainWindow*()>& StartupFlowController::mainWindowFactory()
{
    static std::function<MainWindow*()> factory;
    return factory;
}

std::function<void(StartupFlowController&)>& StartupFlowController::recoveryStep()
{
    static std::function<void(StartupFlowController&)> step;
    return step;
}

std::function<void()>& StartupFlowController::readyCopyRequest()
{
    static std::function<void()> request;
    return request;
}

std::function<qint64()>& StartupFlowController::systemIdleMs()
{
    static std::function<qint64()> idle;
    return idle;
}

QStringList& StartupFlowController::argumentOverride()
{
    static QStringList list;
    return list;
}

void StartupFlowController::resetProcessGuards()
{
    guards() = ProcessGuards();
}

StartupFlowController::StartupFlowController()
{
    setWindowTitle(QStringLiteral("Morvellan"));
    idleWatch = new InputIdleWatch(this);
    setStyleSheet(expandThemeTemplate(QStringLiteral("background-color: ${workspaceBg};")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages = new QStackedWidget(this);
    pages->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);

    startflow::Scope scope(QStringLiteral("dashboard"));
    dashboard = new MorvellanDashboard(this);
    scope.end();

    dashboard->currentWorkspaceProject = [this] { return mainWindow ? mainWindow->currentProjectPath : QString(); };
    dashboard->workspaceExists = [this] { return mainWindow != nullptr; };
    // The id is wrapped as a link so that it takes the same queue as links from outside. The queue
    // is run at once here, without waiting for handOverReady, but a received path still waits for
    // it in pendingPath.
    dashboard->openSharedProject = [this](const QString& id) {
        projectLinks.append(QStringLiteral("morvellan://project/") + id);
        processProjectLinks();
    };
    dashboard->showWorkspaceToast = [this](const QString& text) {
        if (mainWindow && mainWindow->isVisible())
            mainWindow->showToast(text, 4500);
    };
    // Applying a theme package here comes with the theme switcher.
    dashboard->applyThemePackage = [](const QString&) { return false; };

    connect(dashboard, &MorvellanDashboard::proceed, this, [this] { openWorkspace(); });
    connect(dashboard, &MorvellanDashboard::resumeProject, this, [this] { onResumeProject(); });
    connect(dashboard, &MorvellanDashboard::loadingComplete, this, [this] { onDashboardLoadingComplete(); });

    pages->addWidget(dashboard);
    auto* effect = new QGraphicsOpacityEffect(dashboard);
    // The start screen begins fully transparent. showDashboard has to fade it in or set the
    // opacity to 1.0, or the window would show only its background.
    effect->setOpacity(0.0);
    dashboard->setGraphicsEffect(effect);

    resize(1080, 660);
    setMinimumSize(900, 560);
}

StartupFlowController::~StartupFlowController()
{
    // The default main window has no Qt parent, so nothing else frees it. mainWindow is a plain
    // pointer that is not reset when the window dies, so the window must not be deleted elsewhere.
    delete mainWindow;
}

void StartupFlowController::openProject(const QString& path)
{
    if (path.isEmpty())
        return;
    pendingPath = path;
    // Before the hand-over the path simply stays in pendingPath, where startDeferredWork picks it
    // up; afterwards it is opened straight away.
    if (handOverReady)
        openPendingProject();
}

void StartupFlowController::openLink(const QString& link)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        return;
    // Parsing serves here only as a test of the link's kind. The queue keeps the link text, which
    // is parsed again when its turn comes.
    if (!links::parseProjectLink(text).isEmpty()) {
        projectLinks.append(text);
        if (handOverReady)
            processProjectLinks();
    } else if (!links::parsePackLink(text).isEmpty()) {
        packLinks.append(text);
        if (handOverReady)
            processPackLinks();
    }
}

void StartupFlowController::bringTargetForward(QWidget* target)
{
    // showNormal is reserved for a minimized window, since it would also take a maximized one out
    // of that state.
    if (target->isMinimized())
        target->showNormal();
    target->raise();
    target->activateWindow();
}

// The retry timers capture `again`, a member function that builds its handler anew, and not
// `handle`: that is a reference to a temporary which is gone once this call returns.
void StartupFlowController::processLinks(QStringList& queue, void (StartupFlowController::*again)(),
                                         const std::function<void(const QString& link, QWidget* target)>& handle)
{
    if (queue.isEmpty() || !dashboard)
        return;
    // The link stays queued while something holds the front. Several calls may each start a timer;
    // the ones that later find the queue empty end at the check above.
    if (welcomeShowing || QApplication::activeModalWidget()) {
        QTimer::singleShot(250, this, [this, again] { (this->*again)(); });
        return;
    }
    // The link leaves the queue before it is handled, so if the handler runs an event loop of its
    // own, a nested call moves on to the next link instead of taking this one again.
    const QString link = queue.takeFirst();
    QWidget* target = mainWindow && mainWindow->isVisible() ? static_cast<QWidget*>(mainWindow) : this;
    bringTargetForward(target);
    handle(link, target);
    if (!queue.isEmpty())
        QTimer::singleShot(0, this, [this, again] { (this->*again)(); });
}

void StartupFlowController::processProjectLinks()
{
    processLinks(projectLinks, &StartupFlowController::processProjectLinks, [this](const QString& link, QWidget* target) {
        const QString path = collabui::receiveFromLink(target, links::parseProjectLink(link));
        // An empty path means that nothing was received, and a project already pending is then
        // left alone. Otherwise the path goes the same way as one given to openProject.
        if (!path.isEmpty()) {
            pendingPath = path;
            if (handOverReady)
                openPendingProject();
        }
    });
}

void StartupFlowController::processPackLinks()
{
    processLinks(packLinks, &StartupFlowController::processPackLinks, [this](const QString& link, QWidget* target) {
        const QString id = links::parsePackLink(link);
        if (!id.isEmpty() && dashboard->libraryPage) {
            // The section is switched only while the start screen is visible; with the main window
            // in front the pack is added without touching the page shown.
            if (dashboard->isVisible())
                dashboard->showSection(QStringLiteral("library"));
            libpage::Page::addFromLink(dashboard->libraryPage, libshare::packShareUrl(id), true,
                                       target->isVisible() ? target : nullptr);
        }
    });
}

void StartupFlowController::presentCentred()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centring moves the whole frame within the area left free by panels. A 1080 by 660 frame
        // in a 1920 by 1040 area at the origin lands with its top left corner at 420, 190.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QTimer::singleShot(0, this, [this] { showDashboard(); });
}

void StartupFlowController::showDashboard()
{
    show();
    pages->setCurrentWidget(dashboard);
    // The fade ends later, when the start screen may already be gone; the guarded pointer turns
    // the callback into a no-op in that case.
    QPointer<MorvellanDashboard> screen(dashboard);
    if (!pendingPath.isEmpty()) {
        // A project given at launch opens at once: no wait for the fade.
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(dashboard->graphicsEffect()))
            effect->setOpacity(1.0);
        // The signal is delivered directly, so onDashboardLoadingComplete runs inside this line,
        // and with no welcome card the project may already be opened before the statements below
        // run.
        Q_EMIT dashboard->loadingComplete();
    } else {
        startpage::fadeInWidget(dashboard, [screen] {
            if (screen)
                Q_EMIT screen->loadingComplete();
        });
    }
    writeVolumeLines();
    startflow::watchFirstPaint(this, "main menu");
    auto* after = new AfterFirstPaint(this, [this] { offerRecovery(); });
    installEventFilter(after);
    QPointer<AfterFirstPaint> guarded(after);
    // Fallback for a window that gets no paint event. Once the filter has fired and been deleted,
    // the guarded pointer is null and this does nothing.
    QTimer::singleShot(1500, this, [guarded] {
        if (guarded)
            guarded->fire();
    });
}

void StartupFlowController::offerRecovery()
{
    // showDashboard can run again, for instance on Escape, and each run schedules this step; the
    // guard lets only the first one through.
    if (guards().recovery)
        return;
    guards().recovery = true;
    recoveryOffered = true;
    startpage::cleanTempFolder(30);
    if (recoveryStep()) {
        recoveryStep()(*this);
        return;
    }
    // A pending project takes precedence over recovery. The guard is already set, so the offer is
    // not made later in the same process either.
    if (!pendingPath.isEmpty())
        return;
    crashreports::offerPending(this);
    const recovery::Candidate c = recovery::askToRecover(this);
    if (c.folder.isEmpty())
        return;
    // The window stops counting as an unused pre-built one before the attempt, so even after a
    // failed recovery openWorkspace does not treat it as fresh.
    prewarmed = false;
    QString title = c.projectName.isEmpty() ? c.projectPath : c.projectName;
    if (title.isEmpty())
        title = QStringLiteral("Recovered session");
    std::unique_ptr<projectopen::Indicator> indicator;
    if (isVisible() && !projectopen::Indicator::current())
        indicator = std::make_unique<projectopen::Indicator>(this, title);
    if (!mainWindow)
        buildMainWindow();
    if (mainWindow->recoverSession(c)) {
        // The main window is shown before this one closes, because Qt by default quits the
        // application when its last visible window closes.
        mainWindow->showMaximized();
        close();
        startflow::watchFirstPaint(mainWindow, "recovered project");
    } else {
        QMessageBox::warning(this, QCoreApplication::translate("StartScreen", "Recovery Failed"),
                             QCoreApplication::translate("StartScreen",
                                                         "The recovered session could not be read. It may have been "
                                                         "saved by a different version of Morvellan.\n\nIt has been "
                                                         "left in place:\n%1")
                                 .arg(QDir::toNativeSeparators(c.folder)));
    }
}

// Can run more than once per process, as showDashboard emits the signal each time. The guards and
// welcomeChecked decide which parts are repeated.
void StartupFlowController::onDashboardLoadingComplete()
{
    startflow::loadTimingMark(QStringLiteral("dev: Main Menu on screen"));
    const QString devOpen = qEnvironmentVariable("MORVELLAN_DEV_OPEN_PROJECT");
    if (!guards().devOpen && !devOpen.isEmpty()) {
        guards().devOpen = true;
        QTimer::singleShot(1000, this, [this, devOpen] {
            startflow::loadTimingMark(QStringLiteral("dev: project picked on the Main Menu"));
            pendingPath = devOpen;
            if (handOverReady)
                openPendingProject();
        });
    }
    // Ready copies are left out on the offscreen platform and whenever an argument starts with two
    // dashes.
    if (!guards().readyCopies && QGuiApplication::platformName() != QLatin1String("offscreen")
        && !anyDashDashArgument()) {
        guards().readyCopies = true;
        auto request = [] {
            if (readyCopyRequest())
                readyCopyRequest()();
            else
                readycopy::startReadyCopies();
        };
        QTimer::singleShot(300, this, request);
        readyCopyTimer = new QTimer(this);
        readyCopyTimer->setInterval(10000);
        connect(readyCopyTimer, &QTimer::timeout, this, [this, request] {
            if (!dashboard || !dashboard->isVisible())
                return;
            const qint64 idle = systemIdleMs() ? systemIdleMs()() : xServerIdleMs();
            // A negative idle time means unknown and lets the request through. At 2999 ms this
            // tick is skipped and the next chance comes 10 seconds later; at 3000 ms the request
            // is made.
            if (idle < 0 || idle >= 3000)
                request();
        });
        readyCopyTimer->start();
    }
    // The card's completion will run startDeferredWork, so a repeated signal must not start it
    // while the card is pending.
    if (welcomeShowing)
        return;
    if (welcomeChecked) {
        startDeferredWork();
        return;
    }
    welcomeChecked = true;
    // Set before the card exists, because the card may first have to wait for a modal window;
    // opening projects and handling links hold back during that wait as well.
    welcomeShowing = true;
    maybeShowWelcomeCard([this] {
        welcomeShowing = false;
        startDeferredWork();
    });
}

void StartupFlowController::maybeShowWelcomeCard(std::function<void()> next)
{
    const int mode = welcomeCardMode();
    if (mode == 0 || !pages) {
        welcomeShowing = false;
        next();
        return;
    }
    // 400 waits of 150 ms make about 60 seconds, after which the card is put up even with a modal
    // window open.
    if (QApplication::activeModalWidget() && welcomeRetries < 400) {
        ++welcomeRetries;
        QTimer::singleShot(150, this, [this, next] { maybeShowWelcomeCard(next); });
        return;
    }
    auto* card = new welcomecard::Overlay(this, pages, mode, true);
    QPointer<MorvellanDashboard> board(dashboard);
    // The start screen is restyled only when applying the package reports success.
    card->themeHook = [board](const QString& id) {
        if (board && board->applyThemePackage && board->applyThemePackage(id))
            board->restyleForTheme();
    };
    card->doneHook = [this, next] {
        // The flag has to fall before next runs: next leads to openPendingProject, which would
        // otherwise see the card as still showing and go into its retry wait.
        welcomeShowing = false;
        next();
    };
    card->setGeometry(rect());
    card->warmTitleGlyphs();
    card->page = 0;
    card->start();
    card->show();
    card->raise();
    card->setFocus();
}

void StartupFlowController::startDeferredWork()
{
    warmThemeListPreviews(devicePixelRatioF());
    // The delay lets the pending project below go first. If that builds the main window, the
    // pre-build finds it in place and returns.
    QTimer::singleShot(20, this, [this] { prewarmMainWindow(); });
    // Must be set before the queues are drained, since a project received from a link is opened
    // only when this flag is up. From here on openProject and openLink act at once.
    handOverReady = true;
    openPendingProject();
    processPackLinks();
    processProjectLinks();
    if (!guards().collabCheck) {
        guards().collabCheck = true;
        QTimer::singleShot(1500, this, [this] { checkCollabAtLaunch(); });
    }
}

void StartupFlowController::checkCollabAtLaunch()
{
    // Without any stored share record the inbox is not asked at all.
    if (!dashboard || collab::loadRecords().isEmpty())
        return;
    QPointer<StartupFlowController> self(this);
    // The answer may come after the controller has gone, so the callback holds a guarded pointer
    // and checks it before touching anything.
    collabui::pollInbox(dashboard, [self](const QList<collab::Share>& shares, bool) {
        if (!self || !self->dashboard)
            return;
        collab::inboxNotices() = shares;
        self->dashboard->fillCollabTabs();
        self->collabNoticeAttempt(shares, 0);
    });
}

void StartupFlowController::collabNoticeAttempt(const QList<collab::Share>& shares, int attempt)
{
    if (!dashboard)
        return;
    // Once the user is in the main window the notice is given up for this launch, not postponed.
    if (mainWindow && mainWindow->isVisible())
        return;
    if (welcomeShowing || QApplication::activeModalWidget() || !isVisible()) {
        // Up to 240 waits of 500 ms, about two minutes. The list is captured by value, so it
        // outlives the caller's.
        if (attempt < 240)
            QTimer::singleShot(500, this, [this, shares, attempt] { collabNoticeAttempt(shares, attempt + 1); });
        return;
    }
    for (const collab::Share& share : shares) {
        collab::ShareRecord record;
        if (!collab::findRecord(share.id, &record))
            continue;
        // Walks each share's versions from the back and stops at the first match, so one card at
        // most is shown. With versions 1 to 4 in order, lastTaken 2 and version 4 marked as mine,
        // version 3 is announced.
        for (auto it = share.versions.crbegin(); it != share.versions.crend(); ++it) {
            const collab::Version& v = *it;
            if (v.mine || v.seen || v.v <= record.lastTaken || record.noticed.contains(v.v))
                continue;
            showCollabNotice(share, record, v);
            return;
        }
    }
}

void StartupFlowController::showCollabNotice(const collab::Share& share, const collab::ShareRecord& record,
                                             const collab::Version& version)
{
    auto ts = [](const char* text) { return QCoreApplication::translate("StartScreen", text); };
    // The version's own name wins over the share's sender. Trimming comes after that choice, so a
    // name of blanks ends as "Your collaborator" and not as the sender's name.
    QString who = (version.name.isEmpty() ? share.senderName() : version.name).trimmed();
    if (who.isEmpty())
        who = ts("Your collaborator");
    const QString when = version.created.isValid() ? uikit::relativeTimeText(version.created.toLocalTime()) : QString();
    const bool sender = record.role == QLatin1String("sender");
    // Both values go into one arg call, which replaces the markers in a single pass; a name that
    // itself contains "%2" is therefore left as it is.
    const QString headline = (sender ? ts("%1 sent back %2") : ts("%1 sent a newer version of %2")).arg(who, record.name);
    QString lead = when.isEmpty() ? ts("Just now") : when;
    if (!lead.isEmpty())
        lead[0] = lead[0].toUpper();
    const QString body = ts("%1. Open it to hear theirs beside yours and see what changed. Nothing in your project "
                            "changes until you choose.")
                             .arg(lead);
    QString mineLabel = ts("Yours");
    const QList<versions::Entry> kept = versions::list(record.path);
    if (!kept.isEmpty())
        mineLabel = ts("Yours, saved %1").arg(uikit::relativeTimeText(kept.first().time).toLower());
    QString theirsLabel = version.name.isEmpty() ? ts("Their copy") : ts("%1's").arg(version.name);
    if (!when.isEmpty())
        theirsLabel += QStringLiteral(", ") + when.toLower();
    const QString theirFile = collab::versionFolder(share.id, version.v) + QStringLiteral("/window.png");
    // A picture that cannot be loaded gives a null QImage, and the card is made regardless.
    auto* card = new collabui::NoticeCard(this, ts("While you were away"), headline, body,
                                          QImage(QFileInfo(record.path).absolutePath() + QStringLiteral("/window.png")),
                                          mineLabel, QImage(theirFile), theirsLabel, sender);
    collabNotice = card;
    // The hooks run long after this call, so they keep copies of the id, number and path instead
    // of the share and record references.
    const QString id = share.id;
    const int n = version.v;
    const QString path = record.path;
    QPointer<StartupFlowController> self(this);
    card->onOpen = [self, id, n, path] {
        // Marked as seen first, so that the choice is recorded even when the project file no
        // longer exists and nothing can be opened.
        collab::markVersionSeen(id, n);
        if (!self || !self->dashboard || !QFileInfo::exists(path))
            return;
        MorvellanDashboard* d = self->dashboard;
        d->pendingCollabShare = {id, n};
        d->setCurrentCard(nullptr);
        d->selectedPath = path;
        // Cleared so that openWorkspace does not restore a version picked earlier for some other
        // project.
        d->pendingVersionPath.clear();
        // proceed leads to openWorkspace, which may close this window, so it is emitted on the
        // next turn, outside the card's own callback. The start screen is the context: if it dies,
        // the call is dropped.
        QTimer::singleShot(0, d, [d] { Q_EMIT d->proceed(); });
    };
    card->onLater = [id, n] { collab::markVersionSeen(id, n); };
    card->onSeeAll = [self, id, n] {
        collab::markVersionSeen(id, n);
        if (self && self->dashboard) {
            self->dashboard->showSection(QStringLiteral("recent"));
            self->dashboard->showCollabTab(1);
        }
    };
}

void StartupFlowController::prewarmMainWindow()
{
    // Any argument after the program name rules out pre-building, as does a window that is hidden
    // or shows another page. These conditions are checked again at each retry, since they can
    // change while waiting.
    if (mainWindow || arguments().size() > 1 || noPrewarmRequested() || !isVisible() || !pages
        || pages->currentWidget() != dashboard)
        return;
    if (QApplication::activeModalWidget()) {
        // After 120 waits of 500 ms, about a minute behind modal windows, the pre-build is given
        // up; the main window is then built when first needed.
        if (++prewarmRetries > 120)
            return;
        QTimer::singleShot(500, this, [this] { prewarmMainWindow(); });
        return;
    }
    if (!idleWatch)
        idleWatch = new InputIdleWatch(this);
    const qint64 idle = idleWatch->idleMs();
    if (idle < 700) {
        // Waits for just the missing time plus 10 ms: idle for 450 ms gives a wait of 260 ms.
        // Input in between restarts the count, and this wait has no limit. Building the window
        // blocks the GUI thread, hence the pause in input.
        QTimer::singleShot(static_cast<int>(710 - idle), this, [this] { prewarmMainWindow(); });
        return;
    }
    // The watch filters every event of the application, so it is removed as soon as it has served
    // its purpose.
    delete idleWatch;
    idleWatch = nullptr;
    buildMainWindow();
    prewarmed = true;
}

void StartupFlowController::buildMainWindow()
{
    // Call only while mainWindow is null, as the callers check; a second call would overwrite the
    // pointer and lose the window it owned.
    mainWindow = mainWindowFactory() ? mainWindowFactory()() : new MainWindow();
    connect(mainWindow, &MainWindow::homeRequested, this, [this] { onHomeRequested(); });
}

void StartupFlowController::openPendingProject()
{
    if (pendingPath.isEmpty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (welcomeShowing || modal) {
        if (startflow::loadTimingOn()) {
            const QString reason = welcomeShowing
                ? QStringLiteral("welcome card")
                : QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(modal->metaObject()->className()),
                                                   modal->windowTitle());
            // The retry comes every 150 ms, so the mark is written only when the reason changes.
            if (reason != guards().lastWaitReason) {
                guards().lastWaitReason = reason;
                startflow::loadTimingMark(QStringLiteral("dev: opening the project waits for ") + reason);
            }
        }
        // However many calls arrive while waiting, a single timer is pending; it opens whatever
        // path is current when it fires.
        if (!openRetryScheduled) {
            openRetryScheduled = true;
            QTimer::singleShot(150, this, [this] {
                openRetryScheduled = false;
                openPendingProject();
            });
        }
        return;
    }
    const QString path = pendingPath;
    // Cleared before the project opens, so that a nested call cannot open it twice and a path
    // arriving meanwhile is not wiped afterwards.
    pendingPath.clear();
    if (mainWindow && mainWindow->isVisible()) {
        // A project that is already open is not loaded again; its window is only brought forward
        // below.
        if (!samePathIgnoringCase(path, mainWindow->currentProjectPath))
            mainWindow->tryOpenProject(path);
    } else if (dashboard) {
        // With the main window hidden or not built, the path is entered as if picked on the start
        // screen, and openWorkspace does the rest.
        dashboard->selectedPath = path;
        dashboard->pendingVersionPath.clear();
        openWorkspace();
    }
    bringForward();
}

void StartupFlowController::bringForward()
{
    // The target is chosen at the time of the call, so after openWorkspace it is the main window
    // that has just been shown.
    QWidget* w = mainWindow && mainWindow->isVisible() ? static_cast<QWidget*>(mainWindow) : this;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

void StartupFlowController::openWorkspace()
{
    startflow::resetPhaseBase();
    QString chosen = dashboard ? dashboard->selectedPath : QString();
    const bool alreadyOpen = mainWindow && samePathIgnoringCase(chosen, mainWindow->currentProjectPath);
    std::unique_ptr<projectopen::Indicator> indicator;
    if (!chosen.isEmpty() && !alreadyOpen && isVisible() && !projectopen::Indicator::current())
        indicator = std::make_unique<projectopen::Indicator>(this, chosen);
    // Taken before the flag is cleared and the window is built, both of which would hide the
    // answer. Fresh means that the main window has held no work of the user yet.
    const bool fresh = !mainWindow || prewarmed;
    prewarmed = false;
    if (!mainWindow) {
        projectopen::setProgress(QCoreApplication::translate("StartScreen", "Getting the workspace ready"), 0.03);
        buildMainWindow();
    }
    if (dashboard) {
        chosen = dashboard->selectedPath;
        const bool open = samePathIgnoringCase(chosen, mainWindow->currentProjectPath);
        if (!chosen.isEmpty() && !open)
            mainWindow->tryOpenProject(chosen);
        const QString version = dashboard->pendingVersionPath;
        dashboard->pendingVersionPath.clear();
        // The paths are compared again because the open may not have gone through. A version is
        // restored only into the project it was picked for, and the pick has been cleared either
        // way.
        if (!version.isEmpty() && !chosen.isEmpty() && samePathIgnoringCase(chosen, mainWindow->currentProjectPath))
            startflow::restoreVersionFromStart(mainWindow, version);
        // The main window cannot open a received collaboration version yet:
        // that pick is taken and dropped.
        dashboard->pendingCollabShare = {};
        if (chosen.isEmpty()) {
            const TemplateRequest request = dashboard->newProjectRequest();
            // A fresh window needs no work for a default request. One already used goes through
            // newProjectFromTemplate even then, which also asks about unsaved changes.
            if (!request.id.isEmpty() && (!fresh || request.differsFromDefault()))
                newProjectFromTemplate(mainWindow, request);
        }
    }
    {
        startflow::Scope show(QStringLiteral("show"));
        mainWindow->showMaximized();
        show.end();
    }
    close();
    startflow::watchFirstPaint(mainWindow, "open project");
}

void StartupFlowController::onResumeProject()
{
    // A pre-built window holds no project to return to, so it takes the full path; a used one is
    // shown just as it was left.
    if (!mainWindow || prewarmed) {
        openWorkspace();
        return;
    }
    mainWindow->showMaximized();
    close();
}

void StartupFlowController::onHomeRequested()
{
    if (dashboard) {
        dashboard->restyleForTheme();
        dashboard->refreshOnReturn();
    }
    // The maximized and full-screen states are dropped first so that the fixed size below can take
    // effect.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    resize(1080, 660);
    // The main window's screen is preferred, so the start screen appears where the user was
    // working.
    QScreen* screen = mainWindow && mainWindow->screen() ? mainWindow->screen() : this->screen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    pages->setCurrentWidget(dashboard);
    startpage::fadeInWidget(dashboard);
    if (mainWindow)
        mainWindow->hide();
}

void StartupFlowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        escapeSkipped = true;
        // Runs the whole showing sequence again, including loadingComplete at its end, so the
        // steps hanging on that signal have to tolerate a repeat.
        showDashboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool newProjectFromTemplate(MainWindow* window, const TemplateRequest& request)
{
    if (!window || !window->maybeSaveChanges())
        return false;
    if (!request.templatePath.isEmpty()) {
        QFile file(request.templatePath);
        // Stays false when the file cannot be opened, so a missing file and an unreadable one end
        // in the same message. The window's state is untouched up to that point.
        bool ok = false;
        morvellan::ProjectState state;
        if (file.open(QIODevice::ReadOnly))
            state = morvellan::readProjectDocument(file.readAll(), &ok);
        if (!ok) {
            QMessageBox::warning(window, QCoreApplication::translate("StartScreen", "Template Not Available"),
                                 QCoreApplication::translate("StartScreen", "The template could not be read:\n%1")
                                     .arg(request.templatePath),
                                 QMessageBox::Ok);
            return false;
        }
        // A new project with an identity of its own.
        state.metadata.projectName = QCoreApplication::translate("StartScreen", "Untitled");
        state.metadata.playheadPositionSeconds = 0.0;
        state.metadata.coverArt.clear();
        state.metadata.projectId.clear();
        state.metadata.lineage.clear();
        // Keeps the tempo between 20 and 999: a request of 5 becomes 20, one of 1200 becomes 999.
        state.metadata.tempo = std::clamp(request.tempo, 20.0, 999.0);
        state.metadata.timeSignatureNumerator = request.numerator;
        state.metadata.timeSignatureDenominator = request.denominator;
        // Set only around applyProjectState, so the template's media is looked up beside the
        // template file and later work is not tied to that folder.
        window->mediaBaseFolder = QFileInfo(request.templatePath).absolutePath();
        window->applyProjectState(state);
        window->mediaBaseFolder.clear();
        // Without a path the window is no longer bound to the file of the project it held before.
        window->currentProjectPath.clear();
        window->statusText = QCoreApplication::translate("StartScreen", "New project from the %1 template").arg(request.name);
        return true;
    }
    morvellan::ProjectState state =
        startpage::builtInTemplateState(request.id, request.tempo, request.numerator, request.denominator);
    state.metadata.projectName = QCoreApplication::translate("StartScreen", "Untitled");
    window->applyProjectState(state);
    window->currentProjectPath.clear();
    window->statusText = QCoreApplication::translate("StartScreen", "New project from the %1 template").arg(request.name);
    return true;
}

namespace startflow {

void restoreVersionFromStart(MainWindow* window, const QString& versionFile)
{
    if (!window || window->currentProjectPath.isEmpty())
        return;
    const QFileInfo wanted(versionFile);
    for (const versions::Entry& e : versions::list(window->currentProjectPath)) {
        // The file must be among the versions kept for this project; existing on disk is not
        // enough. A missing file matches no entry and falls through to the message below.
        if (!wanted.exists() || QFileInfo(e.path) != wanted)
            continue;
        bool ok = false;
        const morvellan::ProjectState state = morvellan::readProjectDocument(versions::readVersionFile(e.path), &ok);
        if (ok) {
            // Its media is found beside the project file, as when the project opens.
            const QString project = window->currentProjectPath;
            window->mediaBaseFolder = QFileInfo(project).absolutePath();
            window->applyProjectState(state);
            window->mediaBaseFolder.clear();
            // The path was copied before the state was applied and is written back afterwards, so
            // the window stays tied to the project file and not to the version's.
            window->currentProjectPath = project;
            return;
        }
        // A kept version that cannot be read stops the search and gives the same message as one
        // that is gone.
        break;
    }
    const QString text = QCoreApplication::translate("StartScreen", "That version is no longer kept for this project");
    window->statusText = text;
    window->showToast(text, 4500);
}

} // namespace startflow
