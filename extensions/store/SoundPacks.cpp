#include "extensions/store/SoundPacks.h"

#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/ExtensionStore.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageState.h"
#include "platform/PrivateFolder.h"
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateFeed.h"
#include "ui/browser/library/FilePeaks.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/shared/AudioLoader.h"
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
#include <QContextMenuEvent>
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
    const signedjson::Result envelope = signedjson::parse(bytes, extstore::checkKeys(), listUrl);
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
        e.description = o.value(QLatin1String("description")).toString();
        e.licence = o.value(QLatin1String("licence")).toString();
        e.files = o.value(QLatin1String("count")).toInt();
        e.size = qint64(o.value(QLatin1String("size")).toDouble());
        e.sha256 = QByteArray::fromHex(o.value(QLatin1String("sha256")).toString().toLatin1());
        e.url = listUrl.resolved(QUrl(o.value(QLatin1String("file")).toString()));
        QByteArray thumb;
        for (const QChar c : o.value(QLatin1String("thumb")).toString())
            if (c.isLetterOrNumber() && c.unicode() < 128 || c == QLatin1Char('+') || c == QLatin1Char('/')
                || c == QLatin1Char('='))
                thumb.append(char(c.unicode()));
        e.thumb = QByteArray::fromBase64(thumb);
        placeholderColors(e.name, e.color1, e.color2);
        const QJsonArray colors = o.value(QLatin1String("colors")).toArray();
        if (colors.size() >= 2) {
            const QColor a(colors[0].toString()), b(colors[1].toString());
            if (a.isValid() && b.isValid()) {
                e.color1 = a;
                e.color2 = b;
            }
        }
        // The id names folders that are made and removed: it must be a package id.
        if (!Packages::isValidId(e.id) || e.name.isEmpty() || e.size <= 0 || e.sha256.size() != 32
            || !acceptableFeedUrl(e.url))
            continue;
        out.append(e);
    }
    return out;
}

Tile::Tile(const QString& n, QWidget* parent)
    : Tile(n, QString(), parent)
{
}

Tile::Tile(const QString& n, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , name(n)
    , status(subtitle)
{
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void Tile::paintDownloadBadge(QPainter& p, double h)
{
    const ThemePalette& pal = currentPalette();
    const QRectF circle(width() - 34, 8, 26, 26);
    p.setPen(QPen(QColor(255, 255, 255, int(70 + 60 * h)), 1.0));
    p.setBrush(extshelf::mixColor(QColor(0, 0, 0), pal[PaletteRole::accent], h));
    p.drawEllipse(circle);
    const double cx = circle.center().x(), cy = circle.center().y();
    p.setPen(QPen(QColor(255, 255, 255), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(cx, cy - 6), QPointF(cx, cy + 2.5));
    const QPointF head[] = { { cx - 3.6, cy - 1 }, { cx, cy + 2.8 }, { cx + 3.6, cy - 1 } };
    p.drawPolyline(head, 3);
    p.drawLine(QPointF(cx - 5, cy + 6), QPointF(cx + 5, cy + 6));
}

void Tile::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = hover;
    QColor a = colors[0], b = colors[1];
    if (!a.isValid() || !b.isValid())
        placeholderColors(name, a, b);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const bool skinned = extshelf::paintSkinnedTile(p, rect(), h);
    if (!skinned)
        p.fillPath(shape, extshelf::mixColor(pal[PaletteRole::panelBgAlt], pal[PaletteRole::hoverBg], h));
    int top = 7;
    if (showArt) {
        constexpr int kBand = 78;
        const QRectF band(0, 0, width(), kBand);
        const qreal dpr = devicePixelRatioF();
        p.save();
        p.setClipPath(shape);
        p.drawPixmap(0, 0, placeholderCoverPixmap(name, glyphKind, a, b, QSize(width(), kBand), dpr));
        QPixmap art = cover.isEmpty() ? QPixmap() : coverPixmap(cover, QSize(width(), kBand), dpr, this);
        if (art.isNull() && !picture.isNull()) {
            const QSize target = (QSizeF(width(), kBand) * dpr).toSize();
            if (m_scaled.isNull() || m_scaledFor != target) {
                QImage scaled = picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
                scaled = scaled.copy((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2,
                                     target.width(), target.height());
                if (downloadable) {
                    // Washed out towards its own grey: a pack that is not on disk yet.
                    for (int y = 0; y < scaled.height(); ++y) {
                        auto* line = reinterpret_cast<QRgb*>(scaled.scanLine(y));
                        for (int x = 0; x < scaled.width(); ++x) {
                            const QRgb c = line[x];
                            const int l = (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32;
                            line[x] = qRgba((qRed(c) + l) / 2, (qGreen(c) + l) / 2, (qBlue(c) + l) / 2, qAlpha(c));
                        }
                    }
                }
                m_scaled = QPixmap::fromImage(scaled);
                m_scaled.setDevicePixelRatio(dpr);
                m_scaledFor = target;
            }
            art = m_scaled;
        }
        if (progress >= 0.0) {
            if (!art.isNull())
                p.drawPixmap(QPointF(0, 0), art);
            p.fillRect(band, QColor(0, 0, 0, 120));
            p.fillRect(QRectF(0, 75, width() * std::clamp(progress, 0.0, 1.0), 3), pal[PaletteRole::accent]);
        } else if (art.isNull()) {
            if (h > 0)
                p.fillRect(band, QColor(255, 255, 255, int(h * 20)));
        } else {
            p.drawPixmap(QPointF(0, 0), art);
            if (downloadable)
                p.fillRect(band, QColor(0, 0, 0, int((1.0 - 0.55 * h) * 105)));
            else if (h > 0)
                p.fillRect(band, QColor(255, 255, 255, int(h * 26)));
        }
        if (downloadable && progress < 0.0)
            paintDownloadBadge(p, h);
        p.restore();
        top = 85;
    }
    if (!skinned) {
        p.setPen(QPen(extshelf::mixColor(pal[PaletteRole::border], pal[PaletteRole::accentDim], h), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textBright]);
    p.drawText(QRect(10, top, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(name, Qt::ElideRight, width() - 20));
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(QRect(10, top + 17, width() - 20, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(status, Qt::ElideRight, width() - 20));
}

void Tile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void Tile::mouseReleaseEvent(QMouseEvent* event)
{
    if (extshelf::clickReleased(this, event, pressed) && onClick)
        onClick();
}

void Tile::enterEvent(QEnterEvent*)
{
    m_fade.setTarget(true);
}

void Tile::leaveEvent(QEvent*)
{
    m_fade.setTarget(false);
}

void Tile::hideEvent(QHideEvent*)
{
    m_fade.setTarget(false);
}

void Tile::contextMenuEvent(QContextMenuEvent* event)
{
    if (onContextMenu)
        onContextMenu(event->pos());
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

QString packDownloadPath(const QString& id, QString* error)
{
    if (!Packages::isValidId(id)) {
        if (error)
            *error = QStringLiteral("that pack's id is not usable");
        return QString();
    }
    const QString base = extstore::downloadsFolder(error);
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/.downloads");
    std::string why;
    if (!platform::ensurePrivateFolder(QFile::encodeName(folder).toStdString(), &why)) {
        if (error)
            *error = QStringLiteral("the downloads folder is not safe to use (%1)").arg(QString::fromStdString(why));
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".mvpack");
    if (!Packages::isInsideFolder(folder, path)) {
        if (error)
            *error = QStringLiteral("that pack's id is not usable");
        return QString();
    }
    return path;
}

void downloadPack(Store& store, const QString& id)
{
    const soundpacks::ListEntry* entry = nullptr;
    for (const soundpacks::ListEntry& e : std::as_const(store.entries))
        if (e.id == id)
            entry = &e;
    // A refusal leaves the running download and its id as they are.
    if (!entry || !store.currentId.isEmpty()) {
        if (store.failed)
            store.failed(id, entry ? QStringLiteral("another pack is still downloading")
                                   : QStringLiteral("that pack is not on the list"));
        return;
    }
    QString why;
    const QString path = packDownloadPath(id, &why);
    if (path.isEmpty()) {
        if (store.failed)
            store.failed(id, why);
        return;
    }
    store.currentId = id;
    store.archivePath = path;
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

