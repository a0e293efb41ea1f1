#pragma once
// Downloadable instrument content: one store per content pack fetches the
// pack's signed download list, downloads queued items with a size and SHA-256
// check, unpacks each in short slices into a staging folder and moves it into
// place. GUI thread only; everything runs from the event loop.

#include "extensions/updates/FileDownload.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class QNetworkReply;
typedef struct zip zip_t;

namespace icontent {

struct Item {
    QString id;          // two or three path segments; names the installed folder
    QString name;        // prefixes every error about this item
    std::int64_t size = 0;
    QByteArray sha256;   // 32 raw bytes
    QUrl file;           // absolute
};

/** Two or three "/"-separated parts of [A-Za-z0-9 ._-]{1,64}, none "." or "..",
    none starting with a space or ending with a space or ".". */
bool isValidContentId(const QString& id);

/** "VX-3 Content" for "ivoryhall"; empty for every other pack. */
QString folderNameFor(const QString& packId);

/** MORVELLAN_CONTENT_HOME (cleaned) or the generic data folder + "/Morvellan",
    then the pack's folder name. */
QString contentHome(const QString& packId);

/** MORVELLAN_CONTENT_URL_<PACK> when set, else "content/<pack>.json" beside
    the update feed. */
QUrl downloadListUrl(const QString& packId);

class Store
{
public:
    Store(const QString& packId, QObject* context);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /** Queues the listed items among `ids` (all when empty) that are not
        installed, queued or current. True when something is queued or current. */
    bool get(const QStringList& ids);
    /** The state map the editor polls; starts the list fetch when needed. */
    QVariantMap state();
    void cancel();

    /** All or nothing: the list's items, or none and `error` set. */
    static QList<Item> parseDownloadList(const QByteArray& bytes, const QUrl& base, const QString& packId,
                                         QString* error);

    /** Milliseconds of a monotonic clock; tests replace it. */
    std::function<std::int64_t()> clock;
    /** Renames a folder; tests replace it. */
    std::function<bool(const QString& from, const QString& to)> renameFolder;
    /** The longest unpack slice so far, in ms. */
    double longestSliceMs() const { return m_longestSliceMs; }

private:
    struct Entry {
        QString name;
        bool isFile = false;
        std::int64_t size = 0;
        std::int64_t index = 0;
    };

    void fetchList();
    void onListReply(QNetworkReply* reply);
    void startNext();
    void onDownloaded(bool ok, const QString& message);
    void openDownload();
    void installDownload();
    void finishInstall();
    void closeZip();
    void fail(const QString& reason);
    void failUnpack(const QString& reason);
    QString home() const;
    static QString flat(const QString& id);

    QString m_packId;
    QPointer<QObject> m_context;
    std::unique_ptr<QObject> m_anchor; // receiver of the store's timers and replies
    QNetworkAccessManager* m_network = nullptr; // child of m_anchor
    FileDownload m_download;
    QPointer<QNetworkReply> m_listReply;
    bool m_fetching = false;
    std::int64_t m_retryAt = -1; // clock time after which a failed fetch may run again
    bool m_listed = false;
    QList<Item> m_items;
    QList<Item> m_queue;
    Item m_current;
    std::int64_t m_batchTotal = 0;
    std::int64_t m_batchDone = 0;
    double m_fraction = 0.0;
    QString m_error;
    int m_installed = 0;
    QString m_zipPath;
    QString m_stagingPath;
    zip_t* m_zip = nullptr;
    QList<Entry> m_entries;
    int m_next = 0;
    double m_longestSliceMs = 0.0;
    double m_longestEntryMs = 0.0; // the slowest entry of the archive being unpacked
};

/** The process's store of a pack; null when the pack has no content folder
    or there is no application object. */
Store* storeFor(const QString& packId);

/** Lets the in-house editors' hosts reach the stores by pack id. */
void placeInEditorHosts();

} // namespace icontent
