#pragma once
// The plug-ins tab of the browser: the catalogue and, above it, the block of
// active plug-ins (header with count and view toggle, category bar, the list
// of instance rows and group rows as rows or tiles). The tab keeps the list
// in step with the live instances through a text signature and updates its
// widgets in place, writing each property only when it changes.
// [[ gui_thread ]]

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ActivePluginGroupRow;
class ActivePluginRow;
class ActivePluginSection;
class ActivePluginsFlow;
class PluginController;
class QIcon;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;
namespace pluginbrowser { class CatalogPanel; }
namespace scrollgesture { struct Glide; }

/** The 14 × 14 icon of the view toggle: list lines while tiles show, else four squares. */
QPixmap drawViewToggleIcon(double devicePixelRatio, bool showingTiles, const QColor& colour);
/** The 10 × 10 triangle of the active block's header: right when collapsed, down when open. */
QIcon disclosureTriangleIcon(bool collapsed, const QColor& colour, double ratio);
/** The process-wide footer line about background plug-in work. */
QString& pluginScanFooterText();

class PluginsTab : public QObject
{
public:
    /** Builds the tab into the page; the owner then places `activeHeaderButton` and `activeBlock`. */
    PluginsTab(PluginController* controller, QWidget* page, QVBoxLayout* pageLayout);
    ~PluginsTab() override;

    // Where the list's facts come from; the defaults ask the controller and the engine.
    std::function<QList<QPair<std::int32_t, QString>>()> liveInstances;
    std::function<int(std::int32_t)> stateOf;                     // 0 starting, 1 running, 2 not responding
    std::function<void(std::int32_t, QString*, QColor*)> placementOf;
    std::function<bool(std::int32_t)> editorVisible;
    std::function<bool(std::int32_t)> instrumentQuery;
    std::function<QString(std::int32_t)> formatLabelOf;
    std::function<QString(std::int32_t)> givenNameOf;
    std::function<QString(std::int32_t)> pendingPathOf;           // file of a load still starting; empty for none
    std::function<QList<std::int32_t>()> pendingIds;
    std::function<qint64()> clock;
    // What the rows do; the defaults go to the controller.
    std::function<void(std::int32_t)> toggleEditor;
    std::function<void(std::int32_t)> removeInstance;
    std::function<void(std::int32_t, QWidget*)> showInfo;
    std::function<void(std::int32_t, const QPoint&)> instanceMenu;
    /** Tests: sees a menu before it runs and may trigger an entry; the menu is not run then. */
    std::function<void(QMenu*)> menuObserver;

    void refreshActivePluginsAccordion();
    void rebuildActivePluginGroups(const QHash<std::int32_t, QString>& names);
    void setActivePluginFilter(const QString& text);
    void applyActivePluginFilter(const QString& text);
    void updateActiveTrackLabels();
    void toggleActivePluginGroup(const QString& key);
    void setTileView(bool tiles);
    void updateViewToggle();
    void updateActiveHeader(int count);
    void toggleActiveCollapsed();
    void showActiveListMenu(const QPoint& globalPosition);
    void setAllGroupsExpanded(bool expanded);
    void fitActiveScrollHeight();
    void refreshActiveWidgets();
    /** After a theme change: the catalogue's gear and icons, then the list's widgets. */
    void refreshTheme();
    /** Recomputes the footer line; true when it changed (the owner tells the window). */
    bool updateScanFooter(int probesLeft, int picturesLeft);
    void showActivePluginMenu(std::int32_t pluginId, const QPoint& globalPosition);
    /** The instance menu, built but not run. */
    QMenu* buildActivePluginMenu(std::int32_t pluginId);
    QString searchText() const;

    PluginController* controller = nullptr;
    pluginbrowser::CatalogPanel* catalogPanel = nullptr;
    QPushButton* activeHeaderButton = nullptr;
    QLabel* activeCountLabel = nullptr;
    QToolButton* viewToggleButton = nullptr;
    QWidget* activeFilterBar = nullptr;
    QList<QToolButton*> activeCategoryButtons;
    QWidget* activeBlock = nullptr;
    QScrollArea* activeScroll = nullptr;
    ActivePluginsFlow* activeLayout = nullptr;
    ActivePluginSection* instrumentsSection = nullptr;
    ActivePluginSection* effectsSection = nullptr;
    QLabel* activeEmptyLabel = nullptr;
    bool tileView = false;
    bool activeCollapsed = false;
    int activeCategory = 0;
    QString activeHeaderIconKey;
    QString activeSignature;  // the controller's is used when there is one
    QMap<std::int32_t, ActivePluginRow*> activeRows;
    QHash<QString, ActivePluginGroupRow*> activeGroupRows;
    QHash<QString, QList<std::int32_t>> activeGroupMembers;
    QHash<std::int32_t, QString> activeGroupOf;
    QHash<std::int32_t, QString> activeNames;
    QHash<QString, bool> expandedActiveGroups;
    QString openTileGroup;
    QHash<std::int32_t, bool> instrumentFlags;
    QSet<std::int32_t> recentlyAddedIds;
    QHash<std::int32_t, QString> activePicturePaths;
    int pictureListener = 0;  // token at the picture service
    std::shared_ptr<scrollgesture::Glide> activeScrollGlide;
    bool devToggleFired = false;
    /** Tests: counts full updates (signature changes) and widget property writes. */
    int fullUpdates = 0;

private:
    bool matches(std::int32_t id, const QString& text) const;
    void ensureActiveGroupVisible(const QString& key);
};
