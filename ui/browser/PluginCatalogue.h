#pragma once
// The catalogue of installed plug-ins in the browser's plug-ins tab: a search
// field and a settings button over a tree of the in-house plug-ins, the CLAP
// plug-ins and the VST2/VST3 files of the search folders, grouped five ways.
// Rows drag as "application/x-morvellan-plugin" and can be marked favourite.
// The panel reports to its owner only through callbacks; an empty one is
// skipped. [[ gui_thread ]]

#include "ui/kit/PixelScrollTreeView.h"

#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <cstdint>
#include <functional>

class QFrame;
class QLineEdit;
class QMenu;
class QMimeData;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QVBoxLayout;

namespace pluginbrowser {

enum CatalogRole : int {
    PathRole = 256,
    PluginIdRole = 257,
    FavoriteRole = 272,
    FavoriteKeyRole = 273,
    FavoritesGroupRole = 274,
};

enum CatalogOrganization : int { Location = 0, VendorFolder = 1, Format = 2, Flat = 3, Favorites = 4 };

inline constexpr const char* kPluginMimeType = "application/x-morvellan-plugin";

class PluginTreeView : public PixelScrollTreeView
{
public:
    using PixelScrollTreeView::PixelScrollTreeView;
    ~PluginTreeView() override;

    /** Tests: sees each drag instead of running it; the drag is not executed then. */
    std::function<void(QMimeData*, const QPixmap&, const QPoint&)> dragObserver;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

class FavoriteStarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~FavoriteStarDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CatalogPanel : public QWidget
{
public:
    explicit CatalogPanel(QWidget* parent = nullptr);
    ~CatalogPanel() override;

    std::function<void(const QString& path, std::int32_t trackIndex, const QString& pluginId)> onPluginActivated;
    std::function<QStringList()> erroredPlugins;
    std::function<void(bool full)> onProbeRequested;
    std::function<void()> onClearErrored;
    std::function<void(bool full)> onScanRequested;
    std::function<void()> onDeepRescanErrored;
    std::function<void(const QString& text)> onSearchChanged;

    QVBoxLayout* layout = nullptr;
    QLineEdit* searchEdit = nullptr;
    QToolButton* settingsButton = nullptr;
    QFrame* separator = nullptr;
    PluginTreeView* tree = nullptr;
    QStandardItemModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    int organization = 0;
    std::uint64_t favoritesGeneration = 0;
    bool stale = true;

    /** Tests: answers the folder choosers (the caption is passed); empty = cancelled. */
    std::function<QString(const QString& caption)> chooseFolder;
    /** Tests: sees the search-folders dialog before it runs; return false to leave it to the caller. */
    std::function<void(class QDialog*)> dialogObserver;

    void rebuildCatalog();
    void refreshFavorites();
    void applySearch(const QString& text);
    void setOrganization(int mode);
    void addSearchDirectory();
    void manageSearchDirectories();
    void showSettingsMenu();
    /** The settings menu, built but not shown. */
    QMenu* buildSettingsMenu();
    static QIcon settingsGearIcon();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void activate(const QModelIndex& index);
    QString askFolder(QWidget* parent, const QString& caption);
};

/** A group item: icon, text, not editable, `textMuted`, weight 400. */
QStandardItem* makeGroupItem(const QIcon& icon, const QString& text);
/** Folder icons for items with children, VST3 or VST2 icons for the rest. */
void reapplyCatalogIcons(QStandardItem* item);
bool isPluginFileName(const QString& name);
/** 2 "VST2", 1 "VST3", 0 anything else. */
int formatGroupRank(const QString& text);
/** "id:" + id, else "path:" + the cleaned lower-case path; empty without either. */
QString favoriteKeyFor(const QString& path, const QString& pluginId);
/** The drag text: the path, then LF and the id whenever the row has one. */
QString pluginDragPayload(const QString& path, const QString& pluginId);
/** The drag card, 188 logical pixels wide. */
QPixmap pluginDragPixmap(const QString& name, const QString& path, double ratio);
/** The right-click menu that adds or removes a favourite; built, not run. Null without a key. */
QMenu* buildFavoriteMenu(CatalogPanel* panel, const QPoint& point);
void showFavoriteMenu(CatalogPanel* panel, const QPoint& point);
void expandFavoritesGroup(CatalogPanel* panel);
/** A five-pointed star centred in the rectangle, first point up. */
void paintStar(QPainter& painter, const QRectF& rect, const QColor& colour);
/** The user's own search folders: "plugins/searchPaths", else the standard ones;
    never the MORVELLAN_PLUGIN_FOLDERS override. */
QStringList userSearchFolders();

} // namespace pluginbrowser
