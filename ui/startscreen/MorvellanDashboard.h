#pragma once
// The start screen: an app bar, a sidebar of sections and a stack of six
// pages (loading, choose, recent, templates, Extensions, Library). It never
// opens anything itself: a pick fills selectedPath, pendingVersionPath,
// pendingCollabShare or the current card and emits proceed(); the start-up
// flow reads them. Construction and wiring here (MorvellanDashboard.cpp);
// sections and picks (MorvellanDashboard_Sections.cpp); files, drops and the
// bug report (MorvellanDashboard_Files.cpp); the look (MorvellanDashboard_Look.cpp).
// [[ gui_thread ]]

#include "model/ProjectState.h"
#include "ui/startscreen/StartCards.h"
#include "ui/startscreen/StartLook.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace startpage {
class GlyphButton;
class TempoSpinBox;
class WideTitle;
} // namespace startpage
namespace recentshelf { class Shelf; }
namespace recentversions { class Popup; }
namespace projectcard { class CardDelegate; }
class QMenu;
namespace collabui { class Shelf; struct Tile; }
class QAction;
class QMenu;
namespace extpage { class Page; }
namespace libpage { class Page; }
namespace themeswitch { class ThemeChip; class Popover; }
namespace extstore { class Store; struct Outcome; }

class MorvellanDashboard : public QWidget
{
    Q_OBJECT
public:
    explicit MorvellanDashboard(QWidget* parent = nullptr);
    ~MorvellanDashboard() override;

    // Hooks the start-up flow installs; each caller tests a hook first.
    std::function<bool(const QString&)> applyThemePackage;
    std::function<bool()> workspaceExists;
    std::function<void(const QString&)> showWorkspaceToast;
    std::function<void(const QString&)> openSharedProject;
    std::function<QString()> currentWorkspaceProject;

    /** How the file dialogs ask: (parent, caption, folder, filter) → chosen file or empty. */
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    /** The process-wide chooser; empty means the platform's open-file dialog. */
    static FileChooser& fileChooser();
    /** The greeting's clock; empty means the current time. */
    static std::function<QDateTime()>& greetingClock();
    /** How a rename asks for the new name: (parent, old name) → the text, or
        empty when cancelled; empty means the input sheet. */
    using NameAsker = std::function<QString(QWidget*, const QString&)>;
    static NameAsker& nameAsker();
    /** How rename and duplicate tell the user: (parent, title, text); empty
        means a warning box. */
    using Messenger = std::function<void(QWidget*, const QString&, const QString&)>;
    static Messenger& messenger();

    QString brandingPath;
    startpage::GlyphButton* settingsButton = nullptr;
    startpage::GlyphButton* aboutButton = nullptr;
    LeftOffsetSvgWidget* logo = nullptr;
    QPushButton* homeNav = nullptr;
    QPushButton* recentNav = nullptr;
    QPushButton* templatesNav = nullptr;
    QPushButton* libraryNav = nullptr;
    libpage::Page* libraryPage = nullptr;
    QPushButton* extensionsNav = nullptr;
    QPushButton* bugNav = nullptr;
    std::shared_ptr<MenuWall> wallpaper;
    themeswitch::ThemeChip* themeChip = nullptr;
    extpage::Page* extensionsPage = nullptr;
    startpage::WideTitle* greetingTitle = nullptr;
    QLabel* greetLine = nullptr;
    QPushButton* openItButton = nullptr;
    QWidget* greetRow = nullptr;
    QString lastProjectFile;
    bool lastProjectOpen = false;
    QStackedWidget* pageStack = nullptr;
    QWidget* loadingPage = nullptr;
    QWidget* choosePage = nullptr;
    QWidget* recentPage = nullptr;
    QWidget* templatesPage = nullptr;
    QPushButton* openFileLink = nullptr;
    QPushButton* continueButton = nullptr;
    startpage::CardFlow* startCardsFlow = nullptr;
    startpage::CardFlow* jumpBackFlow = nullptr;
    QWidget* jumpBackRow = nullptr;
    QLabel* jumpBackTitle = nullptr;
    QPushButton* seeAllRecent = nullptr;
    QWidget* tempoRow = nullptr;
    startpage::TempoSpinBox* tempoBox = nullptr;
    int numerator = 4;
    int denominator = 4;
    bool suppressTempoEcho = false;
    startpage::CardFlow* templatesFlow = nullptr;
    QScrollArea* templatesScroll = nullptr;
    QList<startpage::StartCard*> cards;
    /** Each listed user template's id → the project state it makes; replaced at each templates rebuild. */
    std::shared_ptr<QHash<QString, morvellan::ProjectState>> templateStates;
    startpage::StartCard* currentCard = nullptr;
    startpage::DropOverlay* dropOverlay = nullptr;
    QListWidget* recentList = nullptr;
    projectcard::CardDelegate* cardDelegate = nullptr;
    QPointer<recentversions::Popup> versionsPopup;
    QScrollArea* shelfScroll = nullptr;
    recentshelf::Shelf* recentShelf = nullptr;
    QLineEdit* recentFind = nullptr;
    QString heroPath;
    QLabel* emptyHint = nullptr;
    QFrame* emptyState = nullptr;
    QPushButton* collabTabButtons[3] = { nullptr, nullptr, nullptr };
    int collabTab = 0;
    QScrollArea* collabScroll = nullptr;
    collabui::Shelf* collabShelf = nullptr;
    QLabel* collabNote = nullptr;
    QPushButton* openLinkButton = nullptr;
    struct CollabPick {
        QString shareId;
        int version = 0;
    } pendingCollabShare;
    QStringList recentFiles;
    QString selectedPath;
    QString pendingVersionPath;
    QString initialSection = QStringLiteral("choose");

    // Sections and selection (MorvellanDashboard_Sections.cpp).
    void showSection(const QString& name);
    /** Asks for a pasted project link (prefilled from the clipboard) and hands
        its id to openSharedProject. */
    void openLinkDialog();
    /** Recent (0), Sent (1) or Received (2) on the Recent page. */
    void showCollabTab(int index);
    void updateRecentViews() { refreshRecentVisibility(); }
    /** Tiles from the collaboration records and the inbox, the tab labels and the note. */
    void fillCollabTabs();
    /** Fills, and with `poll` asks the inbox and fills again with its answer. */
    void refreshCollabTabs(bool poll);
    void showCollabMenu(const collabui::Tile& tile, const QPoint& globalPos);
    /** Decodes the jump-back cards' pictures on the global pool (at most 900 px
        wide); each goes to its card while the card lives. */
    void loadJumpBackPictures();
    /** Runs the tile menu and gives the chosen action; empty: the menu's own loop (tests). */
    std::function<QAction*(QMenu&, const QPoint&)> collabMenuRunner;
    void markActiveSection(const QString& name);
    void setCurrentCard(startpage::StartCard* card);
    void registerCard(startpage::StartCard* card);
    void forgetCards(const QList<startpage::StartCard*>& list);
    void updateActions();
    TemplateRequest newProjectRequest() const;
    void resumeOrOpenLast();
    void openRecentProject(const QString& path);
    void openCollabTile(const collabui::Tile& tile);
    void onHeroChanged(const QString& path);
    void onRecentListSelection();
    void applyRecentFilter(const QString& text);
    void reloadRecent();
    void onTempoChanged(double value);
    void refreshTemplateCard(startpage::StartCard* card, bool useQuickValues);
    void refreshOnReturn();
    /** The page a section name shows. */
    QWidget* pageForSection(const QString& name) const;

    // Card rows, recent list and greeting.
    void refreshRecent();

    // The recent projects' menu, rename, duplicate and versions (MorvellanDashboard_Recent.cpp).
    enum ProjectMenuChoice { MenuNone = 0, MenuOpen, MenuOpenVersion, MenuRename, MenuDuplicate, MenuReveal, MenuPin,
                             MenuRemove };
    /** The project card menu for a listed project (action data = the choice); null when not listed. */
    QMenu* makeProjectMenu(const QString& path);
    void showProjectMenu(const QString& path, const QPoint& globalPos, bool fromButton);
    void runProjectMenuChoice(const QString& path, int choice);
    void renameProject(const QString& path);
    void duplicateProject(const QString& path);
    void showRecentVersions(const QString& path);
    void openKeptVersion(const QString& project, const QString& version);
    void buildStartCards();
    void rebuildJumpBack();
    void rebuildTemplates();
    void refreshGreeting();

    // Files, drops and the bug report (MorvellanDashboard_Files.cpp).
    void openProjectFile();
    void importFromOtherDaw();
    static QString projectFileFromDrop(const QMimeData* mime);
    static QString packageFileFromDrop(const QMimeData* mime);
    static QStringList libraryItemsFromDrop(const QMimeData* mime);
    static bool isLibraryItem(const QString& path);
    QWidget* showBugReport();

    // The look (MorvellanDashboard_Look.cpp).
    void applyStyle();
    void restyleForTheme();

    // The store, the theme switcher and the store's reports (MorvellanDashboard_Store.cpp).
    std::shared_ptr<extstore::Store> store;
    QPointer<themeswitch::Popover> themePopover;
    /** The one store of the start screen, made on first use; null without the extension layer. */
    extstore::Store* ensureStore();
    /** The chip toggles the theme popover. */
    void openThemeSwitcher();
    void onStoreChanged();
    void onStoreProgress(const QString& id, double fraction);
    void onStoreFinished(const QString& id, const extstore::Outcome& outcome);
    /** Applies a theme package through applyThemePackage and restyles; false without it. */
    bool applyTheme(const QString& id);
    void openSettings(const QString& page);
    void showAbout();

    /** "choose", "recent", ... for the current page. */
    QString currentSection() const;

Q_SIGNALS:
    void proceed();
    void loadingComplete();
    void resumeProject();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildSidebar(QHBoxLayout* body);
    QWidget* buildChoosePage();
    QWidget* buildTemplatesPage();
    QWidget* buildRecentPage();
    startpage::StartCard* makeTemplateCard(const startpage::StartEntry& entry);
    void selectFile(const QString& path);
    void refreshRecentVisibility();
    void refreshIcons();
    void emitProceedLater();
    void scrollShelfToTop();
};
