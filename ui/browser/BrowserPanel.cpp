/*
 * Builds the browser side panel and moves it between levels: a home page of section cards, the
 * levels under each section, a back card and a footer for details and audition. A card or an
 * outside call names a title; openLevel resolves it through the section registry and pushLevel
 * puts the widget on the navigation stack. The stack then reports its titles, which clears the
 * footer and updates the back card. build must run before the panel is useful, and the navigation
 * methods do nothing until it has made the stack. Titles serve as lookup keys as well as visible
 * text.
 */
#include "ui/browser/BrowserPanel.h"

#include "plugins/scan/PluginCatalogue.h"
#include "services/diag/TimingScope.h"
#include "ui/browser/AuditionBar.h"
#include "ui/browser/BrowserTiles.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/browser/DetailsPanel.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/browser/NavCards.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/PluginThumbnails.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/PluginIdentity.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// These titles are compared as keys in openLevel, openChild, applyShelf and cardsByTitle, so each
// must stay the same wherever it is used. kExtensions names both a section and a level inside it.
const QString kAudioPlugins = QStringLiteral("Audio Plugins");
const QString kAllAudioPlugins = QStringLiteral("All Audio Plugins");
const QString kInstruments = QStringLiteral("Instruments");
const QString kEffects = QStringLiteral("Effects");
const QString kExtensions = QStringLiteral("Extensions");
const QString kFiles = QStringLiteral("Files");
const QString kLibrary = QStringLiteral("Library");

// Mounted real file systems a user browses; pseudo and image file systems are left out.
QStringList mountedDrives()
{
    static const QSet<QByteArray> pseudo { "tmpfs", "proc", "sysfs", "overlay", "squashfs", "devtmpfs", "devpts",
                                           "cgroup", "cgroup2", "ramfs", "autofs", "fuse.portal" };
    // Without a user name the two removable-media prefixes are skipped, as they would otherwise be
    // built with an empty folder name.
    const QString user = qEnvironmentVariable("USER");
    QStringList out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || pseudo.contains(v.fileSystemType()))
            continue;
        const QString root = v.rootPath();
        // Keeps the root, a separate /home, the user's own removable media and anything below
        // /mnt/; other mounts, such as /boot, are dropped.
        const bool wanted = root == QLatin1String("/") || root == QLatin1String("/home")
                            || (!user.isEmpty() && (root.startsWith(QStringLiteral("/media/%1/").arg(user))
                                                    || root.startsWith(QStringLiteral("/run/media/%1/").arg(user))))
                            || root.startsWith(QLatin1String("/mnt/"));
        if (wanted)
            out << QDir::toNativeSeparators(QDir(root).absolutePath());
    }
    return out;
}

} // namespace

// Makes an empty scrolling page whose content follows the viewport's width. The scroll area owns
// the content, so callers add cards to the layout and handle only the area as the level's widget.
ScrollLevel makeScrollLevel(QWidget* parent)
{
    ScrollLevel level;
    level.area = new QScrollArea(parent);
    level.area->setWidgetResizable(true);
    level.area->setFrameShape(QFrame::NoFrame);
    level.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyThemeTemplate(level.area,
                       QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                      "QScrollBar:vertical { background: transparent; width: 6px; margin: 0px; }"
                                      "QScrollBar::handle:vertical { background: rgba(217,217,217,0.20); border-radius: 2px;  "
                                      "min-height: 24px; }"
                                      "QScrollBar::handle:vertical:hover { background: rgba(217,217,217,0.34); }"
                                      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                                      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"
                                      "QScrollBar:horizontal { height: 0px; }"));
    level.area->viewport()->setAutoFillBackground(false);
    level.content = new QWidget(level.area);
    level.content->setAutoFillBackground(false);
    level.layout = new QVBoxLayout(level.content);
    level.layout->setContentsMargins(10, 14, 10, 10);
    level.layout->setSpacing(14);
    level.area->setWidget(level.content);
    return level;
}

// Returns a reference to one shared function, so a caller can replace the lister for all panels.
// The lister runs on a worker thread and must not touch widgets.
std::function<QStringList()>& BrowserPanel::driveLister()
{
    static std::function<QStringList()> lister = mountedDrives;
    return lister;
}

// Shared by all panels; -1 means the count is not known, and the Extensions shelf then leaves its
// line blank.
int& BrowserPanel::installedPackageCount()
{
    static int count = -1;
    return count;
}

BrowserPanel::BrowserPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BrowserPanel"));
    // The window's settings dialog owns the one theme editor, as for its own commands.
    openThemeEditor = [this] { SettingsDialog::themeEditorOwner(window())->showThemeEditor(); };
}

// Blocks for up to two seconds. The wait is static and covers the decodes of every audition bar,
// not just this panel's.
BrowserPanel::~BrowserPanel()
{
    // Decodes still running post to the application; let them end first.
    if (auditionBar)
        browsernav::AuditionBar::waitForDecodes(2000);
}

void BrowserPanel::fitBackCard()
{
    if (!backCard || !backContainer)
        return;
    // The card's height for the panel's width, and its container's with it, so
    // the card shows whole in the same layout pass.
    const int h = backCard->cardHeightFor(std::max(1, width() - 20));
    if (backCard->height() != h)
        backCard->setFixedHeight(h);
    // 14 is the top margin that build gives the container's layout, and the 20 taken off the width
    // above is its two side margins of 10. Change them together: a panel 300 wide asks for the
    // height of a card 280 wide.
    backContainer->setFixedHeight(14 + h);
}

// The new width can change the back card's height. Activating the layout then gives the stack its
// new place in this same pass, and comparing heights avoids that work on other resizes.
void BrowserPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int before = backContainer ? backContainer->height() : 0;
    fitBackCard();
    if (backContainer && backContainer->isVisible() && layout() && backContainer->height() != before)
        layout()->activate();
}

void BrowserPanel::paintEvent(QPaintEvent*)
{
    const QColor fill = currentPalette()[PaletteRole::panelBg];
    // An opaque fill covers all: the holders under the panel need not paint there first.
    const bool opaque = fill.alpha() == 255;
    // The attribute follows the palette, so a theme change is picked up at the next paint.
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque) {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        // This pass may have skipped what lies behind the panel, so a fill that has turned
        // translucent needs another one.
        if (!opaque)
            update();
    }
    QPainter p(this);
    p.fillRect(rect(), fill);
}

// Takes the host widgets, creates the layout and its children, and wires their callbacks. Call it
// once per panel. The stack must exist before the card levels, which are made as its children, and
// the home layout before the first rebuildHomeCards. Null hosts are left out.
void BrowserPanel::build(const Hosts& given)
{
    hosts = given;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    for (QWidget* w : { hosts.activeHeader, hosts.activeSection }) {
        if (!w)
            continue;
        w->setParent(this);
        root->addWidget(w, 0);
    }
    backContainer = new QWidget(this);
    auto* backLayout = new QVBoxLayout(backContainer);
    backLayout->setContentsMargins(10, 14, 10, 0);
    backLayout->setSpacing(0);
    backCard = new browsernav::NavCard(QString(), 1, backContainer);
    backCard->isBack = true;
    backCard->update();
    if (!backCard->lit) {
        backCard->lit = true;
        backCard->animateHover(1.0);
    }
    // popTo takes the number of levels to keep: with two titles open it is called with 1, and 0
    // returns to the home page.
    backCard->onActivate = [this] {
        if (navStack)
            navStack->popTo(std::max(0, int(navStack->titles.size()) - 1), true);
    };
    backLayout->addWidget(backCard);
    backContainer->hide();
    root->addWidget(backContainer);
    navStack = new browsernav::NavStack(this);
    navStack->setAttribute(Qt::WA_StyledBackground, false);
    root->addWidget(navStack, 1);
    footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("BrowserFooter"));
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    details = new browsernav::DetailsPanel(footer);
    details->onSave = [this](const QString& path) {
        if (saveToLibrary)
            saveToLibrary(path);
    };
    // The details are cleared only when the file is really gone; an entry whose file still exists
    // stays on show.
    details->onRemove = [this](const QString& path) {
        if (removeFromLibrary)
            removeFromLibrary(path);
        if (!QFileInfo::exists(path))
            clearDetails();
    };
    details->isInLibrary = [this](const QString& path) { return isInLibrary ? isInLibrary(path) : false; };
    footerLayout->addWidget(details);
    auditionBar = new browsernav::AuditionBar(footer);
    // Stores the position where the library rows' progressFor callback finds it, then repaints the
    // view that started the sound.
    auditionBar->onProgress = [this](const QString& path, float fraction) {
        auditionedPath = path;
        auditionProgress = fraction;
        if (auditionView)
            auditionView->viewport()->update();
    };
    auditionBar->onStarted = [this](const QString& path) { followAudition(path); };
    footerLayout->addWidget(auditionBar);
    footer->hide();
    root->addWidget(footer, 0);
    // Runs when the stack's titles change. Clearing the details also stops the sound, so an
    // audition does not carry on into another level. The back card bears the title of the level
    // now open.
    navStack->crumbsChanged = [this](const QList<QString>& titles) {
        clearDetails();
        levels = titles;
        if (titles.isEmpty()) {
            backContainer->hide();
        } else {
            backCard->title = titles.last();
            fitBackCard();
            backCard->update();
            backContainer->show();
        }
        emit levelChanged();
    };
    // The stack becomes the parent of the host widgets, which stay hidden until their section
    // opens them.
    for (QWidget* w : { hosts.files, hosts.plugins, hosts.library }) {
        if (!w)
            continue;
        w->setParent(navStack);
        w->hide();
    }
    pluginCardsLevel = buildCardLevel({ kAllAudioPlugins, kInstruments, kEffects });
    extensionCardsLevel = buildCardLevel({ QStringLiteral("Themes"), QStringLiteral("Layouts"), kExtensions,
                                           QStringLiteral("Get Extensions") });
    const ScrollLevel home = makeScrollLevel(navStack);
    homeContent = home.content;
    homeLayout = home.layout;
    navStack->setRoot(home.area);
    // Rebuilds the cards when sections change later. The flag holds this back while the built-in
    // ones are added, so the cards are built once after them and not once for each.
    sections.changed = [this] {
        if (!registeringBuiltIns)
            rebuildHomeCards();
    };
    registeringBuiltIns = true;
    registerBuiltInSections();
    registeringBuiltIns = false;
    rebuildHomeCards();
    // With the panel as context, the timer does nothing if the panel is destroyed within the 1.5
    // seconds. In the shelf look applyShelf loads the catalogue sooner.
    QTimer::singleShot(1500, this, [] {
        loadPluginCatalogOnce();
        addLazyCatalogEntries();
        indexPluginPictures();
    });
}

// Registers the built-in sections, with order values from 100 to 400 that leave gaps for others.
// open gives a section's first level and openChild the levels below it. Ownership 1 goes with
// widgets the panel keeps and shows again, 0 with widgets built for this one opening.
void BrowserPanel::registerBuiltInSections()
{
    browsersections::Section extensions;
    extensions.id = QStringLiteral("morvellan.extensions");
    extensions.title = kExtensions;
    extensions.order = 100;
    extensions.open = [this] { return browsersections::Level { extensionCardsLevel, 1 }; };
    extensions.openChild = [this](const QString& title) {
        // The list turns unknown titles away, so the last return can only mean Get Extensions. A
        // new title needs an entry here, a branch below and a card in build.
        static const QStringList known { QStringLiteral("Themes"), QStringLiteral("Layouts"), kExtensions,
                                         QStringLiteral("Get Extensions") };
        if (!known.contains(title))
            return browsersections::Level {};
        if (title == QLatin1String("Themes"))
            return browsersections::Level { buildThemesLevel(), 0 };
        if (title == QLatin1String("Layouts"))
            return browsersections::Level { buildLayoutsLevel(), 0 };
        if (title == kExtensions)
            return browsersections::Level { buildExtensionsLevel(), 0 };
        return browsersections::Level { buildGetExtensionsLevel(), 0 };
    };
    sections.add(extensions);

    browsersections::Section audio;
    audio.id = QStringLiteral("morvellan.audio-plugins");
    audio.title = kAudioPlugins;
    audio.order = 200;
    audio.open = [this] {
        // Refreshed at each opening, so the shelves follow the plug-ins used since the last visit.
        refreshPluginCategoryShelves();
        return browsersections::Level { pluginCardsLevel, 1 };
    };
    audio.openChild = [this](const QString& title) {
        // The host may be null; pushLevel then refuses the level and the open one stays.
        if (title == kAllAudioPlugins)
            return browsersections::Level { hosts.plugins, 1 };
        if (title == kInstruments || title == kEffects)
            return browsersections::Level { buildPluginCategoryLevel(title == kInstruments), 0 };
        return browsersections::Level {};
    };
    sections.add(audio);

    if (hosts.files) {
        browsersections::Section files;
        files.id = QStringLiteral("morvellan.files");
        files.title = kFiles;
        files.order = 300;
        files.open = [this] {
            // Attaching at each opening also reaches trees created since the last one, and views
            // marked earlier are skipped.
            attachFilesAudition();
            return browsersections::Level { hosts.files, 1 };
        };
        sections.add(files);
    }
    if (hosts.library) {
        browsersections::Section library;
        library.id = QStringLiteral("morvellan.library");
        library.title = kLibrary;
        library.order = 400;
        library.open = [this] {
            attachLibraryLists();
            return browsersections::Level { hosts.library, 1 };
        };
        sections.add(library);
    }
}

// Makes a page with one card per title and files each card in cardsByTitle, where
// refreshPluginCategoryShelves finds it. Titles should be unique among these pages, since a second
// card would take the first one's entry.
QWidget* BrowserPanel::buildCardLevel(const QStringList& titles)
{
    const ScrollLevel level = makeScrollLevel(navStack);
    for (const QString& title : titles) {
        auto* card = new browsernav::NavCard(title, level.layout->count(), level.content);
        card->setFixedHeight(42);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        cardsByTitle.insert(title, card);
        card->onActivate = [this, title] {
            // A set openPluginSearch callback takes over a click on this card. openLevel itself
            // does not ask it, so showPluginsLevel still reaches the list.
            if (title == kAllAudioPlugins && openPluginSearch) {
                openPluginSearch();
                return;
            }
            openLevel(title, true);
        };
        level.layout->addWidget(card);
    }
    level.layout->addStretch(1);
    level.area->hide();
    return level.area;
}

// Makes a new list at each opening. Its callbacks look at the panel's own ones when they fire, so
// those may be set after the list is built.
QWidget* BrowserPanel::buildPluginCategoryLevel(bool instruments)
{
    auto* panel = new browsernav::PluginListPanel(instruments, navStack);
    panel->selectionCallback = [this](const browsernav::Selection& s) { showDetails(s); };
    panel->activationCallback = [this](const QString& path, const QString& id) {
        if (activatePlugin)
            activatePlugin(path, id);
    };
    panel->isolationCallback = [this](const QString& path, bool on) {
        if (setPluginIsolation)
            setPluginIsolation(path, on);
    };
    return panel;
}

// On the home page the title must name a section. Deeper down, the section at the bottom of the
// stack resolves it, whatever the depth, so one openChild serves all levels below its section.
// Returns false when nothing was opened.
bool BrowserPanel::openLevel(const QString& title, bool animate)
{
    if (!navStack)
        return false;
    if (!navStack->titles.isEmpty()) {
        browsersections::Section* s = sections.find(navStack->titles.first());
        if (!s || !s->openChild)
            return false;
        return pushLevel(s->openChild(title), title, animate);
    }
    browsersections::Section* s = sections.find(title);
    if (!s)
        return false;
    return pushLevel(s->open(), title, animate);
}

// An empty Level, the answer to an unknown title, has no widget and is refused here. The stack is
// told whether the widget is a temporary one, which is any ownership but 1.
bool BrowserPanel::pushLevel(const browsersections::Level& level, const QString& title, bool animate)
{
    if (!navStack || !level.widget)
        return false;
    return navStack->push(level.widget, level.ownership != 1, title, animate);
}

// Opens the titles from the home page down and stops at the first that fails, because the later
// ones belong below it. A stale path thus ends at the deepest level that still exists.
void BrowserPanel::openPath(const QList<QString>& path)
{
    if (!navStack)
        return;
    navStack->popTo(0, false);
    for (const QString& title : path)
        if (!openLevel(title, false))
            break;
}

void BrowserPanel::returnToRoot()
{
    if (navStack)
        navStack->popTo(0, false);
}

// Goes through the Audio Plugins section, so the back card leads there. Without a plug-in host the
// second step fails and the section's cards stay open.
void BrowserPanel::showPluginsLevel()
{
    if (!navStack || (hosts.plugins && navStack->top() == hosts.plugins))
        return;
    navStack->popTo(0, false);
    openLevel(kAudioPlugins, false);
    openLevel(kAllAudioPlugins, false);
}

bool BrowserPanel::isPluginsLevelOnTop() const
{
    return navStack && hosts.plugins && navStack->top() == hosts.plugins;
}

bool BrowserPanel::openSection(const QString& title, bool animate)
{
    if (!navStack || !sections.find(title))
        return false;
    // Only a section standing open at its first level counts as done; from deeper inside it, the
    // stack returns home and opens the section anew.
    if (navStack->titles.size() == 1 && navStack->titles.first() == title)
        return true;
    if (!navStack->titles.isEmpty())
        navStack->popTo(0, false);
    return openLevel(title, animate);
}

QList<QString> BrowserPanel::openLevels() const
{
    return navStack ? navStack->titles : QList<QString>();
}

void BrowserPanel::refreshTheme()
{
    // The home cards are rebuilt only when the style changes to or from the shelf look, style 2;
    // otherwise repainting is enough.
    if ((browsernav::browserCardStyle() == 2) != shelfLook)
        rebuildHomeCards();
    for (QWidget* w : { static_cast<QWidget*>(navStack), static_cast<QWidget*>(backCard), footer,
                        static_cast<QWidget*>(details), static_cast<QWidget*>(auditionBar) })
        if (w)
            w->update();
    if (navStack)
        if (auto* list = dynamic_cast<browsernav::PluginListPanel*>(navStack->top())) {
            list->rebuild();
            list->styleSortButtons();
        }
}

// Replaces all home cards with one for each registered section in sorted order. It is used after
// section changes and when the card look changes.
void BrowserPanel::rebuildHomeCards()
{
    if (!homeLayout)
        return;
    // The open section may just have been unregistered, and its title could no longer resolve any
    // child level.
    if (navStack && !navStack->titles.isEmpty() && !sections.find(navStack->titles.first()))
        navStack->popTo(0, false);
    // Cleared before the cards go, so a drive scan that ends later cannot reach a deleted card.
    // Outside the shelf look it stays null and refreshFilesCard does nothing.
    filesCard = nullptr;
    while (QLayoutItem* item = homeLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater acts only once control is back in the event loop, so the old card is
            // hidden now to keep it from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from its widget and must be deleted
        // here.
        delete item;
    }
    shelfLook = browsernav::browserCardStyle() == 2;
    startup::TimingScope timing(QStringLiteral("browser.shelf"), 2);
    for (const browsersections::Section& s : sections.sorted()) {
        auto* card = new browsernav::NavCard(s.title, homeLayout->count(), homeContent);
        const QString title = s.title;
        card->onActivate = [this, title] { openLevel(title, true); };
        if (shelfLook)
            applyShelf(card, title);
        homeLayout->addWidget(card);
        timing.mark(QString::fromLatin1(s.id.toLatin1()));
    }
    homeLayout->addStretch(1);
}

// Fills the text line and the preview tiles of a built-in section's card, chosen by title. Cards
// of other sections are left as they are.
void BrowserPanel::applyShelf(browsernav::NavCard* card, const QString& title)
{
    using browsernav::NavCard;
    if (title == kExtensions) {
        const int count = installedPackageCount();
        const QString line = count < 0 ? QString() : QStringLiteral("%1 installed").arg(count);
        NavCard::ShelfTile swatch;
        swatch.aspect = 1.45;
        swatch.paint = browsernav::themePreviewPainter(currentPalette());
        card->setShelf(line, { swatch }, 0, true);
        startThemeSwatchJob(card);
    } else if (title == kAudioPlugins) {
        // The catalogue must be loaded before it is asked for its state and count, and the
        // pictures indexed before the lookups below.
        loadPluginCatalogOnce();
        const QString line = pluginCatalogNeedsScan() ? QStringLiteral("Not scanned yet")
                                                      : QStringLiteral("%1 installed").arg(pluginCatalogCount());
        QList<NavCard::ShelfTile> tiles;
        indexPluginPictures();
        for (const char* id : { "morvellan-reverb", "morvellan-amp", "morvellan-fm" }) {
            const QString file = pictureIndex().value(QString::fromLatin1(id));
            const QPixmap picture = file.isEmpty() ? QPixmap() : QPixmap(file);
            // A picture that is missing or fails to load is left out, so the shelf holds from none
            // to three tiles.
            if (!picture.isNull())
                tiles << browsernav::pictureTile(picture, 1.45);
        }
        card->setShelf(line, tiles, 0, true);
    } else if (title == kFiles) {
        filesCard = card;
        // The card first shows what is already known; the scan started next fills in the drives
        // when it ends.
        refreshFilesCard();
        startDriveScan();
    } else if (title == kLibrary) {
        QList<soundpacks::Pack> packs;
        userlib::scanSoundPacks(packs);
        QList<NavCard::ShelfTile> tiles;
        for (int i = 0; i < std::min<int>(4, packs.size()); ++i)
            tiles << browsernav::packTile(packs[i], card);
        const int count = int(packs.size());
        card->setShelf(count == 1 ? QStringLiteral("1 sound pack") : QStringLiteral("%1 sound packs").arg(count), tiles,
                       0, true);
    }
}

// Lists the drives on a worker thread, one scan at a time; a call during a scan is dropped. The
// worker writes to a shared list, which outlives the panel if need be, and the panel reads it only
// after the thread has finished. The lister is copied first, so replacing it cannot disturb a
// running scan.
void BrowserPanel::startDriveScan()
{
    if (drivesScanRunning)
        return;
    drivesScanRunning = true;
    auto found = std::make_shared<QStringList>();
    std::function<QStringList()> lister = driveLister();
    QThread* thread = QThread::create([found, lister] {
        if (lister)
            *found = lister();
    });
    // With the panel as receiver this runs on the GUI thread, and not at all if the panel is gone.
    connect(thread, &QThread::finished, this, [this, found] {
        drivesScanRunning = false;
        drives = *found;
        refreshFilesCard();
    });
    // The thread has no parent, so this connection is what frees it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void BrowserPanel::refreshFilesCard()
{
    if (!filesCard)
        return;
    const QList<QString> pinned = pinnedFolders ? pinnedFolders() : QList<QString>();
    QString line;
    // Zero pins are not announced until the drives are known. Two pins give "2 pinned" at first
    // and "2 pinned, 3 drives" once a scan has found three.
    if (pinnedFolders && (drives.has_value() || !pinned.isEmpty()))
        line = QStringLiteral("%1 pinned").arg(pinned.size());
    if (drives.has_value()) {
        if (!line.isEmpty())
            line += QStringLiteral(", ");
        line += QStringLiteral("%1 drives").arg(drives->size());
    }
    filesCard->setShelf(line, { browsernav::folderListTile(pinned, drives.value_or(QStringList())) }, 2, false);
}

// Gives the Instruments and Effects cards their counts and up to three plug-in pictures, the
// recently used first. It does nothing outside the shelf look and runs at each opening of Audio
// Plugins, so repeated calls must not add up.
void BrowserPanel::refreshPluginCategoryShelves()
{
    if (browsernav::browserCardStyle() != 2)
        return;
    loadPluginCatalogOnce();
    struct Entry
    {
        QString picture;
        QString name;
        // Rank is the position in the recent list; this large value puts plug-ins that are not in
        // it after those that are.
        int rank = 0x100000;
        bool hasStockKey = false;
    };
    const QStringList& recent = recentPluginIds();
    for (const auto& [title, list] : { std::pair { kInstruments, &pluginCatalogInstruments() },
                                       std::pair { kEffects, &pluginCatalogEffects() } }) {
        auto* card = dynamic_cast<browsernav::NavCard*>(cardsByTitle.value(title).data());
        if (!card)
            continue;
        indexPluginPictures();
        int counted = 0;
        QSet<QString> taken;
        QList<Entry> entries;
        for (const PluginDescriptor& d : *list) {
            if (d.path.isEmpty() && d.inHouseId.isEmpty() && d.clapId.isEmpty())
                continue;
            // Counted before the picture checks, so the number includes plug-ins that get no tile.
            ++counted;
            const QString key = pluginui::pluginCatalogKey(d);
            QString picture;
            for (const QString& k : { key, d.name }) {
                if (k.isEmpty())
                    continue;
                // The catalogue key is tried first and the name second, both in lower case.
                picture = pictureIndex().value(k.toLower());
                if (!picture.isEmpty())
                    break;
            }
            // Plug-ins that share a picture get one entry, so the same tile does not appear twice.
            if (picture.isEmpty() || taken.contains(picture))
                continue;
            taken.insert(picture);
            // The same key the loader records, so VST3 and CLAP plug-ins rank too.
            const QString recentKey = recentPluginKey(d.path, key);
            const qsizetype at = recentKey.isEmpty() ? -1 : recent.indexOf(recentKey);
            entries.append({ picture, d.name, at < 0 ? 0x100000 : int(at), !d.inHouseId.isEmpty() });
        }
        // Recent rank decides first, then plug-ins without an in-house id go ahead of in-house
        // ones, then the name without regard to case. The third most recent plug-in, rank 2, thus
        // beats each one never used.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.rank != b.rank)
                return a.rank < b.rank;
            if (a.hasStockKey != b.hasStockKey)
                return !a.hasStockKey;
            return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
        });
        QList<browsernav::NavCard::ShelfTile> tiles;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, entries.size()); ++i) {
            // The fallback of 0.0 shows that the picture's aspect is not known yet, so a decode is
            // requested; the listener below repaints the card when a picture lands.
            if (thumbnailLoader::aspectOr(entries[i].picture, 0.0) == 0.0)
                thumbnailLoader::requestDecode(entries[i].picture);
            tiles << browsernav::pluginThumbTile(entries[i].picture, 1.45);
        }
        card->setShelf(QStringLiteral("%1 installed").arg(counted), tiles, 0, true);
        // One listener per card: without this mark each opening of the section would add another.
        // It holds a guarded pointer and is removed when the card is destroyed.
        if (!card->property("mvThumbListen").toBool()) {
            card->setProperty("mvThumbListen", true);
            QPointer<browsernav::NavCard> guard(card);
            const int id = thumbnailLoader::addLandingListener([guard](const QString&) {
                if (guard)
                    guard->update();
            });
            connect(card, &QObject::destroyed, [id] { thumbnailLoader::removeLandingListener(id); });
        }
    }
}

// Rebuilds the open plug-in list through rebuildKeepingView, where refreshTheme uses the plain
// rebuild. Other levels on top are left alone.
void BrowserPanel::refreshPluginListOnTop()
{
    if (!navStack)
        return;
    if (auto* list = dynamic_cast<browsernav::PluginListPanel*>(navStack->top()))
        list->rebuildKeepingView();
}

// Empty unless a plug-in list is the top level.
QMap<QString, QVariant> BrowserPanel::pluginListReport() const
{
    if (navStack)
        if (auto* list = dynamic_cast<browsernav::PluginListPanel*>(navStack->top()))
            return list->report();
    return {};
}
