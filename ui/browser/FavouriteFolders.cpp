/*
 * Keeps the browser's favourite folders and the library folder list in QSettings, and styles the
 * folder trees. Favourites are read through favoriteFolders(), which seeds or migrates the stored
 * list and pins the Splice folder before returning it. Adding a favourite goes through that step
 * first, then edits the stored list. Paths are compared without regard to case throughout, and
 * lists are rewritten whole. The tree styling is separate: it fills style templates with chevron
 * pictures, some of them drawn into the cache folder on demand.
 */
#include "ui/browser/FavouriteFolders.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/SpliceFolders.h"
#include "model/locations/SpliceLocations.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/kit/OpaqueScroll.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

namespace favourites {

namespace {

bool containsFolder(const QStringList& list, const QString& folder)
{
    return list.contains(folder, Qt::CaseInsensitive);
}

// Normalising first means two standard locations that resolve to the same folder give one entry,
// and an empty location is dropped before the disk is asked about it.
QStringList existingDefaults(std::initializer_list<QString> folders)
{
    QStringList out;
    for (const QString& folder : normalisedFolders(QStringList(folders)))
        if (QFileInfo(folder).isDir())
            out << folder;
    return out;
}

QString location(QStandardPaths::StandardLocation which)
{
    return QStandardPaths::writableLocation(which);
}

// A stored value that is not a list of texts reads as an empty list.
QStringList storedList(QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList();
    // QSettings can hand a list of one text back as a plain text, so a single text counts as a
    // list of one.
    if (value.userType() == QMetaType::QString)
        return QStringList { value.toString() };
    if (value.userType() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : value.toList()) {
            // One item that is not a text voids the whole list, rather than leaving a partial one.
            if (item.userType() != QMetaType::QString)
                return {};
            out << item.toString();
        }
        return out;
    }
    return {};
}

} // namespace

// The first spelling of a folder wins and order is kept: "C:/Music/" followed by "c:/music" gives
// just "C:/Music". Blank entries are dropped before cleaning.
QStringList normalisedFolders(const QStringList& folders)
{
    QStringList out;
    for (const QString& folder : folders) {
        if (folder.trimmed().isEmpty())
            continue;
        const QString clean = QDir::cleanPath(folder);
        if (!containsFolder(out, clean))
            out << clean;
    }
    return out;
}

// Order and case do not matter: {"A", "b"} and {"B", "a"} both become {"a", "b"}. Repeats do
// count, so callers pass normalised lists.
bool sameFolderSet(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    auto lowered = [](const QStringList& list) {
        QStringList out;
        for (const QString& item : list)
            out << item.toLower();
        std::sort(out.begin(), out.end());
        return out;
    };
    return lowered(a) == lowered(b);
}

// Serves as the yardstick for a list stored before version 2: a match means the user never changed
// it.
QStringList oldDefaultFolders()
{
    return existingDefaults({ location(QStandardPaths::DownloadLocation), location(QStandardPaths::DocumentsLocation),
                              location(QStandardPaths::MusicLocation) });
}

QStringList currentDefaultFolders()
{
    return existingDefaults({ location(QStandardPaths::DocumentsLocation), location(QStandardPaths::MusicLocation),
                              location(QStandardPaths::DownloadLocation), documentsRoot() });
}

// The folder named in Splice's own settings wins; the documents folder is used just when those
// settings give none.
QString spliceAutoPinFolder()
{
    const QString fromSettings = currentSpliceSampleFolder(spliceSettingsRoot());
    return fromSettings.isEmpty() ? spliceDocumentsFolder() : fromSettings;
}

// Takes the defaults and the pin folder as arguments, so the result depends on nothing but the
// settings and what is passed in. Writes back whatever it seeds, migrates or pins.
QStringList favoriteFoldersIn(QSettings& settings, const QStringList& oldDefaults,
                              const QStringList& currentDefaults, const QString& autoPin)
{
    QStringList list;
    if (settings.contains(settingskey::favoriteFolders)) {
        list = normalisedFolders(storedList(settings, settingskey::favoriteFolders));
        // A missing version reads as 0, so an unversioned list is migrated. Writing 2 afterwards
        // makes this happen once.
        if (settings.value(settingskey::favoriteFoldersVersion, 0).toInt() < 2) {
            if (list.isEmpty() || sameFolderSet(list, oldDefaults) || sameFolderSet(list, currentDefaults)) {
                list = currentDefaults;
            } else {
                // An edited list keeps its entries and gains just the defaults that are new since
                // the old set. With old defaults D, M and current defaults D, M, R, a list of M, X
                // becomes M, X, R; D stays out because the user had removed it.
                for (const QString& folder : currentDefaults)
                    if (!containsFolder(oldDefaults, folder) && !containsFolder(list, folder))
                        list << folder;
            }
            settings.setValue(settingskey::favoriteFolders, list);
            settings.setValue(settingskey::favoriteFoldersVersion, 2);
        }
    } else {
        list = currentDefaults;
        settings.setValue(settingskey::favoriteFolders, list);
        settings.setValue(settingskey::favoriteFoldersVersion, 2);
    }

    if (!autoPin.isEmpty()) {
        // Remembers which folders were ever pinned, so a pinned folder that the user removes is
        // not put back on the next read.
        QStringList pinned = storedList(settings, settingskey::autoPinnedFolders);
        if (!containsFolder(pinned, autoPin)) {
            pinned << autoPin;
            settings.setValue(settingskey::autoPinnedFolders, pinned);
            // The folder is recorded as pinned even when the list already holds it, so removing it
            // later also sticks.
            if (!containsFolder(list, autoPin)) {
                list << autoPin;
                settings.setValue(settingskey::favoriteFolders, list);
            }
        }
    }
    return list;
}

QStringList favoriteFolders()
{
    auto settings = app::openNativeSettings();
    return favoriteFoldersIn(*settings, oldDefaultFolders(), currentDefaultFolders(), spliceAutoPinFolder());
}

// Returns false and writes nothing for a blank path, a path that is not an existing folder, or a
// folder already listed.
bool addFavoriteFolderIn(QSettings& settings, const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (folder.trimmed().isEmpty() || !QFileInfo(clean).isDir())
        return false;
    QStringList list = normalisedFolders(storedList(settings, settingskey::favoriteFolders));
    if (containsFolder(list, clean))
        return false;
    list << clean;
    settings.setValue(settingskey::favoriteFolders, list);
    return true;
}

// Does not ask whether the folder exists, so a favourite deleted from disk can still be removed.
// The settings are written only when an entry went away.
bool removeFavoriteFolderIn(QSettings& settings, const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QStringList list = normalisedFolders(storedList(settings, settingskey::favoriteFolders));
    const qsizetype before = list.size();
    list.removeIf([&](const QString& item) { return item.compare(clean, Qt::CaseInsensitive) == 0; });
    if (list.size() == before)
        return false;
    settings.setValue(settingskey::favoriteFolders, list);
    return true;
}

// Without the first read, adding X to empty settings would store a list of X alone with no
// version. The next read would take it for an edited old list and leave out the old defaults.
bool addFavoriteFolder(const QString& folder)
{
    favoriteFolders(); // defaults and migration first
    auto settings = app::openNativeSettings();
    return addFavoriteFolderIn(*settings, folder);
}

bool removeFavoriteFolder(const QString& folder)
{
    auto settings = app::openNativeSettings();
    return removeFavoriteFolderIn(*settings, folder);
}

// Backslashes, case and trailing slashes are evened out for the comparison, so "C:\Music" matches
// a stored "c:/music/". Existing entries stay as they were written, and the new one keeps its
// case.
bool storeLibraryFolderIn(QSettings& settings, const QString& folder)
{
    auto unified = [](const QString& path) {
        QString out = path;
        out.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QDir::cleanPath(out);
    };
    QStringList folders = storedList(settings, settingskey::libraryFolders);
    const QString wanted = unified(folder).toLower();
    for (const QString& existing : folders)
        if (unified(existing).toLower() == wanted)
            return false;
    folders << QDir::cleanPath(folder);
    settings.setValue(settingskey::libraryFolders, folders);
    return true;
}

// Returns the path of the chevron picture, or an empty text when the folder or file cannot be
// written. State and colour are part of the name, so a new colour gets its own file and an
// existing one is reused: open with "#a0b1c2" gives "files-chevron-open-a0b1c2.svg".
QString chevronFileIn(const QString& cacheDir, bool open, const QString& colour)
{
    if (cacheDir.isEmpty() || !QDir().mkpath(cacheDir))
        return {};
    QString hex = colour;
    hex.remove(QLatin1Char('#'));
    const QString path = QDir::fromNativeSeparators(QDir(cacheDir).filePath(
        QStringLiteral("files-chevron-%1-%2.svg").arg(open ? QStringLiteral("open") : QStringLiteral("closed"), hex)));
    if (QFileInfo::exists(path))
        return path;
    // Written whole or not at all: a cut-off picture would stay behind as if complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QString data = open ? QStringLiteral("M4.5 6.5l3.5 3.5 3.5-3.5") : QStringLiteral("M6.5 4.5l3.5 3.5-3.5 3.5");
    const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
        "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\"/></svg>\n").arg(data, colour);
    // The file appears under its final name only when commit succeeds, so the existence check
    // above never meets a half-written one.
    if (file.write(svg.toUtf8()) < 0 || !file.commit())
        return {};
    return path;
}

// Draws the chevron in the current palette's muted text colour, and falls back to the themed icon
// when the cache cannot be written.
QString fileTreeChevronIcon(bool open)
{
    const QString colour = currentPalette()[PaletteRole::textMuted].name(QColor::HexRgb);
    const QString fallback = themedIcon(open ? QStringLiteral("tree-branch-open.svg")
                                             : QStringLiteral("tree-branch-closed.svg"));
    const QString written = chevronFileIn(location(QStandardPaths::CacheLocation), open, colour);
    return written.isEmpty() ? fallback : written;
}

void applyBrowserTreeStyle(QAbstractItemView* view)
{
    if (!view)
        return;
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The icon paths replace %1 (closed) and %2 (open) here, while the ${...} colour names are
    // left for applyThemeTemplate.
    const QString templ = QStringLiteral(
        "QTreeView { background-color: ${panelBg}; color: ${textSecondary}; border: none; }"
        "QTreeView::item { padding: 5px 8px; margin: 1px 0px; }"
        "QTreeView::item:hover { background-color: ${hoverBg}; }"
        "QTreeView::item:selected { background-color: ${selectionBg}; }"
        "QTreeView::branch { background-color: ${panelBg}; width: 12px; }"
        "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings"
        " { border-image: none; image: url(%1); }"
        "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings"
        " { border-image: none; image: url(%2); }")
        .arg(themedIcon(QStringLiteral("tree-branch-closed.svg")), themedIcon(QStringLiteral("tree-branch-open.svg")));
    applyThemeTemplate(view, templ);
    opaquescroll::apply(view, {});
}

// Builds on the shared tree style for scrolling, then applies its own template last.
void applyLibraryTreeStyle(QTreeView* view)
{
    if (!view)
        return;
    applyBrowserTreeStyle(view);
    view->setUniformRowHeights(false);
    view->setTextElideMode(Qt::ElideRight);
    view->header()->setStretchLastSection(true);
    // The header has no sections before the view has a model.
    if (view->header()->count() > 0)
        view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The chevron paths become fixed text in the template, so they carry the muted colour of the
    // moment of this call; a palette change needs another call to renew them.
    const QString templ = QStringLiteral(
        "QTreeView { background-color: ${panelBg}; color: ${textStandard}; border: none; font-size: 12px;"
        " outline: 0; show-decoration-selected: 0; }"
        "QTreeView::item { padding: 0px 6px; margin: 1px 0px; }"
        "QTreeView::item:hover { background-color: ${hoverBg}; }"
        "QTreeView::item:selected { background-color: ${selectionBg}; color: ${textBright}; }"
        "QTreeView::branch { background-color: ${panelBg}; width: 12px; margin: 1px 0px; }"
        "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings"
        " { border-image: none; image: url(%1); }"
        "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings"
        " { border-image: none; image: url(%2); }")
        .arg(fileTreeChevronIcon(false), fileTreeChevronIcon(true));
    applyThemeTemplate(view, templ);
}

} // namespace favourites
