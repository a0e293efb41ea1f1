#pragma once

// The 44-pixel strip across the top of the main window: the application menu
// row at the left, the project title in the exact centre and the Home and
// Settings buttons at the right. The bar does no work itself: every request
// leaves it as a signal for the main window.

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QWidgetAction;

/** The Home (kind 0) and Settings (kind 1) buttons of the bar. */
class HeaderIconButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(double gearAngle READ gearAngleValue WRITE setGearAngle)
public:
    HeaderIconButton(int kind, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 30, 30 }; }

    double gearAngleValue() const { return gearAngle; }
    void setGearAngle(double angle);

    int kind = 0;
    bool hovered = false;
    double gearAngle = 0.0;
    QPropertyAnimation* animation = nullptr;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void turnTo(double angle);
};

/** One title of the menu row, cross-fading two pre-rendered labels. */
class MenuLabelButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double hoverT READ hoverValue WRITE setHoverT)
public:
    MenuLabelButton(const QString& key, QWidget* parent, const QString& label);
    QSize sizeHint() const override { return { textWidth + 14, 44 }; }

    double hoverValue() const { return hoverT; }
    void setHoverT(double t);
    void animateHover(double target);
    void rebuildPixmaps();
    /** The title font: 1088.6013422818792 / logical DPI points (15.12 px at every DPI). */
    static QFont titleFont(const QWidget* widget);
    /** The lit label colour for the current theme. */
    static QColor litColour();

    QString key;
    QString label;
    QPixmap restPixmap;
    QPixmap litPixmap;
    int textWidth = 0;
    int textHeight = 0;
    double hoverT = 0.0;
    QPropertyAnimation* animation = nullptr;
    QMenu* menu = nullptr;
    bool open = false;
    bool hovered = false;
    bool flashing = false;

signals:
    void clicked(MenuLabelButton* self);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

namespace updnotice {

/** The pulsing "Update Morvellan" row of the HELP menu. */
class MenuEntry : public QWidget
{
public:
    explicit MenuEntry(QAction* action, QWidget* parent = nullptr);
    ~MenuEntry() override;
    QSize sizeHint() const override;

    QPointer<QAction> action;
    QElapsedTimer clock;
    bool hovered = false;
    int listenerId = -1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace updnotice

class TopHeaderBar : public QFrame
{
    Q_OBJECT
public:
    explicit TopHeaderBar(QWidget* parent = nullptr);

    void setProjectTitle(const QString& title);
    QString projectTitle() const { return m_projectTitle; }
    QWidget* menuRow() const { return m_menuRow; }
    void restoreMenuRow();
    void insertRightWidget(QWidget* widget);
    void refreshTheme();

    void buildMenuRow();
    void applyShortcuts();
    MenuLabelButton* menuButton(const QString& key) const;
    void flashMenuTitle(const QString& key);
    void setUpdateAvailable(bool available);
    void setClipStyleAction(bool solidClips);
    void setTypingKeyboardAction(bool on);
    void styleMenus();
    void openMenuFor(MenuLabelButton* title, bool toggle);

    // The window's header layout reaches the bar through these: the right
    // area is the corner that takes the status cluster.
    QWidget* titleRow() const { return m_rightArea; }
    void adoptCornerWidget(QWidget* widget) { insertRightWidget(widget); }

    /** The clip style last named (solid clips on). */
    bool solidClips = true;

    // The parts, for the window and the tests.
    QList<MenuLabelButton*> menuButtons;
    QList<QMenu*> menus;
    struct ShortcutBinding
    {
        QString actionId;
        QAction* action = nullptr;
    };
    QList<ShortcutBinding> shortcutBindings;
    MenuLabelButton* openMenuButton = nullptr;
    QMenu* extensionPagesMenu = nullptr;
    QAction* typingKeyboardAction = nullptr;
    QAction* clipStyleAction = nullptr;
    QAction* checkUpdatesAction = nullptr;
    QWidgetAction* updateEntryAction = nullptr;
    QWidget* center = nullptr;
    QLabel* titleLabel = nullptr;
    bool titleHovered = false;
    HeaderIconButton* homeButton = nullptr;
    HeaderIconButton* settingsButton = nullptr;

signals:
    void homeClicked();
    void settingsClicked();
    void undoRequested();
    void redoRequested();
    void cutRequested();
    void copyRequested();
    void pasteRequested();
    void duplicateRequested();
    void deleteRequested();
    void aboutRequested();
    void pluginsRequested();
    void themesRequested();
    void reportBugRequested();
    void firstSoundTutorialRequested();
    void shortcutsCheatSheetRequested();
    void checkForUpdatesRequested();
    void thirdPartyLicensesRequested();
    void websiteRequested();
    void helpMenuAboutToShow();
    void newProjectRequested();
    void openProjectRequested();
    void saveProjectRequested();
    void saveProjectAsRequested();
    void saveAsTemplateRequested();
    void sendForEditingRequested();
    void importMidiRequested();
    void importAudioRequested();
    void exportRequested();
    void exportFlpRequested();
    void exportDawProjectRequested();
    void addTrackRequested();
    void groupTracksRequested();
    void addVcaRequested();
    void deleteTrackRequested();
    void duplicateTrackRequested();
    void findPluginRequested();
    void toggleExtensionPanelsRequested();
    void customizeRequested();
    void toggleProjectDiffRequested();
    void toggleProjectVersionsRequested();
    void getExtensionsRequested();
    void revertToLastSaveRequested();
    void projectNameClicked(QRect globalRect);
    void toggleTypingKeyboardRequested();
    void toggleSolidClipsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMenu* addMenu(const QString& key, const QString& label);
    void addMenuEntries(QMenu* menu, const QList<const char*>& texts);
    void connectEntries(QMenu* menu);
    void bindShortcut(QAction* action, const QString& id);
    void bindAction(QAction* action, const QString& id, bool always);
    QAction* entry(QMenu* menu, const char* data) const;
    void closeCheck();
    void applyTheme();
    void styleTitle();
    void placeCenter();

    QWidget* m_menuRow = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QWidget* m_rightArea = nullptr;
    QHBoxLayout* m_rightLayout = nullptr;
    QString m_projectTitle = QStringLiteral("New Project");
    struct RegisteredEntry
    {
        QAction* action;
        QString id;
    };
    QList<RegisteredEntry> m_registeredEntries;
};
