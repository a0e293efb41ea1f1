/*
 * Equips a main window with an update controller and a notice bubble, and publishes the ways to
 * reach them through the window's windowupdates::Link. Notices run from the controller's onNotice
 * to the header bar and the bubble, and a click on the bubble leads back to the controller's
 * offer. The stored callbacks hold guarded pointers, so they do nothing once their target is gone.
 */
#include "extensions/updates/WindowAttach.h"

#include "extensions/updates/UpdateBanner.h"
#include "extensions/updates/UpdateBubble.h"
#include "extensions/updates/UpdateController.h"
#include "extensions/updates/UpdateFeed.h"
#include "extensions/updates/UpdateWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/actions/WindowUpdates.h"
#include "ui/topbar/TopHeaderBar.h"

namespace upd {

namespace {

/** The release the update window pictures show. */
Manifest sampleRelease()
{
    Manifest m;
    m.build = 23;
    m.version = QStringLiteral("1.4");
    m.display = QStringLiteral("1.4");
    m.channel = QLatin1String(kChannel);
    m.platform = QLatin1String(kPlatform);
    // This is 212 x 1048576 bytes, which the window prints as "212 MB".
    m.size = 0xD400000;
    m.notes = QStringLiteral(
        "A tonewheel organ, nine new themes and a tape machine.\nNew:\n"
        "- MorvOrgan, a tonewheel organ -- with drawbars and a rotary speaker\n"
        "- Nine new themes -- Aurora, Nebula, Outrun, Abyss, Silk and four plain ones\n"
        "- Morvellan Tape -- wow, flutter, hiss and dust\nFixed:\n"
        "- Opening a project from Explorer while another was open could crash\n"
        "- Lanes sat lower than their headers when every track fit on screen\n"
        "- Spotlight scrolled slowly on older laptops\nAnd 11 more small fixes.");
    return m;
}

} // namespace

void attachToWindow(MainWindow& window)
{
    windowupdates::Link& link = windowupdates::linkOf(window);
    // Attaching again replaces the earlier controller, whose destroyed signal also schedules its
    // bubble for deletion. With none set, deleting null does nothing.
    delete link.controller.data();
    MainWindow* w = &window;
    auto* controller = new Controller(
        w, [w] { return windowupdates::mayCloseForInstall(*w); }, [w] { windowupdates::closeForInstall(*w); },
        [w] { return windowupdates::isBusy(*w); });
    // The bubble goes with its controller.
    auto* bubble = new updnotice::Bubble(w);
    QObject::connect(controller, &QObject::destroyed, bubble, &QObject::deleteLater);
    QPointer<Controller> guard(controller);
    bubble->clickAction = [guard] {
        if (guard)
            guard->showOffer();
    };
    TopHeaderBar* bar = w->topHeaderBar();
    if (bar)
        QObject::connect(bar, &TopHeaderBar::helpMenuAboutToShow, bubble, &updnotice::Bubble::fadeOut);
    QPointer<TopHeaderBar> barGuard(bar);
    QPointer<updnotice::Bubble> bubbleGuard(bubble);
    // Without a header bar the notice is dropped, bubble included, since the bubble pops from the
    // HELP button. A busy window still gets the mark in its header, but no bubble.
    controller->onNotice = [w, barGuard, bubbleGuard](const QString& display) {
        if (!barGuard)
            return;
        barGuard->setUpdateAvailable(true);
        if (bubbleGuard && !windowupdates::isBusy(*w))
            bubbleGuard->popFrom(barGuard->menuButton(QStringLiteral("HELP")), display);
    };
    link.controller = controller;
    link.checkNow = [guard] {
        if (guard)
            guard->checkNow();
    };
    // Takes the same route as a notice from the controller itself, so both look alike to the user.
    link.notice = [guard](const QString& display) {
        if (guard && guard->onNotice)
            guard->onNotice(display);
    };
    link.showForShot = [guard](int stage) {
        if (guard)
            guard->showWindowForShot(sampleRelease(), stage);
    };
    // Comes last, so that the callbacks are in place before a check can report. checkNow is set
    // even when updates are not configured.
    if (updatesConfigured())
        controller->startAutomaticChecks();
}

void attachToNewWindows()
{
    windowupdates::attacher() = [](MainWindow& window) { attachToWindow(window); };
}

} // namespace upd
