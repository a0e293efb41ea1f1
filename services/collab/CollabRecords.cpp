/*
 * Turns the service's JSON and the stored settings into Share and ShareRecord values and back, and
 * polls the inbox. All records sit in one settings string, so a change loads the whole list, edits
 * it and writes it all back; a ShareRecord in a caller's hands is a copy that changes nothing
 * until it is saved. pollInbox asks the service once at least one record exists, stores the raw
 * answer, copies expiry and name into the matching records and then calls back. When the request
 * fails it answers from the stored copy, with false as the second argument.
 */
#include "services/collab/CollabRecords.h"

#include "services/collab/CollabClient.h"

#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace collab {

namespace {

QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// The fallback also covers a value of another type, so the string "5" counts as absent.
int number(const QJsonObject& o, const char* key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toInt() : fallback;
}

std::int64_t bigNumber(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Sizes go through double because toInt gives 0 outside the int range, as it would for
    // 3000000000 bytes. A double holds whole numbers exactly up to 2^53.
    return v.isDouble() ? std::int64_t(v.toDouble()) : 0;
}

bool flag(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

QDateTime when(const QJsonObject& o, const char* key)
{
    return QDateTime::fromString(text(o, key), Qt::ISODate);
}

// An invalid time becomes an empty string, which when() reads back as invalid, so an unset expiry
// survives saving and loading. ISODate carries whole seconds; milliseconds are dropped.
QString whenText(const QDateTime& t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

} // namespace

Share Share::fromJson(const QJsonObject& o)
{
    Share s;
    s.id = text(o, "id");
    s.name = text(o, "name");
    s.role = text(o, "role");
    s.url = text(o, "url");
    s.sender = text(o, "senderName");
    s.expires = when(o, "expires");
    s.maxDays = number(o, "maxDays", 30);
    s.maxEditors = number(o, "maxEditors", 1);
    s.bytes = bigNumber(o, "bytes");
    s.live = flag(o, "live", true);
    for (const QJsonValue& e : o.value(QStringLiteral("editors")).toArray()) {
        const QJsonObject eo = e.toObject();
        s.editors.append(Editor{text(eo, "name"), when(eo, "claimed"), flag(eo, "me", false)});
    }
    for (const QJsonValue& v : o.value(QStringLiteral("versions")).toArray()) {
        const QJsonObject vo = v.toObject();
        // The unavailable mark is not read here and starts false, so marks set on an earlier Share
        // have to be set again after each parse.
        Version x;
        x.v = number(vo, "v", 0);
        x.mine = flag(vo, "mine", false);
        x.fromSender = flag(vo, "fromSender", false);
        x.name = text(vo, "name");
        x.base = number(vo, "base", 0);
        x.created = when(vo, "created");
        x.seen = flag(vo, "seen", false);
        x.packageBytes = bigNumber(vo, "packageBytes");
        x.packageSha256 = text(vo, "packageSha256");
        for (const QJsonValue& f : vo.value(QStringLiteral("files")).toArray())
            x.files.append(File{text(f.toObject(), "sha256"), bigNumber(f.toObject(), "bytes")});
        s.versions.append(x);
    }
    return s;
}

QString Share::senderName() const
{
    if (role != QLatin1String("sender"))
        return sender;
    // Editors without a name are passed over: with the names "" and "Ana" the result is "Ana", and
    // with none named it is empty.
    for (const Editor& e : editors)
        if (!e.name.isEmpty())
            return e.name;
    return {};
}

std::optional<Version> Share::newestAvailableVersion() const
{
    // Newest means last in the list. The order of the service's answer is kept and the v numbers
    // are not compared.
    for (auto it = versions.crbegin(); it != versions.crend(); ++it)
        if (!it->unavailable)
            return *it;
    return std::nullopt;
}

ShareRecord ShareRecord::fromJson(const QJsonObject& o)
{
    ShareRecord r;
    r.id = text(o, "id");
    r.role = text(o, "role");
    r.name = text(o, "name");
    r.projectId = text(o, "projectId");
    r.path = text(o, "path");
    r.url = text(o, "url");
    r.expires = when(o, "expires");
    r.other = text(o, "other");
    // A record without this key has to read as -1, since 0 would mean that the user had already
    // said no.
    r.sendBack = number(o, "sendBack", -1);
    r.lastSent = number(o, "lastSent", 0);
    r.lastTaken = number(o, "lastTaken", 0);
    for (const QJsonValue& n : o.value(QStringLiteral("noticed")).toArray())
        r.noticed.append(n.toInt());
    r.standIns = o.value(QStringLiteral("standIns")).toArray();
    r.theirPlugins = o.value(QStringLiteral("theirPlugins")).toObject();
    r.created = when(o, "created");
    return r;
}

// The keys must match those in fromJson. A field handled on one side only is lost at the next load
// and save, because saving any record rewrites them all.
QJsonObject ShareRecord::toJson() const
{
    QJsonArray seen;
    for (int n : noticed)
        seen.append(n);
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("projectId"), projectId},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("expires"), whenText(expires)},
                       {QStringLiteral("other"), other},
                       {QStringLiteral("sendBack"), sendBack},
                       {QStringLiteral("lastSent"), lastSent},
                       {QStringLiteral("lastTaken"), lastTaken},
                       {QStringLiteral("noticed"), seen},
                       {QStringLiteral("standIns"), standIns},
                       {QStringLiteral("theirPlugins"), theirPlugins},
                       {QStringLiteral("created"), whenText(created)}};
}

void ShareRecord::save() const
{
    QList<ShareRecord> records = loadRecords();
    bool found = false;
    for (ShareRecord& r : records)
        if (r.id == id) {
            // The stored record is replaced whole, so saving a copy loaded long ago puts its old
            // values back; load it right before changing it. The loop runs on after a match, which
            // keeps duplicates of one id equal.
            r = *this;
            found = true;
        }
    if (!found)
        records.append(*this);
    saveRecords(records);
}

bool ShareRecord::live(const QDateTime& now) const
{
    // A record that expires exactly now is no longer live.
    return expires.isValid() && expires > now;
}

QList<ShareRecord> loadRecords()
{
    QList<ShareRecord> out;
    // Missing or malformed text parses to an empty array, so the caller gets an empty list and no
    // error.
    const QJsonArray array = QJsonDocument::fromJson(QSettings().value(QStringLiteral("collab/records")).toString().toUtf8()).array();
    for (const QJsonValue& v : array) {
        ShareRecord r = ShareRecord::fromJson(v.toObject());
        if (!r.id.isEmpty())
            out.append(std::move(r));
    }
    return out;
}

void saveRecords(const QList<ShareRecord>& records)
{
    QJsonArray array;
    for (const ShareRecord& r : records)
        array.append(r.toJson());
    QSettings().setValue(QStringLiteral("collab/records"), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

bool findRecord(const QString& id, ShareRecord* record)
{
    for (const ShareRecord& r : loadRecords())
        if (r.id == id) {
            // Pass null to ask only whether the record exists. On a miss the target is left
            // untouched.
            if (record)
                *record = r;
            return true;
        }
    return false;
}

bool findRecordByPath(const QString& path, ShareRecord* record, const QString& role)
{
    // Without this test an empty path would match any record that has no path stored.
    if (path.isEmpty())
        return false;
    const QString wanted = QDir::cleanPath(path).toLower();
    const QList<ShareRecord> records = loadRecords();
    // ShareRecord::save appends new records, so going backwards finds the one added last when
    // several name the same file.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!role.isEmpty() && it->role != role)
            continue;
        if (QDir::cleanPath(it->path).toLower() == wanted) {
            if (record)
                *record = *it;
            return true;
        }
    }
    return false;
}

bool findRecordByPath(const QString& path, const QString& role, ShareRecord* record)
{
    return findRecordByPath(path, record, role);
}

void storeRecord(const ShareRecord& record)
{
    record.save();
}

void removeRecord(const QString& id)
{
    QList<ShareRecord> records = loadRecords();
    records.removeIf([&](const ShareRecord& r) { return r.id == id; });
    saveRecords(records);
}

void markVersionSeen(const QString& id, int version)
{
    ShareRecord record;
    // Saving after a miss would append a blank record without an id, so an unknown id ends here.
    if (!findRecord(id, &record))
        return;
    if (!record.noticed.contains(version))
        record.noticed.append(version);
    record.save();
}

QList<Share>& inboxNotices()
{
    // pollInbox does not touch this list; the code that takes its answer has to fill it.
    static QList<Share> notices;
    return notices;
}

QList<Share> storedInbox()
{
    QList<Share> out;
    const QJsonObject answer = QJsonDocument::fromJson(QSettings().value(QStringLiteral("collab/inbox")).toString().toUtf8()).object();
    for (const QJsonValue& s : answer.value(QStringLiteral("shares")).toArray())
        out.append(Share::fromJson(s.toObject()));
    return out;
}

SendBackCalls& sendBackCalls()
{
    // These defaults stand until the real calls are assigned through the returned reference, so
    // both functions can be called without testing them for empty.
    static SendBackCalls calls{[] { return false; },
                               [](const QString& id, const QString&) {
                                   qInfo("collab: no send flow here; the save of %s was not sent back", qPrintable(id));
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
    // A hook that is set takes over completely: no records are read and no settings are written
    // here.
    if (pollInboxOverride()) {
        pollInboxOverride()(context, std::move(answer));
        return;
    }
    // In this case the answer comes before pollInbox returns. It reports true, because having
    // nothing to ask about is not a failure.
    if (collab::loadRecords().isEmpty()) {
        if (answer)
            answer({}, true);
        return;
    }
    auto* client = new collab::Client(context);
    client->postJson(QStringLiteral("/collab/inbox"), QJsonObject(),
                     [client, answer](int, const QJsonObject& body, const QString& error) {
                         QList<collab::Share> shares;
                         const bool ok = error.isEmpty();
                         if (ok) {
                             QSettings settings;
                             // The body is stored whole, so storedInbox can read the same "shares"
                             // array when a later poll fails.
                             settings.setValue(QStringLiteral("collab/inbox"),
                                               QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
                             settings.setValue(QStringLiteral("collab/inboxAt"), QDateTime::currentDateTimeUtc());
                             for (const QJsonValue& s : body.value(QStringLiteral("shares")).toArray())
                                 shares.append(collab::Share::fromJson(s.toObject()));
                             // The records are loaded now and not before the request, so changes
                             // made while it was under way are not overwritten.
                             QList<collab::ShareRecord> records = collab::loadRecords();
                             for (collab::ShareRecord& r : records)
                                 for (const collab::Share& s : shares)
                                     if (s.id == r.id) {
                                         r.expires = s.expires;
                                         // An empty name would wipe out the last known one, for
                                         // example when this user is the sender and no editor has
                                         // a name.
                                         if (!s.senderName().isEmpty())
                                             r.other = s.senderName();
                                     }
                             collab::saveRecords(records);
                         } else {
                             shares = collab::storedInbox();
                         }
                         if (answer)
                             answer(shares, ok);
                         // The client must outlive the callback it is running, so its deletion
                         // waits for the event loop.
                         QTimer::singleShot(0, [client] { delete client; });
                     });
}

} // namespace collabui
