/*
 * Builds a tree of folders and plug-in rows under a sort row, a scan banner and an activity line.
 * rebuild() turns catalogue entries into rows, merges the formats of one plug-in into a leading
 * row, sorts by name and files the rows by vendor or format. Item roles then carry path, id,
 * format and picture to the delegate, the clicks and the context menu. The delegate asks for
 * missing pictures to be decoded; landed ones come back in batches that re-measure their rows.
 * Sort mode and preferred formats live in the settings.
 */
#include "ui/browser/PluginListPanel.h"

#include "app/core/SettingsStore.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/scan/CatalogueQueries.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginNames.h"
#include "plugins/scan/PluginPreferences.h"
#include "plugins/scan/PluginScan.h"
#include "plugins/scan/Vst3Bundles.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginNameRules.h"
#include "ui/browser/PluginThumbnails.h"
#include "ui/kit/OpaqueScroll.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/PluginIdentity.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace browsernav {

namespace {

// Holds the sort mode as a number: 2 groups by vendor, 3 by format.
const char* const kSortKey = "browser/pluginListSort";
// Holds a map from cleaned plug-in name to format label. "Open as" in the row menu writes it and
// mergePluginFormats reads it, so both must build the key with cleanPluginName.
const char* const kPreferredKey = "plugins/preferredFormats";

// The label is more than display text: mergePluginFormats compares labels to tell formats apart. A
// name ending in " (32-bit)" therefore counts as another format than plain VST2, and an Audio Unit
// is labelled "AU" whatever its format number.
QString labelFor(int format, const QString& name, bool au)
{
    if (au)
        return QStringLiteral("AU");
    switch (format) {
    case 1: return QStringLiteral("VST3");
    case 3: return QStringLiteral("CLAP");
    case 4: return QStringLiteral("Built in");
    default: break;
    }
    return name.endsWith(QLatin1String(" (32-bit)")) ? QStringLiteral("VST2, 32-bit") : QStringLiteral("VST2");
}

// Tries the id before the name, both in lower case, and returns an empty string when neither has a
// picture. The index is filled first, since the lookups read it.
QString pictureFor(const QString& id, const QString& name)
{
    indexPluginPictures();
    for (const QString& key : { id, name }) {
        if (key.isEmpty())
            continue;
        const QString hit = pictureIndex().value(key.toLower());
        if (!hit.isEmpty())
            return hit;
    }
    return {};
}

QVariantMap preferredFormats()
{
    return app::openSettings()->value(QLatin1String(kPreferredKey)).toMap();
}

// Folder items carry neither a path nor an id, so this tells a folder from a plug-in row that has
// children of its own.
bool isPluginRowIndex(const QModelIndex& index)
{
    return !index.data(PathRole).toString().isEmpty() || !index.data(IdRole).toString().isEmpty();
}

void setRowRoles(QStandardItem* item, const PluginListRow& row)
{
    item->setData(row.path, PathRole);
    item->setData(row.id, IdRole);
    item->setData(row.vendor, VendorRole);
    item->setData(row.format, FormatRole);
    // Left unset when empty; readers then get an empty string or list from the role, which they
    // treat as no picture and no other formats.
    if (!row.picturePath.isEmpty())
        item->setData(row.picturePath, PicturePathRole);
    if (!row.otherFormats.isEmpty())
        item->setData(row.otherFormats, OtherFormatsRole);
    item->setData(row.formatLabel, FormatLabelRole);
    // This is a snapshot taken when the item is built. showRowMenu writes the role again after it
    // toggles a favourite, because the star is painted from the role and not from the favourites
    // store.
    item->setData(!row.favoriteKey.isEmpty() && plugins::favorites().keys.contains(row.favoriteKey), FavoriteRole);
    item->setData(row.favoriteKey, FavoriteKeyRole);
}

} // namespace

// Rows.

int pluginListFormat(const PluginDescriptor& entry)
{
    // The ids decide before the path does, so an in-house or CLAP entry keeps its number whatever
    // its file is called.
    if (!entry.inHouseId.isEmpty())
        return 4;
    if (!entry.clapId.isEmpty())
        return 3;
    // The scan may name a module inside a VST3 bundle, so the bundle's own path is what gets
    // judged when there is one.
    const QString bundle = pluginscan::vst3BundlePrefix(entry.path);
    return pluginui::knownPluginFileName(bundle.isEmpty() ? entry.path : bundle, QString(), QString());
}

bool pluginListRowFor(const PluginDescriptor& entry, PluginListRow* row)
{
    // An entry with none of these three cannot be listed, and *row is left untouched.
    if (entry.path.isEmpty() && entry.inHouseId.isEmpty() && entry.clapId.isEmpty())
        return false;
    PluginListRow r;
    r.name = entry.name;
    // A VST3 bundle lists as the bundle, whatever module inside it the scan named.
    const QString bundle = pluginscan::vst3BundlePrefix(entry.path);
    r.path = bundle.isEmpty() ? entry.path : bundle;
    r.id = pluginui::pluginCatalogKey(entry);
    r.format = pluginListFormat(entry);
    r.vendor = r.format == 4 ? QStringLiteral("Morvellan") : pluginscan::vendorFromFolder(r.path);
    // An Audio Unit is keyed by its own id in place of the catalogue key.
    r.favoriteKey = pluginbrowser::favoriteKeyFor(r.path, entry.auId.isEmpty() ? r.id : entry.auId);
    r.picturePath = pictureFor(r.id, r.name);
    r.formatLabel = labelFor(r.format, r.name, !entry.auId.isEmpty());
    *row = std::move(r);
    return true;
}

// Joins the formats of one plug-in into a single row, taking the first group that fits. Given
// "Foo" as VST3 from vendor A, as CLAP without a vendor and as VST3 from vendor B, the first two
// share a group; the third finds the VST3 label taken and starts its own. Each group keeps one
// holder row, and its other members move into the holder's otherFormats and alternates.
void mergePluginFormats(std::vector<PluginListRow>& rows)
{
    const QVariantMap preferred = preferredFormats();
    // Rows of one cleaned name join a group only when their vendor guesses agree
    // (or one is empty) and the group has no row of that format yet, so two
    // makers' plug-ins of one name stay two rows.
    struct Group
    {
        QString key;
        QString vendor;
        QStringList labels;
        std::vector<size_t> members;
    };
    std::vector<Group> groups;
    // Index of the group each row joined. Built-in plug-ins (format 4) stay at -1, which keeps
    // them out of merging and lets them through the final filter.
    std::vector<int> groupOf(rows.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const PluginListRow& row = rows[i];
        if (row.format == 4)
            continue;
        const QString key = cleanPluginName(row.name);
        int found = -1;
        for (size_t g = 0; g < groups.size(); ++g) {
            const Group& group = groups[g];
            if (group.key != key || group.labels.contains(row.formatLabel))
                continue;
            if (!row.vendor.isEmpty() && !group.vendor.isEmpty() && row.vendor != group.vendor)
                continue;
            found = int(g);
            break;
        }
        if (found < 0) {
            groups.push_back(Group { key, QString(), {}, {} });
            found = int(groups.size() - 1);
        }
        Group& group = groups[size_t(found)];
        // A group started by a row without a vendor takes the first one that turns up, and later
        // rows are checked against that.
        if (group.vendor.isEmpty())
            group.vendor = row.vendor;
        group.labels << row.formatLabel;
        group.members.push_back(i);
        groupOf[i] = found;
    }
    std::vector<size_t> holderOf(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const QString pref = preferred.value(groups[g].key).toString();
        // Lower ranks win. The format saved for this name ranks -1 in place of its usual rank, and
        // on a tie the strict comparison below keeps the earlier row.
        auto rank = [&](size_t i) { return rows[i].formatLabel == pref ? -1 : pluginFormatRank(rows[i].formatLabel); };
        size_t best = groups[g].members.front();
        for (size_t m : groups[g].members)
            if (rank(m) < rank(best))
                best = m;
        holderOf[g] = best;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        // These references into rows hold because the vector is neither resized nor moved from
        // until each holder is filled.
        PluginListRow& holder = rows[holderOf[g]];
        for (size_t m : groups[g].members) {
            if (m == holderOf[g])
                continue;
            const PluginListRow& other = rows[m];
            // One triple of label, path and id. showRowMenu reads it by position, and the sort
            // below by its first element, so the order must stay.
            holder.otherFormats.append(QStringList { other.formatLabel, other.path, other.id });
            PluginListRow copy = other;
            // Alternates stay one level deep: a copy carries no formats of its own.
            copy.otherFormats.clear();
            copy.alternates.clear();
            holder.alternates.push_back(std::move(copy));
        }
        std::stable_sort(holder.otherFormats.begin(), holder.otherFormats.end(), [](const QVariant& a, const QVariant& b) {
            return pluginFormatRank(a.toStringList().value(0)) < pluginFormatRank(b.toStringList().value(0));
        });
    }
    std::vector<PluginListRow> kept;
    kept.reserve(rows.size());
    // Keeps the ungrouped rows and the holders, in their former order.
    for (size_t i = 0; i < rows.size(); ++i)
        if (groupOf[i] < 0 || holderOf[size_t(groupOf[i])] == i)
            kept.push_back(std::move(rows[i]));
    rows = std::move(kept);
}

// Splits a channel word off the end of a name and ranks the variant: "Comp Stereo" gives { "Comp",
// 0 }, plain "Comp" rank 1, "Comp Mono/Stereo" rank 2 and "Comp (Mono)" rank 3. The lowest rank
// leads the group in appendRowGroups. A name that is nothing but "Stereo" has no base before the
// word and comes back whole with rank 1.
std::pair<QString, int> monoStereoBase(const QString& name)
{
    static const QRegularExpression re(
        QStringLiteral("^(.*\\S)(?:\\s+\\((Mono|Stereo)\\)|\\s+(Mono/Stereo|Mono|Stereo))$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return { name, 1 };
    const QString word = (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toLower();
    const int rank = word == QLatin1String("stereo") ? 0 : word == QLatin1String("mono/stereo") ? 2 : 3;
    return { m.captured(1), rank };
}

// Undoes the count that rebuild() adds to a folder name, so "VST3  (12)" gives "VST3". The two
// spaces before the bracket must match the pattern used there. Searching from the end leaves an
// earlier bracket in the name alone.
QString stripCountSuffix(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1String("  ("));
    return at > 0 ? text.left(at) : text;
}

QString formatIconPath(int format)
{
    switch (format) {
    case 1: return themedIcon(QStringLiteral("vst3-preview-in-browser.svg"));
    case 2: return themedIcon(QStringLiteral("vst-preview-in-browser.svg"));
    case 3: return themedIcon(QStringLiteral("clap-preview-in-browser.svg"));
    case 4:
        return isLightTheme() ? QStringLiteral(":/icons-on-light/native-morvellan-preview-in-browser-dark.svg")
                              : QStringLiteral(":/icons-on-dark/native-morvellan-preview-in-browser-light.svg");
    default: return {};
    }
}

// Kept outside the panels, so a panel built while something is going on can show the text from the
// start.
QString& pluginActivityText()
{
    static QString text;
    return text;
}

// The function behind the Scan button, returned by reference so that it can be replaced. runScan
// skips it when it is empty.
std::function<void()>& pluginListScanner()
{
    static std::function<void()> scan = [] { scanVstPlugins(false); };
    return scan;
}

void setPluginActivityText(QWidget* root, const QString& text)
{
    // Stored before the check for a root, so a call without one still sets the text for panels
    // built later.
    pluginActivityText() = text;
    if (!root)
        return;
    // The panel has no meta-object of its own: find it by its C++ type.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns descendants and not the widget itself, and the root may be a panel.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        auto* panel = dynamic_cast<PluginListPanel*>(w);
        if (!panel || !panel->activityLine)
            continue;
        panel->activityLine->setText(text);
        panel->activityLine->setVisible(!text.isEmpty());
    }
}

// Row delegate.

PluginRowDelegate::PluginRowDelegate(QAbstractItemView* v)
    : QStyledItemDelegate(v)
    , view(v)
{
}

PluginRowDelegate::~PluginRowDelegate() = default;

// Gives the width-to-height ratio to lay a picture out with. A positive value is the known one,
// and a negative one means the row is drawn without a picture. Zero means nothing is known yet:
// decoding is requested and 1.6 holds the space until the picture lands and the row is measured
// again.
double PluginRowDelegate::rowAspect(const QString& picturePath) const
{
    const double a = thumbnailLoader::aspectOr(picturePath, 0.0);
    if (a < 0)
        return -1.0;
    if (a > 0)
        return a;
    thumbnailLoader::requestDecode(picturePath);
    return 1.6;
}

// Fits a picture to the viewport, shared by sizeHint and paint so that the room reserved equals
// the room drawn. For a plug-in inside a folder, with a 300 pixel viewport and an indentation of
// 12, the width limit is 300 - 24 - 37 = 239. An aspect of 1.6 asks for a height of 149, cut to
// 88, which makes the width 140. An aspect of 5 gives a height of 47 and a width of 235.
QSize PluginRowDelegate::pictureSize(double aspect, const QModelIndex& index) const
{
    if (aspect <= 0)
        return {};
    const int viewWidth = view ? view->viewport()->width() : 260;
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    const auto* treeView = qobject_cast<const QTreeView*>(view);
    // The top level is indented by one step too, hence depth + 1.
    const int indent = treeView ? (depth + 1) * treeView->indentation() : 0;
    const int maxW = std::clamp(viewWidth - indent - 37, 40, 250);
    // The floor of 0.2 keeps a very narrow picture from blowing up the quotient before it is
    // clamped.
    const int h = std::clamp(int(maxW / std::max(aspect, 0.2)), 28, 88);
    const int w = std::max(std::min(int(h * aspect), maxW), 20);
    return QSize(w, h);
}

QSize PluginRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int w = view ? view->viewport()->width() : std::max(option.rect.width(), 200);
    const QString picture = index.data(PicturePathRole).toString();
    if (picture.isEmpty())
        return QSize(w, 26);
    const double aspect = rowAspect(picture);
    if (aspect < 0)
        return QSize(w, 26);
    // paint starts the picture 28 pixels below the row's top, under the 26 pixel text line, so 29
    // leaves one pixel beneath it. A picture 88 high makes a row of 117.
    return QSize(w, pictureSize(aspect, index).height() + 29);
}

// Scales a decoded picture, rounds its corners and caches the result. The size is in logical
// pixels and the bitmap in device pixels, so 140 x 88 at ratio 2 is drawn as 280 x 176. The key
// holds path, size and ratio, because a resize or a move to another screen needs a different
// bitmap.
QPixmap PluginRowDelegate::roundedPicture(const QString& path, const QSize& size, double ratio) const
{
    const QString key = path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height()) + QLatin1Char('@') + QString::number(ratio, 'g', 6);
    auto it = pixmaps.constFind(key);
    if (it != pixmaps.constEnd())
        return *it;
    const QImage image = thumbnailLoader::decodedImage(path);
    // An undecoded picture is not cached, so the next paint tries again.
    if (image.isNull())
        return {};
    const QSize device(std::max(1, int(std::lround(size.width() * ratio))), std::max(1, int(std::lround(size.height() * ratio))));
    const QImage scaled = image.size() == device ? image : image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage rounded(scaled.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners outside the clip are never drawn over.
    rounded.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(scaled.size())), 3 * ratio, 3 * ratio);
        p.setClipPath(clip);
        p.drawImage(QPoint(0, 0), scaled);
    }
    QPixmap pixmap = QPixmap::fromImage(rounded);
    // Makes the pixmap draw at its logical size; without it a picture at ratio 2 would come out
    // twice as large.
    pixmap.setDevicePixelRatio(ratio);
    // The cache is emptied as a whole once it has passed 600 entries, not trimmed by age. Rows
    // still in view fill it again as they are painted.
    if (pixmaps.size() > 600)
        pixmaps.clear();
    pixmaps.insert(key, pixmap);
    return pixmap;
}

void PluginRowDelegate::forgetPictures(const QString& path)
{
    // The separator belongs to the prefix: it matches the path at each cached size and ratio, but
    // not a longer path that merely starts the same way.
    const QString prefix = path + QLatin1Char('|');
    for (auto it = pixmaps.begin(); it != pixmaps.end();) {
        if (it.key().startsWith(prefix))
            it = pixmaps.erase(it);
        else
            ++it;
    }
}

// Draws the whole row itself: highlight, icon, name, star and picture. Its fixed distances go
// together with sizeHint, so the 26 pixel text line and the picture's offset must change in both.
// The painter is shared with the view, so its state is saved first and restored last.
void PluginRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const ThemePalette& pal = currentPalette();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QColor highlight = selected ? pal[PaletteRole::selectionBg] : hover ? pal[PaletteRole::hoverBg] : QColor(Qt::transparent);
    const QRect row = option.rect;
    if (highlight.alpha() > 0) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(QRectF(row).adjusted(1, 0.5, -1, -0.5), 4, 4);
    }
    int textX = row.left() + 4;
    const QRect topLine(row.left(), row.top(), row.width(), 26);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        const QRect iconRect(row.left() + 4, topLine.center().y() - 7, 15, 15);
        icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        textX = iconRect.right() + 7;
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Having children is not enough to be a folder, since a plug-in row may hold other formats or
    // mono and stereo variants. Such a row keeps the plug-in font, colours and star.
    const bool folder = index.model()->hasChildren(index) && index.data(PathRole).toString().isEmpty()
                        && index.data(IdRole).toString().isEmpty();
    painter->setFont(makeUiFont(folder ? 11 : 12, 400, false));
    painter->setPen(selected ? pal[PaletteRole::accent]
                    : folder  ? pal[PaletteRole::textMuted]
                    : hover   ? pal[PaletteRole::textBright]
                              : pal[PaletteRole::textSecondary]);
    const bool star = !folder && index.data(FavoriteRole).toBool();
    if (star)
        pluginbrowser::paintStar(*painter, QRectF(row.right() - 16, topLine.center().y() - 5, 10, 10),
                                 pal[PaletteRole::accent]);
    // Room for the name, less 18 pixels when the star is shown. With the row's right edge at 299
    // and textX at 26 that is 249 with a star and 267 without. Cutting in the middle keeps the end
    // of a long name readable, where a variant word would stand.
    const int avail = row.right() - textX - 6 - (star ? 18 : 0);
    if (avail > 10) {
        const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, avail);
        painter->drawText(QRect(textX, topLine.top(), avail, topLine.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    const QString picture = index.data(PicturePathRole).toString();
    if (!picture.isEmpty()) {
        const double aspect = rowAspect(picture);
        const QSize size = pictureSize(aspect, index);
        const QRect box(textX, topLine.bottom() + 3, size.width(), size.height());
        if (aspect > 0 && box.width() > 4 && box.height() > 4) {
            painter->setRenderHint(QPainter::Antialiasing);
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap pixmap = roundedPicture(picture, box.size(), ratio);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            // The picture has not been decoded yet. A faint fill, at most 140 in alpha, marks its
            // place under the same outline.
            if (pixmap.isNull()) {
                QColor fill = pal[PaletteRole::hoverBg];
                fill.setAlpha(std::min(fill.alpha(), 140));
                painter->fillPath(outline, fill);
            } else {
                painter->drawPixmap(box.topLeft(), pixmap);
            }
            painter->setPen(QPen(pal[PaletteRole::border], 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(outline);
        }
    }
    painter->restore();
}

// The panel.

PluginListPanel::PluginListPanel(bool forInstruments, QWidget* parent)
    : QWidget(parent)
    , instruments(forInstruments)
{
    const int stored = app::openSettings()->value(QLatin1String(kSortKey), 3).toInt();
    // Any other stored number falls back to grouping by format.
    sortMode = (stored == 2 || stored == 3) ? stored : 3;
    // The layout must exist before the three build calls, which fetch it through layout() and
    // append to it. Their order is the order on screen, with the tree below them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildSortRow();
    buildScanBanner();
    buildActivityLine();
    tree = new pluginbrowser::PluginTreeView(this);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setHeaderHidden(true);
    tree->setIndentation(12);
    // Rows with a picture are taller than plain ones, so the view has to measure each row.
    tree->setUniformRowHeights(false);
    // onRowClicked opens and closes folders, and a double click on a plug-in activates it instead
    // of unfolding its children.
    tree->setExpandsOnDoubleClick(false);
    tree->setProperty("morvellanAnimatedTree", true);
    tree->setAnimated(uiprefs::current().animatePanels);
    tree->setMouseTracking(true);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    applyThemeTemplate(
        tree,
        QStringLiteral("QTreeView { background-color: ${panelBg}; color: ${textSecondary}; border: none; }"
                       "QTreeView::item { padding: 5px 8px; margin: 1px 0px; }"
                       "QTreeView::item:hover { background-color: ${hoverBg}; }"
                       "QTreeView::item:selected { background-color: ${selectionBg}; }"
                       "QTreeView::branch { background-color: ${panelBg}; width: 12px; }"
                       "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings "
                       "{ border-image: none; image: url(%1); }"
                       "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings "
                       "{ border-image: none; image: url(%2); }")
            .arg(themedIcon(QStringLiteral("tree-branch-closed.svg")), themedIcon(QStringLiteral("tree-branch-open.svg"))));
    opaquescroll::apply(tree, {});
    model = new QStandardItemModel(tree);
    tree->setModel(model);
    delegate = new PluginRowDelegate(tree);
    tree->setItemDelegate(delegate);
    layout->addWidget(tree, 1);
    connect(tree, &QTreeView::clicked, this, [this](const QModelIndex& i) { onRowClicked(i); });
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { onRowDoubleClicked(i); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { showRowMenu(p); });
    rebuild();
    // The listener lives outside the panel, so it holds a guarded pointer and its id is kept for
    // removal in the destructor. Pictures that land close together are collected in a set, and
    // flushScheduled lets just one flush wait at a time.
    landingListenerId = thumbnailLoader::addLandingListener([guard = QPointer<PluginListPanel>(this)](const QString& path) {
        if (!guard)
            return;
        guard->landedPictures.insert(path);
        if (guard->flushScheduled)
            return;
        guard->flushScheduled = true;
        // Runs on the next turn of the event loop. The panel is the timer's context object, so Qt
        // drops the call if the panel is destroyed first, and the raw pointer is not used after
        // that.
        QTimer::singleShot(0, guard.data(), [p = guard.data()] { p->flushLandedPictures(); });
    });
}

PluginListPanel::~PluginListPanel()
{
    thumbnailLoader::removeLandingListener(landingListenerId);
}

void PluginListPanel::buildSortRow()
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 5, 10, 5);
    h->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Sort by:"), row);
    applyThemeTemplate(label, QStringLiteral("color: ${textMuted}; font-size: 10px; background: transparent; border: none;"));
    h->addWidget(label);
    for (const auto& [text, mode] : { std::pair { "Type", 3 }, std::pair { "Vendor", 2 } }) {
        auto* b = new QToolButton(row);
        b->setText(QString::fromLatin1(text));
        b->setCheckable(true);
        b->setChecked(mode == sortMode);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        // A plain copy for the lambda, as structured bindings cannot be captured before C++20.
        const int m = mode;
        connect(b, &QToolButton::clicked, this, [this, m] { setSortMode(m); });
        h->addWidget(b);
        sortButtons.append({ b, mode });
    }
    h->addStretch(1);
    styleSortButtons();
    static_cast<QVBoxLayout*>(layout())->addWidget(row);
}

void PluginListPanel::styleSortButtons()
{
    for (const auto& [button, mode] : sortButtons)
        applyThemeTemplate(button,
                           QStringLiteral("QToolButton { background: transparent; color: ${textMuted}; border: none;  "
                                          "border-radius: 3px; padding: 2px 6px; font-size: 10px; }"
                                          "QToolButton:hover { color: ${textBright}; background: ${hoverBg}; }"
                                          "QToolButton:checked { color: ${accent}; background: ${selectionBg}; }"));
}

void PluginListPanel::buildScanBanner()
{
    scanBanner = new QFrame(this);
    scanBanner->setObjectName(QStringLiteral("PluginScanBanner"));
    auto* h = new QHBoxLayout(scanBanner);
    h->setContentsMargins(10, 8, 8, 8);
    h->setSpacing(8);
    scanText = new QLabel(QStringLiteral("More plugins may be on your system. Would you like to scan?"), scanBanner);
    scanText->setObjectName(QStringLiteral("PluginScanText"));
    scanText->setWordWrap(true);
    h->addWidget(scanText, 1);
    scanButton = new QPushButton(QStringLiteral("Scan"), scanBanner);
    scanButton->setObjectName(QStringLiteral("PluginScanButton"));
    scanButton->setCursor(Qt::PointingHandCursor);
    scanButton->setFocusPolicy(Qt::NoFocus);
    h->addWidget(scanButton, 0, Qt::AlignVCenter);
    applyThemeTemplate(
        scanBanner,
        QStringLiteral("QFrame#PluginScanBanner { background: ${panelBgAlt}; border: 1px solid ${borderSubtle};  "
                       "border-radius: 6px; margin: 4px 8px 6px 8px; }"
                       "QLabel#PluginScanText { color: ${textStandard}; font-size: 11px; background: transparent;  border: none; }"
                       "QPushButton#PluginScanButton { background: ${buttonBg}; color: ${textActive};  "
                       "border: 1px solid ${accent}; border-radius: 5px; padding: 4px 12px; font-size: 11px;  "
                       "font-family: %1; font-weight: 500; }"
                       "QPushButton#PluginScanButton:hover { background: ${hoverBg}; }"
                       "QPushButton#PluginScanButton:disabled { color: ${textMuted}; border-color: ${border}; }")
            .arg(cssFontFamilies(500)));
    connect(scanButton, &QPushButton::clicked, this, [this] { runScan(); });
    // Stays hidden until rebuild() finds that no scan has been made yet.
    scanBanner->hide();
    static_cast<QVBoxLayout*>(layout())->addWidget(scanBanner);
}

void PluginListPanel::buildActivityLine()
{
    activityLine = new QLabel(this);
    activityLine->setObjectName(QStringLiteral("PluginActivityLine"));
    activityLine->setWordWrap(true);
    applyThemeTemplate(activityLine,
                       QStringLiteral("QLabel#PluginActivityLine { color: ${textSecondary}; background: ${panelBgAlt};  "
                                      "border: 1px solid ${borderSubtle}; border-radius: 6px; margin: 2px 8px 6px 8px;  "
                                      "padding: 6px 10px; font-size: 11px; }"));
    activityLine->setText(pluginActivityText());
    activityLine->setVisible(!pluginActivityText().isEmpty());
    static_cast<QVBoxLayout*>(layout())->addWidget(activityLine);
}

QStandardItem* PluginListPanel::makeFolderItem(const QString& text) const
{
    auto* item = new QStandardItem(QIcon(themedIcon(QStringLiteral("folder-icon-in-browser.svg"))), text);
    item->setEditable(false);
    return item;
}

QStandardItem* PluginListPanel::makeRowItem(const PluginListRow& row) const
{
    auto* item = new QStandardItem(QIcon(formatIconPath(row.format)), row.name);
    item->setEditable(false);
    setRowRoles(item, row);
    item->setToolTip(row.path.isEmpty() ? row.name : row.path);
    return item;
}

// Folds the mono and stereo variants of one base name into a single item. "Comp Mono" and "Comp
// Stereo" become a "Comp Stereo" row with "Comp Mono" as its child. Base names are compared
// without regard to case, and groups appear in the order of their first row, so the caller's
// sorting survives. A null parent puts the items at the top level.
void PluginListPanel::appendRowGroups(QStandardItem* parent, const std::vector<PluginListRow>& rows)
{
    struct Group
    {
        QString base;
        std::vector<std::pair<int, size_t>> members; // (variant rank, row)
    };
    std::vector<Group> groups;
    // Maps to an index and not to a pointer, because groups may reallocate as it grows.
    QHash<QString, size_t> byBase;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto [base, rank] = monoStereoBase(rows[i].name);
        const QString key = base.toLower();
        auto it = byBase.find(key);
        if (it == byBase.end()) {
            it = byBase.insert(key, groups.size());
            groups.push_back(Group { base, {} });
        }
        groups[*it].members.push_back({ rank, i });
    }
    const bool everyFormat = plugins::showsEveryFormat();
    for (Group& g : groups) {
        std::stable_sort(g.members.begin(), g.members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const PluginListRow& first = rows[g.members.front().second];
        QStandardItem* item = makeRowItem(first);
        // Other formats become child rows if the preference asks for them, and they come before
        // the variants. A child is titled by its format label, since it shares the plug-in of the
        // row above.
        if (everyFormat) {
            for (const PluginListRow& alt : first.alternates) {
                auto* child = new QStandardItem(QIcon(formatIconPath(alt.format)), alt.formatLabel);
                child->setEditable(false);
                setRowRoles(child, alt);
                child->setToolTip(alt.path.isEmpty() ? alt.formatLabel : alt.path);
                item->appendRow(child);
            }
        }
        for (size_t m = 1; m < g.members.size(); ++m)
            item->appendRow(makeRowItem(rows[g.members[m].second]));
        if (parent)
            parent->appendRow(item);
        else
            model->appendRow(item);
    }
}

// Closes plug-in rows that have children and leaves folders open. rebuild() calls it after
// expandAll, which opens both kinds. The walk does not go below a plug-in row.
void PluginListPanel::collapsePluginGroups()
{
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            if (!model->hasChildren(i))
                continue;
            if (isPluginRowIndex(i))
                tree->collapse(i);
            else
                walk(i);
        }
    };
    walk(QModelIndex());
}

// Refills the tree from the catalogue. Clearing the model invalidates the indexes held by callers
// and loses selection, folding and scroll position; rebuildKeepingView is the variant that puts
// them back.
void PluginListPanel::rebuild()
{
    model->clear();
    loadPluginCatalogOnce();
    scanBanner->setVisible(pluginscan::notScannedYet());
    const QList<PluginDescriptor>& entries = instruments ? pluginCatalogInstruments() : pluginCatalogEffects();
    std::vector<PluginListRow> rows;
    rows.reserve(size_t(entries.size()));
    for (const PluginDescriptor& e : entries) {
        PluginListRow row;
        if (pluginListRowFor(e, &row))
            rows.push_back(std::move(row));
    }
    // Merging comes first, while the rows are still in catalogue order, which settles ties between
    // formats. The holder's name is then the one sorted by.
    mergePluginFormats(rows);
    std::sort(rows.begin(), rows.end(), [](const PluginListRow& a, const PluginListRow& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    auto folder = [this](const QString& name, std::vector<PluginListRow>&& members) {
        // The count is taken after formats are merged but before variants are folded, so "Comp
        // Mono" and "Comp Stereo" count as 2 under a single top row.
        QStandardItem* item = makeFolderItem(QStringLiteral("%1  (%2)").arg(name).arg(members.size()));
        appendRowGroups(item, members);
        model->appendRow(item);
    };
    if (sortMode == 2) {
        QMap<QString, std::vector<PluginListRow>> byVendor; // code-unit order
        for (PluginListRow& r : rows)
            byVendor[r.vendor.isEmpty() ? QStringLiteral("Unknown") : r.vendor].push_back(std::move(r));
        for (auto it = byVendor.begin(); it != byVendor.end(); ++it)
            folder(it.key(), std::move(it.value()));
    } else {
        // A merged plug-in appears once, under the format of its holder row, and its other formats
        // are reached from that row. Formats without rows get no folder.
        for (const auto& [name, format] : { std::pair { "Native", 4 }, std::pair { "VST3", 1 }, std::pair { "CLAP", 3 },
                                            std::pair { "VST2", 2 } }) {
            std::vector<PluginListRow> members;
            for (const PluginListRow& r : rows)
                if (r.format == format)
                    members.push_back(r);
            if (!members.empty())
                folder(QString::fromLatin1(name), std::move(members));
        }
    }
    tree->expandAll();
    collapsePluginGroups();
}

// Rebuilds and then restores folding, current row and scroll position. All three are saved as
// plain values, because the rebuild destroys the items. Folders are remembered by name without the
// count, so a folder that gains a plug-in stays closed.
void PluginListPanel::rebuildKeepingView()
{
    const int scroll = tree->verticalScrollBar()->value();
    const QModelIndex current = tree->currentIndex();
    const QString path = current.data(PathRole).toString();
    const QString id = current.data(IdRole).toString();
    QSet<QString> collapsed;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex i = model->index(r, 0);
        if (model->hasChildren(i) && !tree->isExpanded(i))
            collapsed.insert(stripCountSuffix(i.data().toString()));
    }
    QItemSelectionModel* selection = tree->selectionModel();
    // Keeps listeners from hearing the current row vanish and return as if the user had changed
    // it. The former blocking state is put back afterwards.
    const bool blocked = selection->blockSignals(true);
    rebuild();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex i = model->index(r, 0);
        if (collapsed.contains(stripCountSuffix(i.data().toString())))
            tree->collapse(i);
    }
    if (!path.isEmpty() || !id.isEmpty()) {
        // One path can belong to several rows, so the search collects the path's matches at all
        // depths and the id picks the right one. If the plug-in is gone, nothing is selected.
        const QModelIndexList hits = model->match(model->index(0, 0), PathRole, path, -1,
                                                  Qt::MatchExactly | Qt::MatchRecursive);
        for (const QModelIndex& hit : hits) {
            if (hit.data(IdRole).toString() == id) {
                tree->setCurrentIndex(hit);
                break;
            }
        }
    }
    tree->selectionModel()->blockSignals(blocked);
    // A scroll bar clamps its value to its range, so the new rows must be laid out before the old
    // position is set.
    tree->doItemsLayout();
    tree->verticalScrollBar()->setValue(scroll);
}

void PluginListPanel::setSortMode(int mode)
{
    const bool changed = mode != sortMode;
    if (changed) {
        sortMode = mode;
        app::openSettings()->setValue(QLatin1String(kSortKey), mode);
    }
    // Clicking the button that is already checked unchecks it, so the states are set again even
    // when the mode stays the same.
    for (const auto& [button, m] : sortButtons)
        button->setChecked(m == sortMode);
    if (changed)
        rebuild();
}

// Counts rows and not distinct plug-ins: child rows for variants and other formats are included. A
// picture counts as decoded once its aspect is known to be positive.
QMap<QString, QVariant> PluginListPanel::report() const
{
    int plugins = 0, withPicture = 0, decoded = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            if (isPluginRowIndex(i)) {
                ++plugins;
                const QString picture = i.data(PicturePathRole).toString();
                if (!picture.isEmpty()) {
                    ++withPicture;
                    if (thumbnailLoader::aspectOr(picture, 0.0) > 0)
                        ++decoded;
                }
            }
            walk(i);
        }
    };
    walk(QModelIndex());
    return { { QStringLiteral("plugins"), plugins },
             { QStringLiteral("withPicture"), withPicture },
             { QStringLiteral("picturesDecoded"), decoded } };
}

void PluginListPanel::onRowClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // A click on a folder toggles it and reports no selection. A plug-in row with children is
    // reported like the others, and its children open from the branch arrow.
    if (model->hasChildren(index) && !isPluginRowIndex(index)) {
        tree->setExpanded(index, !tree->isExpanded(index));
        return;
    }
    if (!selectionCallback)
        return;
    Selection s;
    s.kind = index.data(FormatRole).toInt();
    s.name = index.data(Qt::DisplayRole).toString();
    s.path = index.data(PathRole).toString();
    s.id = index.data(IdRole).toString();
    s.vendor = index.data(VendorRole).toString();
    s.category = instruments ? QStringLiteral("Instrument") : QStringLiteral("Effect");
    selectionCallback(s);
}

void PluginListPanel::onRowDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || !isPluginRowIndex(index))
        return;
    const QString path = index.data(PathRole).toString();
    const QString id = index.data(IdRole).toString();
    if ((!path.isEmpty() || !id.isEmpty()) && activationCallback)
        activationCallback(path, id);
}

void PluginListPanel::showRowMenu(const QPoint& position)
{
    // Builds the context menu, runs it and then acts on the chosen entry. Rows without a path get
    // no menu, because the type override and the separate-process setting are stored by path.
    const QModelIndex index = tree->indexAt(position);
    if (!index.isValid() || index.data(PathRole).toString().isEmpty())
        return;
    const QString path = index.data(PathRole).toString();
    const QString favoriteKey = index.data(FavoriteKeyRole).toString();
    // Follows the row if the model changes while the menu is open, and turns invalid if the row
    // goes away.
    const QPersistentModelIndex persistent(index);
    auto* menu = new QMenu(this);
    QAction* favorite = nullptr;
    bool isFavorite = false;
    if (!favoriteKey.isEmpty()) {
        isFavorite = plugins::favorites().keys.contains(favoriteKey);
        favorite = menu->addAction(isFavorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
        menu->addSeparator();
    }
    QHash<QAction*, QStringList> openAs;
    const QVariantList others = index.data(OtherFormatsRole).toList();
    if (!others.isEmpty()) {
        QMenu* sub = menu->addMenu(QStringLiteral("Open as"));
        QAction* own = sub->addAction(index.data(FormatLabelRole).toString());
        own->setCheckable(true);
        own->setChecked(true);
        // The current format is a choice too: picking it saves it as preferred and opens the
        // plug-in.
        openAs.insert(own, { index.data(FormatLabelRole).toString(), path, index.data(IdRole).toString() });
        for (const QVariant& v : others) {
            const QStringList triple = v.toStringList();
            if (v.metaType() != QMetaType::fromType<QStringList>() && v.metaType() != QMetaType::fromType<QVariantList>())
                continue;
            if (triple.size() != 3)
                continue;
            openAs.insert(sub->addAction(triple[0]), triple);
        }
        menu->addSeparator();
    }
    QAction* toInstruments = menu->addAction(QStringLiteral("Move to Instruments"));
    QAction* toEffects = menu->addAction(QStringLiteral("Move to Effects"));
    (instruments ? toInstruments : toEffects)->setEnabled(false);
    menu->addSeparator();
    QAction* scanned = menu->addAction(QStringLiteral("Use the scanned type"));
    // A negative answer means that no override is set for this path, so there is nothing to go
    // back to.
    scanned->setEnabled(pluginscan::typeOverrideFor(pluginscan::typeOverrides(), path) >= 0);
    QAction* isolate = nullptr;
    if (path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive)) {
        menu->addSeparator();
        isolate = menu->addAction(QStringLiteral("Run in a separate process"));
        isolate->setCheckable(true);
        isolate->setChecked(isolatedHostModeFor(path) == 1);
        isolate->setToolTip(QStringLiteral(
            "Hosts this plugin in its own process, so its editor cannot slow the DAW's own interface. Costs a little "
            "extra audio latency. Takes effect the next time the plugin is loaded."));
        menu->setToolTipsVisible(true);
    }
    // The menu runs its own event loop: the panel may be gone when it returns.
    QPointer<PluginListPanel> guard(this);
    QPointer<QMenu> menuGuard(menu);
    // menuRunner, when set, takes the place of exec and returns the chosen action.
    QAction* chosen = menuRunner ? menuRunner(menu) : menu->exec(tree->viewport()->mapToGlobal(position));
    if (!guard)
        return;
    // What is needed from the actions is read here, before the menu is handed over for deletion.
    // Triggering a checkable action has already toggled it, so isChecked() gives the state the
    // user wants.
    const QStringList triple = chosen ? openAs.value(chosen) : QStringList();
    const bool isolateChecked = chosen && chosen == isolate && isolate->isChecked();
    const QString rowName = persistent.isValid() ? persistent.data(Qt::DisplayRole).toString() : QString();
    if (menuGuard)
        menuGuard->deleteLater();
    if (!chosen)
        return;
    if (!triple.isEmpty()) {
        auto settings = app::openSettings();
        QVariantMap map = settings->value(QLatin1String(kPreferredKey)).toMap();
        // Choosing "CLAP" stores that label under the cleaned name, and the next merge then makes
        // the CLAP row the holder of its group.
        map.insert(cleanPluginName(rowName), triple[0]);
        settings->setValue(QLatin1String(kPreferredKey), map);
        // Lets go of the settings before the callback and the rebuild, which opens them again to
        // read the preferred formats.
        settings.reset();
        if (activationCallback)
            activationCallback(triple[1], triple[2]);
        // The callback may have destroyed the panel, so the guard is asked again.
        if (guard)
            rebuild();
    } else if (chosen == favorite) {
        // The role is written along with the store, so the star changes without a rebuild and the
        // tree keeps its place.
        plugins::setFavorite(favoriteKey, !isFavorite);
        if (persistent.isValid())
            model->setData(persistent, !isFavorite, FavoriteRole);
    } else if (chosen == isolate) {
        readycopy::setIsolatedHost(path, isolateChecked);
        if (isolationCallback)
            isolationCallback(path, isolateChecked);
    } else if (chosen == toInstruments || chosen == toEffects || chosen == scanned) {
        // 1 stands for instrument, 0 for effect and -1 for the scanned type. The catalogue must be
        // classified again before the rebuild, which reads its instrument or effect list.
        pluginscan::setTypeOverride(path, chosen == toInstruments ? 1 : chosen == toEffects ? 0 : -1);
        pluginscan::classifyCatalog();
        if (guard)
            rebuild();
    }
}

// Runs the scan synchronously, so the event loop does not turn in the meantime. That is why the
// text is repainted at once instead of waiting for a paint event, both here and on each progress
// message.
void PluginListPanel::runScan()
{
    if (!scanButton || !scanText)
        return;
    scanButton->setEnabled(false);
    scanText->setText(QStringLiteral("Scanning for plugins - this can take a little while..."));
    scanText->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The callback is held outside the panel, so it watches the label through a guarded pointer.
    QPointer<QLabel> text(scanText);
    pluginscan::setScanProgressCallback([text](const QString& message) {
        if (!text)
            return;
        text->setText(message);
        text->repaint();
    });
    if (pluginListScanner())
        pluginListScanner()();
    // Removes the callback, so that a scan started elsewhere does not write into this banner.
    pluginscan::setScanProgressCallback({});
    QApplication::restoreOverrideCursor();
    scanText->setText(QStringLiteral("More plugins may be on your system. Would you like to scan?"));
    scanButton->setEnabled(true);
    // Lists what was found, and hides the banner if the catalogue now counts as scanned.
    rebuild();
}

void PluginListPanel::flushLandedPictures()
{
    // Cleared first, so a picture that lands from now on schedules a flush of its own.
    flushScheduled = false;
    if (!model || landedPictures.isEmpty())
        return;
    // Takes the whole batch out of the member, which leaves it empty for later arrivals while this
    // one is worked through.
    const QSet<QString> taken = std::exchange(landedPictures, {});
    // Old bitmaps go before the rows are announced, or the repaint would find them in the cache
    // again.
    for (const QString& path : taken)
        delegate->forgetPictures(path);
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* parent) {
        for (int r = 0; r < parent->rowCount(); ++r) {
            QStandardItem* item = parent->child(r);
            if (!item)
                continue;
            // The item's data is the same as before. The signal makes the tree measure and paint
            // the row again, since its height may still rest on the provisional aspect of 1.6.
            if (taken.contains(item->data(PicturePathRole).toString()))
                emit model->dataChanged(item->index(), item->index());
            if (item->hasChildren())
                walk(item);
        }
    };
    walk(model->invisibleRootItem());
}

void PluginListPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Picture sizes follow the viewport's width, so a new width needs fresh row heights. A change
    // in height alone does not.
    if (tree && event->oldSize().width() != event->size().width())
        tree->doItemsLayout();
}

} // namespace browsernav
