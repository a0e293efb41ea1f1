#include "extensions/store/ShelfCheck.h"

#include "extensions/packages/PackageInstaller.h"
#include "extensions/packages/PackageState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>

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
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::min<qint64>(20, ms - clock.elapsed()) + 1));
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

} // namespace extshelf
