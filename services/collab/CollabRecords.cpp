#include "services/collab/CollabRecords.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace collab {

std::optional<Version> Share::newestAvailableVersion() const
{
    for (auto it = versions.crbegin(); it != versions.crend(); ++it)
        if (!it->unavailable)
            return *it;
    return std::nullopt;
}

QList<ShareRecord> loadRecords()
{
    QList<ShareRecord> out;
    const QJsonArray array = QJsonDocument::fromJson(QSettings().value(QStringLiteral("collab/records")).toString().toUtf8()).array();
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        ShareRecord r;
        r.id = o.value(QStringLiteral("id")).toString();
        if (r.id.isEmpty())
            continue;
        r.role = o.value(QStringLiteral("role")).toString();
        r.name = o.value(QStringLiteral("name")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        r.url = o.value(QStringLiteral("url")).toString();
        r.expires = QDateTime::fromString(o.value(QStringLiteral("expires")).toString(), Qt::ISODateWithMs);
        r.other = o.value(QStringLiteral("other")).toString();
        const QJsonValue sendBack = o.value(QStringLiteral("sendBack"));
        r.sendBack = sendBack.isDouble() ? sendBack.toInt() : -1;
        r.lastTaken = o.value(QStringLiteral("lastTaken")).toInt();
        for (const QJsonValue& n : o.value(QStringLiteral("noticed")).toArray())
            r.noticed.append(n.toInt());
        out.append(r);
    }
    return out;
}

void saveRecords(const QList<ShareRecord>& records)
{
    QJsonArray array;
    for (const ShareRecord& r : records) {
        QJsonArray noticed;
        for (int n : r.noticed)
            noticed.append(n);
        array.append(QJsonObject{{QStringLiteral("id"), r.id},
                                 {QStringLiteral("role"), r.role},
                                 {QStringLiteral("name"), r.name},
                                 {QStringLiteral("path"), r.path},
                                 {QStringLiteral("url"), r.url},
                                 {QStringLiteral("expires"), r.expires.isValid()
                                      ? r.expires.toUTC().toString(Qt::ISODateWithMs) : QString()},
                                 {QStringLiteral("other"), r.other},
                                 {QStringLiteral("sendBack"), r.sendBack},
                                 {QStringLiteral("lastTaken"), r.lastTaken},
                                 {QStringLiteral("noticed"), noticed}});
    }
    QSettings().setValue(QStringLiteral("collab/records"), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

bool findRecord(const QString& id, ShareRecord* record)
{
    for (const ShareRecord& r : loadRecords())
        if (r.id == id) {
            if (record)
                *record = r;
            return true;
        }
    return false;
}

bool ShareRecord::live(const QDateTime& now) const
{
    return expires.isValid() && expires > now;
}

bool findRecordByPath(const QString& path, const QString& role, ShareRecord* record)
{
    if (path.isEmpty())
        return false;
    const QString wanted = QDir::cleanPath(path);
    const QList<ShareRecord> records = loadRecords();
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (it->role == role && !it->path.isEmpty() && QDir::cleanPath(it->path) == wanted) {
            if (record)
                *record = *it;
            return true;
        }
    return false;
}

void storeRecord(const ShareRecord& record)
{
    QList<ShareRecord> records = loadRecords();
    for (ShareRecord& r : records)
        if (r.id == record.id) {
            r = record;
            saveRecords(records);
            return;
        }
    records.append(record);
    saveRecords(records);
}

void markVersionSeen(const QString& id, int version)
{
    QList<ShareRecord> records = loadRecords();
    for (ShareRecord& r : records)
        if (r.id == id) {
            if (r.noticed.contains(version))
                return;
            r.noticed.append(version);
            saveRecords(records);
            return;
        }
}

QString versionFolder(const QString& id, int version)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Collab/%1/v%2").arg(id).arg(version);
}

QList<Share>& inboxNotices()
{
    static QList<Share> notices;
    return notices;
}

SendBackCalls& sendBackCalls()
{
    static SendBackCalls calls{[] { return false; },
                               [](const QString& id, const QString&) {
                                   qInfo("collab: no upload client here; the save of %s was not sent back",
                                         qPrintable(id));
                               }};
    return calls;
}

} // namespace collab

namespace collabui {

std::function<void(QWidget*, std::function<void(const QList<collab::Share>&, bool)>)>& pollInboxOverride()
{
    static std::function<void(QWidget*, std::function<void(const QList<collab::Share>&, bool)>)> hook;
    return hook;
}

void pollInbox(QWidget* context, std::function<void(const QList<collab::Share>&, bool)> answer)
{
    if (pollInboxOverride()) {
        pollInboxOverride()(context, std::move(answer));
        return;
    }
    QTimer::singleShot(0, context, [answer] {
        if (answer)
            answer(collab::inboxNotices(), true);
    });
}

} // namespace collabui
