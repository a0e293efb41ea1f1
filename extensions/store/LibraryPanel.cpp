/*
 * Builds the sidebar library, whose view is chosen by mode: 0 is the home page of tiles, 1 one
 * kind of saved files, 2 the pack at index openPack. Search text in mode 0 replaces the tiles with
 * results from saved files and packs. redrawLibrary rereads the disk state and rebuilds both
 * views, while the navigation methods set the state and call refreshLibraryList. The pack store is
 * created late and reports to tiles found by id. The librarytab functions at the end install the
 * panel and connect it to the main window.
 */
#include "extensions/store/LibraryPanel.h"

#include "ui/browser/LibraryItemDialogs.h"
#include "ui/browser/library/Covers.h"
#include "ui/browser/library/FactCache.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/FilePeaks.h"
#include "ui/browser/library/LibraryTab.h"
#include "ui/browser/library/NameHints.h"
#include "model/media/AudioFiles.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace userlib {

namespace {

// Indexed by item kind, 0 to 3. The subtitles in rebuildHome and the data values of kindFilter use
// the same order, so a new kind has to be added in each place.
const char* const kTitles[4] = { "Sounds", "Patterns", "MIDI", "Automation" };

// Shared by the panels of the program, unlike the member peakCache, which holds the finished peaks
// of one panel.
BackgroundFactCache<QList<float>>& rowPeakCache()
{
    static BackgroundFactCache<QList<float>> cache(2000);
    return cache;
}

QString tempoTag(const NameHints& hints)
{
    return hints.bpm > 0 ? QStringLiteral("%1 bpm").arg(hints.bpm) : QString();
}

} // namespace

// Returns a reference, so the folder dialog can be replaced. An empty string means the user
// cancelled.
std::function<QString(QWidget*)>& LibraryPanel::folderAsker()
{
    static std::function<QString(QWidget*)> ask = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose a folder of sounds"),
                                                 QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                                                 QFileDialog::ShowDirsOnly);
    };
    return ask;
}

// The default moves the file to the system's trash instead of deleting it; false means it could
// not be moved.
std::function<bool(const QString&)>& LibraryPanel::trashFile()
{
    static std::function<bool(const QString&)> trash = [](const QString& path) { return QFile::moveToTrash(path); };
    return trash;
}

// Compares sizes first and then blocks, so large files are never held in memory whole: two files
// of 150000 bytes are read as 65536, 65536 and 18928. A file that cannot be opened gives false,
// and two empty files are equal.
bool sameFileContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 chunk = 65536;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        const QByteArray y = fb.read(chunk);
        if (x != y)
            return false;
        // A failed read returns no bytes without reaching the end, and the loop would then never
        // finish.
        if (x.isEmpty())
            break;
    }
    return fb.atEnd();
}

LibraryPanel::LibraryPanel(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("LibraryPanel"));
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("#LibraryPanel { background: ${panelBg}; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topBar = new QWidget(this);
    auto* topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(6, 6, 8, 0);
    topLayout->setSpacing(4);
    backButton = new QPushButton(topBar);
    backButton->setFixedSize(24, 24);
    backButton->setCursor(Qt::PointingHandCursor);
    backButton->setFocusPolicy(Qt::NoFocus);
    backButton->setToolTip(QStringLiteral("Back to the Library"));
    backButton->setFlat(true);
    backButton->setIcon(QIcon(renderTintedIcon(QStringLiteral("ui.chevronLeft"), 16,
                                               currentPalette()[PaletteRole::textSecondary], devicePixelRatioF())));
    backButton->setIconSize(QSize(16, 16));
    QObject::connect(backButton, &QPushButton::clicked, this, [this] { goHome(); });
    topLayout->addWidget(backButton);
    title = new QLabel(topBar);
    title->setTextFormat(Qt::PlainText);
    applyThemeTemplate(title, QStringLiteral("color: ${textBright}; font-size: 13px; font-weight: 600; background: transparent;"));
    topLayout->addWidget(title, 1);
    layout->addWidget(topBar);

    hero = new soundpacks::PackHero(this);
    hero->setFixedHeight(104);
    hero->hide();
    hero->unitWord = QStringLiteral("sounds");
    hero->onBack = [this] { goHome(); };
    hero->onBadge = [this] { showOpenPackCredits(); };
    // openPack is read at the click, so the menu belongs to the pack that is open then.
    hero->onMenu = [this] { showPackMenu(openPack, QCursor::pos()); };
    layout->addWidget(hero);
    noteLabel = new QLabel(this);
    noteLabel->setTextFormat(Qt::PlainText);
    noteLabel->setWordWrap(true);
    noteLabel->hide();
    applyThemeTemplate(noteLabel, QStringLiteral("color: ${textMuted}; font-size: 11px; padding: 4px 10px; background: transparent;"));
    layout->addWidget(noteLabel);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 6);
    searchRow->setSpacing(6);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("Search everything"));
    search->setClearButtonEnabled(true);
    applyThemeTemplate(search, QStringLiteral("QLineEdit { background: ${panelBgAlt}; color: ${textStandard}; border: 1px solid "
                                              "${borderSubtle}; border-radius: 5px; padding: 4px 6px; font-size: 12px; }"));
    QObject::connect(search, &QLineEdit::textChanged, this, [this] { refreshLibraryList(); });
    searchRow->addWidget(search, 1);
    // This hidden box holds the current kind as item data, with -1 for no filter;
    // refreshLibraryList reads it in mode 1.
    kindFilter = new QComboBox(this);
    kindFilter->addItem(QStringLiteral("All"), -1);
    for (int k = 0; k < 4; ++k)
        kindFilter->addItem(kindLabel(k), k);
    kindFilter->hide();
    // Connected after the entries are added: the first addItem changes the current index, and the
    // refresh would then run before the chips and the list exist.
    QObject::connect(kindFilter, &QComboBox::currentIndexChanged, this, [this] { refreshLibraryList(); });
    searchRow->addWidget(kindFilter);
    layout->addLayout(searchRow);

    chips = new soundpacks::ChipRow(this);
    chips->setCursor(Qt::PointingHandCursor);
    // The row's height depends on its width, so the policy must say so for the layout to ask
    // heightForWidth.
    QSizePolicy chipPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    chipPolicy.setHeightForWidth(true);
    chips->setSizePolicy(chipPolicy);
    chips->onPick = [this](const QString&) { refreshLibraryList(); };
    chips->hide();
    layout->addWidget(chips);

    homeArea = new QScrollArea(this);
    homeArea->setWidgetResizable(true);
    homeArea->setFrameShape(QFrame::NoFrame);
    homeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyThemeTemplate(homeArea, QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    homeArea->viewport()->setAutoFillBackground(false);
    layout->addWidget(homeArea, 1);

    list = new LibraryList(this);
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view takes one row's size for the whole list, so the delegate has to give rows the same
    // height.
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    applyThemeTemplate(list, QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"));
    rowDelegate = new soundpacks::SoundRowDelegate(list);
    // A waveform is drawn for kind 0 only, and not for ".mvinst" files, which are listed under
    // that kind but are not audio to draw.
    rowDelegate->showsWave = [](const QModelIndex& index) {
        return index.data(KindRole).toInt() == 0
            && !index.data(PathRole).toString().endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive);
    };
    rowDelegate->peaksFor = [this](const QString& path) { return libraryRowPeaks(path); };
    list->setItemDelegate(rowDelegate);
    // The member is looked up at each call instead of being copied, because bindToWindow sets it
    // after this constructor has run.
    list->patternIdForItem = [this](const Item& item) { return patternIdForItem ? patternIdForItem(item) : QString(); };
    list->onDrop = [this](const QMimeData* mime) { handleDrop(mime); };
    QObject::connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showItemMenu(at); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
        const Item item = itemFromRow(row);
        if (item.kind == 3 && applyAutomationItem)
            applyAutomationItem(item);
    });
    layout->addWidget(list, 1);

    emptyLabel = new QLabel(QStringLiteral("Nothing saved yet.\n\nDrag a clip, a pattern or an audio file here to keep it. "
                                           "Anything you save is available in every project."),
                            this);
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setWordWrap(true);
    emptyLabel->setTextFormat(Qt::PlainText);
    applyThemeTemplate(emptyLabel, QStringLiteral("color: ${textMuted}; font-size: 12px; padding: 24px 18px; background: transparent;"));
    layout->addWidget(emptyLabel, 1);

    // Runs when the scan has delivered pack contents. The home tiles then get their counts; the
    // list is refilled only while it is showing, that is in modes 1 and 2 or during a search.
    scanner.applied = [this] {
        rebuildHome();
        if (mode != 0 || !search->text().trimmed().isEmpty())
            refreshLibraryList();
    };
    // Comes last, because it fills the widgets made above and starts the scan that reports to
    // scanner.applied.
    redrawLibrary();
}

LibraryPanel::~LibraryPanel()
{
    // The store is also a Qt child, but the base class deletes children only after this class's
    // members are gone. Deleting it here ends it while the members its callbacks use still exist;
    // Qt then drops it from the child list.
    delete packStore;
}

// Looks in the panel's own cache, then in the shared background one. An empty list is returned
// while the peaks are not ready, and nothing is stored then, so a later paint asks again. A
// finished result is stored even if it is empty, which keeps the file from being requested over
// and over.
QList<float> LibraryPanel::libraryRowPeaks(const QString& path)
{
    const QString key = QDir::cleanPath(path);
    if (auto it = peakCache.constFind(key); it != peakCache.constEnd())
        return *it;
    const std::optional<QList<float>> peaks
        = rowPeakCache().get(key, list ? list->viewport() : nullptr, [key] { return peaksForFile(key, 220); });
    if (!peaks)
        return {};
    peakCache.insert(key, *peaks);
    return *peaks;
}

// Rereads saved files and packs and rebuilds both views. The pack file cache is cleared first so
// that old file lists are not shown again, and the scan started at the end supplies new counts
// through scanner.applied. Call this after a change on disk or in the overrides.
void LibraryPanel::redrawLibrary()
{
    items = listLibraryFiles();
    packInfoCache().clear();
    packs = scanSoundPacks();
    // With three packs and openPack at 2, removing one leaves a size of 2, so the index is past
    // the end and the panel goes home. An index still in range may now mean another pack; callers
    // that must keep the same one look it up by key.
    if (mode == 2 && openPack >= packs.size())
        mode = 0;
    rebuildHome();
    refreshLibraryList();
    scanner.scanPackContents(packs);
}

// Adds a titled row to the home page being built, so home must already be set. The text on the
// right is a button when an action is given and a disabled label without one, as for "3 to get".
QWidget* LibraryPanel::addLibrarySectionHeader(const QString& text, const QString& actionText, std::function<void()> action)
{
    auto* row = new QWidget(home);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 8, 2, 0);
    auto* label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    applyThemeTemplate(label, QStringLiteral("color: ${textSecondary}; font-size: 12px; font-weight: 600; background: transparent;"));
    layout->addWidget(label, 1);
    if (!actionText.isEmpty()) {
        auto* button = new QPushButton(actionText, row);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        applyThemeTemplate(button, QStringLiteral("QPushButton { background: transparent; color: ${textMuted}; border: "
                                                  "none; font-size: 11px; padding: 0; }QPushButton:hover { color: "
                                                  "${textBright}; }QPushButton:disabled { color: ${textMuted}; }"));
        if (action) {
            button->setCursor(Qt::PointingHandCursor);
            QObject::connect(button, &QPushButton::clicked, row, [action] { action(); });
        } else {
            button->setEnabled(false);
        }
        layout->addWidget(button);
    }
    if (homeLayout)
        homeLayout->addWidget(row);
    return row;
}

// Builds a complete new home page and swaps it in at the end, instead of updating tiles in place.
// Tiles therefore last only until the next rebuild, and code that reaches them later must go
// through cardsById.
void LibraryPanel::rebuildHome()
{
    home = new QWidget;
    home->setAttribute(Qt::WA_TranslucentBackground);
    home->setAutoFillBackground(false);
    homeLayout = new QVBoxLayout(home);
    homeLayout->setContentsMargins(10, 4, 10, 12);
    homeLayout->setSpacing(6);

    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(2, 6, 2, 0);
    auto* add = new QPushButton(QStringLiteral("+  Add a Folder"), home);
    add->setCursor(Qt::PointingHandCursor);
    add->setFocusPolicy(Qt::NoFocus);
    add->setToolTip(QStringLiteral("Show any folder of sounds here as a pack. It is listed, never copied or changed."));
    applyThemeTemplate(add, QStringLiteral("QPushButton { background: ${buttonBg}; color: ${textStandard}; border: 1px solid "
                                           "${buttonBorder}; border-radius: 5px; padding: 5px 10px; font-size: 12px; }"
                                           "QPushButton:hover { background: ${buttonHover}; }"));
    QObject::connect(add, &QPushButton::clicked, this, [this] {
        // Waits for the event loop, so the folder dialog opens after the click has been handled;
        // adding a folder replaces the page this button sits on.
        QTimer::singleShot(0, this, [this] { addLibraryFolder(); });
    });
    addRow->addWidget(add);
    addRow->addStretch(1);
    homeLayout->addLayout(addRow);

    addLibrarySectionHeader(QStringLiteral("My Library"), QStringLiteral("Open folder"),
                            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(userLibraryFolder())); });
    auto* kinds = new QGridLayout;
    kinds->setSpacing(6);
    static const char* const subtitles[4] = { "%1 saved", "%1 with instruments", "%1 notes only", "%1 curves" };
    for (int k = 0; k < 4; ++k) {
        int count = 0;
        for (const Item& item : std::as_const(items))
            count += item.kind == k;
        auto* tile = new soundpacks::Tile(QString::fromLatin1(kTitles[k]), home);
        tile->status = QString::fromLatin1(subtitles[k]).arg(count);
        kindColours(k, tile->colors[0], tile->colors[1]);
        tile->glyphKind = k == 0 ? 4 : k == 3 ? 4 : 2;
        tile->onClick = [this, k] { showLibraryCategory(k); };
        // Two tiles to a row: kind 3 goes to row 1, column 1.
        kinds->addWidget(tile, k / 2, k % 2);
    }
    homeLayout->addLayout(kinds);

    if (!packs.isEmpty())
        addLibrarySectionHeader(QStringLiteral("Sound Packs"), QStringLiteral("Credits"),
                                [this] { showPackCredits(this, packs, QStringLiteral("Sound pack credits")); });
    else
        addLibrarySectionHeader(QStringLiteral("Sound Packs"), QStringLiteral("Open folder"),
                                [] { QDesktopServices::openUrl(QUrl::fromLocalFile(soundPacksFolder())); });
    if (!packs.isEmpty()) {
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        for (int i = 0; i < packs.size(); ++i) {
            const soundpacks::Pack& pack = packs[i];
            auto* card = new soundpacks::Tile(pack.name, home);
            // With a cached file list the card reads like "42 patterns"; until the scan has
            // supplied one, it names the type of pack instead.
            if (packInfoCache().contains(pack.path))
                card->status = QStringLiteral("%1 %2").arg(packInfoCache().value(pack.path).size()).arg(describeLibraryCounts(pack));
            else
                card->status = pack.isSplice ? QStringLiteral("Splice folder")
                    : pack.isFolder          ? QStringLiteral("Folder")
                                             : QStringLiteral("Sound pack");
            card->cover = pack.cover;
            card->colors = pack.colors;
            const QString noun = packInfoCache().contains(pack.path) ? describeLibraryCounts(pack) : QString();
            card->glyphKind = noun == QLatin1String("patterns") ? 2
                : noun == QLatin1String("instruments")          ? 3
                                                                : ::packKind(pack.name, pack.tags);
            card->showArt = true;
            card->setAttribute(Qt::WA_Hover);
            card->setFixedHeight(120);
            card->setToolTip(pack.coverCredit.isEmpty() ? pack.description : pack.description + QLatin1Char('\n') + pack.coverCredit);
            // The index stays right for the life of the card, because redrawLibrary rebuilds the
            // home page whenever it replaces packs. openLibraryPack and packMenu check its range
            // as well.
            card->onClick = [this, i] { openLibraryPack(i); };
            card->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(card, &QWidget::customContextMenuRequested, this,
                             [this, i, card](const QPoint& at) { showPackMenu(i, card->mapToGlobal(at)); });
            grid->addWidget(card, i / 2, i % 2);
        }
        homeLayout->addLayout(grid);
    } else {
        auto* none = new QLabel(QStringLiteral("No sound packs installed yet. A folder of sounds placed in Documents / "
                                               "Morvellan / Sound Packs shows up here as a pack."),
                                home);
        none->setWordWrap(true);
        applyThemeTemplate(none, QStringLiteral("color: ${textMuted}; font-size: 11px; background: transparent;"));
        homeLayout->addWidget(none);
    }
    auto* addTile = new soundpacks::Tile(QStringLiteral("Add a Folder"), home);
    addTile->status = QStringLiteral("Show any folder of sounds here as a pack");
    addTile->onClick = [this] { addLibraryFolder(); };
    homeLayout->addWidget(addTile);

    // The entries belong to the page being replaced, so they are dropped before the new cards are
    // added.
    cardsById.clear();
    if (packStore) {
        // These pointers lead into the store's own list and serve only within this call. The click
        // handler below copies the id, since the list may have changed by then.
        QList<const soundpacks::ListEntry*> offered;
        for (const soundpacks::ListEntry& e : std::as_const(packStore->entries)) {
            bool installed = false;
            for (const soundpacks::Pack& p : std::as_const(packs))
                installed = installed || p.name.compare(e.name, Qt::CaseInsensitive) == 0;
            if (!installed)
                offered << &e;
        }
        if (!offered.isEmpty()) {
            addLibrarySectionHeader(QStringLiteral("More Sound Packs"), QStringLiteral("%1 to get").arg(offered.size()), {});
            auto* grid = new QGridLayout;
            grid->setSpacing(8);
            for (int i = 0; i < offered.size(); ++i) {
                const soundpacks::ListEntry& e = *offered[i];
                auto* card = new soundpacks::Tile(e.name, home);
                // A rebuild can happen during a download. The new card then starts at 0 and
                // catches up at the next progress report.
                const bool busy = packStore->currentId == e.id;
                card->status = busy ? QStringLiteral("Downloading...")
                                    : QStringLiteral("%1 files, %2 download").arg(e.files).arg(formatByteSize(e.size));
                if (busy)
                    card->progress = 0;
                card->colors = { e.color1, e.color2 };
                card->glyphKind = 0;
                card->picture = QImage::fromData(e.thumb);
                card->downloadable = true;
                card->showArt = true;
                card->setFixedHeight(120);
                card->setToolTip(e.description + QStringLiteral("\n%1 items, %2").arg(e.files).arg(e.licence));
                const QString id = e.id;
                card->onClick = [this, id] { beginPackDownload(id); };
                grid->addWidget(card, i / 2, i % 2);
                cardsById.insert(e.id, card);
            }
            homeLayout->addLayout(grid);
        }
    }
    homeLayout->addStretch(1);
    // setWidget would delete the old page at once, but this call may come from a click on one of
    // its tiles. Taking the page out first and using deleteLater lets that handler finish.
    QWidget* old = homeArea->takeWidget();
    homeArea->setWidget(home);
    if (old)
        old->deleteLater();
}

// Stores what the delegate, menus and drags need in the row's data roles, so that a row can be
// turned back into an Item. Tags are joined with tabs, which lets a tag contain spaces but not a
// tab.
void LibraryPanel::addListRow(int kind, const QString& name, const QString& path, const QStringList& tags, bool fromPack,
                              const QColor& colour1, const QColor& colour2, bool isLoop, const QString& cover)
{
    auto* row = new QListWidgetItem(name);
    row->setToolTip(path);
    row->setData(KindRole, kind);
    row->setData(NameRole, name);
    row->setData(PathRole, path);
    row->setData(FromPackRole, fromPack);
    row->setData(TagsRole, tags.join(QLatin1Char('\t')));
    row->setData(Colour1Role, colour1);
    row->setData(Colour2Role, colour2);
    row->setData(LoopRole, isLoop);
    row->setData(CoverRole, cover);
    list->addItem(row);
}

// Refills the list from the current mode, search text, kind and chip, then sets which widgets are
// visible and their texts. In mode 0 with search text both blocks run: saved files come first,
// then pack files. Empty text matches every name, so modes 1 and 2 list everything their filters
// let through.
void LibraryPanel::refreshLibraryList()
{
    const QString text = search->text().trimmed();
    list->clear();
    const bool homeShowing = mode == 0 && text.isEmpty();
    if (!homeShowing && (mode == 1 || mode == 0)) {
        // A search from home passes -1 and so covers the four kinds; only mode 1 narrows to the
        // chosen one.
        const int filter = mode == 1 ? kindFilter->currentData().toInt() : -1;
        for (const Item& item : std::as_const(items)) {
            if (filter >= 0 && item.kind != filter)
                continue;
            if (!item.name.contains(text, Qt::CaseInsensitive))
                continue;
            const NameHints hints = readNameHints(item.name);
            QStringList tags { kindLabel(item.kind).toLower() };
            if (hints.bpm > 0)
                tags << tempoTag(hints);
            if (!hints.key.isEmpty())
                tags << hints.key;
            QColor a, b;
            kindColours(item.kind, a, b);
            addListRow(item.kind, item.name, item.path, tags, false, a, b, hints.isLoop && item.kind == 0, QString());
        }
    }
    if (!homeShowing && (mode == 2 || mode == 0)) {
        QString chip;
        // Label 0 is "All" and leaves chip empty, which means no filter. With the labels All,
        // Kicks, Loops, a selection of 2 gives "Loops".
        if (mode == 2 && chips->selected > 0 && chips->selected < chips->labels.size())
            chip = chips->labels[chips->selected];
        // The cap counts rows already in the list, including the saved files added above, which
        // are not capped themselves. It is tested here so that no further pack's files are fetched
        // once the list is full, and again below to stop inside a large pack.
        for (int p = 0; p < packs.size() && list->count() < rowCap; ++p) {
            if (mode == 2 && p != openPack)
                continue;
            const soundpacks::Pack& pack = packs[p];
            const QList<library::FileEntry> files = packFiles(pack);
            for (const library::FileEntry& file : files) {
                if (list->count() >= rowCap)
                    break;
                if ((!chip.isEmpty() && file.subfolder != chip) || !file.name.contains(text, Qt::CaseInsensitive))
                    continue;
                const NameHints hints = readNameHints(file.name);
                QStringList tags;
                // The pack's name is a tag only in a search across packs; in an open pack it would
                // be the same on every row.
                if (mode == 0)
                    tags << pack.name;
                if (!file.subfolder.isEmpty())
                    tags << file.subfolder.toLower();
                tags << pack.tags;
                if (hints.bpm > 0)
                    tags << tempoTag(hints);
                if (!hints.key.isEmpty())
                    tags << hints.key;
                // A file also counts as a loop by its folder: one in "Drum Loops" does, even if
                // its own name gives no hint.
                const bool loop = hints.isLoop || file.subfolder.contains(QLatin1String("loop"), Qt::CaseInsensitive);
                addListRow(file.isMidi ? 2 : 0, file.name, file.path, tags, true, pack.colors[0], pack.colors[1], loop,
                           pack.cover);
            }
        }
    }

    topBar->setVisible(mode == 1);
    hero->setVisible(mode == 2);
    // The panel may not have been laid out yet, so a very small width is raised to 120 before the
    // chips' height is asked for.
    const int chipWidth = std::max(width(), 120);
    chips->setVisible(mode == 2 && chipCount > 0 && chips->heightForWidth(chipWidth) > 0);
    // Exactly one of the home page, the list and the empty label is visible after these three
    // lines.
    homeArea->setVisible(homeShowing);
    list->setVisible(!homeShowing && list->count() > 0);
    emptyLabel->setVisible(!homeShowing && list->count() == 0);
    if (mode == 2 && openPack < packs.size() && !packs[openPack].note.isEmpty()) {
        noteLabel->setText(packs[openPack].note);
        noteLabel->show();
    } else {
        noteLabel->hide();
    }

    if (mode == 0) {
        search->setPlaceholderText(QStringLiteral("Search everything"));
        emptyLabel->setText(QStringLiteral("Nothing matches that search."));
    } else if (mode == 1) {
        // The filter's data is -1 on the "All" entry; the clamp turns that into 0 and keeps the
        // index inside kTitles.
        const int kind = std::clamp(kindFilter->currentData().toInt(), 0, 3);
        const QString name = QString::fromLatin1(kTitles[kind]);
        title->setText(name);
        search->setPlaceholderText(QStringLiteral("Search %1").arg(name.toLower()));
        emptyLabel->setText(text.isEmpty() ? QStringLiteral("Nothing saved here yet.\n\nDrag a clip, a pattern or an audio file "
                                                            "onto the Library to keep it. Anything you save is available "
                                                            "in every project.")
                                           : QStringLiteral("Nothing matches that search."));
    } else if (openPack < packs.size()) {
        const soundpacks::Pack& pack = packs[openPack];
        title->setText(pack.name);
        search->setPlaceholderText(QStringLiteral("Search %1").arg(pack.name));
        emptyLabel->setText(QStringLiteral("No sounds match."));
        // The hero holds its own copy of the pack, so it is assigned again here to pick up a new
        // name or picture. Its count covers the whole pack, not just the rows that match the
        // search.
        hero->pack = pack;
        hero->count = int(packFiles(pack).size());
        hero->unitWord = describeLibraryCounts(pack);
        hero->setToolTip(pack.coverCredit);
        hero->update();
    }
}

// Shows the saved files of one kind. Signals are blocked while the filter and the search field
// change, so the list is filled once instead of up to three times.
void LibraryPanel::showLibraryCategory(int kind)
{
    mode = 1;
    {
        const QSignalBlocker block(kindFilter);
        // "All" takes index 0, so kind 2 is found at index 3. An unknown kind gives -1 from
        // findData and falls back to "All".
        kindFilter->setCurrentIndex(std::max(0, kindFilter->findData(kind)));
    }
    {
        const QSignalBlocker block(search);
        search->clear();
    }
    refreshLibraryList();
}

// Clearing the search is part of going home: in mode 0 any text left in the field would show
// results instead of the tiles.
void LibraryPanel::goHome()
{
    mode = 0;
    {
        const QSignalBlocker block(search);
        search->clear();
    }
    refreshLibraryList();
}

// Opens packs[index]; an index out of range changes nothing. The chips are the distinct subfolders
// in the order the files list them, and the selection goes back to "All", so a chip chosen in the
// previous pack does not filter this one.
void LibraryPanel::openLibraryPack(int index)
{
    if (index < 0 || index >= packs.size())
        return;
    mode = 2;
    openPack = index;
    QStringList subs;
    for (const library::FileEntry& file : packFiles(packs[index]))
        if (!file.subfolder.isEmpty() && !subs.contains(file.subfolder))
            subs << file.subfolder;
    // Above chipCap the subfolders are dropped altogether, not cut short. chipCount is then 0,
    // which hides the row, and the files stay reachable through the search.
    if (subs.size() > chipCap)
        subs.clear();
    chipCount = int(subs.size());
    chips->setLabels(QStringList { QStringLiteral("All") } + subs);
    chips->selected = 0;
    chips->updateGeometry();
    {
        const QSignalBlocker block(search);
        search->clear();
    }
    refreshLibraryList();
}

// Remembers the chosen folder in the settings and opens it as a pack. Folders are compared by
// packKey and not by their text, so one that is already known is not stored twice.
void LibraryPanel::addLibraryFolder()
{
    const QString folder = folderAsker()(this);
    if (folder.isEmpty())
        return;
    const QString key = packKey(folder);
    const auto settings = app::openNativeSettings();
    QStringList folders = settings->value(settingskey::libraryFolders).toStringList();
    bool known = false;
    for (const QString& f : std::as_const(folders))
        known = known || packKey(f) == key;
    if (!known) {
        folders << folder;
        settings->setValue(settingskey::libraryFolders, folders);
        // Written out before redrawLibrary, so the stored list is up to date when the packs are
        // scanned.
        settings->sync();
    }
    redrawLibrary();
    for (int i = 0; i < packs.size(); ++i)
        if (packs[i].key == key) {
            openLibraryPack(i);
            return;
        }
    if (notify)
        notify(QStringLiteral("That folder is already in the Library."));
}

// Moves the library's copies of a file to the trash. libraryCopiesOf only proposes candidates: one
// is moved if it is the very file given or has the same contents, so a different sound among them
// is kept. With two copies of which one cannot be moved, the result is true but the message
// reports a failure.
bool LibraryPanel::removeFromLibrary(const QString& path)
{
    const QStringList candidates = libraryCopiesOf(path);
    const QFileInfo source(path);
    int moved = 0;
    bool failed = false;
    for (const QString& candidate : candidates) {
        const bool same = QFileInfo(candidate).canonicalFilePath() == source.canonicalFilePath();
        if (!same && !sameFileContents(candidate, path))
            continue;
        if (trashFile()(candidate))
            ++moved;
        else
            failed = true;
    }
    if (moved > 0)
        redrawLibrary();
    const QString name = source.completeBaseName();
    if (notify)
        notify(moved > 0 && !failed ? QStringLiteral("Removed %1 from your library").arg(name)
                                    : QStringLiteral("Could not remove %1 from your library").arg(name));
    return moved > 0;
}

// Made anew for each use, because it copies callbacks such as notify that are set after
// construction; a stored host would keep the empty ones.
LibraryItemHost LibraryPanel::itemHost()
{
    LibraryItemHost host;
    host.parent = this;
    host.savePattern = savePatternToLibrary;
    host.patternHasInstrument = patternQuery;
    host.isEditedClip = fileIsEdited;
    host.renderEditedClip = saveAudioToLibrary;
    host.saveToLibrary = [this](const QString& path, const QString& name) { return saveToLibrary(path, name); };
    host.reload = [this] { redrawLibrary(); };
    host.onStatus = notify;
    return host;
}

void LibraryPanel::handleDrop(const QMimeData* mime)
{
    saveDroppedToLibrary(mime, itemHost());
}

void LibraryPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no move or drop events to a widget that ignored the enter event, so entering has to
    // apply the same test as moving.
    dragMoveEvent(event);
}

void LibraryPanel::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // Rows dragged out of the panel's own list are refused, so moving one across the panel does
    // not save it again. The copy action tells the source to keep its data.
    if (event->source() != list && libraryAcceptsDrag(mime)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void LibraryPanel::dropEvent(QDropEvent* event)
{
    if (event->source() == list) {
        event->ignore();
        return;
    }
    handleDrop(event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Puts off creating the store until the panel has been shown for storeDelayMs, so that a panel
// hidden again by then fetches no list. The flag allows one timer at a time and is cleared
// afterwards, which lets a later show try again.
void LibraryPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (packStore || storeTimerStarted)
        return;
    storeTimerStarted = true;
    QPointer<LibraryPanel> self(this);
    QTimer::singleShot(storeDelayMs, this, [self] {
        if (self && !self->packStore && self->isVisible())
            self->ensureStore();
        if (self)
            self->storeTimerStarted = false;
    });
}

// Creates the store at once if the delayed creation has not happened yet.
packstore::Store* LibraryPanel::store()
{
    ensureStore();
    return packStore;
}

void LibraryPanel::ensureStore()
{
    if (packStore)
        return;
    packStore = new packstore::Store(this);
    packStore->listChanged = [this] { rebuildHome(); };
    packStore->progress = [this](const QString& id, double fraction, bool unpacking) {
        // There may be no card for this id, for example when the home page no longer offers the
        // pack. The percentage is cut, not rounded: 0.426 shows as 42%.
        soundpacks::Tile* tile = cardsById.value(id);
        if (!tile)
            return;
        tile->status = (unpacking ? QStringLiteral("Unpacking %1%") : QStringLiteral("Downloading %1%")).arg(int(fraction * 100));
        tile->progress = fraction;
        tile->update();
    };
    packStore->installed = [this](const QString& id) {
        // The id stands in for the name if the store's list no longer has the entry.
        QString name = id;
        for (const soundpacks::ListEntry& e : std::as_const(packStore->entries))
            if (e.id == id)
                name = e.name;
        redrawLibrary();
        if (notify)
            notify(QStringLiteral("%1 is installed").arg(name));
    };
    packStore->failed = [this](const QString& id, const QString& message) {
        for (const soundpacks::ListEntry& e : std::as_const(packStore->entries)) {
            soundpacks::Tile* tile = e.id == id ? cardsById.value(id).data() : nullptr;
            if (!tile)
                continue;
            // Puts back the text that rebuildHome gives a card that is not downloading, so the
            // pack can be chosen again.
            tile->status = QStringLiteral("%1 files, %2 download").arg(e.files).arg(formatByteSize(e.size));
            tile->progress = -1.0;
            tile->update();
        }
        if (notify)
            notify(QStringLiteral("The pack was not installed: %1").arg(message));
    };
    // Fetched last, so the callbacks are in place before the store has anything to report.
    packStore->fetchList();
}

// Starts a download from a click on a store card. A second click on the pack already being fetched
// is ignored, and store() creates the store if needed, so packStore is set after that line.
void LibraryPanel::beginPackDownload(const QString& id)
{
    if (packStore && packStore->currentId == id)
        return;
    packstore::downloadPack(*store(), id);
    // The card changes only if the store has taken this id as its current one; otherwise it keeps
    // its old text.
    if (soundpacks::Tile* tile = cardsById.value(id); tile && packStore->currentId == id) {
        tile->status = QStringLiteral("Starting...");
        tile->progress = 0;
        tile->update();
    }
}

void LibraryPanel::showOpenPackCredits()
{
    if (mode != 2 || openPack < 0 || openPack >= packs.size())
        return;
    showPackCredits(this, { packs[openPack] }, packs[openPack].name + QStringLiteral(" credits"));
}

} // namespace userlib

namespace librarytab {

// Fills the sidebar's hooks with functions that work on this panel. They receive a plain QWidget,
// so each one checks the type first, and another widget gives false or does nothing.
void placeInSidebar()
{
    ::librarytab::factory() = [](QWidget* parent) -> QWidget* {
        auto* panel = new userlib::LibraryPanel(parent);
        // Without a main window above it the panel stays unbound and its callbacks stay empty,
        // which is why they are tested before use elsewhere.
        if (auto* window = qobject_cast<MainWindow*>(parent ? parent->window() : nullptr))
            bindToWindow(*panel, *window);
        return panel;
    };
    ::librarytab::redrawer() = [](QWidget* panel) {
        if (auto* library = dynamic_cast<userlib::LibraryPanel*>(panel))
            library->redrawLibrary();
    };
    ::librarytab::calls().save = [](QWidget* panel, const QString& path, const QString& name) {
        auto* library = dynamic_cast<userlib::LibraryPanel*>(panel);
        return library && library->saveToLibrary(path, name);
    };
    ::librarytab::calls().remove = [](QWidget* panel, const QString& path) {
        auto* library = dynamic_cast<userlib::LibraryPanel*>(panel);
        return library && library->removeFromLibrary(path);
    };
    ::librarytab::calls().holds = [](QWidget* panel, const QString& path) {
        return dynamic_cast<userlib::LibraryPanel*>(panel) && !libraryCopiesOf(path).isEmpty();
    };
}

// Connects the panel's callbacks to the window. They hold a guarded pointer, so once the window is
// destroyed they return false or an empty string, or do nothing.
void bindToWindow(userlib::LibraryPanel& panel, MainWindow& window)
{
    QPointer<MainWindow> w(&window);
    panel.savePatternToLibrary = [w](const QString& id, const QString& path, bool notesOnly) {
        return w && w->savePatternToLibrary(id, path, notesOnly);
    };
    panel.saveAudioToLibrary = [w](const QString& source, const QString& path) {
        return w && w->saveAudioToLibrary(source, path);
    };
    panel.patternQuery = [w](const QString& id) {
        if (!w)
            return false;
        // A pattern has an instrument if its project entry has a plugin id of at least 1, or if
        // some pattern clip on the timeline with the same id has a plugin or a sample path. The
        // clips are searched only when the entry does not settle it.
        if (const auto it = w->patterns.find(id); it != w->patterns.end() && it->second.pluginId >= 1)
            return true;
        if (w->timeline)
            for (const morvellan::ClipData* c : std::as_const(w->timeline->clips))
                if (c && c->kind == QLatin1String("pattern") && c->patternId == id
                    && (c->pluginId > 0 || !c->samplePath.isEmpty()))
                    return true;
        return false;
    };
    panel.fileIsEdited = [w](const QString& path) { return w && w->fileHasProjectEdits(path); };
    panel.notify = [w](const QString& text) {
        if (w)
            w->flashStatus(text);
    };
    panel.patternIdForItem = [w](const userlib::Item& item) {
        return w ? w->applyTrackPreset(item.path, item.name) : QString();
    };
    panel.applyAutomationItem = [w](const userlib::Item& item) {
        if (w)
            w->applyLanePreset(item.path);
    };
}

} // namespace librarytab
