#pragma once
// The steps of the extensions self-check that install without a user: one
// request and its record, the consent answer that photographs each prompt,
// pictures of the check's window and waits that keep the event loop
// running. [[ gui_thread ]]

#include "extensions/store/ExtensionShelf.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class BrowserPanel;

namespace extstoreview {
class StoreOverlay;
}

namespace extshelf {

/** A JSON object whose keys keep the order they were written in. */
using Record = QList<std::pair<QString, QJsonValue>>;

/** The record as compact JSON text, keys in their order. */
QByteArray recordJson(const Record& record);

/** A value of a record; undefined when the key is missing. */
QJsonValue recordValue(const Record& record, const QString& key);

/** What one run of the check collects and where it writes. */
struct Check
{
    QString outputFolder;
    QPointer<QWidget> window;        // pictured by saveShot; parent of the consent boxes
    extstore::Store* store = nullptr;
    QPointer<Shelf> shelf;           // the browser's shelf, when there is one
    QList<Record> installs;          // one record per request
    QList<Record> asked;             // one record per consent prompt
    int consents = 0;
    qint64 timeoutMs = 120000;
    /** Milliseconds on a monotonic clock; tests put a faster one in. */
    std::function<qint64()> now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
};

/** Runs `start`, waits for the outcome reported under `expectedId` (at most the
    time-out) and appends the request's record to the check's installs. */
void checkRequest(Check& check, const QString& request, const std::function<void()>& start,
                  const QString& expectedId);

/** The consent answer of the check: shows the install prompt for the package,
    saves it as "consent_<n>.png", records it and answers yes. */
bool recordConsent(Check& check, const Packages::Package& package, const QString& note);

/** Waits 350 ms, then saves the check's window as the output folder's `fileName`. */
void saveShot(Check& check, const QString& fileName);

/** Keeps the event loop running for `ms`, at most 20 ms of events at a time. */
void waitWithEvents(int ms);

/** The shelf the browser shows now, or null. */
Shelf* shownShelf(BrowserPanel* browser);

/** The "--extensions-check <folder>" run: opens Get Extensions, waits for the
    list, records the catalogue and pictures, installs each "--extensions-get"
    entry and "--extensions-link" link answering every consent with yes after
    picturing it, records the catalogue again and, with "--extensions-store"
    and an opener, walks the store overlay and closes it with Escape. Empty
    without a browser or a folder. */
QJsonObject runCheck(BrowserPanel* browser, const QStringList& arguments,
                     const std::function<extstoreview::StoreOverlay*()>& openStore);

} // namespace extshelf
