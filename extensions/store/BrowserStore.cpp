/*
 * Fills the browser's hook table with functions that reach the store, the shelf widget, the script
 * host and package export. makeStore builds a store whose life is tied to the panel, and that
 * store reports back through callbacks which pass list changes, download progress and install
 * results on to the panel's shelf listeners.
 */
#include "extensions/store/BrowserStore.h"

#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageInstaller.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/ExtensionStore.h"
#include "extensions/store/StoreOverlay.h"
#include "ui/browser/BrowserPanel.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace extstore {
namespace {

// Holds the panel's store; a child of the panel, so the store goes with it.
class StoreKeeper : public QObject
{
public:
    explicit StoreKeeper(QObject* parent)
        : QObject(parent)
    {
    }
    std::unique_ptr<Store> store;
};

} // namespace

void placeInBrowser()
{
    browserext::Hooks& h = browserext::hooks();
    h.makeStore = [](BrowserPanel& panel) -> Store* {
        // The panel deletes the keeper as its child, and the keeper deletes the store; the pointer
        // returned below is only borrowed.
        auto* keeper = new StoreKeeper(&panel);
        keeper->store = std::make_unique<Store>(&panel);
        Store* store = keeper->store.get();
        // The callbacks hold a guarded pointer, so once the panel is gone confirm shows its box
        // without a parent and the others do nothing.
        QPointer<BrowserPanel> guard(&panel);
        store->confirm = [guard](const Packages::Package& package, const QString& note) {
            // A package without scripts is accepted without a question; otherwise only the button
            // from confirmInstall counts as consent, so closing the box refuses.
            if (!PackageInstall::carriesScripts(package))
                return true;
            QMessageBox box(guard ? guard->window() : nullptr);
            QPushButton* yes = PackageInstaller::confirmInstall(box, package, false, note);
            box.exec();
            return box.clickedButton() == yes;
        };
        store->changed = [guard] {
            if (guard)
                guard->notifyShelfListeners([](extshelf::Listener* l) { l->listChanged(); });
        };
        store->progress = [guard](const QString& id, double fraction) {
            if (guard)
                guard->notifyShelfListeners([&](extshelf::Listener* l) { l->downloadProgress(id, fraction); });
        };
        store->finished = [guard](const QString& id, const Outcome& outcome) {
            if (guard)
                guard->notifyShelfListeners([&](extshelf::Listener* l) { l->installFinished(id, outcome); });
        };
        return store;
    };
    h.fetchList = [](Store* store, bool force) {
        if (store)
            store->fetchList(force);
    };
    h.openStore = [](QWidget* mainWindow) { extstoreview::openStore(mainWindow); };
    h.makeShelf = [](Store* store, QWidget* parent, std::function<void()> openStore) -> QWidget* {
        auto* shelf = new extshelf::Shelf(store, parent);
        shelf->openStore = std::move(openStore);
        return shelf;
    };
    h.scriptError = [](const QString& id) { return Scripts::Host::instance().loadError(id); };
    h.scriptLoaded = [](const QString& id) { return Scripts::Host::instance().isLoaded(id); };
    h.exportPackage = [](const Packages::Package& package, const QString& target) {
        // An empty string tells the caller that the export worked.
        const PackageInstall::Result r = PackageInstall::exportToArchive(package, target);
        return r.ok ? QString() : r.message;
    };
}

} // namespace extstore
