#pragma once
// The local records of collaborations (projects sent or received for
// editing, "collab/records"), what the service tells about a share, and the
// inbox poll. [[ gui_thread ]]

#include "services/collab/CollabPlaces.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace collab {

/** One media file of a version. */
struct ShareFile
{
    QString sha256;
    std::int64_t bytes = 0;
};

/** One uploaded version of a share. */
struct Version
{
    int v = 0;
    bool mine = false;
    bool fromSender = false;
    QString name;
    int base = 0;
    QDateTime created;
    bool seen = false;
    std::int64_t packageBytes = 0;
    QString packageSha256;
    QList<ShareFile> files;
    bool unavailable = false; // set locally, never from the service
};

/** A share as the service reports it; read from JSON only. */
struct Share
{
    struct Editor
    {
        QString name;
        QDateTime claimed;
        bool me = false;
    };
    using File = ShareFile;
    using Version = collab::Version;

    QString id;
    QString name;
    QString role;
    QString url;
    QString sender; // "senderName" on the wire
    QDateTime expires;
    int maxDays = 30;
    int maxEditors = 1;
    std::int64_t bytes = 0;
    bool live = true;
    QList<Editor> editors;
    QList<Version> versions;

    static Share fromJson(const QJsonObject& o);
    /** The other person: the sender's name, or for the sender the first named editor. */
    QString senderName() const;
    /** The newest version not marked unavailable. */
    std::optional<Version> newestAvailableVersion() const;
};

struct ShareRecord
{
    QString id;
    QString role; // "sender" or "editor"
    QString name;
    QString projectId;
    QString path;
    QString url;
    QDateTime expires;
    QString other;
    int sendBack = -1; // received projects: 1 each save goes back, 0 not, -1 not asked yet
    int lastSent = 0;
    int lastTaken = 0;
    QList<int> noticed;
    QJsonArray standIns;
    QJsonObject theirPlugins;
    QDateTime created;

    static ShareRecord fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    /** Overwrites every stored record of this id, or appends this one. */
    void save() const;

    /** The link still works: `expires` is a valid time after now. */
    bool live(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};

/** The records under "collab/records"; entries without an id are dropped. */
QList<ShareRecord> loadRecords();
void saveRecords(const QList<ShareRecord>& records);
bool findRecord(const QString& id, ShareRecord* record);
/** The newest record whose path is the file (cleaned, case ignored) and,
    when `role` is not empty, of that role. */
bool findRecordByPath(const QString& path, const QString& role, ShareRecord* record);
bool findRecordByPath(const QString& path, ShareRecord* record, const QString& role = {});
/** Same as ShareRecord::save. */
void storeRecord(const ShareRecord& record);
void removeRecord(const QString& id);
/** Adds the version to the record's noticed list, once. */
void markVersionSeen(const QString& id, int version);

/** The shares the last poll told of (this run). */
QList<Share>& inboxNotices();
/** The shares stored by the last successful poll ("collab/inbox"). */
QList<Share> storedInbox();

/** Sending a save back to the sender of a received project; filled by the
    main window's send flow, replaced by tests. */
struct SendBackCalls
{
    std::function<bool()> running;
    std::function<void(const QString& id, const QString& projectFile)> send;
};
SendBackCalls& sendBackCalls();

} // namespace collab

namespace collabui {

/** Asks the service's inbox for news, then calls `answer` with the shares and
    whether it worked. Without records it answers at once with nothing. */
void pollInbox(QWidget* context, std::function<void(const QList<collab::Share>&, bool)> answer);
/** Replaces the poll (tests). */
std::function<void(QWidget*, std::function<void(const QList<collab::Share>&, bool)>)>& pollInboxOverride();

} // namespace collabui
