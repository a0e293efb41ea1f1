#include "extensions/store/ShelfCheck.h"

#include "extensions/packages/PackageInstaller.h"
#include "extensions/packages/PackageState.h"
#include "extensions/store/StoreOverlay.h"
#include "ui/browser/BrowserPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPixmap>
#include <QThread>
#include <QTimer>

namespace extshelf {

QByteArray recordJson(const Record& record)
{
    QByteArray out = "{";
    for (const auto& [key, value] : record) {
        if (out.size() > 1)
            out += ',';
        // A one-key document writes the key and the value escaped as JSON does.
        QByteArray pair = QJsonDocument(QJsonObject { { key, value } }).toJson(QJsonDocument::Compact);
        out += pair.mid(1, pair.size() - 2);
    }
    return out + '}';
}

QJsonValue recordValue(const Record& record, const QString& key)
{
    for (const auto& [k, v] : record)
        if (k == key)
            return v;
    return QJsonValue(QJsonValue::Undefined);
}

void waitWithEvents(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // A nested loop of at most 20 ms at a time: it sleeps while nothing is pending.
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        QEventLoop slice;
        QTimer::singleShot(int(std::min<qint64>(20, left)), &slice, &QEventLoop::quit);
        slice.exec();
    }
}

void checkRequest(Check& check, const QString& request, const std::function<void()>& start, const QString& expectedId)
{
    Record record;
    record.append({ QStringLiteral("request"), request });
    struct Kept
    {
        bool done = false;
        extstore::Outcome outcome;
    };
    auto kept = std::make_shared<Kept>();
    extstore::Store* store = check.store;
    std::function<void(const QString&, const extstore::Outcome&)> replaced;
    if (store) {
        replaced = store->finished;
        store->finished = [replaced, kept, expectedId](const QString& id, const extstore::Outcome& outcome) {
            if (replaced)
                replaced(id, outcome);
            if (id == expectedId && !kept->done) {
                kept->outcome = outcome;
                kept->done = true;
            }
        };
    }
    const qint64 began = check.now();
    if (start)
        start();
    while (!kept->done && check.now() - began < check.timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!kept->done)
            QThread::msleep(10);
    }
    const qint64 elapsed = check.now() - began;
    if (store)
        store->finished = replaced;
    const extstore::Outcome o = kept->done ? kept->outcome : extstore::Outcome();
    record.append({ QStringLiteral("ms"), double(elapsed) });
    record.append({ QStringLiteral("ok"), o.installed });
    record.append({ QStringLiteral("declined"), o.declined });
    record.append({ QStringLiteral("updated"), o.updated });
    record.append({ QStringLiteral("askedUser"), o.asked });
    record.append({ QStringLiteral("error"), o.error });
    record.append({ QStringLiteral("scriptError"), o.scriptError });
    record.append({ QStringLiteral("id"), o.id });
    if (o.installed) {
        const Packages::Origin origin = Packages::originOf(o.id);
        record.append({ QStringLiteral("originKind"), origin.kind });
        record.append({ QStringLiteral("originSource"), origin.source });
        record.append({ QStringLiteral("originSha256"), origin.sha256 });
        record.append({ QStringLiteral("originVersion"), origin.version });
        if (check.shelf)
            record.append({ QStringLiteral("shelfStatus"), check.shelf->statusLabel && check.shelf->statusLabel->isVisible()
                                                               ? check.shelf->statusLabel->text()
                                                               : QString() });
    }
    check.installs.append(record);
}

bool recordConsent(Check& check, const Packages::Package& package, const QString& note)
{
    QMessageBox box(check.window ? check.window->window() : nullptr);
    PackageInstaller::confirmInstall(box, package, false, note);
    box.setModal(false);
    box.show();
    waitWithEvents(150);
    const QString png = QStringLiteral("%1/consent_%2.png").arg(check.outputFolder).arg(++check.consents);
    box.grab().save(png);
    check.asked.append(Record { { QStringLiteral("id"), package.id }, { QStringLiteral("note"), note },
                                { QStringLiteral("png"), png } });
    box.hide();
    return true;
}

void saveShot(Check& check, const QString& fileName)
{
    waitWithEvents(350);
    if (check.window)
        check.window->grab().save(check.outputFolder + QLatin1Char('/') + fileName);
}

namespace {

QJsonObject toObject(const Record& record)
{
    QJsonObject out;
    for (const auto& [key, value] : record)
        out.insert(key, value);
    return out;
}

QJsonArray toArray(const QList<Record>& records)
{
    QJsonArray out;
    for (const Record& r : records)
        out.append(toObject(r));
    return out;
}

/** Runs events in slices until `done` holds or `ms` have passed, testing every `every` ms. */
void pollUntil(const std::function<bool()>& done, int ms, int every)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        waitWithEvents(int(std::min<qint64>(every, ms - clock.elapsed())));
}

/** The texts that directly follow each `option`; one in the last position is ignored. */
QStringList valuesOf(const QStringList& arguments, const QString& option)
{
    QStringList out;
    for (int i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option)
            out << arguments[i + 1];
    return out;
}

void shootPanels(BrowserPanel* browser, const QString& folder, const QString& name)
{
    if (QWidget* window = browser->window())
        window->grab().save(folder + QStringLiteral("/shelf_%1.png").arg(name));
    if (Shelf* shelf = shownShelf(browser))
        shelf->grab().save(folder + QStringLiteral("/shelf_%1_panel.png").arg(name));
}

QJsonObject walkStore(Check& check, const std::function<extstoreview::StoreOverlay*()>& openStore)
{
    QPointer<extstoreview::StoreOverlay> overlay(openStore());
    const bool opened = !overlay.isNull();
    auto moving = [&overlay] { return overlay && (overlay->graphicsEffect() || overlay->closing); };
    if (opened)
        pollUntil([&] { return !moving(); }, 3000, 30);
    waitWithEvents(400);
    QJsonObject out;
    out.insert(QStringLiteral("opened"), opened);
    out.insert(QStringLiteral("settled"), opened && overlay && !moving());
    if (!opened)
        return out;
    saveShot(check, QStringLiteral("store_all.png"));
    for (const char* key : { "themes", "updates", "all" }) {
        if (!overlay)
            break;
        overlay->rail->currentKey = QString::fromLatin1(key);
        overlay->rail->update();
        overlay->rebuild();
        if (qstrcmp(key, "all") != 0)
            saveShot(check, QStringLiteral("store_%1.png").arg(QString::fromLatin1(key)));
    }
    if (overlay) {
        overlay->search->setText(QStringLiteral("chord"));
        saveShot(check, QStringLiteral("store_search.png"));
    }
    if (overlay) {
        overlay->search->setText(QString());
        overlay->linkRowShown = true;
        overlay->linkField->show();
        overlay->installButton->show();
        overlay->linkField->setFocus();
        overlay->placeChildren();
        overlay->update();
        saveShot(check, QStringLiteral("store_link.png"));
    }
    if (overlay) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay.data(), &escape);
    }
    pollUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return overlay.isNull();
    }, 2000, 30);
    out.insert(QStringLiteral("closedByEscape"), overlay.isNull());
    return out;
}

} // namespace

Shelf* shownShelf(BrowserPanel* browser)
{
    if (!browser)
        return nullptr;
    // Shelf has no meta-object of its own: look through the widgets by type.
    for (QWidget* w : browser->findChildren<QWidget*>())
        if (auto* shelf = dynamic_cast<Shelf*>(w); shelf && shelf->isVisible())
            return shelf;
    return nullptr;
}

QJsonObject runCheck(BrowserPanel* browser, const QStringList& arguments,
                     const std::function<extstoreview::StoreOverlay*()>& openStore)
{
    const int at = arguments.indexOf(QStringLiteral("--extensions-check"));
    if (!browser || at < 0 || at + 1 >= arguments.size())
        return {};
    QJsonObject out;
    Check check;
    check.outputFolder = arguments[at + 1];
    QDir().mkpath(check.outputFolder);

    browser->openPath({ QStringLiteral("Extensions"), QStringLiteral("Get Extensions") });
    out.insert(QStringLiteral("path"), QStringList(browser->openLevels()).join(QLatin1Char('/')));

    extstore::Store* store = browser->extensionStore();
    pollUntil([store] { return !store || (store->loaded && !store->listReply); }, 25000, 50);
    waitWithEvents(300);
    out.insert(QStringLiteral("catalogueUrl"), extstore::extensionListUrl().toString());
    out.insert(QStringLiteral("fetchError"), store ? store->error : QString());
    const QList<extcat::Entry> catalogue = store ? store->entries : QList<extcat::Entry>();
    out.insert(QStringLiteral("entries"), extstore::catalogueSummary(catalogue));
    shootPanels(browser, check.outputFolder, QStringLiteral("before"));

    check.window = browser->window();
    check.store = store;
    check.shelf = shownShelf(browser);
    QStringList installed;
    if (store) {
        const extstore::Confirm keptConfirm = store->confirm;
        store->confirm = [&check](const Packages::Package& package, const QString& note) {
            return recordConsent(check, package, note);
        };
        auto finish = [&] {
            const Record& r = check.installs.last();
            if (recordValue(r, QStringLiteral("ok")).toBool())
                installed << recordValue(r, QStringLiteral("id")).toString();
        };
        for (const QString& request : valuesOf(arguments, QStringLiteral("--extensions-get"))) {
            const auto found = std::find_if(catalogue.begin(), catalogue.end(), [&request](const extcat::Entry& e) {
                return e.name.compare(request, Qt::CaseInsensitive) == 0 || e.id == request;
            });
            if (found == catalogue.end()) {
                check.installs.append(Record { { QStringLiteral("request"), request },
                                               { QStringLiteral("error"), QStringLiteral("not in the list") } });
                continue;
            }
            const extcat::Entry entry = *found;
            checkRequest(check, request, [store, entry] { extstore::downloadEntry(*store, entry); }, entry.id);
            finish();
        }
        for (const QString& link : valuesOf(arguments, QStringLiteral("--extensions-link"))) {
            checkRequest(check, link, [store, link] { extstore::fetchGithubRelease(*store, link); },
                         QStringLiteral("link"));
            finish();
        }
        store->confirm = keptConfirm;
    }
    out.insert(QStringLiteral("installs"), toArray(check.installs));
    out.insert(QStringLiteral("asked"), toArray(check.asked));

    waitWithEvents(300);
    out.insert(QStringLiteral("entriesAfter"), extstore::catalogueSummary(store ? store->entries : catalogue));
    shootPanels(browser, check.outputFolder, QStringLiteral("after"));

    if (arguments.contains(QStringLiteral("--extensions-store")) && openStore)
        out.insert(QStringLiteral("store"), walkStore(check, openStore));

    if (!qEnvironmentVariable("MORVELLAN_PACKAGES_HOME").isEmpty())
        for (const QString& id : std::as_const(installed)) {
            if (extstore::scriptSide().unload)
                extstore::scriptSide().unload(id);
            Packages::rememberOrigin(id, Packages::Origin());
        }
    return out;
}

} // namespace extshelf
