/*
 * Shows the installed plug-ins as a searchable tree from which they can be dragged, activated or
 * marked as favourites. rebuildCatalog collects files from the search folders and descriptors from
 * the engine, fills a source model grouped by the chosen organization, and has refreshFavorites
 * mark the rows. The tree sees that model through a filter proxy, so indexes from the view must be
 * mapped before they reach the source. Data roles on the items carry path, id and favourite state
 * to the drag, the delegate and the menus. The first show triggers the first build; settings
 * actions save their change, rebuild and then notify the owner through optional callbacks.
 */
#include "ui/browser/PluginCatalogue.h"

#include "plugins/clap/ClapHost.h"
#include "plugins/router/EngineListings.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginPreferences.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/Vst3Bundles.h"
#include "ui/browser/PluginWindowGuard.h"
#include "ui/kit/OpaqueScroll.h"
#include "ui/shared/PluginPictures.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace pluginbrowser {

namespace {

// Opened anew for each use, so no settings object is shared between callers.
QSettings userSettings() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

const QString kOrgKey = QStringLiteral("plugins/orgView");
const QString kSearchPathsKey = QStringLiteral("plugins/searchPaths");

// One file found in a search folder. vendor is the first directory below that folder and stays
// empty for a file lying directly in it; folder is kept as listed, since the Location view
// compares it with the folder list.
struct VstFileEntry
{
    QString path;
    QString fileName;
    QString vendor;
    bool isVst3 = false;
    QString folder;
    QString folderLabel;
};

struct StockPluginEntry
{
    QString name, path, id;
};

struct ClapPluginEntry
{
    QString name, path, id, vendor;
};

struct Icons
{
    QIcon folder, vst3, vst2;
};

Icons catalogIcons()
{
    return { QIcon(themedIcon(QStringLiteral("folder-icon-in-browser.svg"))),
             QIcon(themedIcon(QStringLiteral("vst3-preview-in-browser.svg"))),
             QIcon(themedIcon(QStringLiteral("vst-preview-in-browser.svg"))) };
}

// Builds a leaf row. The path stored under PathRole is what makes a row draggable and activatable,
// and group rows go without it.
QStandardItem* makePluginItem(const QIcon& icon, const QString& text, const QString& path, const QString& tip)
{
    auto* item = new QStandardItem(icon, text);
    item->setEditable(false);
    item->setData(path, PathRole);
    item->setToolTip(tip);
    return item;
}

// Orders groups by rank first and by name without case second, so vendor names come before the
// VST3 and VST2 groups: "Zeta", "VST2", "acme", "VST3" becomes "acme", "Zeta", "VST3", "VST2".
bool groupLessThan(const QStandardItem* a, const QStandardItem* b)
{
    const int ra = formatGroupRank(a->text());
    const int rb = formatGroupRank(b->text());
    if (ra != rb)
        return ra < rb;
    return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
}

/** The plug-in a listed module belongs to: the ".vst3" or ".vst" bundle holding it, else the file. */
QString pluginFilePath(const QString& module)
{
    const QString root = pluginscan::vst3BundleRoot(module);
    if (!root.isEmpty())
        return root;
    // Only the directory directly around the module is tested, so "Synth.vst/synth.so" yields
    // "Synth.vst", while a module nested deeper in such a bundle is returned unchanged.
    const QString folder = QFileInfo(module).path();
    if (folder.endsWith(QLatin1String(".vst"), Qt::CaseInsensitive))
        return folder;
    return module;
}

bool lessByFileName(const VstFileEntry& a, const VstFileEntry& b)
{
    return a.fileName.compare(b.fileName, Qt::CaseInsensitive) < 0;
}

/** Splits the engine's fixed slots into texts. */
QString slotText(const std::vector<char>& buffer, int index, int len)
{
    // Slot number index starts at byte index * len, so with 260-byte slots index 2 starts at 520.
    // The length is capped at len, so a slot filled to the end without a zero byte does not run
    // into its neighbour.
    const char* start = buffer.data() + std::size_t(index) * std::size_t(len);
    return QString::fromUtf8(start, int(qstrnlen(start, std::size_t(len))));
}

const QString kOwnMenuSheet = QStringLiteral(
    "QMenu { background: ${panelBg}; color: ${textBright}; border: 1px solid ${border};  border-radius: 8px; padding: "
    "6px; }QMenu::item { padding: 7px 22px 7px 14px; border-radius: 5px; margin: 1px 2px; }QMenu::item:selected { "
    "background: ${selectionBg}; color: ${accent}; }QMenu::item:disabled { color: ${textMuted}; }QMenu::separator { "
    "height: 1px; background: ${border}; margin: 5px 8px; }QMenu::indicator { width: 14px; height: 14px; }");

// Two kinds of placeholder meet here: %1 and %2 take the branch pictures through arg() in the
// constructor, and the ${...} names are left for applyThemeTemplate afterwards.
const QString kTreeSheet = QStringLiteral(
    "QTreeView { background-color: ${panelBg}; color: ${textSecondary}; border: none; }QTreeView::item { padding: 5px "
    "8px; margin: 1px 0px; }QTreeView::item:hover { background-color: ${hoverBg}; }QTreeView::item:selected { "
    "background-color: ${selectionBg}; }QTreeView::branch { background-color: ${panelBg}; width: 12px; "
    "}QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings { "
    "border-image: none; image: url(%1); }QTreeView::branch:open:has-children:!has-siblings, "
    "QTreeView::branch:open:has-children:has-siblings { border-image: none; image: url(%2); }");

} // namespace

// ---------------------------------------------------------------------------
// Small helpers

QStandardItem* makeGroupItem(const QIcon& icon, const QString& text)
{
    auto* item = new QStandardItem(icon, text);
    item->setEditable(false);
    // The colour is read from the palette once, at creation, and the item keeps it until someone
    // sets it again.
    item->setForeground(QBrush(currentPalette()[PaletteRole::textMuted]));
    QFont f = item->font();
    f.setWeight(QFont::Weight(400));
    item->setFont(f);
    return item;
}

// Walks the tree below the item and sets the icons again; the given item itself keeps its own. A
// row with children counts as a folder, and a leaf is judged by its path ending, so a ".clap" row
// gets the same icon as a VST2 one.
void reapplyCatalogIcons(QStandardItem* item)
{
    if (!item)
        return;
    const Icons icons = catalogIcons();
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r);
        if (!child)
            continue;
        if (child->hasChildren()) {
            child->setIcon(icons.folder);
            reapplyCatalogIcons(child);
        } else {
            const bool v3 = child->data(PathRole).toString().endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive);
            child->setIcon(v3 ? icons.vst3 : icons.vst2);
        }
    }
}

// Judges the name alone, without regard to case, so "Synth.DLL" passes. The file is not opened and
// need not exist.
bool isPluginFileName(const QString& name)
{
    const QString lower = name.toLower();
    // This system's VST2 plug-ins are ".so" files and ".vst" bundles.
    return lower.endsWith(QLatin1String(".vst3")) || lower.endsWith(QLatin1String(".dll")) ||
           lower.endsWith(QLatin1String(".so")) || lower.endsWith(QLatin1String(".vst")) ||
           lower.endsWith(QLatin1String(".clap"));
}

// Gives 0 to names other than the two formats, which puts vendor groups first. The match is exact,
// so a vendor folder called "vst3" still ranks as a vendor.
int formatGroupRank(const QString& text)
{
    if (text == QLatin1String("VST2"))
        return 2;
    if (text == QLatin1String("VST3"))
        return 1;
    return 0;
}

// Builds the text under which a favourite is stored. An id wins over the path, so a plug-in with
// an id stays a favourite when its file moves. Paths are normalised first: "/opt/Vst/../Synth.SO"
// becomes "path:/opt/synth.so". With neither id nor path the key is empty, and callers treat that
// as not markable.
QString favoriteKeyFor(const QString& path, const QString& pluginId)
{
    if (!pluginId.isEmpty())
        return QStringLiteral("id:") + pluginId;
    if (path.isEmpty())
        return {};
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("path:") + QDir::cleanPath(p).toLower();
}

QString pluginDragPayload(const QString& path, const QString& pluginId)
{
    // Every row with an id carries it, so a drop loads exactly that plug-in.
    return pluginId.isEmpty() ? path : path + QLatin1Char('\n') + pluginId;
}

// Draws the card shown under the pointer during a drag: the plug-in's picture with its name below,
// or the name alone when no picture is found. Sizes are in logical pixels, and ratio scales the
// pixmap behind them.
QPixmap pluginDragPixmap(const QString& givenName, const QString& path, double ratio)
{
    const QString name = givenName.isEmpty() ? QFileInfo(path).completeBaseName() : givenName;
    QPixmap picture;
    // The index has to be filled before it is read. The lookup uses the name in lower case.
    indexPluginPictures();
    const QString file = pictureIndex().value(name.toLower());
    if (!file.isEmpty())
        picture.load(file);
    int h = 0;
    // Scales the height to a width of 176 and keeps it within 48 to 118. A picture of 800 x 400
    // gives 88 and a card 132 high; one of 800 x 600 would give 132 and is held at 118. The inner
    // max avoids a division by zero.
    if (!picture.isNull())
        h = std::clamp(int(double(picture.height()) * 176.0 / double(std::max(picture.width(), 1))), 48, 118);
    const int cardH = picture.isNull() ? 38 : h + 44;
    // A ratio below 1 is raised to 1, so the pixmap never has fewer pixels than its logical size.
    ratio = std::max(ratio, 1.0);
    QPixmap card(int(188 * ratio), int(cardH * ratio));
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    const ThemePalette& pal = currentPalette();
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(0.78);
    QColor fill = pal[PaletteRole::panelBgAlt];
    fill.setAlpha(246);
    QColor edge = pal[PaletteRole::accent];
    edge.setAlpha(180);
    p.setBrush(fill);
    p.setPen(QPen(edge, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The shift by half a pixel puts the 1-pixel outline on pixel centres, where it is drawn
    // sharp.
    p.drawRoundedRect(QRectF(0, 0, 188, cardH).translated(0.5, 0.5), 7, 7);
    if (!picture.isNull()) {
        const QRectF target(6, 6, 176, h);
        // The clip for the rounded corners must end with the picture, or it would cut off the name
        // drawn afterwards.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(target, 4, 4);
        p.setClipPath(clip);
        p.drawPixmap(target, picture, QRectF(picture.rect()));
        p.restore();
    }
    const QFont f = makeUiFont(12, 600, true);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textBright]);
    p.drawText(QRectF(8, picture.isNull() ? 8 : h + 14, 172, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(name, Qt::ElideMiddle, 172));
    return card;
}

void paintStar(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // The star is sized by the shorter side, so it stays regular in a rectangle that is not
    // square.
    const double outer = std::min(rect.width(), rect.height()) / 2.0;
    const double inner = outer * 0.45;
    const QPointF c = rect.center();
    QPolygonF star;
    // Ten points, 36 degrees apart, alternate between the outer and the inner radius. The first
    // lies at -90 degrees, so one tip points straight up. In a 10 x 10 rectangle the radii are 5
    // and 2.25.
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? inner : outer;
        const double a = -M_PI / 2.0 + double(i) * M_PI / 5.0;
        star << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(star);
    painter.restore();
}

QStringList userSearchFolders()
{
    // Gives the list that the directory dialogs edit and save. With the variable set, the stored
    // setting is read directly instead of going through pluginSearchFolders.
    if (qEnvironmentVariableIsEmpty("MORVELLAN_PLUGIN_FOLDERS"))
        return pluginSearchFolders();
    const QStringList stored = userSettings().value(kSearchPathsKey).toStringList();
    // An empty stored list counts as none, so the standard folders take its place.
    return stored.isEmpty() ? pluginscan::standardFolders() : stored;
}

// ---------------------------------------------------------------------------
// Views

PluginTreeView::~PluginTreeView() = default;

void PluginTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndex index = currentIndex();
    // Group rows and the favourites hint have no path, so no drag starts from them.
    const QString path = index.isValid() && model() ? index.data(PathRole).toString() : QString();
    if (path.isEmpty())
        return;
    const QString id = index.data(PluginIdRole).toString();
    auto* mime = new QMimeData;
    // Two forms travel together: the private type carries the path and, after a line break, the
    // id; the plain text is only the file name.
    mime->setData(QString::fromLatin1(kPluginMimeType), pluginDragPayload(path, id).toUtf8());
    mime->setText(QFileInfo(path).fileName());
    const QPixmap card = pluginDragPixmap(index.data(Qt::DisplayRole).toString(), path, devicePixelRatioF());
    // With an observer set, no real drag takes place. The data is deleted as soon as the observer
    // returns, so it must not keep the pointer.
    if (dragObserver) {
        dragObserver(mime, card, QPoint(18, 14));
        delete mime;
        return;
    }
    auto* drag = new QDrag(this);
    // The drag owns the data from here on, so it is not deleted in this branch.
    drag->setMimeData(mime);
    if (!card.isNull()) {
        drag->setPixmap(card);
        drag->setHotSpot(QPoint(18, 14));
    }
    drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
}

FavoriteStarDelegate::~FavoriteStarDelegate() = default;

// Rows that are not favourites are painted by the base class. For a favourite the text is
// shortened beforehand, so that the style leaves the right end free for the star.
void FavoriteStarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(FavoriteRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Reserves 26 pixels for the star and margins, or the icon width plus 34 when there is an
    // icon. With a 16-pixel icon a row 200 wide keeps 150 for text, and the floor of 8 covers very
    // narrow rows.
    const int room = opt.icon.isNull() ? 26 : opt.decorationSize.width() + 34;
    const int width = std::max(opt.rect.width() - room, 8);
    opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, width);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    // The star takes a 10 x 10 box that starts 18 pixels left of the row's right edge and is
    // centred on its height.
    paintStar(*painter, QRectF(opt.rect.right() - 18, opt.rect.center().y() - 5, 10, 10),
              currentPalette()[PaletteRole::accent]);
}

// ---------------------------------------------------------------------------
// Panel

CatalogPanel::CatalogPanel(QWidget* parent)
    : QWidget(parent)
{
    organization = userSettings().value(kOrgKey, 0).toInt();
    // Nothing is scanned in the constructor. The flag makes the first showEvent do it, so a panel
    // that is never shown costs no scan.
    stale = true;
    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 6);
    row->setSpacing(6);
    searchEdit = new QLineEdit(header);
    searchEdit->setPlaceholderText(QStringLiteral("Search plug-ins..."));
    searchEdit->setClearButtonEnabled(true);
    applyThemeTemplate(searchEdit, QStringLiteral("QLineEdit { background: ${panelBgAlt}; color: ${textBright}; border: 1px "
                                                  "solid ${border};  border-radius: 4px; padding: 5px 8px; font-size: "
                                                  "12px; }QLineEdit:focus { border-color: ${accent}; }"));
    row->addWidget(searchEdit, 1);
    settingsButton = new QToolButton(header);
    settingsButton->setAutoRaise(true);
    settingsButton->setIcon(settingsGearIcon());
    settingsButton->setIconSize(QSize(16, 16));
    settingsButton->setText(QString());
    settingsButton->setCursor(Qt::PointingHandCursor);
    settingsButton->setFocusPolicy(Qt::NoFocus);
    settingsButton->setToolTip(QStringLiteral("Plug-in browser settings"));
    applyThemeTemplate(settingsButton, QStringLiteral("QToolButton { background: ${panelBgAlt}; border: 1px solid ${border};  "
                                                      "border-radius: 4px; padding: 4px 6px; }QToolButton:hover { "
                                                      "border-color: ${accent}; }QToolButton::menu-indicator { image: "
                                                      "none; }"));
    row->addWidget(settingsButton, 0);
    layout->addWidget(header);

    separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    applyThemeTemplate(separator, QStringLiteral("color: ${border}; background: ${border}; max-height: 1px;"));
    layout->addWidget(separator);

    tree = new PluginTreeView(this);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setProperty("morvellanAnimatedTree", true);
    tree->setAnimated(uiprefs::current().animatePanels);
    // Opening groups is left to the clicked handler below, and a double click is reserved for
    // activating a plug-in. With both switched on, one double click would toggle a group more than
    // once.
    tree->setExpandsOnDoubleClick(false);
    tree->setHeaderHidden(true);
    tree->setIndentation(20);
    tree->setUniformRowHeights(true);
    tree->setIconSize(QSize(16, 16));
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    applyThemeTemplate(tree, kTreeSheet.arg(themedIcon(QStringLiteral("tree-branch-closed.svg")),
                                            themedIcon(QStringLiteral("tree-branch-open.svg"))));
    opaquescroll::apply(tree, {});
    layout->addWidget(tree, 1);

    model = new QStandardItemModel(tree);
    proxy = new QSortFilterProxyModel(tree);
    proxy->setSourceModel(model);
    // A group stays visible while a row inside it matches, although the group's own name may not
    // match.
    proxy->setRecursiveFilteringEnabled(true);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterRole(Qt::DisplayRole);
    tree->setModel(proxy);

    connect(searchEdit, &QLineEdit::textChanged, this, [this](const QString& t) { applySearch(t); });
    connect(settingsButton, &QToolButton::clicked, this, [this] { showSettingsMenu(); });
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { activate(i); });
    connect(tree, &QTreeView::clicked, this, [this](const QModelIndex& i) {
        // Asked through the proxy, so a group counts as expandable only while the filter leaves
        // rows in it.
        if (i.isValid() && tree->model()->hasChildren(i))
            tree->setExpanded(i, !tree->isExpanded(i));
    });
    tree->setItemDelegate(new FavoriteStarDelegate(tree));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { showFavoriteMenu(this, p); });
}

CatalogPanel::~CatalogPanel() = default;

// Does the cheapest update that is enough: a full build when the catalogue is stale, only new
// favourite marks when the store's revision has moved since the last refresh, and otherwise
// nothing.
void CatalogPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale)
        rebuildCatalog();
    else if (plugins::favorites().revision != favoritesGeneration)
        refreshFavorites();
}

// Expects an index of the proxy, as the tree delivers it, because mapToSource accepts no other
// model's index.
void CatalogPanel::activate(const QModelIndex& index)
{
    if (!index.isValid() || !index.model() || !model)
        return;
    const QModelIndex source = proxy->mapToSource(index);
    const QVariant path = source.data(PathRole);
    // Group rows carry no path and end here.
    if (!path.isValid())
        return;
    if (onPluginActivated)
        onPluginActivated(path.toString(), -1, source.data(PluginIdRole).toString());
}

// Filters by the trimmed text and opens the whole tree, so that matches inside groups can be seen.
// Clearing the text closes the tree again except for the favourites group. The callback receives
// the trimmed text too.
void CatalogPanel::applySearch(const QString& text)
{
    const QString t = text.trimmed();
    proxy->setFilterFixedString(t);
    if (t.isEmpty()) {
        tree->collapseAll();
        expandFavoritesGroup(this);
    } else {
        tree->expandAll();
    }
    if (onSearchChanged)
        onSearchChanged(t);
}

void CatalogPanel::setOrganization(int mode)
{
    organization = mode;
    // Saved before the rebuild, so the next panel starts in the same mode.
    userSettings().setValue(kOrgKey, mode);
    rebuildCatalog();
}

QString CatalogPanel::askFolder(QWidget* parent, const QString& caption)
{
    // When set, this hook replaces the system dialog. An empty result means in both cases that
    // nothing was chosen.
    if (chooseFolder)
        return chooseFolder(caption);
    return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
}

void CatalogPanel::addSearchDirectory()
{
    const QString chosen = askFolder(this, QStringLiteral("Add VST Search Directory"));
    if (chosen.isEmpty())
        return;
    QStringList folders = userSearchFolders();
    // Compared without case, so a folder is not listed twice. The rescan below runs even when the
    // folder was already there.
    if (!folders.contains(chosen, Qt::CaseInsensitive)) {
        folders.append(chosen);
        userSettings().setValue(kSearchPathsKey, folders);
    }
    // Cached module details go before the rebuild, so that it does not start from old entries.
    clearModuleInfoCache();
    rebuildCatalog();
    if (onScanRequested)
        onScanRequested(false);
}

// Lets the user edit a copy of the list. The settings change only after OK, so Cancel drops
// additions and removals alike.
void CatalogPanel::manageSearchDirectories()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("VST Search Directories"));
    dialog.resize(560, 340);
    auto* box = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("SearchFolderList"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->addItems(userSearchFolders());
    box->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add..."), &dialog);
    auto* remove = new QPushButton(QStringLiteral("Remove"), &dialog);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    box->addLayout(buttons);
    auto* okCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->addWidget(okCancel);
    connect(okCancel, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(okCancel, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Capturing the locals by reference works because exec() below blocks, so they outlive the
    // dialog's signals.
    connect(add, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = askFolder(&dialog, QStringLiteral("Add Directory"));
        // MatchFixedString ignores case, the same rule as in addSearchDirectory.
        if (!chosen.isEmpty() && list->findItems(chosen, Qt::MatchFixedString).isEmpty())
            list->addItem(chosen);
    });
    // Deleting a list item also takes it out of the list. selectedItems returns its own list, so
    // the loop is not disturbed by this.
    connect(remove, &QPushButton::clicked, &dialog, [list] { qDeleteAll(list->selectedItems()); });
    // Called before exec(), the last point at which the finished dialog can be reached before the
    // call blocks.
    if (dialogObserver)
        dialogObserver(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QStringList folders;
    for (int i = 0; i < list->count(); ++i)
        folders << list->item(i)->text();
    userSettings().setValue(kSearchPathsKey, folders);
    clearModuleInfoCache();
    rebuildCatalog();
    if (onScanRequested)
        onScanRequested(false);
}

// Draws the gear in code, in two colours: one for the normal state and one for the active state.
// The colours are read at the time of the call, so the icon has to be made again after a palette
// change.
QIcon CatalogPanel::settingsGearIcon()
{
    auto gear = [](const QColor& colour) {
        QPixmap pm(32, 32);
        // With a ratio of 2 the 32 pixels count as 16 logical ones, which is why the centre lies
        // at (8, 8).
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        QPolygonF outline;
        auto at = [](double r, double a) { return QPointF(8 + r * std::cos(a), 8 + r * std::sin(a)); };
        // Six teeth, 60 degrees apart, the first pointing up. Each adds four points: foot at
        // radius 5, two tip corners at 6.8, foot at 5. The tip spans 0.44 radians and the foot
        // 0.68, so the teeth narrow outwards.
        for (int i = 0; i < 6; ++i) {
            const double mid = (i * 60.0 - 90.0) * M_PI / 180.0;
            outline << at(5, mid - 0.34) << at(6.8, mid - 0.22) << at(6.8, mid + 0.22) << at(5, mid + 0.34);
        }
        p.drawPolygon(outline);
        p.drawEllipse(QPointF(8, 8), 2.1, 2.1);
        return pm;
    };
    QIcon icon;
    icon.addPixmap(gear(currentPalette()[PaletteRole::textSecondary]), QIcon::Normal, QIcon::Off);
    icon.addPixmap(gear(currentPalette()[PaletteRole::accent]), QIcon::Active, QIcon::Off);
    return icon;
}

// Builds the menu without showing it. The menu deletes itself once hidden, so a caller must not
// keep the pointer beyond that.
QMenu* CatalogPanel::buildSettingsMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Deferred, because deleting the menu inside its own signal would destroy it while it is still
    // working.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    applyThemeTemplate(menu, popupsKitSwitch(kit::menu(), kOwnMenuSheet));
    menu->addAction(QStringLiteral("Add Search Directory..."), this, [this] { addSearchDirectory(); });
    menu->addAction(QStringLiteral("Manage Search Directories..."), this, [this] { manageSearchDirectories(); });
    menu->addSeparator();
    // Keeps the record of errored plug-ins and passes false to both callbacks; the full variant
    // clears that record first and passes true.
    menu->addAction(QStringLiteral("Fast Rescan"), this, [this] {
        clearModuleInfoCache();
        rebuildCatalog();
        if (onScanRequested)
            onScanRequested(false);
        if (onProbeRequested)
            onProbeRequested(false);
    });
    menu->addAction(QStringLiteral("Full Rescan"), this, [this] {
        if (onClearErrored)
            onClearErrored();
        clearModuleInfoCache();
        rebuildCatalog();
        if (onScanRequested)
            onScanRequested(true);
        if (onProbeRequested)
            onProbeRequested(true);
    });
    QAction* deep = menu->addAction(QStringLiteral("Deep Rescan Errored Plug-ins"), this, [this] {
        if (onDeepRescanErrored)
            onDeepRescanErrored();
    });
    // Decided while the menu is built, which is enough because a new menu is built for each
    // opening. Without the callback the entry stays disabled.
    deep->setEnabled(erroredPlugins && !erroredPlugins().isEmpty());
    menu->addSeparator();
    QMenu* organize = menu->addMenu(QStringLiteral("Organize By"));
    organize->setStyleSheet(menu->styleSheet());
    const std::pair<const char*, int> entries[] = { { "Location (Directory)", Location },
                                                    { "Vendor / Folder", VendorFolder },
                                                    { "Format (VST2 / VST3)", Format },
                                                    { "Flat (A-Z)", Flat },
                                                    { "Favorites", Favorites } };
    for (const auto& [text, mode] : entries) {
        QAction* a = organize->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setChecked(organization == mode);
        // A structured binding cannot be captured by name in a C++17 lambda, so the mode is copied
        // into a plain variable.
        const int m = mode;
        connect(a, &QAction::triggered, this, [this, m] { setOrganization(m); });
    }
    return menu;
}

void CatalogPanel::showSettingsMenu()
{
    if (!settingsButton)
        return;
    QMenu* menu = buildSettingsMenu();
    // Invisible before popup, so the menu does not flash at full strength before the fade begins.
    menu->setWindowOpacity(0.0);
    menu->popup(settingsButton->mapToGlobal(QPoint(0, settingsButton->height() + 2)));
    // Read after popup, because Qt may have moved the menu to keep it on the screen. The slide
    // ends at this place and begins 10 pixels above it.
    const QPoint p = menu->pos();
    // The menu is the parent of both animations, so they go with it if it closes before they
    // finish.
    auto* fade = new QPropertyAnimation(menu, "windowOpacity", menu);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    setNaturalDuration(fade, 150);
    auto* slide = new QPropertyAnimation(menu, "pos", menu);
    slide->setStartValue(QPoint(p.x(), p.y() - 10));
    slide->setEndValue(p);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    setNaturalDuration(slide, 170);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------------------
// Content

void CatalogPanel::rebuildCatalog()
{
    if (!model)
        return;
    stale = false;
    // This deletes the old items, so pointers to rows must not be kept across a rebuild.
    model->removeRows(0, model->rowCount());
    const Icons icons = catalogIcons();
    const QStringList folders = pluginSearchFolders();

    QList<VstFileEntry> entries;
    // Holds the absolute paths already listed. Several modules of one bundle share a path and give
    // one row, and with overlapping search folders the folder listed first keeps the plug-in.
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QFileInfo folderInfo(folder);
        if (!folderInfo.isDir())
            continue;
        QString label = QDir(folder).dirName();
        // A file system root has no directory name, so its path serves as the label.
        if (label.isEmpty())
            label = folder;
        const QDir base(folder);
        for (const pluginscan::FileRecord& record : pluginscan::listPluginFiles(folder)) {
            const QString path = pluginFilePath(record.path);
            const QString absolute = QFileInfo(path).absoluteFilePath();
            if (seen.contains(absolute))
                continue;
            seen.insert(absolute);
            VstFileEntry e;
            e.path = path;
            e.fileName = QFileInfo(path).fileName();
            e.isVst3 = QFileInfo(path).suffix().compare(QLatin1String("vst3"), Qt::CaseInsensitive) == 0;
            // For "/plugs/Maker/Synths/A.so" in the folder "/plugs" this is "Maker/Synths", and
            // the first part, "Maker", becomes the vendor. A file lying directly in "/plugs" gives
            // "." and has no vendor.
            const QString relative = base.relativeFilePath(QFileInfo(path).absolutePath());
            if (!relative.isEmpty() && relative != QLatin1String(".")) {
                const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                if (!parts.isEmpty())
                    e.vendor = parts.first();
            }
            e.folder = folder;
            e.folderLabel = label;
            entries.append(e);
        }
    }

    constexpr int kLen = 260;
    {
        constexpr int kCount = 64;
        // Parallel buffers with one slot of kLen bytes per plug-in: slot i in each describes the
        // same one. The loop below reads n slots, so n must not exceed kCount.
        std::vector<char> ids(kLen * kCount), names(kLen * kCount), paths(kLen * kCount);
        std::vector<int> kinds(kCount);
        const int n = engine::listInHousePluginDescriptors(ids.data(), names.data(), paths.data(), kinds.data(), kLen, kCount);
        if (n > 0) {
            QStandardItem* group = makeGroupItem(icons.folder, QStringLiteral("Morvellan Plugins"));
            group->setToolTip(QCoreApplication::applicationDirPath() + QStringLiteral("/Morvellan Plugins"));
            QList<StockPluginEntry> stock;
            for (int i = 0; i < n; ++i) {
                StockPluginEntry s { slotText(names, i, kLen), slotText(paths, i, kLen), slotText(ids, i, kLen) };
                // Without an id a row could not be told apart from others in the same file, and
                // without a name it would be blank, so such entries are left out.
                if (!s.name.isEmpty() && !s.id.isEmpty())
                    stock.append(s);
            }
            std::sort(stock.begin(), stock.end(), [](const auto& a, const auto& b) {
                return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
            });
            for (const StockPluginEntry& s : stock) {
                QStandardItem* item = makePluginItem(icons.vst3, s.name, s.path,
                                                     s.name + QStringLiteral("  \u2014  Morvellan stock plugin"));
                item->setData(s.id, PluginIdRole);
                group->appendRow(item);
            }
            // appendRow hands the group over to the model. A group left empty never gets an owner
            // and has to be deleted here.
            if (group->rowCount() > 0)
                model->appendRow(group);
            else
                delete group;
        }
    }

    {
        constexpr int kCount = 512;
        std::vector<char> ids(kLen * kCount), names(kLen * kCount), paths(kLen * kCount), vendors(kLen * kCount);
        std::vector<int> flags(kCount);
        int n = 0;
        {
            // Modules' start-up code runs here (the first listing also loads the
            // standard CLAP folders); a dialog one opens is answered meanwhile.
            pluginwindowguard::Use guard;
            // Each search folder is scanned before the list is read below, so that what a scan
            // finds can appear in it.
            for (const QString& folder : folders)
                morvellan::plugins::ClapHost::scanFolder(folder.toUtf8().constData());
            // Still inside the guard's block, because this call can run module code as well. The
            // guard ends before the rows are built.
            n = engine::listClapPluginDescriptors(ids.data(), names.data(), paths.data(), vendors.data(), flags.data(),
                                                  kLen, kCount);
        }
        if (n > 0) {
            QStandardItem* group = makeGroupItem(icons.folder, QStringLiteral("CLAP"));
            QList<ClapPluginEntry> claps;
            for (int i = 0; i < n; ++i) {
                ClapPluginEntry c { slotText(names, i, kLen), slotText(paths, i, kLen), slotText(ids, i, kLen),
                                    slotText(vendors, i, kLen) };
                // Stricter than for the stock plug-ins: a path is required too.
                if (!c.name.isEmpty() && !c.id.isEmpty() && !c.path.isEmpty())
                    claps.append(c);
            }
            std::sort(claps.begin(), claps.end(), [](const auto& a, const auto& b) {
                return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
            });
            for (const ClapPluginEntry& c : claps) {
                QStandardItem* item = makePluginItem(icons.vst2, c.name, c.path,
                                                     c.vendor.isEmpty() ? c.path : c.vendor + QStringLiteral(" - ") + c.path);
                item->setData(c.id, PluginIdRole);
                group->appendRow(item);
            }
            if (group->rowCount() > 0)
                model->appendRow(group);
            else
                delete group;
        }
    }

    auto itemFor = [&](const VstFileEntry& e) {
        return makePluginItem(e.isVst3 ? icons.vst3 : icons.vst2, e.fileName, e.path, e.path);
    };
    // Only the files found in the folders are arranged by the mode; the stock and CLAP groups
    // above come first in each mode.
    switch (organization) {
    case Flat:
    // Both modes list the files flat. In Favorites mode refreshFavorites later puts its group on
    // top of them.
    case Favorites: {
        std::stable_sort(entries.begin(), entries.end(), lessByFileName);
        for (const VstFileEntry& e : entries)
            model->appendRow(itemFor(e));
        break;
    }
    case Format: {
        std::stable_sort(entries.begin(), entries.end(), lessByFileName);
        QStandardItem* v3 = makeGroupItem(icons.folder, QStringLiteral("VST3"));
        QStandardItem* v2 = makeGroupItem(icons.folder, QStringLiteral("VST2"));
        for (const VstFileEntry& e : entries)
            (e.isVst3 ? v3 : v2)->appendRow(itemFor(e));
        for (QStandardItem* g : { v3, v2 }) {
            if (g->rowCount() > 0)
                model->appendRow(g);
            else
                delete g;
        }
        break;
    }
    case Location: {
        std::stable_sort(entries.begin(), entries.end(), lessByFileName);
        // Groups follow the order of the search folders, not the alphabet. A group is made at its
        // first file, so folders without plug-ins do not appear.
        for (const QString& folder : folders) {
            QStandardItem* group = nullptr;
            for (const VstFileEntry& e : entries) {
                if (e.folder != folder)
                    continue;
                if (!group) {
                    group = makeGroupItem(icons.folder, e.folderLabel);
                    group->setToolTip(folder);
                }
                group->appendRow(itemFor(e));
            }
            if (group)
                model->appendRow(group);
        }
        break;
    }
    default: {
        std::map<QString, QStandardItem*> groups;  // keys compared exactly
        for (const VstFileEntry& e : entries) {
            // A file without a vendor folder falls back to its format, which is how "VST3" and
            // "VST2" become group names here.
            const QString key = !e.vendor.isEmpty() ? e.vendor : (e.isVst3 ? QStringLiteral("VST3") : QStringLiteral("VST2"));
            // A reference into the map: a new key starts as a null pointer, and the assignment
            // below stores the group in the map itself.
            QStandardItem*& group = groups[key];
            if (!group)
                group = makeGroupItem(icons.folder, key);
            group->appendRow(itemFor(e));
        }
        std::vector<QStandardItem*> sorted;
        for (const auto& [key, group] : groups)
            sorted.push_back(group);
        // The map orders its keys by case, which would put "Zeta" before "acme", so the groups are
        // sorted again by rank and name.
        std::stable_sort(sorted.begin(), sorted.end(), groupLessThan);
        for (QStandardItem* g : sorted)
            model->appendRow(g);
        break;
    }
    }

    tree->setRootIndex(proxy->mapFromSource(QModelIndex()));
    // Must follow the filling, since it marks the rows just added and remembers the store's
    // revision.
    refreshFavorites();
    // The proxy still holds the filter, but new rows start collapsed; applying the search again
    // opens them.
    if (!searchEdit->text().isEmpty())
        applySearch(searchEdit->text());
}

// Brings the favourite marks up to date without touching the disk, and in Favorites mode builds
// the group at the top again from copies of the marked rows.
void CatalogPanel::refreshFavorites()
{
    if (!model)
        return;
    const plugins::Favorites& store = plugins::favorites();
    favoritesGeneration = store.revision;
    // The old group goes before the walk. Its rows are copies with keys of their own and would
    // otherwise be collected as favourites a second time.
    if (model->rowCount() > 0 && model->item(0)->data(FavoritesGroupRole).toBool())
        model->removeRow(0);
    QList<QStandardItem*> favourites;
    // Collects leaves at any depth; rows with children count as groups and are only descended
    // into. A std::function is used because a lambda held in auto cannot call itself by name.
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* parent) {
        for (int r = 0; r < parent->rowCount(); ++r) {
            QStandardItem* child = parent->child(r);
            if (!child)
                continue;
            if (child->hasChildren()) {
                walk(child);
                continue;
            }
            const QString key = favoriteKeyFor(child->data(PathRole).toString(), child->data(PluginIdRole).toString());
            if (key.isEmpty())
                continue;
            const bool fav = store.keys.contains(key);
            if (child->data(FavoriteKeyRole).toString() != key)
                child->setData(key, FavoriteKeyRole);
            // A row without a value reads as false too, so the second test makes sure that false
            // is also written once.
            if (child->data(FavoriteRole).toBool() != fav || !child->data(FavoriteRole).isValid())
                child->setData(fav, FavoriteRole);
            if (fav)
                favourites.append(child);
        }
    };
    walk(model->invisibleRootItem());
    if (organization != Favorites)
        return;
    auto* group = new QStandardItem(QIcon(themedIcon(QStringLiteral("folder-icon-in-browser.svg"))), QStringLiteral("Favorites"));
    group->setEditable(false);
    group->setForeground(QBrush(currentPalette()[PaletteRole::textMuted]));
    // This mark, and not the title, is how the group is recognised later, so a vendor folder
    // called "Favorites" is not mistaken for it.
    group->setData(true, FavoritesGroupRole);
    std::stable_sort(favourites.begin(), favourites.end(), [](const QStandardItem* a, const QStandardItem* b) {
        return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
    });
    for (const QStandardItem* f : favourites) {
        // An item can have only one parent, so the group gets a clone. It carries the data roles
        // along, so it can be dragged, activated and unmarked like the original.
        QStandardItem* copy = f->clone();
        group->appendRow(copy);
    }
    if (favourites.isEmpty()) {
        auto* hint = new QStandardItem(QStringLiteral("Right-click a plug-in and choose Add to Favorites"));
        // Enabled only, so the hint can be neither selected nor dragged. It has no favourite key
        // either, so it gets no context menu.
        hint->setFlags(Qt::ItemIsEnabled);
        hint->setForeground(QBrush(currentPalette()[PaletteRole::textMuted]));
        group->appendRow(hint);
    }
    model->insertRow(0, group);
    expandFavoritesGroup(this);
}

// Opens the favourites group if there is one. It sits in row 0 and is checked by its mark, because
// before refreshFavorites has run that row may be something else.
void expandFavoritesGroup(CatalogPanel* panel)
{
    if (!panel || !panel->model || panel->organization != Favorites || panel->model->rowCount() == 0)
        return;
    QStandardItem* first = panel->model->item(0);
    if (!first->data(FavoritesGroupRole).toBool())
        return;
    // The item's index belongs to the source model, while the tree knows only indexes of the
    // proxy.
    panel->tree->expand(panel->proxy->mapFromSource(first->index()));
}

// Returns null when the point hits no row or one without a key, such as a group. The point is in
// viewport coordinates, as the tree's signal gives it. The caller deletes the menu.
QMenu* buildFavoriteMenu(CatalogPanel* panel, const QPoint& point)
{
    const QModelIndex index = panel->tree->indexAt(point);
    const QString key = index.isValid() ? index.data(FavoriteKeyRole).toString() : QString();
    if (key.isEmpty())
        return nullptr;
    // Fixed when the menu is built, so the action does what its label says even if the store
    // changes while the menu is open.
    const bool add = !plugins::favorites().keys.contains(key);
    auto* menu = new QMenu(panel);
    QAction* a = menu->addAction(add ? QStringLiteral("Add to Favorites") : QStringLiteral("Remove from Favorites"));
    // The key is captured by value and not the index, because the refresh removes and inserts
    // rows.
    QObject::connect(a, &QAction::triggered, panel, [panel, key, add] {
        plugins::setFavorite(key, add);
        panel->refreshFavorites();
    });
    return menu;
}

void showFavoriteMenu(CatalogPanel* panel, const QPoint& point)
{
    QMenu* menu = buildFavoriteMenu(panel, point);
    if (!menu)
        return;
    // exec returns after the choice has been handled, so the menu can be deleted directly
    // afterwards.
    menu->exec(panel->tree->viewport()->mapToGlobal(point));
    delete menu;
}

} // namespace pluginbrowser
