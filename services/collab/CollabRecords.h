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
    int lastTaken = 0;
    QList<int> noticed;
};

/** The records under "collab/records"; entries without an id are dropped. */
QList<ShareRecord> loadRecords();
void saveRecords(const QList<ShareRecord>& records);
bool findRecord(const QString& id, ShareRecord* record);
/** Adds the version to the record's noticed list, once. */
void markVersionSeen(const QString& id, int version);
/** The collaboration folder + "/%1/v%2". */
QString versionFolder(const QString& id, int version);

/** The shares the inbox last told of. */
QList<Share>& inboxNotices();

} // namespace collab

namespace collabui {

/** Asks the inbox for news, then calls `answer` with the shares and whether
    it worked; until the client comes, answers with the notices held. */
void pollInbox(QWidget* context, std::function<void(const QList<collab::Share>&, bool)> answer);
/** Replaces the poll (tests). */
std::function<void(QWidget*, std::function<void(const QList<collab::Share>&, bool)>)>& pollInboxOverride();

} // namespace collabui
