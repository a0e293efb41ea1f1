// The start screen's extension store: made once, shared by the Extensions
// page and the theme popover; its reports go to both.
#include "ui/startscreen/MorvellanDashboard.h"

#include "ui/browser/ExtensionLevels.h"
#include "ui/startscreen/StartPages.h"
#include "ui/startscreen/ThemeSwitch.h"
#include "ui/theme/PackageServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Looks the text up in the "StartScreen" translation context. Without a translation, Qt hands the
// English text back.
QString ts(const char* text)
{
    return QCoreApplication::translate("StartScreen", text);
}

} // namespace

// Makes the store on first use and keeps it for later calls. With no makeStore hook set the result
// is null, so callers have to allow for that.
extstore::Store* MorvellanDashboard::ensureStore()
{
    if (!store && startstore::hooks().makeStore)
        store = startstore::hooks().makeStore(*this);
    return store.get();
}

void MorvellanDashboard::onStoreChanged()
{
    if (themePopover)
        themePopover->reload();
    if (extensionsPage)
        extensionsPage->listChanged();
}

// Passes one download step to whichever view is open. The popover holds the id and fraction as
// fields and draws from them, so it needs the update() call; the page takes both in one call.
void MorvellanDashboard::onStoreProgress(const QString& id, double fraction)
{
    if (themePopover) {
        themePopover->busyId = id;
        themePopover->progress = fraction;
        themePopover->update();
    }
    if (extensionsPage)
        extensionsPage->downloadProgress(id, fraction);
}

// Ends a download: clears the busy state, may switch the new theme on, then gives both views the
// same message. An outcome without a name is reported by its id.
void MorvellanDashboard::onStoreFinished(const QString& id, const extstore::Outcome& outcome)
{
    if (outcome.installed)
        dropThemeListPreviews();
    if (themePopover) {
        themePopover->busyId.clear();
        themePopover->progress = 0.0;
        themePopover->update();
    }
    const QString n = outcome.name.isEmpty() ? outcome.id : outcome.name;
    QString message;
    bool problem = false;
    if (outcome.installed) {
        // Scanned afresh, because the package that has just arrived has to be in the list before
        // it can be looked up.
        const Packages::PackageList packages = scanPackages();
        const Packages::Package* package = Packages::findById(packages, outcome.id);
        // A newly installed theme is switched on at once. An updated one is applied again only if
        // it is the active theme, so updating a theme that is not in use leaves the current look
        // alone.
        const bool turnOn = package && package->providesTheme() && (!outcome.updated || outcome.id == activeThemeId());
        if (turnOn) {
            if (applyTheme(outcome.id)) {
                message = ts("%1 is installed and on.").arg(n);
            } else {
                message = ts("%1 is installed, but its colours did not read.").arg(n);
                problem = true;
            }
        } else if (outcome.scriptError.isEmpty()) {
            message = outcome.updated ? ts("%1 is updated.").arg(n) : ts("%1 is installed.").arg(n);
        } else {
            message = ts("%1 is installed, but its script did not start: %2").arg(n, outcome.scriptError);
            problem = true;
        }
    } else if (outcome.declined) {
        message = ts("%1 was not installed.").arg(n.isEmpty() ? ts("It") : n);
    } else {
        message = ts("Could not get it: %1").arg(outcome.error);
        problem = true;
    }
    if (themePopover) {
        themePopover->statusText = message;
        themePopover->reload();
    }
    if (extensionsPage) {
        extensionsPage->installFinished(id, outcome);
        extensionsPage->setNote(message, problem);
    }
}

bool MorvellanDashboard::applyTheme(const QString& id)
{
    // No hook, or a package that could not be applied, ends here with nothing restyled; callers
    // use the false to choose their message.
    if (!applyThemePackage || !applyThemePackage(id))
        return false;
    restyleForTheme();
    if (extensionsPage) {
        QPointer<extpage::Page> page(extensionsPage);
        // Waits for the next turn of the event loop, so the caller finishes its own work on the
        // page before the grid is rebuilt. A hidden page is skipped.
        QTimer::singleShot(0, extensionsPage, [page] {
            if (page && page->isVisible()) {
                page->refreshInstalled();
                page->rebuildGrid();
            }
        });
    }
    return true;
}

// Works as a toggle: a second call while the popover is open closes it.
void MorvellanDashboard::openThemeSwitcher()
{
    if (themePopover) {
        themePopover->close();
        return;
    }
    extstore::Store* s = ensureStore();
    auto* popover = new themeswitch::Popover(this, s);
    popover->setObjectName(QStringLiteral("ThemePopover"));
    popover->setAttribute(Qt::WA_StyledBackground, false);
    popover->setStyleSheet(QStringLiteral("QWidget#ThemePopover { background: transparent; }"));
    QPointer<MorvellanDashboard> self(this);
    popover->pickInstalled = [self](const QString& id) {
        if (!self || !self->applyTheme(id))
            return false;
        self->refreshIcons();
        return true;
    };
    popover->pickStore = [self](int index) {
        if (self && self->store && startstore::hooks().downloadEntry)
            startstore::hooks().downloadEntry(self->store.get(), index);
    };
    // The chip may go before the popover when the whole start screen goes.
    QPointer<themeswitch::ThemeChip> chip(themeChip);
    popover->closed = [chip] {
        if (chip) {
            chip->open = false;
            chip->update();
        }
    };
    themePopover = popover;
    if (themeChip) {
        themeChip->open = true;
        themeChip->update();
        popover->anchor = themeChip;
        // Places the popover above the chip, overlapping it by 6 pixels. A 300 high popover over a
        // chip at (100, 900) goes to (86, 606), so its bottom edge is at 906.
        QPoint pos = themeChip->mapToGlobal(QPoint(0, 0)) + QPoint(-14, -(popover->height() - 6));
        if (QScreen* screen = themeChip->screen()) {
            const QRect area = screen->availableGeometry();
            // Keeps the popover on the screen. If it is wider than the free area, the inner max
            // makes the left edge win; the next line does the same for the top.
            pos.setX(std::min(std::max(area.left(), pos.x()), std::max(area.left(), area.right() - popover->width())));
            pos.setY(std::min(std::max(area.top(), pos.y()), std::max(area.top(), area.bottom() - popover->height())));
        }
        popover->move(pos);
    }
    popover->show();
    popover->raise();
    popover->activateWindow();
    // The popover is shown first and the list is asked for 120 ms later. Both the dashboard and
    // the store are checked again by then.
    QTimer::singleShot(120, this, [self] {
        if (self && self->store && startstore::hooks().fetchList)
            startstore::hooks().fetchList(self->store.get(), false);
    });
}
