#pragma once
// The library tab of the right sidebar: a home page of saved-item kinds and
// sound pack cards, a category face listing one kind of saved items and a
// pack face listing one pack's sounds, with one search field over whichever
// face shows. Packs are walked in the background; the pack store starts a
// moment after the panel first shows. [[ gui_thread ]]

#include "extensions/store/PackViews.h"
#include "extensions/store/SoundPacks.h"
#include "ui/browser/LibraryItemDialogs.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/browser/library/PackContents.h"
#include "ui/browser/library/SoundRows.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MainWindow;
class QComboBox;
class QListWidgetItem;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace userlib {

class LibraryPanel : public QWidget
{
public:
    explicit LibraryPanel(QWidget* parent = nullptr);
    ~LibraryPanel() override;

    std::function<QString(const Item&)> patternIdForItem;
    /** Writes the pattern's document at the path; notes only without its instrument and effects. */
    std::function<bool(const QString& patternId, const QString& path, bool notesOnly)> savePatternToLibrary;
    /** The file plays edited in the project (a dropped sound may then be saved as it plays). */
    std::function<bool(const QString& path)> fileIsEdited;
    std::function<void(const Item&)> applyAutomationItem;
    std::function<void(const QString& message)> notify;
    /** The pattern has an instrument to save with it. */
    std::function<bool(const QString& patternId)> patternQuery;
    /** Writes what the edited clip of the source plays at the path. */
    std::function<bool(const QString& sourcePath, const QString& path)> saveAudioToLibrary;

    packstore::Store* packStore = nullptr;
    QHash<QString, QPointer<soundpacks::Tile>> cardsById;
    int mode = 0; // 0 home, 1 category, 2 pack
    int openPack = 0;
    int chipCount = 0;
    QList<soundpacks::Pack> packs;
    QWidget* topBar = nullptr;
    QPushButton* backButton = nullptr;
    QLabel* title = nullptr;
    soundpacks::ChipRow* chips = nullptr;
    soundpacks::PackHero* hero = nullptr;
    QScrollArea* homeArea = nullptr;
    QLabel* noteLabel = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* kindFilter = nullptr;
    LibraryList* list = nullptr;
    QLabel* emptyLabel = nullptr;
    QList<Item> items;
    QHash<QString, QList<float>> peakCache;
    soundpacks::SoundRowDelegate* rowDelegate = nullptr;
    PackScanner scanner;
    QWidget* home = nullptr;

    void redrawLibrary();
    void rebuildHome();
    void refreshLibraryList();
    void showLibraryCategory(int kind);
    void openLibraryPack(int index);
    void addLibraryFolder();
    bool removeFromLibrary(const QString& path);
    void addListRow(int kind, const QString& name, const QString& path, const QStringList& tags, bool fromPack,
                    const QColor& colour1, const QColor& colour2, bool isLoop, const QString& cover);
    void goHome();

    void ensureStore();
    packstore::Store* store();
    void beginPackDownload(const QString& id);
    QWidget* addLibrarySectionHeader(const QString& title, const QString& actionText, std::function<void()> action);
    /** The row peaks of a file (220 values), from the background peak cache; empty while they are read. */
    QList<float> libraryRowPeaks(const QString& path);
    /** The credits of the open pack; nothing on another face. */
    void showOpenPackCredits();
    /** Hands dropped data to the library: sound files are saved as sounds, pattern ids as patterns. */
    void handleDrop(const QMimeData* mime);
    /** The panel's callbacks as the library item dialogs take them. */
    LibraryItemHost itemHost();

    /** The menu of a list row (own item or pack sound), built and not shown; null without a row. */
    QMenu* itemMenu(QListWidgetItem* row);
    /** The menu of pack n's card, built and not shown; null outside the packs. */
    QMenu* packMenu(int n);
    /** Opens the row menu at a point of the list's viewport. */
    void showItemMenu(const QPoint& position);
    /** Opens pack n's menu at a global point. */
    void showPackMenu(int n, const QPoint& globalPosition);
    /** Copies a sound into the library's Audio folder under the name, keeping its suffix. */
    bool saveToLibrary(const QString& path, const QString& name);

    /** The questions the menus ask; tests answer them. */
    struct Askers
    {
        std::function<std::optional<QString>(QWidget*, const QString& title, const QString& label, const QString& text)> text;
        std::function<QString(QWidget*, const QString& title)> picture;
    };
    static Askers& askers();
    /** Runs a built menu at a global point and deletes it; tests replace it. */
    static std::function<void(QMenu*, const QPoint&)>& menuRunner();
    /** Shows a file or folder in the file manager; tests replace it. */
    static std::function<void(const QString&)>& revealer();

    /** Asks for a folder of sounds; tests replace it. Empty: cancelled. */
    static std::function<QString(QWidget* parent)>& folderAsker();
    /** Moves a file to the system's recycle bin; tests replace it. */
    static std::function<bool(const QString& path)>& trashFile();
    /** Milliseconds between the first show and the pack store's start. */
    static constexpr int storeDelayMs = 1500;
    /** Most rows the list holds. */
    static constexpr int rowCap = 3000;
    /** Most sub-folder chips of a pack. */
    static constexpr int chipCap = 30;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* homeLayout = nullptr;
    bool storeTimerStarted = false;
};

/** Byte for byte equal files, read in 64 KiB chunks; false when either does not open or sizes differ. */
bool sameFileContents(const QString& a, const QString& b);

} // namespace userlib

namespace librarytab {

/** Puts the library panel into the right sidebar's library tab, its callbacks bound to the main window. */
void placeInSidebar();
/** The panel's callbacks bound to the window's saves, names and status line. */
void bindToWindow(userlib::LibraryPanel& panel, MainWindow& window);

} // namespace librarytab
