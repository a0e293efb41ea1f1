#pragma once
// The browser of the right sidebar: a column that shows one level at a time.
// The home level holds a card per registered section; a card opens the
// section's level, whose cards open deeper levels; the back card above the
// levels leads back. The main window hands over its host widgets and host
// callbacks before `build`; an empty callback is skipped. [[ gui_thread ]]

#include "ui/browser/BrowserSections.h"
#include "ui/browser/PluginListPanel.h"

#include <QAbstractItemView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QVBoxLayout;

namespace browsernav {
class AuditionBar;
class DetailsPanel;
class NavCard;
class NavStack;
} // namespace browsernav
namespace extstore {
class Store;
} // namespace extstore
namespace extshelf {
class Listener;
} // namespace extshelf

/** A themed scroll level: the area, its content widget and layout. */
struct ScrollLevel
{
    QScrollArea* area = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* layout = nullptr;
};

ScrollLevel makeScrollLevel(QWidget* parent);

class BrowserPanel : public QWidget
{
    Q_OBJECT
public:
    struct Hosts
    {
        QWidget* files = nullptr;
        QWidget* plugins = nullptr;
        QWidget* library = nullptr;
        QWidget* activeHeader = nullptr;
        QWidget* activeSection = nullptr;
    };

    explicit BrowserPanel(QWidget* parent = nullptr);
    ~BrowserPanel() override;

    std::function<void(const QString& path, const QString& id)> activatePlugin;
    std::function<void()> openPluginSearch;
    std::function<void(const QString& path)> saveToLibrary;
    std::function<void(const QString& path)> removeFromLibrary;
    std::function<bool(const QString& path)> isInLibrary;
    std::function<void()> themeApplied;
    std::function<void()> openPackageSettings;
    std::function<void()> getExtensions;
    std::function<void(const QString& path, bool)> setPluginIsolation;
    std::function<void(const QString& name)> applyBuiltInLayout;
    std::function<void(const QString& packageId)> applyPackageLayout;
    std::function<void()> newWorkspacePackage;
    std::function<void(const QString& packageId)> applyThemePackage;
    std::function<void()> openThemeEditor;
    std::function<QList<QString>()> pinnedFolders;

    browsernav::NavCard* backCard = nullptr;
    QWidget* backContainer = nullptr;
    browsernav::NavStack* navStack = nullptr;
    Hosts hosts;
    browsersections::Registry sections;
    QWidget* homeContent = nullptr;
    QVBoxLayout* homeLayout = nullptr;
    bool shelfLook = false;
    QPointer<browsernav::NavCard> filesCard;
    std::optional<QStringList> drives;
    bool drivesScanRunning = false;
    bool registeringBuiltIns = false;
    QWidget* pluginCardsLevel = nullptr;
    QHash<QString, QPointer<QWidget>> cardsByTitle;
    QWidget* extensionCardsLevel = nullptr;
    QWidget* footer = nullptr;
    browsernav::DetailsPanel* details = nullptr;
    browsernav::AuditionBar* auditionBar = nullptr;
    QPointer<QAbstractItemView> auditionView; // the list whose file plays
    QPersistentModelIndex auditionFolder;     // the pressed row's parent, in that view's model
    QString auditionedPath;                   // the path the bar reports; the call below has the plain name
    float auditionProgress = -1.0f;           // -1 while nothing plays
    extstore::Store* store = nullptr;   // made on first use, owned by the panel
    QList<QPointer<QObject>> shelfListeners;

    /** The open path, kept for callers that read it as a field. */
    QStringList levels;

    void build(const Hosts& hosts);
    bool openLevel(const QString& title, bool animate);
    bool pushLevel(const browsersections::Level& level, const QString& title, bool animate);
    void openPath(const QList<QString>& path);
    void showPluginsLevel();
    bool isPluginsLevelOnTop() const;
    bool openSection(const QString& title, bool animate);
    bool openPluginsSection() { return openSection(QStringLiteral("Audio Plugins"), true); }
    bool openAudioPluginsSection() { return openPluginsSection(); }
    bool openCustomizeSection() { return openSection(QStringLiteral("Extensions"), true); }
    QList<QString> openLevels() const;
    void refreshTheme();
    void rebuildHomeCards();
    void applyShelf(browsernav::NavCard* card, const QString& title);
    void refreshFilesCard();
    void refreshPluginCategoryShelves();
    void refreshPluginListOnTop();
    QMap<QString, QVariant> pluginListReport() const;
    void showDetails(const browsernav::Selection& selection);
    void clearDetails();
    /** Hooks the file host's tree views once each: a press or double-click auditions the file. */
    void attachFilesAudition();
    /** Hooks the library host's waveform lists once each. */
    void attachLibraryLists();
    void auditionFromView(QAbstractItemView* view, const QModelIndex& index);
    void auditionFromLibraryItem(QListWidget* list, QListWidgetItem* item);
    /** Moves the auditioned list's selection to the path the bar now plays. */
    void followAudition(const QString& path);
    /** Shows the bar and auditions the path alone. */
    void auditionPath(const QString& path);
    QWidget* buildExtensionsLevel();
    QWidget* buildLayoutsLevel();
    QWidget* buildGetExtensionsLevel();
    QWidget* buildThemesLevel();
    extstore::Store* extensionStore();
    void addShelfListener(QObject* object);
    void notifyShelfListeners(const std::function<void(extshelf::Listener*)>& call);

    // The earlier browser's calls, kept for their callers.
    bool pluginsLevelOnTop() const { return isPluginsLevelOnTop(); }
    void openPluginsLevel() { showPluginsLevel(); }
    void returnToRoot();

    /** The drive roots the Files card counts (mounted real file systems); tests replace it. */
    static std::function<QStringList()>& driveLister();
    /** The installed-package count of the Extensions card; -1 while unknown. */
    static int& installedPackageCount();

signals:
    void levelChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitBackCard();
    void registerBuiltInSections();
    QWidget* buildCardLevel(const QStringList& titles);
    QWidget* buildPluginCategoryLevel(bool instruments);
    void startDriveScan();
};
