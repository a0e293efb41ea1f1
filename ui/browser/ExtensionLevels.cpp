/*
 * Builds the browser's levels for extensions, layouts, themes and the extension store, and carries
 * out what their entries start: applying a built-in theme, sharing a theme package and filling a
 * card with theme swatches. Each level is built from a fresh package scan as a scrolling column of
 * labels and entries. Entries keep ids or names, not package pointers, and reach the rest of the
 * program through callbacks that may be unset. The store, the scripts and the export are reached
 * through one shared set of hooks, each tested before use.
 */
#include "ui/browser/ExtensionLevels.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include "ui/browser/BrowserPanel.h"
#include "ui/browser/BuiltInLayouts.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/NavCards.h"
#include "ui/settings/ThemeFiles.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/LayoutPictures.h"
#include "ui/theme/ThemeFade.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kMutedNote = QStringLiteral("color: ${textMuted}; font-size: 11px; background: transparent; border: none;");
const QString kSectionLabel = QStringLiteral(
    "color: ${textMuted}; font-size: 11px; background: transparent; border: none; padding: 8px 2px 0px 2px;");
const QString kOutlineButton = QStringLiteral(
    "QPushButton { background-color: transparent; color: ${accent}; border: 1px solid ${accentDim}; border-radius: 5px; "
    "padding: 6px 12px; font-size: 11px; font-weight: bold; text-align: left; }QPushButton:hover { background-color: "
    "${hoverBg}; color: ${accentBright}; border-color: ${accent}; }");

// The label is appended to the column, so the order of calls is the order on screen. It is
// returned for further settings such as word wrap; level.content owns it.
QLabel* addLabel(const ScrollLevel& level, const QString& text, const QString& templ)
{
    auto* label = new QLabel(text, level.content);
    applyThemeTemplate(label, templ);
    level.layout->addWidget(label);
    return label;
}

QPushButton* addOutlineButton(const ScrollLevel& level, const QString& text, const QString& tip)
{
    auto* button = new QPushButton(text, level.content);
    button->setCursor(Qt::PointingHandCursor);
    // Without a focus policy a click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    applyThemeTemplate(button, kOutlineButton);
    level.layout->addWidget(button);
    return button;
}

// Switches an entry to a painted preview. Both stored pixmaps are emptied so that no earlier
// picture remains beside the painter, and the aspect is set before the height is updated. A ratio
// of 0.01 or less falls back to 16:9.
void setMiniature(browsernav::LeafEntry* entry, std::function<void(QPainter&, const QRect&)> painter, double ratio)
{
    entry->previewPainter = std::move(painter);
    entry->preview = QPixmap();
    entry->previewCache = QPixmap();
    entry->aspect = ratio > 0.01 ? ratio : 16.0 / 9.0;
    entry->updateHeight();
    entry->update();
}

std::function<void(QPainter&, const QRect&)> layoutMiniature(const LayoutIO::State& state)
{
    // The state is captured by value because the painter runs long after the caller's local state
    // is gone.
    return [state](QPainter& p, const QRect& rect) {
        const QRectF r(rect);
        const LayoutPictureGeometry g = layoutPictureGeometry(state, r);
        // The scale is 1 at a height of 195 pixels and 0.4 at 78; below 39 it stays at 0.2.
        paintLayoutPicture(p, r, g, std::max(r.height() / 195.0, 0.2), 5.0);
    };
}

// The first matching reason wins, running from the package itself to the program and then to its
// script. A package that is both invalid and disabled therefore reads "failed to load", and
// "enabled" is left for one whose script is reported neither failed nor loaded.
QString packageState(const Packages::Package& p)
{
    if (!p.valid)
        return QStringLiteral("failed to load");
    if (!p.compatible)
        return QStringLiteral("not compatible with this build");
    if (!p.enabled)
        return QStringLiteral("disabled");
    if (Packages::inSafeMode())
        return QStringLiteral("blocked by safe mode");
    if (!skinparts::scriptingEnabled())
        return QStringLiteral("scripting is switched off (MORVELLAN_EXTENSIONS=0)");
    const browserext::Hooks& h = browserext::hooks();
    // The error is asked for before the loaded state, so a script that loaded and then reported an
    // error is shown as failed.
    if (h.scriptError && !h.scriptError(p.id).isEmpty())
        return QStringLiteral("its script failed");
    if (h.scriptLoaded && h.scriptLoaded(p.id))
        return QStringLiteral("running");
    return QStringLiteral("enabled");
}

const QStringList& oldThemingNames()
{
    static const QStringList names { QStringLiteral("Varazuv Odid"), QStringLiteral("Onyx"), QStringLiteral("Graphite"),
                                     QStringLiteral("Morvellan Light") };
    return names;
}

QString themeDisplay(const QString& name)
{
    // Only the shown text gets the ending; the plain name stays the key for sorting.
    return oldThemingNames().contains(name, Qt::CaseInsensitive) ? name + QStringLiteral(" (Old Theming)") : name;
}

// One row of the themes level before its widget exists. Built-in palettes and built-in packages
// are both brought into this form so that they can be sorted together; key decides the place,
// display is the text and apply runs on a click.
struct ThemeItem
{
    QString key;
    QString display;
    ThemePalette palette;
    std::function<void()> apply;
};

// Makes the entry shared by all theme rows, with a fixed height of 120 pixels. Callers still set
// the action, call updateHeight and add it to the column.
browsernav::LeafEntry* themeEntry(const ScrollLevel& level, const QString& name, int seed, const ThemePalette& palette)
{
    auto* entry = new browsernav::LeafEntry(name, seed, level.content);
    entry->placeholder = QStringLiteral("Preview unavailable");
    entry->aspect = 16.0 / 9.0;
    entry->fixedHeight = 120;
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    entry->previewPainter = browsernav::themePreviewPainter(palette);
    return entry;
}

void openShareMenu(QWidget* entry, const QString& packageId, const QPoint& at)
{
    QMenu menu(entry->window());
    QAction* share = menu.addAction(QStringLiteral("Share..."));
    share->setToolTip(QStringLiteral("Save this theme as one file anyone can install by dropping it on Morvellan."));
    // The menu runs its own event loop, during which the level may be rebuilt and the entry
    // deleted. The guard turns null in that case and nothing more is done.
    QPointer<QWidget> guard(entry);
    if (menu.exec(at) != share || !guard)
        return;
    // The packages are scanned anew because the theme may have been removed since the level was
    // built. The list must stay alive as long as the pointer found in it is used.
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* package = Packages::findById(packages, packageId);
    QWidget* window = guard->window();
    if (package)
        shareThemePackage(window, *package, QString());
    else
        QMessageBox::warning(window, QStringLiteral("Share Theme"), QStringLiteral("That theme is no longer installed."),
                             QMessageBox::Ok);
}

} // namespace

namespace browserext {

// One set of hooks for the whole process, made on first use. The reference is writable, so callers
// can fill in or replace single hooks, and users here test each one before calling it.
Hooks& hooks()
{
    static Hooks h;
    return h;
}

} // namespace browserext

// The store is made on first demand and then kept. As long as no hook is set, or the hook returns
// null, the result is null and the next call tries again.
extstore::Store* BrowserPanel::extensionStore()
{
    if (!store && browserext::hooks().makeStore)
        store = browserext::hooks().makeStore(*this);
    return store;
}

void BrowserPanel::addShelfListener(QObject* object)
{
    // Entries of deleted objects are dropped on each registration, even one with a null object, so
    // the list does not grow as levels are rebuilt.
    shelfListeners.erase(std::remove_if(shelfListeners.begin(), shelfListeners.end(),
                                        [](const QPointer<QObject>& p) { return p.isNull(); }),
                         shelfListeners.end());
    if (!object)
        return;
    for (const QPointer<QObject>& p : std::as_const(shelfListeners))
        if (p == object)
            return;
    shelfListeners.append(object);
}

void BrowserPanel::notifyShelfListeners(const std::function<void(extshelf::Listener*)>& call)
{
    // The loop walks a copy because a listener may register another one while it is called. The
    // null test comes just before each use, as an earlier call may have deleted a later widget.
    const QList<QPointer<QObject>> copy = shelfListeners;
    for (const QPointer<QObject>& p : copy) {
        if (!p)
            continue;
        QWidget* widget = qobject_cast<QWidget*>(p.data());
        // The listener interface is found by a cross-cast from the widget. Objects that are not
        // widgets, or do not implement it, are passed over.
        if (auto* listener = dynamic_cast<extshelf::Listener*>(widget))
            call(listener);
    }
}

// Lists the packages that provide scripts, whatever their state, so that a broken or disabled one
// still appears together with its reason. A click opens the package settings and not the extension
// itself.
QWidget* BrowserPanel::buildExtensionsLevel()
{
    const ScrollLevel level = makeScrollLevel(navStack);
    const Packages::PackageList packages = scanPackages();
    addLabel(level, QStringLiteral("Extensions"),
             QStringLiteral("color: ${textStandard}; font-size: 13px; background: transparent; border: none;"));
    // Counts the entries and also serves as the seed of each one; after the loop it selects the
    // note below.
    int made = 0;
    for (const Packages::Package& p : packages) {
        if (!p.provides.contains(QStringLiteral("scripts")))
            continue;
        auto* entry = new browsernav::LeafEntry(p.name, made++, level.content);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->placeholder = QStringLiteral("%1  -  v%2  -  %3").arg(p.author, p.version, packageState(p));
        entry->updateHeight();
        // The callback is tested when the entry is clicked, not when it is built, so it may be
        // assigned after the level exists.
        entry->onActivate = [this] {
            if (openPackageSettings)
                openPackageSettings();
        };
        level.layout->addWidget(entry);
    }
    QString note;
    if (made > 0)
        note = QStringLiteral("Installed extensions are managed in Settings > Packages - enable, disable, remove, grant "
                              "MIDI devices and read their output there. Click one to open it.");
    else if (!packages.isEmpty())
        note = QStringLiteral("No installed package provides scripts. Themes and layouts are on the levels above; open "
                              "Settings > Packages to see everything installed.");
    else
        note = QStringLiteral("No packages are installed. Install a .mvpkg from Settings > Packages, or drag one onto the "
                              "Morvellan window.");
    addLabel(level, note, kMutedNote)->setWordWrap(true);
    level.layout->addStretch(1);
    return level.area;
}

// Lists the built-in layouts first and then the usable layout packages, with seeds running on
// across both groups. Entries apply by preset name or by package id.
QWidget* BrowserPanel::buildLayoutsLevel()
{
    const ScrollLevel level = makeScrollLevel(navStack);
    QPushButton* create = addOutlineButton(
        level, QStringLiteral("+  New Layout Package..."),
        QStringLiteral("Save this workspace -- panels, toolbars, every button's place -- as a layout package you can edit "
                       "and share."));
    connect(create, &QPushButton::clicked, this, [this] {
        if (newWorkspacePackage)
            newWorkspacePackage();
    });
    addLabel(level, QStringLiteral("Built in"), kSectionLabel);
    int seed = 0;
    for (const LayoutIO::NamedLayout& preset : builtInLayoutPresets()) {
        auto* entry = new browsernav::LeafEntry(preset.name, seed++, level.content);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMiniature(entry, layoutMiniature(preset.state), 1.6);
        const QString name = preset.name;
        entry->onActivate = [this, name] {
            if (applyBuiltInLayout)
                applyBuiltInLayout(name);
        };
        level.layout->addWidget(entry);
    }
    // In safe mode the packages are left out, and the built-in layouts remain as the only choices.
    if (!Packages::inSafeMode()) {
        bool labelled = false;
        for (const Packages::Package& p : scanPackages()) {
            if (!p.provides.contains(QStringLiteral("layout")) || !p.usable())
                continue;
            QString fileName;
            LayoutIO::State state;
            if (!readLayoutJson(p.folder + QStringLiteral("/layout.json"), fileName, state))
                continue;
            // The heading is added only once a layout has been read successfully, so packages with
            // an unreadable layout.json leave no empty section.
            if (!labelled) {
                addLabel(level, QStringLiteral("Packages"), kSectionLabel);
                labelled = true;
            }
            auto* entry = new browsernav::LeafEntry(p.name.isEmpty() ? p.id : p.name, seed++, level.content);
            entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            setMiniature(entry, layoutMiniature(state), 1.6);
            // The scanned list lives only as long as this loop, so the click handler keeps a copy
            // of the id.
            const QString id = p.id;
            entry->onActivate = [this, id] {
                if (applyPackageLayout)
                    applyPackageLayout(id);
            };
            level.layout->addWidget(entry);
        }
    }
    level.layout->addStretch(1);
    return level.area;
}

QWidget* BrowserPanel::buildGetExtensionsLevel()
{
    const ScrollLevel level = makeScrollLevel(navStack);
    extstore::Store* s = extensionStore();
    const browserext::Hooks& h = browserext::hooks();
    if (s && h.makeShelf) {
        QWidget* shelf = h.makeShelf(s, level.content, [this] {
            if (getExtensions)
                getExtensions();
        });
        addShelfListener(shelf);
        level.layout->addWidget(shelf);
    }
    level.layout->addStretch(1);
    // The fetch waits until control is back in the event loop, so building the level does not wait
    // for it. With the panel as context the call is dropped if the panel is deleted first, and the
    // store and the hook are looked up again when it runs.
    QTimer::singleShot(0, this, [this] {
        if (store && browserext::hooks().fetchList)
            browserext::hooks().fetchList(store, false);
    });
    return level.area;
}

// Builds the themes level in two stages. Built-in palettes and built-in theme packages are
// collected, sorted and split under two headings; installed packages then follow in scan order
// under their own. Only the latter get a context menu for sharing.
QWidget* BrowserPanel::buildThemesLevel()
{
    const ScrollLevel level = makeScrollLevel(navStack);
    QPushButton* create = addOutlineButton(
        level, QStringLiteral("+  Create Theme"),
        QStringLiteral("Make a theme of your own from a few choices, starting from the one you have on. It is saved as "
                       "you go."));
    create->setObjectName(QStringLiteral("CreateThemeButton"));
    connect(create, &QPushButton::clicked, this, [this] {
        if (openThemeEditor)
            openThemeEditor();
    });

    QList<ThemeItem> items;
    for (int kind : { 1, 4, 3, 2, 0 }) {
        ThemeItem item;
        item.key = builtInThemeName(kind);
        item.display = themeDisplay(item.key);
        item.palette = builtInPalette(kind);
        item.apply = [this, kind] { applyBuiltInThemeFromBrowser(this, kind); };
        items.append(item);
    }
    const Packages::PackageList packages = scanPackages();
    const bool safe = Packages::inSafeMode();
    // Fails when theme.json cannot be read, and the package is then left out. A theme without a
    // name of its own takes the package's name.
    auto readTheme = [](const Packages::Package& p, QString& name, ThemePalette& palette) {
        if (!readThemeJson(p.folder + QStringLiteral("/theme.json"), name, palette))
            return false;
        if (name.isEmpty())
            name = p.name;
        return true;
    };
    for (const Packages::Package& p : packages) {
        if (safe || !p.builtIn || !p.providesTheme() || !p.usable())
            continue;
        QString name;
        ThemePalette palette;
        if (!readTheme(p, name, palette))
            continue;
        bool builtInName = false;
        // A built-in package whose theme bears the name of a compiled-in palette is skipped, in
        // whatever letter case, so that the theme is not listed twice.
        for (int kind = 0; kind < kBuiltInThemeCount; ++kind)
            builtInName = builtInName || name.compare(builtInThemeName(kind), Qt::CaseInsensitive) == 0;
        if (builtInName)
            continue;
        const QString id = p.id;
        items.append({ name, themeDisplay(name), palette, [this, id] {
                          if (applyThemePackage)
                              applyThemePackage(id);
                      } });
    }
    // Known names keep the order of themeSortIndex. Unknown ones all share index 100, so the shown
    // name decides among them and they come last.
    std::stable_sort(items.begin(), items.end(), [](const ThemeItem& a, const ThemeItem& b) {
        const int ia = themeSortIndex(a.key), ib = themeSortIndex(b.key);
        if (ia != ib)
            return ia < ib;
        return a.display.compare(b.display, Qt::CaseInsensitive) < 0;
    });
    int seed = 0;
    for (int group = 0; group < 2; ++group) {
        bool headed = false;
        for (const ThemeItem& item : std::as_const(items)) {
            const int index = themeSortIndex(item.key);
            // Older themes are the positions from 14 up to the end of the list in themeSortIndex:
            // "Silk" at 13 is not one, "Varazuv Odid" at 14 is. Unknown names at 100 stay in the
            // first group. A name inserted before position 14 means this bound must move too.
            const bool old = index >= 14 && index < 100;
            if (old != (group == 1))
                continue;
            if (!headed) {
                addLabel(level, group == 0 ? QStringLiteral("Morvellan") : QStringLiteral("Older themes"), kSectionLabel);
                headed = true;
            }
            auto* entry = themeEntry(level, item.display, seed++, item.palette);
            entry->onActivate = item.apply;
            entry->updateHeight();
            level.layout->addWidget(entry);
        }
    }
    bool headed = false;
    for (const Packages::Package& p : packages) {
        if (safe || p.builtIn || !p.providesTheme() || !p.usable())
            continue;
        QString name;
        ThemePalette palette;
        if (!readTheme(p, name, palette))
            continue;
        if (!headed) {
            addLabel(level, QStringLiteral("Installed"), kSectionLabel);
            headed = true;
        }
        // Installed themes are shown under the package's name, or its id when that is empty; the
        // name read from theme.json is not used here.
        auto* entry = themeEntry(level, p.name.isEmpty() ? p.id : p.name, seed++, palette);
        const QString id = p.id;
        entry->onActivate = [this, id] {
            if (applyThemePackage)
                applyThemePackage(id);
        };
        entry->onContextMenu = [entry, id](const QPoint& at) { openShareMenu(entry, id, at); };
        entry->updateHeight();
        level.layout->addWidget(entry);
    }
    level.layout->addStretch(1);
    return level.area;
}

// Accepts both the plain and the displayed name, as the ending is cut off first: "Onyx" and "Onyx
// (Old Theming)" both give 15. An unknown name gives 100, above every position in the list.
int themeSortIndex(const QString& name)
{
    static const QStringList order { "Dizidar Ezaz 2", "Ink", "Daylight", "Ash", "Plum", "Sand", "Midnight",
                                     "Walnut", "Moss", "Abyss", "Nebula", "Aurora", "Outrun", "Silk",
                                     "Varazuv Odid", "Onyx", "Graphite", "Morvellan Light", "Prototype" };
    static const QString ending = QStringLiteral(" (Old Theming)");
    QString bare = name;
    if (bare.endsWith(ending, Qt::CaseInsensitive))
        bare.chop(ending.size());
    for (int i = 0; i < order.size(); ++i)
        if (order[i].compare(bare, Qt::CaseInsensitive) == 0)
            return i;
    return 100;
}

namespace browsernav {

// Reads the wallpaper once, when the painter is made, and returns a painter that holds its own
// copies of palette and image. Repainting therefore never goes back to the file, and a missing or
// unreadable picture gives the plain lanes.
std::function<void(QPainter&, const QRect&)> themePreviewPainter(const ThemePalette& palette)
{
    QImage image;
    if (!palette.wallpaperImage.isEmpty()) {
        QImageReader reader(palette.wallpaperImage);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // The reader is asked for a picture fitted into 480 x 480, so a 1920 x 1080 wallpaper is
        // kept as 480 x 270. If the size cannot be told beforehand, the picture is read at its
        // full size.
        if (size.isValid())
            reader.setScaledSize(size.scaled(480, 480, Qt::KeepAspectRatio));
        image = reader.read();
        if (!image.isNull())
            image = image.convertToFormat(QImage::Format_RGB32);
    }
    return [palette, image](QPainter& p, const QRect& R) {
        const int L = R.left(), T = R.top(), W = R.width(), H = R.height();
        const int bottom = T + H, right = L + W;
        p.fillRect(R, palette[PaletteRole::workspaceBg]);
        // The bar at the top takes a seventh of the height, at least 8 pixels. In a 192 x 120
        // preview it is 17 high, each of the three rows is 31 and the track headers are 38 wide.
        const int a = std::max(8, H / 7);
        p.fillRect(QRect(L, T, W, a), palette[PaletteRole::panelBg]);
        p.fillRect(QRect(L, T + a - 1, W, 1), palette[PaletteRole::border]);
        p.setPen(Qt::NoPen);
        p.setBrush(palette[PaletteRole::accent]);
        const double radius = std::max(3, a / 3) / 2.0;
        p.drawEllipse(QPointF(L + 8, T + a / 2), radius, radius);
        p.fillRect(QRect(L + 14, T + a / 2 - 1, W / 5, 2), palette[PaletteRole::accentDim]);
        const int r = std::max(6, (H - 10 - a) / 3);
        const int s = std::max(10, W / 5);
        if (!image.isNull()) {
            const QRect box(L + s + 3, T + a, W - s - 6, H - a);
            if (box.width() > 0 && box.height() > 0) {
                // The wallpaper covers the whole box and its overhang is cut evenly. A 480 x 270
                // picture for a 148 x 103 box becomes 183 x 103, and the cut starts 17 pixels in.
                const QImage scaled = image.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                p.drawImage(box, scaled,
                            QRect((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                                  box.height()));
                QColor lane = palette[PaletteRole::trackLane];
                // The lane colour lies over the wallpaper as a veil: strength 0.3 gives it an
                // opacity of 0.7, and at strength 1 the picture shows unveiled.
                lane.setAlphaF(std::clamp(1.0 - double(palette.wallpaperStrength), 0.0, 1.0));
                p.fillRect(box, lane);
            }
        }
        for (int i = 0; i < 3; ++i) {
            const int y = T + a + 3 + i * (r + 2);
            // The minimum row height of 6 can make three rows too tall for a small preview; rows
            // that would pass the bottom edge are left out.
            if (y + r > bottom)
                break;
            p.fillRect(QRect(L + 2, y, s, r), palette[PaletteRole::trackHeaderBg]);
            // Lanes are filled only without a wallpaper, since their solid colour would cover it.
            if (image.isNull())
                p.fillRect(QRect(L + s + 3, y, W - s - 6, r), palette[PaletteRole::trackLane]);
            const int x = L + i * (W / 9);
            const int c = std::max(8, W / 4 - 4 * i);
            // Clips step to the right and get shorter row by row; one that would come too near the
            // right edge is not drawn.
            if (x + s + c + 6 < right - 2)
                p.fillRect(QRect(x + s + 6, y + 1, c, r - 2), palette[PaletteRole::clipFill]);
        }
        p.fillRect(QRect(L + W / 3 + s + 4, T + a, 1, H - a), palette[PaletteRole::playhead]);
    };
}

} // namespace browsernav

// The fade is started while the old palette is still current. Palette and name are both replaced
// before applyAppearance runs, and the settings are stored after that. The panel may be null, in
// which case the theme still changes and only the browser's refresh and its callback are skipped.
void applyBuiltInThemeFromBrowser(BrowserPanel* panel, int kind)
{
    app::openSettings()->remove(settingskey::activeTheme);
    themeswitch::fadeAllWindows();
    currentPalette() = builtInPalette(kind);
    theme::currentThemeName() = builtInThemeName(kind);
    theme::applyAppearance();
    storeThemeSettings();
    if (!panel)
        return;
    panel->refreshTheme();
    if (panel->themeApplied)
        panel->themeApplied();
}

// Takes the suggested name, else the package's name, else its id. Each character other than a
// letter, digit, hyphen or underscore becomes one hyphen, so "My Theme 2.0" gives
// "My-Theme-2-0.mvpkg"; letters of other scripts are kept.
QString shareFileName(const Packages::Package& package, const QString& suggestedName)
{
    QString name = suggestedName;
    if (name.isEmpty())
        name = package.name.isEmpty() ? package.id : package.name;
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    return name + QStringLiteral(".mvpkg");
}

// Returns the chooser by reference so that the file dialog can be replaced. A replacement must
// return an empty string for a cancelled choice, which shareThemePackage takes as the sign to
// stop.
std::function<QString(QWidget*, const QString&)>& shareTargetChooser()
{
    static std::function<QString(QWidget*, const QString&)> chooser = [](QWidget* parent, const QString& proposed) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Share Theme"), proposed,
                                            QStringLiteral("Morvellan package (*.mvpkg)"));
    };
    return chooser;
}

// Replaceable like the chooser; it receives the outcome of an export, but is not called when the
// choice of a file was cancelled.
std::function<void(QWidget*, bool, const QString&)>& shareReporter()
{
    static std::function<void(QWidget*, bool, const QString&)> report = [](QWidget* parent, bool ok, const QString& text) {
        if (ok)
            QMessageBox::information(parent, QStringLiteral("Share Theme"), text, QMessageBox::Ok);
        else
            QMessageBox::warning(parent, QStringLiteral("Share Theme"), text, QMessageBox::Ok);
    };
    return report;
}

void shareThemePackage(QWidget* parent, const Packages::Package& package, const QString& suggestedName)
{
    // The documents folder may not exist yet on a fresh account.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    const QString proposed = documents + QLatin1Char('/') + shareFileName(package, suggestedName);
    const QString target = shareTargetChooser()(parent, proposed);
    if (target.isEmpty())
        return;
    const browserext::Hooks& h = browserext::hooks();
    // The hook returns an error text, and an empty one means success. A build without the hook
    // produces its own error, so both failures take the same path to the reporter.
    const QString error = h.exportPackage ? h.exportPackage(package, target)
                                          : QStringLiteral("Packages cannot be exported in this build.");
    if (error.isEmpty())
        shareReporter()(parent, true,
                        QStringLiteral("Saved %1. Anyone can install it by dropping it on Morvellan's window.")
                            .arg(QDir::toNativeSeparators(target)));
    else
        shareReporter()(parent, false, error);
}

// Scans packages and reads theme files on a pool thread, then fills the card back on the GUI
// thread. The worker only passes the card's guarded pointer along, since a widget may be used on
// the GUI thread alone.
void startThemeSwatchJob(QPointer<browsernav::NavCard> card)
{
    // The worker calls its own copy of the scanner, never the hook a later change may replace.
    const std::function<Packages::PackageList()> scan = Packages::scanHook();
    QThreadPool::globalInstance()->start([card, scan] {
        static const char* const stock[] = { "com.morvellan.theme-outrun", "com.morvellan.theme-aurora",
                                             "com.morvellan.theme-nebula" };
        const Packages::PackageList packages = scan ? scan() : Packages::PackageList();
        QList<ThemePalette> palettes;
        // The tiles follow the order of the ids above. A theme that is not installed or cannot be
        // read is left out without a gap.
        for (const char* id : stock) {
            const Packages::Package* p = Packages::findById(packages, QString::fromLatin1(id));
            QString name;
            ThemePalette palette;
            if (p && readThemeJson(p->folder + QStringLiteral("/theme.json"), name, palette))
                palettes.append(palette);
        }
        const int count = int(packages.size());
        // With the application object as context, the queued call runs on the GUI thread, where
        // the test of the card cannot race with its deletion.
        QMetaObject::invokeMethod(
            qApp,
            [card, palettes, count] {
                // The count is stored before the card is tested, so the scan's result is kept even
                // if the card has gone in the meantime.
                BrowserPanel::installedPackageCount() = count;
                if (!card)
                    return;
                QList<browsernav::NavCard::ShelfTile> tiles;
                for (const ThemePalette& palette : palettes) {
                    browsernav::NavCard::ShelfTile tile;
                    tile.paint = browsernav::themePreviewPainter(palette);
                    tile.aspect = 1.45;
                    tiles.append(tile);
                }
                // With none of the three themes available, one tile in the current palette keeps
                // the shelf from being empty.
                if (tiles.isEmpty()) {
                    browsernav::NavCard::ShelfTile tile;
                    tile.paint = browsernav::themePreviewPainter(currentPalette());
                    tile.aspect = 1.45;
                    tiles.append(tile);
                }
                // The number covers every package the scan returned, not just themes or the tiles
                // shown.
                card->setShelf(QStringLiteral("%1 installed").arg(count), tiles, 0, true);
            },
            Qt::QueuedConnection);
    });
}
