#include "extensions/store/SoundPacks.h"

#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/ExtensionStore.h"
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateFeed.h"
#include "ui/browser/library/FilePeaks.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/mainwindow/media/AudioLoader.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

constexpr qint64 kMaxListBytes = 8ll << 20;
constexpr qint64 kMaxPackBytes = 4ll << 30;

bool safePackId(const QString& id)
{
    if (id.isEmpty() || id.size() > 128 || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_')
                                    || c == QLatin1Char('-'))))
            return false;
    return true;
}

} // namespace

QList<float> audioOverviewPeaks(const QString& path, int columns)
{
    return peaksForFile(path, columns);
}

bool libraryRowHasWaveform(int kind, const QString& path)
{
    return kind == 0 && !path.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive);
}

QString describePackCredits(const soundpacks::Pack& pack)
{
    QString text = pack.name + QLatin1Char('\n');
    if (!pack.licence.isEmpty())
        text += QStringLiteral("Licence: ") + pack.licence + QLatin1Char('\n');
    if (!pack.credit.isEmpty())
        text += QStringLiteral("Sounds: ") + pack.credit + QLatin1Char('\n');
    if (!pack.coverCredit.isEmpty())
        text += pack.coverCredit + QLatin1Char('\n');
    for (const char* name : { "CREDITS.txt", "CONTRIBUTORS.txt", "LICENSE.txt" }) {
        QFile f(pack.path + QLatin1Char('/') + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        text += QLatin1Char('\n') + QString::fromUtf8(f.read(4194304)).trimmed() + QLatin1Char('\n');
    }
    return text;
}

QDialog* makePackCreditsDialog(QWidget* parent, const QList<soundpacks::Pack>& packs, const QString& title)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->resize(620, 520);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QPlainTextEdit(dialog);
    text->setReadOnly(true);
    QString all;
    for (int i = 0; i < packs.size(); ++i) {
        if (i > 0)
            all += QLatin1Char('\n') + QString(60, QLatin1Char('-')) + QStringLiteral("\n\n");
        all += describePackCredits(packs[i]);
    }
    text->setPlainText(all);
    layout->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

std::function<void(QDialog*)>& packCreditsRunner()
{
    static std::function<void(QDialog*)> runner = [](QDialog* d) { d->exec(); };
    return runner;
}

void showPackCredits(QWidget* parent, const QList<soundpacks::Pack>& packs, const QString& title)
{
    std::unique_ptr<QDialog> dialog(makePackCreditsDialog(parent, packs, title));
    packCreditsRunner()(dialog.get());
}

namespace soundpacks {

QList<ListEntry> readPackList(const QByteArray& bytes, const QUrl& listUrl, QString* error)
{
    const signedjson::Result envelope = signedjson::parse(bytes, extstore::checkKeys());
    if (!envelope.ok) {
        if (error)
            *error = QStringLiteral("the pack list could not be trusted: ") + envelope.error;
        return {};
    }
    const QJsonObject root = QJsonDocument::fromJson(envelope.payload).object();
    if (root.value(QLatin1String("kind")).toString() != QLatin1String("sound-packs")) {
        if (error)
            *error = QStringLiteral("the pack list is not a pack list");
        return {};
    }
    QList<ListEntry> out;
    for (const QJsonValue& v : root.value(QLatin1String("packs")).toArray()) {
        const QJsonObject o = v.toObject();
        ListEntry e;
        e.id = o.value(QLatin1String("id")).toString();
        e.name = o.value(QLatin1String("name")).toString();
        e.files = o.value(QLatin1String("files")).toInt();
        e.size = qint64(o.value(QLatin1String("size")).toDouble());
        e.sha256 = QByteArray::fromHex(o.value(QLatin1String("sha256")).toString().toLatin1());
        e.url = listUrl.resolved(QUrl(o.value(QLatin1String("url")).toString()));
        if (!safePackId(e.id) || e.size <= 0 || e.size > kMaxPackBytes || e.sha256.size() != 32 || !acceptableFeedUrl(e.url))
            continue;
        out.append(e);
    }
    if (error)
        error->clear();
    return out;
}

Tile::Tile(const QString& n, QWidget* parent)
    : QWidget(parent)
    , name(n)
{
    setFixedHeight(64);
    setCursor(Qt::PointingHandCursor);
}

void Tile::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor a = colors[0], b = colors[1];
    if (!a.isValid() || !b.isValid())
        placeholderColors(name, a, b);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.save();
    p.setClipPath(shape);
    if (showArt) {
        const QPixmap art = cover.isEmpty() ? QPixmap() : soundpacks::coverPixmap(cover, size(), devicePixelRatioF());
        if (!art.isNull())
            p.drawPixmap(rect(), art);
        else
            p.drawPixmap(0, 0, placeholderCoverPixmap(name, glyphKind, a, b, size(), devicePixelRatioF()));
        QLinearGradient shade(0, height() * 0.45, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 170));
        p.fillRect(rect(), shade);
    } else {
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(rect(), g);
    }
    p.restore();
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    const int textTop = showArt ? height() - 42 : 8;
    p.drawText(QRect(10, textTop, width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(name, Qt::ElideRight, width() - 20));
    f.setBold(false);
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(rect().adjusted(10, 8, -10, -12), Qt::AlignLeft | Qt::AlignBottom,
               QFontMetrics(f).elidedText(status, Qt::ElideRight, width() - 20));
    if (progress >= 0.0) {
        const QRectF bar(10, height() - 8, width() - 20, 3);
        p.fillRect(bar, QColor(0, 0, 0, 90));
        p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * std::clamp(progress, 0.0, 1.0), bar.height()),
                   pal[PaletteRole::accentBright]);
    }
}

void Tile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

} // namespace soundpacks

namespace packstore {

QUrl packListUrl()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PACKS_URL").trimmed();
    if (!env.isEmpty())
        return QUrl(env);
    const QString feed = upd::feedUrl();
    return feed.isEmpty() ? QUrl() : QUrl(feed).resolved(QUrl(QStringLiteral("packs/packs.json")));
}

Store::Store(QObject* owner)
    : parent(owner)
    , network(new QNetworkAccessManager(owner))
{
    installer.context = owner;
    extstore::wireDownload(
        download, network, owner,
        [this](double f) {
            if (progress)
                progress(currentId, f, false);
        },
        [this](bool ok, const QString& message) { downloadDone(ok, message); });
}

Store::~Store()
{
    extstore::closeTransfers(download, listReply, archivePath);
}

void Store::fetchList()
{
    if (loaded || listReply)
        return;
    const QUrl url = packListUrl();
    if (!acceptableFeedUrl(url)) {
        loaded = true;
        return;
    }
    QNetworkRequest request = net::makeRequest(url);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = network->get(request);
    listReply = reply;
    QObject::connect(reply, &QNetworkReply::finished, parent, [this, reply] {
        reply->deleteLater();
        if (reply != listReply.data())
            return;
        listReply.clear();
        loaded = true;
        if (reply->error() != QNetworkReply::NoError)
            return;
        entries = soundpacks::readPackList(reply->read(kMaxListBytes), reply->url(), nullptr);
        if (listChanged)
            listChanged();
    });
}

void Store::downloadDone(bool ok, const QString& message)
{
    const QString id = currentId;
    const QString archive = archivePath;
    archivePath.clear();
    if (!ok) {
        currentId.clear();
        QFile::remove(archive);
        if (failed)
            failed(id, message);
        return;
    }
    QString name = id;
    for (const soundpacks::ListEntry& e : std::as_const(entries))
        if (e.id == id)
            name = e.name;
    // Unpacked in slices on this thread; the store stays busy until it ends.
    installer.archivePath = archive;
    installer.packId = id;
    installer.packName = name;
    installer.currentDownload = id;
    installer.onProgress = [this](const QString& pack, double f, bool unpacking) {
        if (progress)
            progress(pack, f, unpacking);
    };
    installer.onInstalled = [this](const QString& pack) {
        currentId.clear();
        if (installed)
            installed(pack);
    };
    installer.onFailed = [this](const QString& pack, const QString& why) {
        currentId.clear();
        if (failed)
            failed(pack, why);
    };
    installer.installPack();
}

void downloadPack(Store& store, const QString& id)
{
    const soundpacks::ListEntry* entry = nullptr;
    for (const soundpacks::ListEntry& e : std::as_const(store.entries))
        if (e.id == id)
            entry = &e;
    if (!entry || !store.currentId.isEmpty()) {
        if (store.failed)
            store.failed(id, entry ? QStringLiteral("another pack is still downloading")
                                   : QStringLiteral("that pack is not on the list"));
        return;
    }
    QString why;
    const QString folder = extstore::downloadsFolder(&why);
    if (folder.isEmpty()) {
        if (store.failed)
            store.failed(id, why);
        return;
    }
    store.currentId = id;
    store.archivePath = folder + QStringLiteral("/pack-") + extstore::archiveFileName(id, QStringLiteral("list"));
    FileDownload::Request request;
    request.url = entry->url;
    request.size = entry->size;
    request.sha256 = entry->sha256;
    request.target = store.archivePath;
    request.what = QStringLiteral("pack");
    request.source = QStringLiteral("signed pack list");
    store.download.start(request);
}

} // namespace packstore

