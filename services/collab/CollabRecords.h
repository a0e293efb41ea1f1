#pragma once
// The local records of collaborations (projects sent or received for
// editing, "collab/records") and what the service's inbox told about them.
// Fetching the inbox comes with the collaboration client; until then the
// inbox holds what was put in it. [[ gui_thread ]]

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace collab {

struct Version
{
    int v = 0;
    bool mine = false;
    bool fromSender = false;
    QString name;
    QDateTime created;
    bool seen = false;
    bool unavailable = false;
};

/** One inbox entry: a share and its versions, oldest first. */
struct Share
{
    QString id;
    QString sender;
    QList<Version> versions;

    QString senderName() const { return sender; }
    /** The newest version not marked unavailable. */
    std::optional<Version> newestAvailableVersion() const;
};

struct ShareRecord
{
    QString id;
    QString role; // "sender" for a project this user sent
    QString name;
    QString path;
    QString url;
    QDateTime expires;  // invalid when unknown
    QString other;      // the other person's name
    int sendBack = -1;  // received projects: 1 each save goes back, 0 not, -1 not asked yet
    int lastTaken = 0;
    QList<int> noticed;

    /** The link still works: `expires` is a valid time after now. */
    bool live(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};

/** The records under "collab/records"; entries without an id are dropped. */
QList<ShareRecord> loadRecords();
void saveRecords(const QList<ShareRecord>& records);
bool findRecord(const QString& id, ShareRecord* record);
/** The newest record of the role whose path is the file (compared cleaned); false when none. */
bool findRecordByPath(const QString& path, const QString& role, ShareRecord* record);
/** Replaces the record of the same id, or adds it. */
void storeRecord(const ShareRecord& record);
/** Adds the version to the record's noticed list, once. */
void markVersionSeen(const QString& id, int version);
/** The collaboration folder + "/%1/v%2". */
QString versionFolder(const QString& id, int version);

/** The shares the inbox last told of. */
QList<Share>& inboxNotices();

/** Sending a save back to the sender of a received project. Until the upload
    client comes, `running` answers false and `send` notes that nothing was sent;
    tests replace both. */
struct SendBackCalls
{
    std::function<bool()> running;
    std::function<void(const QString& id, const QString& projectFile)> send;
};
SendBackCalls& sendBackCalls();

} // namespace collab

namespace collabui {

/** Asks the inbox for news, then calls `answer` with the shares and whether
    it worked; until the client comes, answers with the notices held. */
void pollInbox(QWidget* context, std::function<void(const QList<collab::Share>&, bool)> answer);
/** Replaces the poll (tests). */
std::function<void(QWidget*, std::function<void(const QList<collab::Share>&, bool)>)>& pollInboxOverride();

} // namespace collabui
