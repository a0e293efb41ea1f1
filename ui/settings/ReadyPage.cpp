// The Startup page: the ready-copy banner, cards and the add picker, and the
// callbacks that write the ready-copy settings and start or drop copies.

#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/browser/spotlight/PluginFileCatalogue.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/settings/ReadyCards.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"
#include "ui/shared/PluginPictures.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace readypage {

namespace {

struct PageContext
{
    // Both are QPointers, so they turn null when the dialog or its page is destroyed.
    // addReadyPlugin() reaches the page through them, and building the page again replaces them.
    QPointer<Panel> panel;
    QPointer<QWidget> dialog;
};

PageContext& context()
{
    static PageContext c;
    return c;
}

void rebuildIfAlive(const std::shared_ptr<QPointer<Panel>>& weak)
{
    // Does nothing while the slot is still empty or once the panel is gone, so a callback may
    // outlive the page.
    if (weak && *weak)
        rebuildCards(weak->data());
}

void startCopies()
{
    if (services().startCopies)
        services().startCopies();
}

void dropCopy(const QString& path)
{
    if (services().dropCopy)
        services().dropCopy(path);
}

QString entryKey(const spotlight::Entry& e)
{
    // Has to produce the same form as the keys catalogPlugins() puts in the table. On a mismatch
    // every entry would be dimmed and picking one would do nothing.
    return e.path + QLatin1Char('|') + e.pluginRef;
}

// The picker: the plug-in search overlay over the dialog with the catalogue's
// plug-ins, those that cannot be kept ready dimmed with their reason.
void openAddPicker(QWidget* dialog)
{
    // An overlay already open in this dialog makes a second request a no-op instead of stacking
    // another one.
    if (!dialog || dialog->findChild<QWidget*>(QStringLiteral("PluginSpotlight")))
        return;
    loadPluginCatalogOnce();
    // Shared because the add callback still looks plug-ins up long after this function has
    // returned.
    auto table = std::make_shared<QHash<QString, PluginDescriptor>>();
    QList<spotlight::Entry> entries = catalogPlugins(0, table.get(), true);
    const auto note = [&table](spotlight::Entry& e) {
        const auto found = table->constFind(entryKey(e));
        e.unavailableReason = found != table->constEnd() ? ineligibilityReason(*found)
                                                         : SettingsDialog::tr("Can't be kept ready");
    };
    // Each format is judged by itself, so a VST3 can be offered while the CLAP of the same plug-in
    // is dimmed. An empty reason means it can be picked.
    for (spotlight::Entry& e : entries) {
        note(e);
        for (spotlight::Entry& other : e.otherFormats)
            note(other);
    }

    spotlight::Hooks hooks;
    const QString destination = SettingsDialog::tr("Ready to Open");
    hooks.destinationText = [destination](const spotlight::Entry&, bool) { return destination; };
    hooks.destinationColor = [] { return currentPalette()[PaletteRole::accent]; };
    hooks.pictureFor = [](const spotlight::Entry& e) { return pluginPicturePath(e.pictureId, e.name); };
    hooks.offersNewTrack = false; // no tracks here
    hooks.add = [table](const spotlight::Entry& e, bool) {
        const auto found = table->constFind(entryKey(e));
        if (found != table->constEnd())
            addReadyPlugin(found->path, found->name);
    };
    // The dialog is its parent and owns it. entries and hooks are moved from here and must not be
    // used afterwards.
    auto* overlay = new spotlight::Overlay(dialog, std::move(entries), std::move(hooks), true);
    overlay->setHintText(QString());
    overlay->present();

    // While it is open the program's change listeners run from here too.
    auto lastNotice = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
    // Set during the timer's own notification so that the listener above doesn't take it for one
    // from the program. This relies on the listeners running inside the notifyChangeListeners()
    // call.
    auto ownCall = std::make_shared<bool>(false);
    registerChangeListener(overlay, [lastNotice, ownCall] {
        if (!*ownCall)
            *lastNotice = QDateTime::currentMSecsSinceEpoch();
    });
    // A child of the overlay, so the ticking ends when the overlay is destroyed.
    auto* pulse = new QTimer(overlay);
    pulse->setInterval(16);
    QObject::connect(pulse, &QTimer::timeout, overlay, [lastNotice, ownCall] {
        // Steps in only after 60 ms without an outside notice. With the last one at 0 ms, the
        // ticks near 16, 32 and 48 return and the one near 64 notifies; since its own calls don't
        // move lastNotice, the following ticks notify as well until the program does so again.
        if (QDateTime::currentMSecsSinceEpoch() - *lastNotice < 60)
            return;
        *ownCall = true;
        notifyChangeListeners();
        *ownCall = false;
    });
    pulse->start();
}

} // namespace

void addReadyPlugin(const QString& path, const QString& name)
{
    if (!readycopy::mayUse(path)) {
        QMessageBox box(context().dialog.data());
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(SettingsDialog::tr("Untested Plug-in"));
        box.setText(SettingsDialog::tr("%1 hasn't been tested with Ready to Open yet.").arg(name));
        box.setInformativeText(
            SettingsDialog::tr("This part of Morvellan is still being tested and may have problems. Some plug-ins "
                               "freeze Morvellan when they are opened from a prepared copy. If that happens, quit "
                               "Morvellan and remove the plug-in here.\n\nPrepare %1 anyway?")
                .arg(name));
        QPushButton* prepare = box.addButton(SettingsDialog::tr("Prepare Anyway"), QMessageBox::AcceptRole);
        // Cancel is the default, so pressing Enter does not prepare an untested plug-in.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        // Closing the box in some other way also ends here, before any setting is touched.
        if (box.clickedButton() != prepare)
            return;
    }
    // Must come before listedPlugins(): a measured plug-in still marked as removed would look
    // unlisted and be pinned without need.
    readycopy::editList(QStringLiteral("plugins/readyRemoved"), path, false);
    const QStringList listed = listedPlugins();
    // Pins only what no other source lists, so a measured or built-in plug-in returns under its
    // own rules, with the memory check and pause that pinned ones skip.
    if (!std::any_of(listed.begin(), listed.end(), [&](const QString& p) { return samePlugin(p, path); }))
        readycopy::editList(QStringLiteral("plugins/readyPinned"), path, true);
    readycopy::editList(QStringLiteral("plugins/readyExcluded"), path, false);
    readycopy::recordUnusedCopy(path, 0);
    resetReadyRequests();
    startCopies();
    // The message box ran its own event loop, so the page may be gone by now.
    if (context().panel)
        rebuildCards(context().panel.data());
}

} // namespace readypage

QWidget* SettingsDialog::buildStartupPage()
{
    using namespace readypage;
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(
        page, tr("Startup"), tr("What Morvellan gets ready in the background, so it is there the moment you ask for it."));

    // The panel needs the hooks when it is constructed and the hooks need the panel, so they share
    // this slot, which is filled right after the panel exists.
    auto weak = std::make_shared<QPointer<Panel>>();
    Hooks hooks;
    hooks.setKeepSlowReady = [weak](bool on) {
        QSettings().setValue(QStringLiteral("plugins/keepSlowReady"), on);
        if (on) {
            resetReadyRequests();
            startCopies();
        } else if (services().releaseAll) {
            services().releaseAll();
        }
        rebuildIfAlive(weak);
    };
    hooks.setEnabled = [weak](const QString& path, bool on) {
        // The list holds the plug-ins that are switched off, hence the inverted value.
        readycopy::editList(QStringLiteral("plugins/readyExcluded"), path, !on);
        if (on) {
            readycopy::recordUnusedCopy(path, 0);
            resetReadyRequests();
            startCopies();
        } else {
            // Switching off also ends Always Keep Ready, so switching on again doesn't bring that
            // back. The pin is left alone.
            readycopy::editList(QStringLiteral("plugins/readyAlways"), path, false);
            readycopy::editList(QStringLiteral("plugins/readyPending"), path, false);
            dropCopy(path);
            resetReadyRequests();
        }
        rebuildIfAlive(weak);
    };
    hooks.removeFromList = [weak](const QString& path) {
        readycopy::editList(QStringLiteral("plugins/readyRemoved"), path, true);
        // Marking it as removed is not enough, because listedPlugins() takes always-ready and
        // pinned plug-ins without looking at the removed list.
        for (const char* key : {"plugins/readyPinned", "plugins/readyAlways", "plugins/readyPending"})
            readycopy::editList(QLatin1String(key), path, false);
        readycopy::recordUnusedCopy(path, 0);
        dropCopy(path);
        resetReadyRequests();
        rebuildIfAlive(weak);
    };
    hooks.resume = [weak](const QString& path) {
        // A count above 2 is what pauses a card, so it goes back to 0 before copies are asked for
        // again.
        readycopy::recordUnusedCopy(path, 0);
        readycopy::editList(QStringLiteral("plugins/readyExcluded"), path, false);
        resetReadyRequests();
        startCopies();
        rebuildIfAlive(weak);
    };
    hooks.setAlwaysReady = [weak](const QString& path, bool on) {
        readycopy::editList(QStringLiteral("plugins/readyAlways"), path, on);
        if (on) {
            // Always Keep Ready overrides an earlier switch-off or removal; with the exclusion
            // left in place the card would still show Off.
            readycopy::editList(QStringLiteral("plugins/readyExcluded"), path, false);
            readycopy::editList(QStringLiteral("plugins/readyRemoved"), path, false);
            readycopy::recordUnusedCopy(path, 0);
            resetReadyRequests();
            startCopies();
        } else {
            // Turning it off leaves an existing copy alone; from then on the plug-in follows the
            // ordinary rules.
            resetReadyRequests();
        }
        rebuildIfAlive(weak);
    };
    // Guards both ways of opening the picker: once the dialog is gone, openAddPicker() gets null
    // and returns.
    QPointer<SettingsDialog> self(this);
    openStartupAddDialog = [self] { openAddPicker(self.data()); };
    hooks.addPlugin = [self](QWidget*) { openAddPicker(self.data()); };

    auto* panel = new Panel(hooks, page);
    *weak = panel;
    context().panel = panel;
    context().dialog = this;
    layout->addWidget(panel);
    layout->addSpacing(6);
    // The figures in this text are typed in by hand; "3 sessions", for one, has to agree with the
    // unused count tested in buildReadyEntries().
    layout->addWidget(makeHint(
        tr("Plug-ins that take more than 3 seconds to open are prepared after launch, while you work. A prepared plug-in "
           "uses memory while it waits; when memory runs low Morvellan lets it go and prepares it again once there is "
           "room. A plug-in you have opened stays ready until you go 14 days without it; one you have never opened here "
           "is paused after 3 sessions unused. Morvellan first checks each new one in the background, and one that fails "
           "that check is not prepared. Always Keep Ready (in a card's ... menu) prepares a plug-in every launch, "
           "whatever else happens. Point at a card for details.")));
    layout->addStretch(1);
    return page;
}
