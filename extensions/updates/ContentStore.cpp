/*
 * Fetches a signed list of downloadable content packs, then downloads, unpacks and installs the
 * chosen items one after another under the pack's home folder. Polling state() starts the list
 * fetch, and get() queues listed items. From there startNext(), onDownloaded(), openDownload(),
 * installDownload() and finishInstall() hand one item along and come back to startNext(). They
 * share m_current, whose empty id means idle, and m_zip, which is set only while an archive is
 * open. Work is spread over turns of the event loop, so callbacks check these two before going on,
 * since cancel() may have run in between.
 */
#include "extensions/updates/ContentStore.h"

#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/ParallelParts.h"
#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateFeed.h"
#include "ui/plugins/StockPluginEditorHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <simdjson.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace icontent {
namespace {

// 4 MiB, the most that onListReply() reads of a reply.
constexpr qint64 kListBytes = 4194304;
constexpr int kListTimeoutMs = 20000;
constexpr std::int64_t kRetryMs = 60000;
// Unpacking gives control back to the event loop after about this long, so a large archive does
// not block the thread it runs on.
constexpr double kSliceMs = 12.0;

// Milliseconds since the first call. The retry delay is measured with this and not with the time
// of day, so setting the system clock does not shorten or stretch it.
std::int64_t steadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// Paths that stay inside the staging folder once cleaned.
bool insideFolder(const QString& cleaned)
{
    // Relies on QDir::cleanPath having folded the inner steps: "a/../b" arrives as "b" and passes,
    // while "a/../../b" arrives as "../b" and is refused. The colon test refuses drive prefixes
    // such as "C:".
    return !cleaned.isEmpty() && !cleaned.startsWith(QLatin1Char('/')) && !cleaned.contains(QLatin1Char(':'))
        && cleaned != QLatin1String("..") && !cleaned.startsWith(QLatin1String("../"))
        && !cleaned.contains(QLatin1String("/../"));
}

// Lists of more items than this are read on several threads.
constexpr qsizetype kItemsPerThread = 4096;
constexpr unsigned kMostReaders = 4;

bool plainIdCharacter(QChar c)
{
    // Compared as plain ASCII ranges, because QChar::isLetter would also let accented and
    // non-Latin letters through.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' || u == '.' || u == '_'
        || u == '-';
}

bool matchesIdPart(QStringView p)
{
    static const QRegularExpression part = [] {
        QRegularExpression e(QStringLiteral("^[A-Za-z0-9 ._-]{1,64}$"));
        e.optimize(); // compiled here, before threads share it
        return e;
    }();
    if (!p.isEmpty() && p.size() <= 64 && std::all_of(p.begin(), p.end(), plainIdCharacter))
        return true;
    return part.match(p.toString()).hasMatch();
}

// The list's members as Qt's reader takes them: the last of repeated members counts.
std::optional<simdjson::dom::element> member(simdjson::dom::object o, std::string_view name)
{
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair m : o)
        if (m.key == name)
            found = m.value;
    return found;
}

// A missing member or one that is not a string gives an empty text, as Qt's toString() does, so
// both readers hand itemFrom() the same thing.
QString text(const std::optional<simdjson::dom::element>& value)
{
    std::string_view s;
    if (!value || value->get_string().get(s) != simdjson::SUCCESS)
        return {};
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A missing or non-numeric size becomes 0, which itemFrom() then refuses because it wants at least
// 1.
double number(const std::optional<simdjson::dom::element>& value)
{
    double d = 0.0;
    return value && value->is_number() && value->get_double().get(d) == simdjson::SUCCESS ? d : 0.0;
}

std::optional<Item> itemFrom(const QString& id, const QString& name, double size, const QByteArray& sha256Text,
                             const QString& file, const QUrl& base)
{
    Item item;
    item.id = id;
    item.name = name;
    // The bounds come before the conversion, since casting a double outside the int64 range (about
    // 9.22e18) is undefined. Fractions are cut off: 12.7 becomes 12, and 0.5 becomes 0 and is
    // refused below.
    item.size = std::isfinite(size) && size < 9.0e18 && size > -9.0e18 ? std::int64_t(size) : 0;
    item.sha256 = signedjson::decodeHex(sha256Text);
    item.file = base.resolved(QUrl(file));
    // A SHA-256 digest is 32 bytes, so 64 hex digits in the list. The file text is tested as well
    // as the resolved address because an empty one resolves to the base, the list's own address.
    if (!isValidContentId(item.id) || item.name.isEmpty() || item.size < 1 || item.sha256.size() != 32
        || file.isEmpty() || !acceptableFeedUrl(item.file))
        return std::nullopt;
    return item;
}

// A payload read: its items, or why it cannot be used.
struct ListRead {
    // Success is told by an empty error and not by the items: a list without entries reads without
    // error.
    QList<Item> items;
    QString error;
};

const QString& forSomethingElse()
{
    static const QString text = QStringLiteral("the download list is for something else");
    return text;
}

const QString& unusableEntry()
{
    static const QString text = QStringLiteral("the download list has an entry this build cannot use");
    return text;
}

// The slower twin of readList(), with the same checks and messages; a rule changed in one must
// change in the other. Unreadable JSON becomes an empty object here and so fails the kind test.
ListRead readListWithQt(const QByteArray& payload, const QUrl& base, const QString& packId)
{
    const QJsonObject list = QJsonDocument::fromJson(payload).object();
    if (list.value(QLatin1String("kind")).toString() != QLatin1String("instrument-content")
        || list.value(QLatin1String("pack")).toString() != packId)
        return {{}, forSomethingElse()};
    ListRead read;
    for (const QJsonValue& value : list.value(QLatin1String("items")).toArray()) {
        // An entry that is not an object turns into an empty one, and itemFrom() refuses it for
        // its empty id.
        const QJsonObject o = value.toObject();
        std::optional<Item> item = itemFrom(o.value(QLatin1String("id")).toString(), o.value(QLatin1String("name")).toString(),
                                            o.value(QLatin1String("size")).toDouble(),
                                            o.value(QLatin1String("sha256")).toString().toLatin1(),
                                            o.value(QLatin1String("file")).toString(), base);
        if (!item)
            return {{}, unusableEntry()};
        read.items.append(std::move(*item));
    }
    return read;
}

// Parses once on the calling thread, gathers the entries in a vector so that they can be reached
// by index, and lets several parts turn them into Items side by side.
ListRead readList(const QByteArray& payload, const QUrl& base, const QString& packId)
{
    // The elements and string views below point into memory the parser owns, so it has to outlive
    // all parts.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // The fast reader is stricter than Qt's; what it refuses, Qt's reader reads.
    if (parser.parse(payload.constData(), size_t(payload.size())).get(root) != simdjson::SUCCESS)
        return readListWithQt(payload, base, packId);
    simdjson::dom::object list;
    if (root.get_object().get(list) != simdjson::SUCCESS || text(member(list, "kind")) != QLatin1String("instrument-content")
        || text(member(list, "pack")) != packId)
        return {{}, forSomethingElse()};
    std::vector<simdjson::dom::element> values;
    simdjson::dom::array array;
    if (const auto items = member(list, "items"); items && items->get_array().get(array) == simdjson::SUCCESS) {
        values.reserve(array.size());
        for (const simdjson::dom::element value : array)
            values.push_back(value);
    }
    ListRead read;
    // Sized beforehand so that each part writes to its own indexes; appending from several threads
    // would race.
    read.items.resize(qsizetype(values.size()));
    const qsizetype count = read.items.size();
    const unsigned parts = parallelparts::partsFor(count, kItemsPerThread, kMostReaders);
    // One flag per part, in chars: std::vector<bool> packs its flags into shared bytes, and parts
    // writing neighbouring ones would race.
    std::vector<char> usable(parts, 1);
    // Taken once before the parts start, so any detaching of the list happens here and not inside
    // the threads.
    Item* items = read.items.data();
    const auto readPart = [&](unsigned part) {
        // Each part resolves against its own copy: shared strings would be counted from every thread.
        QUrl from = QUrl::fromEncoded(base.toEncoded(), QUrl::StrictMode);
        if (from != base)
            from = base;
        // Neighbouring parts share their boundary, so no entry is missed or read twice. With 10000
        // entries and 3 parts the ranges start at 0, 3333 and 6666, and the last ends at 10000.
        const qsizetype first = count * part / parts;
        const qsizetype end = count * (part + 1) / parts;
        for (qsizetype i = first; i < end; ++i) {
            simdjson::dom::object o;
            if (values[size_t(i)].get_object().get(o) != simdjson::SUCCESS) {
                usable[part] = 0;
                return;
            }
            std::optional<simdjson::dom::element> id, name, size, sha256, file;
            // One pass picks up all five members instead of one search for each. A later duplicate
            // overwrites an earlier one, which keeps the rule of member().
            for (const simdjson::dom::key_value_pair m : o) {
                if (m.key == "id")
                    id = m.value;
                else if (m.key == "name")
                    name = m.value;
                else if (m.key == "size")
                    size = m.value;
                else if (m.key == "sha256")
                    sha256 = m.value;
                else if (m.key == "file")
                    file = m.value;
            }
            std::string_view digest;
            if (!sha256 || sha256->get_string().get(digest) != simdjson::SUCCESS)
                digest = {};
            // fromRawData() does not copy the digest; it only has to stay valid until itemFrom()
            // has decoded it.
            std::optional<Item> item = itemFrom(text(id), text(name), number(size),
                                                QByteArray::fromRawData(digest.data(), qsizetype(digest.size())),
                                                text(file), from);
            if (!item) {
                usable[part] = 0;
                return;
            }
            items[i] = std::move(*item);
        }
    };
    // readPart refers to locals of this function, so all parts must be done before the flags are
    // looked at and the function returns.
    parallelparts::runParts(parts, readPart);
    // A single unusable entry refuses the whole list; it is not skipped.
    if (std::find(usable.cbegin(), usable.cend(), 0) != usable.cend())
        return {{}, unusableEntry()};
    return read;
}

} // namespace

// Ids have the form "a/b" or "a/b/c" and are used as paths below home(). The split keeps empty
// parts, so "a//b" yields three and fails on the middle one.
bool isValidContentId(const QString& id)
{
    const QList<QStringView> parts = QStringView(id).split(u'/');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (const QStringView p : parts) {
        // "." and ".." would point elsewhere in the folder tree, and Windows drops a trailing dot
        // or space from names, so two ids could end up as one folder.
        if (!matchesIdPart(p) || p == QLatin1String(".") || p == QLatin1String("..")
            || p.startsWith(QLatin1Char(' ')) || p.endsWith(QLatin1Char(' ')) || p.endsWith(QLatin1Char('.')))
            return false;
    }
    return true;
}

// An empty name marks an unknown pack; storeFor() depends on that to refuse it.
QString folderNameFor(const QString& packId)
{
    return packId == QLatin1String("ivoryhall") ? QStringLiteral("VX-3 Content") : QString();
}

// The environment variable replaces the base folder only; the pack's folder name is still added.
// With "/data/x/" the pack "ivoryhall" lives in "/data/x/VX-3 Content".
QString contentHome(const QString& packId)
{
    const QString fromEnvironment = qEnvironmentVariable("MORVELLAN_CONTENT_HOME");
    const QString base = !fromEnvironment.isEmpty()
        ? QDir::cleanPath(fromEnvironment)
        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Morvellan");
    return base + QLatin1Char('/') + folderNameFor(packId);
}

// The override for "ivoryhall" is MORVELLAN_CONTENT_URL_IVORYHALL, and fetchList() still puts it
// through acceptableFeedUrl(). Otherwise the last segment of the feed address gives way to
// "content/ivoryhall.json".
QUrl downloadListUrl(const QString& packId)
{
    const QString fromEnvironment = qEnvironmentVariable(("MORVELLAN_CONTENT_URL_" + packId.toUpper()).toLatin1().constData());
    if (!fromEnvironment.isEmpty())
        return QUrl(fromEnvironment);
    return QUrl(upd::feedUrl()).resolved(QUrl(QStringLiteral("content/%1.json").arg(packId)));
}

// m_anchor is the context of the timers and of the reply connection, and the parent of the network
// manager. Once it is destroyed with the store, callbacks still waiting are dropped and do not
// reach a dead object.
Store::Store(const QString& packId, QObject* context)
    : m_packId(packId)
    , m_context(context)
    , m_anchor(std::make_unique<QObject>())
{
    m_network = new QNetworkAccessManager(m_anchor.get());
    m_download.network = m_network;
    // The download fills the first 85% of an item's share; installDownload() fills the rest.
    m_download.onProgress = [this](double p) { m_fraction = p * 0.85; };
    m_download.onFinished = [this](bool ok, const QString& message) {
        // The download reports from inside its own reply handler: continue on the next turn.
        QTimer::singleShot(0, m_anchor.get(), [this, ok, message] { onDownloaded(ok, message); });
    };
    // Retry timing and the folder moves go through these two members and not straight to the
    // system calls.
    clock = steadyMs;
    renameFolder = [](const QString& from, const QString& to) { return QDir().rename(from, to); };
}

Store::~Store()
{
    m_download.abort();
    closeZip();
    // Aborting a reply emits finished, which runs onListReply() at once, so this has to happen
    // while the members are still alive.
    if (m_listReply)
        m_listReply->abort();
}

QString Store::home() const
{
    return contentHome(m_packId);
}

QString Store::flat(const QString& id)
{
    // Turns an id into a single file name, for example "ivoryhall/grand" into "ivoryhall_grand",
    // so archives and staging folders need no subfolders.
    QString s = id;
    return s.replace(QLatin1Char('/'), QLatin1Char('_'));
}

void Store::fetchList()
{
    // m_fetching stays set after a request has ended and so holds back further ones. It is
    // released here only when a retry time was set and has passed; no timer does this, the next
    // call has to come along.
    if (m_fetching && m_retryAt >= 0 && clock() >= m_retryAt) {
        m_fetching = false;
        m_retryAt = -1;
    }
    if (m_listed || m_listReply || m_fetching)
        return;
    m_fetching = true;
    const QUrl address = downloadListUrl(m_packId);
    // A refused address sets no retry time, so m_fetching keeps later calls from trying it over
    // and over.
    if (!acceptableFeedUrl(address)) {
        m_error = QStringLiteral("no download list for this build");
        return;
    }
    QNetworkRequest request = net::makeRequest(address);
    request.setTransferTimeout(kListTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_listReply = reply;
    QObject::connect(reply, &QNetworkReply::finished, m_anchor.get(), [this, reply] { onListReply(reply); });
}

// Turns the reply into m_items, or into an error text for state(). A network error also sets the
// time after which fetchList() may ask again.
void Store::onListReply(QNetworkReply* reply)
{
    reply->deleteLater();
    m_listReply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        m_error = QStringLiteral("could not reach the download list (%1)").arg(reply->errorString());
        m_retryAt = clock() + kRetryMs;
        return;
    }
    QString error;
    // Relative file names resolve against the address the reply finally came from, which can
    // differ from the requested one after a redirect.
    m_items = parseDownloadList(reply->read(kListBytes), reply->url(), m_packId, &error);
    m_listed = !m_items.isEmpty();
    m_error = m_listed ? QString() : error;
}

QList<Item> Store::parseDownloadList(const QByteArray& bytes, const QUrl& base, const QString& packId, QString* error)
{
    // Nothing of the payload is read before its signature has been checked.
    const signedjson::Result envelope = signedjson::parse(bytes, upd::builtInTrustedKeys(), base);
    if (!envelope.ok) {
        if (error)
            *error = QStringLiteral("the download list could not be trusted: ") + envelope.error;
        return {};
    }
    // Reads the payload out of the checked envelope and not the raw bytes.
    const ListRead read = readList(envelope.payload, base, packId);
    if (error)
        *error = read.error;
    return read.error.isEmpty() ? read.items : QList<Item>();
}

// Empty ids stand for the whole list, and unknown ones are ignored. Before the list is there this
// only sets off its fetch and returns false; the ids are not remembered, so the caller has to ask
// again. True means that something was queued or is in progress.
bool Store::get(const QStringList& ids)
{
    if (!m_listed) {
        fetchList();
        return false;
    }
    m_error.clear();
    bool queued = false;
    for (const Item& item : std::as_const(m_items)) {
        if (!ids.isEmpty() && !ids.contains(item.id))
            continue;
        if (item.id == m_current.id)
            continue;
        if (std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const Item& q) { return q.id == item.id; }))
            continue;
        // An existing folder counts as installed, which is sound because finishInstall() moves a
        // folder there only once it is fully unpacked.
        if (QFileInfo(home() + QLatin1Char('/') + item.id).isDir())
            continue;
        m_queue.append(item);
        // Items added during a batch raise its total, so the reported fraction can fall: 50 of 100
        // bytes done is 0.5, and queueing another 100 makes it 0.25.
        m_batchTotal += item.size;
        queued = true;
    }
    // When an item is already running, its finishInstall() gets to the new ones through
    // startNext().
    if (m_current.id.isEmpty())
        startNext();
    return queued || !m_current.id.isEmpty();
}

// Not a plain getter: polling it is what starts the list fetch and its later retries.
QVariantMap Store::state()
{
    fetchList();
    QVariantList items;
    for (const Item& item : std::as_const(m_items))
        items.append(QVariantMap{{QStringLiteral("id"), item.id},
                                 {QStringLiteral("name"), item.name},
                                 {QStringLiteral("size"), qint64(item.size)}});
    QStringList queued;
    for (const Item& item : std::as_const(m_queue))
        queued.append(item.id);
    // Weighted by size, not by item count. With items of 100 and 300 bytes, the first done and the
    // second at 0.5, this gives (100 + 150) / 400 = 0.625.
    double fraction = 0.0;
    if (m_batchTotal > 0) {
        double done = double(m_batchDone);
        if (!m_current.id.isEmpty())
            done += double(m_current.size) * m_fraction;
        fraction = std::clamp(done / double(m_batchTotal), 0.0, 1.0);
    }
    // "fetching" looks at the reply and not at m_fetching, which stays true after the request is
    // over.
    return {{QStringLiteral("listed"), m_listed},
            {QStringLiteral("fetching"), !m_listReply.isNull()},
            {QStringLiteral("items"), items},
            {QStringLiteral("busy"), m_current.id},
            {QStringLiteral("queued"), queued},
            {QStringLiteral("fraction"), fraction},
            {QStringLiteral("unpacking"), m_zip != nullptr},
            {QStringLiteral("error"), m_error},
            {QStringLiteral("installed"), m_installed},
            {QStringLiteral("root"), home()}};
}

void Store::startNext()
{
    m_fraction = 0.0;
    if (m_queue.isEmpty()) {
        // Ends the batch: the empty id makes the store idle, and the byte counts start from zero
        // for the next get().
        m_current = Item();
        m_batchDone = 0;
        m_batchTotal = 0;
        QDir(home()).rmdir(QStringLiteral(".downloads")); // only when empty
        return;
    }
    m_current = m_queue.takeFirst();
    const QString downloads = home() + QStringLiteral("/.downloads");
    QDir().mkpath(downloads);
    m_zipPath = downloads + QLatin1Char('/') + flat(m_current.id) + QStringLiteral(".zip");
    FileDownload::Request request;
    // Size and digest come from the signed list, so the download is measured against what was
    // signed and not against what the server says.
    request.url = m_current.file;
    request.size = m_current.size;
    request.sha256 = m_current.sha256;
    request.target = m_zipPath;
    request.what = QStringLiteral("piano");
    request.source = QStringLiteral("signed download list");
    m_download.start(request);
}

void Store::onDownloaded(bool ok, const QString& message)
{
    // The report arrives one turn late, and cancel() may have run meanwhile; the empty id then
    // shows that there is nothing to open.
    if (m_current.id.isEmpty())
        return;
    if (!ok) {
        fail(message);
        return;
    }
    openDownload();
}

// Lists the archive's entries and prepares an empty staging folder; the unpacking itself starts on
// the next turn.
void Store::openDownload()
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(m_zipPath).constData(), ZIP_RDONLY, &code);
    if (!m_zip) {
        failUnpack(QStringLiteral("the download could not be opened"));
        return;
    }
    m_entries.clear();
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        Entry e;
        e.name = QString::fromUtf8(st.name);
        e.index = i;
        e.size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        bool link = false;
        // For entries made on Unix the upper 16 bits hold the file mode, and 0xA000 under the mask
        // 0xF000 is a symbolic link. Links are treated like folders and not written, so no later
        // entry can be led out of the staging folder through one.
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &system, &attributes) == 0)
            link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0xF000) == 0xA000;
        e.isFile = !link && !e.name.endsWith(QLatin1Char('/'));
        m_entries.append(e);
    }
    m_next = 0;
    m_longestEntryMs = 0.0;
    m_stagingPath = home() + QStringLiteral("/.installing-") + flat(m_current.id);
    // Clears what an interrupted run may have left, so that old files do not get mixed into the
    // new copy. Staging lies under home(), which lets finishInstall() move it with a plain rename.
    QDir(m_stagingPath).removeRecursively();
    if (!QDir().mkpath(m_stagingPath)) {
        failUnpack(QStringLiteral("could not create the folder"));
        return;
    }
    QTimer::singleShot(0, m_anchor.get(), [this] { installDownload(); });
}

void Store::installDownload()
{
    // cancel() may have closed the archive after this slice was queued.
    if (!m_zip)
        return;
    QElapsedTimer slice;
    slice.start();
    QString madeFolder;
    bool first = true;
    while (m_next < m_entries.size()) {
        // Past the budget no entry starts, nor one that would likely end past it.
        const double elapsedMs = double(slice.nsecsElapsed()) / 1e6;
        // The first entry of a slice goes ahead whatever the longest one took, or an entry slower
        // than the budget would stall the unpacking for good. With 9 ms used and a longest entry
        // of 4 ms, 13 passes 12 and the slice ends.
        if (elapsedMs >= kSliceMs || (!first && elapsedMs + m_longestEntryMs >= kSliceMs))
            break;
        first = false;
        const Entry e = m_entries.at(m_next++);
        if (!e.isFile)
            continue;
        // Backslashes become slashes before the cleaning, so that a name like "..\x" is seen as
        // leaving the folder on every platform.
        const QString cleaned = QDir::cleanPath(QString(e.name).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!insideFolder(cleaned)) {
            failUnpack(QStringLiteral("the download holds a file outside its own folder"));
            return;
        }
        const QString target = m_stagingPath + QLatin1Char('/') + cleaned;
        const QString folder = QFileInfo(target).absolutePath();
        // Entries of one folder usually follow each other, so remembering the last one saves a
        // mkpath() for each file.
        if (folder != madeFolder) {
            QDir().mkpath(folder);
            madeFolder = folder;
        }
        QByteArray data;
        if (zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(e.index), 0)) {
            data.resize(qsizetype(e.size));
            const zip_int64_t read = e.size > 0 ? zip_fread(file, data.data(), zip_uint64_t(e.size)) : 0;
            zip_fclose(file);
            // Emptying the data after a short read makes the size test below fail, so a truncated
            // file is not installed.
            if (read != e.size)
                data.clear();
        }
        QFile out(target);
        if (data.size() != e.size || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(data) != data.size()) {
            failUnpack(QStringLiteral("a file could not be written (is the disk full?)"));
            return;
        }
        m_longestEntryMs = std::max(m_longestEntryMs, double(slice.nsecsElapsed()) / 1e6 - elapsedMs);
    }
    m_longestSliceMs = std::max(m_longestSliceMs, double(slice.nsecsElapsed()) / 1e6);
    // With 30 of 60 entries handled this is 0.85 + 0.15 * 0.5 = 0.925.
    m_fraction = m_entries.isEmpty() ? 1.0 : 0.85 + 0.15 * double(m_next) / double(m_entries.size());
    if (m_next < m_entries.size()) {
        QTimer::singleShot(0, m_anchor.get(), [this] { installDownload(); });
        return;
    }
    finishInstall();
}

void Store::finishInstall()
{
    // Closed first because Windows does not delete a file that is still open, and the archive is
    // removed further down.
    closeZip();
    const QString destination = home() + QLatin1Char('/') + m_current.id;
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // The installed copy is set aside, not deleted, until the new one is in place.
    const QString aside = home() + QStringLiteral("/.replacing-") + flat(m_current.id);
    QDir(aside).removeRecursively();
    const bool hadCopy = QFileInfo(destination).isDir();
    if (hadCopy && !renameFolder(destination, aside)) {
        failUnpack(QStringLiteral("the piano could not be moved into place"));
        return;
    }
    if (!renameFolder(m_stagingPath, destination)) {
        // Puts the former copy back, so a failed move leaves the installation as it was.
        if (hadCopy)
            renameFolder(aside, destination);
        failUnpack(QStringLiteral("the piano could not be moved into place"));
        return;
    }
    if (hadCopy)
        QDir(aside).removeRecursively();
    // The archive has to go before startNext(), which can remove the .downloads folder only when
    // it is empty.
    QFile::remove(m_zipPath);
    m_zipPath.clear();
    m_batchDone += m_current.size;
    ++m_installed;
    startNext();
}

void Store::closeZip()
{
    if (m_zip) {
        // Discard instead of close: the archive was opened for reading and there is nothing to
        // write back. Clearing the pointer makes repeated calls harmless and stops queued slices.
        zip_discard(m_zip);
        m_zip = nullptr;
    }
}

// One failure ends the whole batch, including items still queued; those already installed stay.
// The message is built first because it needs the name in m_current.
void Store::fail(const QString& reason)
{
    m_error = QStringLiteral("%1: %2").arg(m_current.name, reason);
    m_queue.clear();
    m_current = Item();
    m_batchDone = 0;
    m_batchTotal = 0;
    m_fraction = 0.0;
    m_zipPath.clear();
    QDir(home()).rmdir(QStringLiteral(".downloads")); // only when empty
}

void Store::failUnpack(const QString& reason)
{
    closeZip();
    // The path is still empty when the first archive cannot be opened, and a QDir with an empty
    // path means the current directory, which must not be deleted.
    if (!m_stagingPath.isEmpty())
        QDir(m_stagingPath).removeRecursively();
    if (!m_zipPath.isEmpty())
        QFile::remove(m_zipPath);
    // Comes last, since fail() clears m_zipPath and can remove .downloads only after the archive
    // is gone.
    fail(reason);
}

void Store::cancel()
{
    m_queue.clear();
    m_download.abort();
    // An open archive means that openDownload() has set m_stagingPath, so the folder to remove is
    // the current item's.
    if (m_zip) {
        closeZip();
        QDir(m_stagingPath).removeRecursively();
    }
    if (!m_zipPath.isEmpty())
        QFile::remove(m_zipPath);
    m_zipPath.clear();
    QDir(home()).rmdir(QStringLiteral(".downloads")); // only when empty
    m_current = Item();
    m_batchDone = 0;
    m_batchTotal = 0;
    m_fraction = 0.0;
}

// Gives one shared store per pack, so all editors see the same queue and progress. Null for an
// unknown pack or before the application object exists.
Store* storeFor(const QString& packId)
{
    if (folderNameFor(packId).isEmpty() || !QCoreApplication::instance())
        return nullptr;
    static QHash<QString, Store*> stores; // kept until the program ends
    Store*& store = stores[packId];
    if (!store)
        store = new Store(packId, QCoreApplication::instance());
    return store;
}

void placeInEditorHosts()
{
    // The functions capture a bare store pointer, which stays valid because storeFor() does not
    // delete its stores. For an unknown pack the host gets a default-constructed ContentStore.
    StockPluginEditorHost::contentStoreFor() = [](const QString& pack) {
        StockPluginEditorHost::ContentStore found;
        Store* store = storeFor(pack);
        if (!store)
            return found;
        found.state = [store] { return store->state(); };
        found.get = [store](const QStringList& ids) { return store->get(ids); };
        found.cancel = [store] { store->cancel(); };
        return found;
    };
}

} // namespace icontent
