#pragma once
// The main window's top bar.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

class TopHeaderBar : public QWidget
{
    Q_OBJECT
public:
    explicit TopHeaderBar(QWidget* parent = nullptr) : QWidget(parent) {}

    /** Sets the project title shown in the bar. */
    void setProjectTitle(const QString& title) { m_title = title; update(); }
    const QString& projectTitle() const { return m_title; }

signals:
    // Menu entries that run one action each.
    void newProjectRequested();
    void openProjectRequested();
    void saveProjectRequested();
    void saveProjectAsRequested();
    void saveAsTemplateRequested();
    void sendForEditingRequested();
    void revertToLastSaveRequested();
    void importMidiRequested();
    void importAudioRequested();
    void exportRequested();
    void exportDawProjectRequested();
    void exportFlpRequested();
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
    void toggleSolidClipsRequested();
    void toggleTypingKeyboardRequested();
    void reportBugRequested();
    void firstSoundTutorialRequested();
    void shortcutsCheatSheetRequested();
    void checkForUpdatesRequested();
    void undoRequested();
    void redoRequested();
    void cutRequested();
    void copyRequested();
    void pasteRequested();
    void duplicateRequested();
    void deleteRequested();
    // The others.
    void settingsClicked();
    void homeClicked();
    void aboutRequested();
    void thirdPartyLicensesRequested();
    void websiteRequested();
    void pluginsRequested();
    void themesRequested();
    void projectNameClicked();

public:
    /** The clip-style menu entry's checked state (solid clips). */
    void setClipStyleAction(bool solid) { solidClips = solid; }
    bool solidClips = true;

    // The title row and its menu button (TopHeaderBarRow.cpp), made on first use.
    QWidget* titleRow();
    QPushButton* menuButton();
    /** Puts the menu button back at the front of the title row unless it is there. */
    void restoreMenuButton();
    /** Unless it is in the title row already: drops the row's spacers, inserts the
        widget at the front, vertically centred, with 10 px after it, and shows it. */
    void adoptCornerWidget(QWidget* widget);

private:
    QString m_title;
    QWidget* m_titleRow = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QPushButton* m_menuButton = nullptr;
};
