#pragma once

// What the look needs of the packages: the package record with its flags,
// the session's theme package, the active theme setting and the icon folders
// the packages bring. The package scanner itself lives in a later layer and
// fills the scan hook; without it the list is empty. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Packages {

struct Package
{
    // From manifest.json.
    QString format;
    int formatVersion = 0;
    QString id;
    QString name;
    QString version;
    QString author;
    QString description;
    QString homepage;
    QString requiresApp;
    int apiLevel = 0;
    QStringList provides;   // "theme", "skin", "icons", "fonts", "scripts" ...
    QStringList permissions;
    QString entry;

    // From the folder.
    QString folder;         // cleaned path
    bool builtIn = false;   // shipped with the program (the bundled folder)
    bool linked = false;    // reached through a linked folder
    QStringList payloads;   // kinds found in the folder, in kind order
    bool valid = false;     // the manifest was read and checked
    bool compatible = false;
    bool enabled = false;
    QString problem;        // one sentence for the user
    bool skinScript = false; // skin/ holds Lua

    /** Holds `provides` against the payloads found and applies the scripts rules. */
    bool checkPayloads(const QStringList& found, QString* error) const;
    QString themeJsonPath() const { return folder + QStringLiteral("/theme.json"); }

    bool usable() const { return valid && compatible && enabled; }
    bool providesTheme() const { return provides.contains(QStringLiteral("theme")); }
    bool providesSkin() const { return provides.contains(QStringLiteral("skin")); }
    bool providesIcons() const { return provides.contains(QStringLiteral("icons")); }
    bool hasSkinScript() const { return providesSkin() && skinScript; }
    QString iconFolder() const { return folder + QStringLiteral("/icons"); }
};

using PackageList = QList<Package>;

/** The package with that id, or null (null for an empty id). */
const Package* findById(const PackageList& packages, const QString& id);

/** The program's resource folder, found once per run. */
QString resourceFolder();

/** resourceFolder() + "/Packages": the program's own packages. */
QString bundledFolder();

/** Test seam: a bundled folder to answer with instead (empty: none). */
QString& bundledFolderOverride();

/** The effective theme id: the run's choice, else the stored one. */
QString effectiveThemeId();

/** MORVELLAN_FONTS_EXTRA_DIR with '/' separators, cleaned, when it names a
    folder; otherwise empty. */
QString fontsExtraDir();

/** Fonts may be registered from the folder: it is fontsExtraDir(), or a
    "fonts" folder below the bundled folder. Case counts. */
bool isTrustedFontFolder(const QString& folder);

/** The icon folders of the packages, searched before the line glyphs: the
    MORVELLAN_ICONS_EXTRA_DIR folder, the active theme package's icons and
    the icons of every other usable icon package that is no theme; none in
    safe mode. */
QStringList iconSearchFolders(const PackageList& packages);

/** The theme package chosen by "--theme" for this session (empty when none). */
QString& sessionThemeId();
Package& sessionThemePackage();

/** The scanner the packages layer installs. */
std::function<PackageList()>& scanHook();

/** Whether the program runs in safe mode; start-up installs the answer. */
std::function<bool()>& safeModeHook();
bool inSafeMode();

} // namespace Packages

/** Every package (built-in, installed and linked) with its flags. */
Packages::PackageList scanPackages();

/** The setting "packages/activeTheme" (empty when not set). */
QString activeThemeId();

/** The font folder of the look: empty in safe mode; the fonts/ folder of
    the effective theme package when it is bundled, usable and holds the
    "theme" and "fonts" payloads; otherwise Packages::fontsExtraDir(). */
QString packageFontsFolder(const Packages::PackageList& packages);
