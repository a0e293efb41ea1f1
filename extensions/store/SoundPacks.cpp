#include "extensions/store/SoundPacks.h"

#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/ExtensionStore.h"
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateFeed.h"
#include "ui/browser/library/FilePeaks.h"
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
    QColor a, b;
    placeholderColors(name, a, b);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    p.drawText(rect().adjusted(10, 8, -10, -8), Qt::AlignLeft | Qt::AlignTop, name);
    f.setBold(false);
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(rect().adjusted(10, 8, -10, -12), Qt::AlignLeft | Qt::AlignBottom, status);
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

namespace userlib {

LibraryPanel::LibraryPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    home = new QWidget(this);
    homeLayout = new QVBoxLayout(home);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    homeLayout->setSpacing(6);
    layout->addWidget(home);
    layout->addStretch(1);
    scanSoundPacks(packs);
    rebuildHome();
}

LibraryPanel::~LibraryPanel()
{
    delete packStore;
}

void LibraryPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<LibraryPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->packStore && self->isVisible())
            self->ensureStore();
    });
}

packstore::Store* LibraryPanel::store()
{
    ensureStore();
    return packStore;
}

void LibraryPanel::ensureStore()
{
    if (packStore)
        return;
    packStore = new packstore::Store(this);
    packStore->listChanged = [this] { rebuildHome(); };
    packStore->progress = [this](const QString& id, double fraction, bool unpacking) {
        soundpacks::Tile* tile = packTiles.value(id);
        if (!tile)
            return;
        tile->status = (unpacking ? QStringLiteral("Unpacking %1%") : QStringLiteral("Downloading %1%"))
                           .arg(int(fraction * 100));
        tile->progress = fraction;
        tile->update();
    };
    packStore->installed = [this](const QString& id) {
        QString name = id;
        for (const soundpacks::ListEntry& e : std::as_const(packStore->entries))
            if (e.id == id)
                name = e.name;
        reload();
        if (status)
            status(QStringLiteral("%1 is installed").arg(name));
    };
    packStore->failed = [this](const QString& id, const QString& message) {
        for (const soundpacks::ListEntry& e : std::as_const(packStore->entries)) {
            soundpacks::Tile* tile = e.id == id ? packTiles.value(id).data() : nullptr;
            if (!tile)
                continue;
            tile->status = QStringLiteral("%1 files, %2 download").arg(e.files).arg(formatByteSize(e.size));
            tile->update();
            tile->progress = -1.0;
            tile->update();
        }
        if (status)
            status(QStringLiteral("The pack was not installed: %1").arg(message));
    };
    packStore->fetchList();
}

QWidget* LibraryPanel::addSectionHeader(const QString& title, const QString& actionText, std::function<void()> action)
{
    auto* row = new QWidget(home);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 8, 2, 0);
    auto* label = new QLabel(title, row);
    applyThemeTemplate(label, QStringLiteral("color: ${textSecondary}; font-size: 12px; background: transparent;"));
    layout->addWidget(label, 1);
    if (!actionText.isEmpty()) {
        auto* button = new QPushButton(actionText, row);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        applyThemeTemplate(button, QStringLiteral("QPushButton { background: transparent; color: ${textMuted}; border: "
                                                  "none;  font-size: 11px; padding: 0; }QPushButton:hover { color: "
                                                  "${textBright}; }QPushButton:disabled { color: ${textMuted}; }"));
        if (action) {
            button->setCursor(Qt::PointingHandCursor);
            QObject::connect(button, &QPushButton::clicked, row, [action] { action(); });
        } else {
            button->setEnabled(false);
        }
        layout->addWidget(button);
    }
    homeLayout->addWidget(row);
    return row;
}

void LibraryPanel::rebuildHome()
{
    while (QLayoutItem* item = homeLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    packTiles.clear();
    addSectionHeader(QStringLiteral("My Library"), QStringLiteral("Open folder"), [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/User Library");
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    if (packs.isEmpty())
        addSectionHeader(QStringLiteral("Sound Packs"), QStringLiteral("Open folder"), [] {
            QDir().mkpath(soundPacksFolder());
            QDesktopServices::openUrl(QUrl::fromLocalFile(soundPacksFolder()));
        });
    else
        addSectionHeader(QStringLiteral("Sound Packs"), QStringLiteral("Credits"),
                         [this] { showPackCredits(this, packs, QStringLiteral("Sound pack credits")); });
    QStringList local;
    for (int i = 0; i < packs.size(); ++i) {
        local << packs[i].name;
        auto* card = new QPushButton(packs[i].name, home);
        card->setCursor(Qt::PointingHandCursor);
        card->setFocusPolicy(Qt::NoFocus);
        applyThemeTemplate(card, QStringLiteral("QPushButton { background: ${panelBgAlt}; color: ${textStandard}; border: "
                                                "none; border-radius: 6px; padding: 10px; text-align: left; font-size: "
                                                "12px; }"));
        QObject::connect(card, &QPushButton::clicked, this, [this, i] { shownPack = i; });
        homeLayout->addWidget(card);
    }
    if (!packStore)
        return;
    for (const soundpacks::ListEntry& e : std::as_const(packStore->entries)) {
        if (local.contains(e.name, Qt::CaseInsensitive))
            continue;
        auto* tile = new soundpacks::Tile(e.name, home);
        tile->status = packStore->currentId == e.id ? QStringLiteral("Starting...")
                                                    : QStringLiteral("%1 files, %2 download").arg(e.files).arg(formatByteSize(e.size));
        const QString id = e.id;
        tile->onClick = [this, id] { beginPackDownload(id); };
        packTiles.insert(e.id, tile);
        homeLayout->addWidget(tile);
    }
}

void LibraryPanel::reload()
{
    scanSoundPacks(packs);
    if (shownPack >= packs.size())
        shownPack = -1;
    rebuildHome();
}

void LibraryPanel::beginPackDownload(const QString& id)
{
    if (packStore && packStore->currentId == id)
        return;
    packstore::downloadPack(*store(), id);
    if (soundpacks::Tile* tile = packTiles.value(id); tile && packStore->currentId == id) {
        tile->status = QStringLiteral("Starting...");
        tile->progress = 0;
        tile->update();
    }
}

QList<float> LibraryPanel::overviewFor(const QString& path)
{
    const QString key = QDir::cleanPath(path);
    const auto it = overviewCache.constFind(key);
    if (it != overviewCache.constEnd())
        return *it;
    const QList<float> peaks = audioOverviewPeaks(key, 220);
    overviewCache.insert(key, peaks);
    return peaks;
}

void LibraryPanel::showShownPackCredits()
{
    if (shownPack < 0 || shownPack >= packs.size())
        return;
    showPackCredits(this, { packs[shownPack] }, packs[shownPack].name + QStringLiteral(" credits"));
}

} // namespace userlib
