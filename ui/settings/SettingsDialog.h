#pragma once

// The settings dialog: a top bar of sections, a bar of the section's pages
// with a search field, the page stack and Cancel / OK. Pages are built on
// their first display; the last page seen is opened again next time. Every
// control stores its setting at once; Cancel only puts the old theme back.

#include "ui/settings/ThemeFiles.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemePalette.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolButton;
struct ThemeEditorSetup;
namespace LayoutPicker {
class LayoutCardGrid;
}

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    struct PageEntry
    {
        QString title;                  // English
        std::function<QWidget*()> build; // empty: the page cannot be built
        QWidget* widget = nullptr;      // built page, null until first display
        QString glyph;
        QString keywords;               // lower case, single spaces
    };

    struct Section
    {
        QString title; // English
        QString key;   // icon key
        QList<PageEntry> pages;
    };

    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    /** Makes a page current; out-of-range indices do nothing. */
    void showPage(int section, int page);
    /** "Section" or "Section/Page", titles matched without regard to case. */
    void openPagePath(const QString& path);
    /** The page's widget, built on first call; null when it cannot be built. */
    QWidget* pageWidget(int section, int page);
    /** Moves by step through every page of every section, wrapping round. */
    void stepPage(int step);
    /** Redraws the section icons and the search glyph from the palette. */
    void refreshIcons();
    void reject() override;
    void acceptSettings();

    void applyDialogStyle();
    void refreshAccentSwatch();
    void discardThemeEditor();

    // The theme list of the Appearance page.
    void rebuildThemeList();
    void applyThemeChoice(int index);
    bool applyThemePackage(const QString& packageId, bool showErrors);
    void resetToDefaultTheme();
    void importTheme();
    void exportTheme();
    void saveThemeAsNew();

    // Search.
    void updateSearchResults(const QString& text);
    void placeSearchResults();
    void activateSearchResult(int row);

    // The Plugins, Startup, Keyboard and Workflows pages (files of their own).
    QWidget* buildPluginsPage();
    void reloadPluginFolders();
    void savePluginFolders(const QStringList& folders);
    void addPluginFolder();
    void removePluginFolders();
    QWidget* buildStartupPage();
    QWidget* buildShortcutsPage();
    QWidget* buildWorkflowsPage();
    QListWidget* pluginFolderList = nullptr;

    /** The five appearance keys of the theme in use. */
    static void saveThemeToSettings() { storeThemeSettings(); }

    /** Opens every page and saves its picture into folder. */
    static void captureAllPages(SettingsDialog* dialog, const QString& folder);
    /** Opens the page named by "page" or "page/sub-page". */
    static void openPagePath(SettingsDialog* dialog, const QString& path);

    /** An interface preference check box toggled: "interface/showTooltips",
        "interface/animatePanels" or "interface/hoverNames". A state that
        differs from the record is written in place and stored at once;
        tooltips off hides a visible tooltip; animation re-applies the switches. */
    static void interfacePreferenceToggled(const QString& key, bool on);

    // For the screenshot runner, the timing run and tests.
    QList<Section>& sections() { return m_sections; }
    int currentSection() const { return m_currentSection; }
    int currentPage() const { return m_currentPage; }
    int rememberedPage(int section) const { return m_remembered.value(section, 0); }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* searchResults() const { return m_results; }
    QComboBox* themeCombo = nullptr;
    QFrame* accentSwatch = nullptr;
    QLabel* accentLabel = nullptr;
    std::function<void()> openStartupAddDialog;
    QPointer<QWidget> themeEditor;

    // The theme editor's launch, saves, Undo All and sharing (ThemeEditorLaunch.cpp).
    struct ThemeEditRun
    {
        QString themeIdAtOpen;
        ThemePalette paletteAtOpen;
        QString themeNameAtOpen;
        QString ownPackageId;
        QString ownPackageDir;
        bool createdPackage = false;
        QByteArray themeJsonAtOpen;
        QByteArray manifestAtOpen;
    };
    ThemeEditRun themeEditRun;
    bool themeEditorModal = false;
    void openThemeEditor();
    void showThemeEditor();
    void prepareThemeEditRun(ThemeEditorSetup& setup);
    void applyThemeEditorLevel(int level);
    bool saveEditedTheme(const QString& name, const ThemePalette& palette, const QJsonObject& block, QString* error);
    /** Undo All; false when a file could not be written back (the look is restored all the same). */
    bool undoThemeEdits(QString* error = nullptr);
    void shareEditedTheme(const QString& name);
    QJsonObject themeEditorState();
    QJsonObject runThemeEditorCheck(const QString& folder);
    /** The window's settings dialog that owns its theme editor, made unshown on first need. */
    static SettingsDialog* themeEditorOwner(QWidget* window);

    // The Packages pages, package actions and new packages (PackagesPage.cpp, PackageActions.cpp).
    QWidget* buildPackagesPage();
    void rebuildPackagesPage();
    void showPackageDetails();
    void installPackageViaDialog();
    void installArchiveFile(const QString& path);
    void linkPackageFolderViaDialog();
    void toggleSelectedPackage();
    void removeSelectedPackage();
    void exportSelectedPackage();
    void focusPackage(const QString& id);
    void useSelectedPackageTheme();
    void usePackageLayout();
    void reloadSelectedPackage();
    void newPackageViaDialog();
    class QTreeWidget* packageTree = nullptr;
    class QTextBrowser* packageDetails = nullptr;
    QLabel* packageIconLabel = nullptr;
    QLabel* safeModeBanner = nullptr;
    QLabel* iconConflictBanner = nullptr;
    class QPushButton* packageToggleButton = nullptr;
    class QPushButton* packageRemoveButton = nullptr;
    class QPushButton* packageThemeButton = nullptr;
    class QPushButton* packageLayoutButton = nullptr;
    class QPushButton* packageMidiButton = nullptr;
    class QPushButton* packageReloadButton = nullptr;
    class QPushButton* packageExportButton = nullptr;
    QString lastPackageMarkdown; // the details sheet's source text

    // The Console, Experimental and Workspace pages (ConsolePage.cpp, WorkspacePage.cpp).
    QWidget* buildConsolePage();
    QWidget* buildExperimentalPage();
    QWidget* buildWorkspacePage();
    void refreshConsole();
    QString consoleAsText() const;
    void saveConsoleToFile();
    class QTreeWidget* consoleTree = nullptr;
    QComboBox* consoleFilter = nullptr;
    class QPlainTextEdit* consoleDetail = nullptr;
    int consoleShownCount = 0;
    QString consoleLastSeen; // the last entry gone through, to find new ones at the host's limit
    LayoutPicker::LayoutCardGrid* layoutGrid = nullptr;
    class QCheckBox* rightClickCheck = nullptr;

signals:
    void themeChanged();
    void frameRateChanged();
    void smartDisableChanged();
    void mixThreadsChanged();
    void shortcutsChanged();
    void conventionsChanged();
    void statusBadgesChanged();
    void listenButtonChanged();
    void wallpaperChanged();
    void pluginRescanRequested();
    void savingPreferencesChanged();
    void layoutApplyRequested(const QString& path);
    void layoutExportRequested(const QString& path);
    void layoutResetRequested();
    void layoutBuiltInRequested(const QString& name);
    void conventionsBuiltInRequested(const QString& preset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addSection(const QString& title, const QString& key, QList<PageEntry> pages);
    void rebuildSubTabs(int section);
    void lookRefresh(const Packages::PackageList* packages);
    QWidget* buildAppearancePage();
    // The sound and hardware pages.
    QWidget* buildAudioDevicePage();
    QWidget* buildLatencyPage();
    QWidget* buildPerformancePage();
    QWidget* buildRecordingPage();
    QWidget* buildSavingPage();
    QWidget* buildMidiPortsPage();
    QWidget* buildHardwarePage();
    void applyFrameRateChoice(QComboBox* list);
    void applyCountInChoice(QComboBox* list);
    void applySavingPreferences();
    void refreshProjectsFolderField();
    void chooseProjectsFolder();
    class QCheckBox* m_autosaveCheck = nullptr;
    QComboBox* m_autosaveInterval = nullptr;
    QComboBox* m_unsavedMediaPolicy = nullptr;
    QLineEdit* m_projectsFolderField = nullptr;
    class QPushButton* m_projectsFolderDefault = nullptr;

    QList<Section> m_sections;
    QList<int> m_remembered;
    int m_currentSection = -1;
    int m_currentPage = 0;

    QFrame* m_topBar = nullptr;
    QHBoxLayout* m_topLayout = nullptr;
    QButtonGroup* m_sectionGroup = nullptr;
    QList<QToolButton*> m_sectionButtons;
    QFrame* m_subTabBar = nullptr;
    QHBoxLayout* m_pageButtonBox = nullptr;
    QButtonGroup* m_pageGroup = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_results = nullptr;
    QStackedWidget* m_stack = nullptr;

    ThemePalette m_savedPalette;
    QString m_savedThemeName;
    QString m_savedThemeId;
};

/** Paints one row of the settings search popup. */
class SearchResultDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/** The interface languages offered: (code, native name), English first. */
const QList<QPair<QString, QString>>& interfaceLanguages();
/** Stores the language code; an empty code removes the key. */
void setInterfaceLanguage(const QString& code);

/** Re-applies the animate-panels switch to the whole application: the
    property mvpAnimateInterface and Qt's UI effects, tree views marked
    "morvellanAnimatedTree", and animations carrying "morvellanNaturalMs". [[ gui_thread ]] */
void applyPanelAnimation();
