// The browser panel of the right sidebar: its host widgets and the window's
// answers to its host callbacks; wearing a theme package at once.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/Vst3Bundles.h"
#include "services/diag/TimingScope.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/FavouriteFolders.h"
#include "ui/browser/PluginsTab.h"
#include "ui/browser/library/LibraryTab.h"
#include "ui/mainwindow/layout/PackageCommands.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/mainwindow/tracks/EffectTrack.h"
#include "ui/plugins/PluginIdentity.h"
#include "ui/settings/ThemeFiles.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemeFade.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

/** The catalogue's word on a plug-in the browser hands over (by its id, else its file),
    else the file's own kind. */
bool activatesAsEffect(const QString& path, const QString& id)
{
    // A given id settles the match alone, without a second look at the path. For a descriptor
    // inside a VST3 bundle the bundle's path is compared in place of its own, and both sides are
    // cleaned so that spelling does not matter.
    const auto matches = [&](const PluginDescriptor& d) {
        if (!id.isEmpty())
            return pluginui::pluginCatalogKey(d) == id;
        const QString bundle = pluginscan::vst3BundlePrefix(d.path);
        return !path.isEmpty() && QDir::cleanPath(bundle.isEmpty() ? d.path : bundle) == QDir::cleanPath(path);
    };
    // Effects are asked first, so a plug-in found in both lists counts as an effect.
    for (const PluginDescriptor& d : pluginCatalogEffects())
        if (matches(d))
            return true;
    for (const PluginDescriptor& d : pluginCatalogInstruments())
        if (matches(d))
            return false;
    // With no match and no path the answer is false, which sends the caller down the instrument
    // branch.
    return !path.isEmpty() && pluginKindForPath(path) == 1;
}

} // namespace

// Sets the panel's callbacks first and builds the panel from its host widgets last, so the
// callbacks are in place for whatever the build itself calls. Does nothing without a panel.
void MainWindow::buildBrowserPanel(QWidget* files, QWidget* pluginsPage)
{
    BrowserPanel* panel = browserPanel;
    if (!panel)
        return;
    // The callbacks are kept by the panel and may run late; the guarded pointer turns null when
    // the window is destroyed, where a plain this would dangle.
    QPointer<MainWindow> self(this);
    // An effect goes on the selected track (else the first); the linear and simple workflows
    // place an instrument on the pattern's track first.
    panel->activatePlugin = [self](const QString& path, const QString& id) {
        if (!self || !self->pluginController())
            return;
        if (activatesAsEffect(path, id))
            self->pluginController()->loadPlugin(path, windowEffectTrack(*self), id);
        else if (!self->loadInstrumentOnFreeTrack(path, id))
            self->pluginController()->loadPlugin(path, -1, id);
    };
    panel->openPluginSearch = [self] {
        // The zero timer lets the browser's current event handler return before the search opens.
        // The window may be gone by then, so it is checked when the timer fires.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->showPluginSpotlight();
        });
    };
    panel->saveToLibrary = [self](const QString& path) {
        // The library widget is looked up at the time of the call, because this callback is set
        // before the library page is made further down. The entries of the call table may be empty
        // and are tested as well.
        QWidget* library = self && self->browserPanel ? self->browserPanel->hosts.library : nullptr;
        // The suggested name loses its last suffix only: "loop.v2.wav" is saved as "loop.v2".
        if (library && librarytab::calls().save)
            librarytab::calls().save(library, path, QFileInfo(path).completeBaseName());
    };
    panel->removeFromLibrary = [self](const QString& path) {
        QWidget* library = self && self->browserPanel ? self->browserPanel->hosts.library : nullptr;
        if (library && librarytab::calls().remove)
            librarytab::calls().remove(library, path);
    };
    panel->isInLibrary = [self](const QString& path) {
        QWidget* library = self && self->browserPanel ? self->browserPanel->hosts.library : nullptr;
        return library && librarytab::calls().holds && librarytab::calls().holds(library, path);
    };
    panel->themeApplied = [self] {
        if (self)
            self->refreshTheme();
    };
    panel->openPackageSettings = [self] {
        if (self)
            self->openSettings(QStringLiteral("Packages"));
    };
    panel->getExtensions = [] { Actions::trigger(QStringLiteral("extensions.get")); };
    panel->setPluginIsolation = [self](const QString& path, bool separate) {
        if (self)
            self->notePluginIsolationChanged(path, separate);
    };
    panel->applyBuiltInLayout = [self](const QString& name) {
        if (!self)
            return;
        // The built-in layout is named active and the package layout's id cleared before the
        // switch, so code that runs during it finds one active layout, not two.
        setActiveBuiltInLayout(name);
        Packages::setActiveLayoutId(QString());
        self->applyBuiltInLayout(name);
    };
    panel->applyPackageLayout = [self](const QString& id) {
        if (self)
            self->applyPackageLayout(id);
    };
    panel->applyThemePackage = [self](const QString& id) {
        QString error;
        // The reason comes from the failure paths of applyThemePackageLive, which fill the text
        // before they return false.
        if (self && !self->applyThemePackageLive(id, &error))
            self->showToast(QStringLiteral("Theme not applied: %1").arg(error), 4500);
    };
    panel->pinnedFolders = [] { return favourites::favoriteFolders(); };
    panel->newWorkspacePackage = [self] {
        if (self)
            packagecommands::newLayoutPackageFromWorkspace(*self);
    };

    // Timing starts after the callbacks are set, so the marks cover the library page and the
    // panel's build.
    startup::TimingScope timing(QStringLiteral("ui.rightbar"), 2);
    BrowserPanel::Hosts hosts;
    hosts.files = files;
    hosts.plugins = pluginsPage;
    // The library page is optional: it is made only when a factory is registered.
    if (librarytab::factory())
        hosts.library = librarytab::factory()(panel);
    timing.mark(QStringLiteral("library"));
    // The plug-ins tab has to exist by now, or the panel is built without being handed its header
    // button and active block.
    if (PluginsTab* tab = pluginController() ? pluginController()->pluginsTab : nullptr) {
        hosts.activeHeader = tab->activeHeaderButton;
        hosts.activeSection = tab->activeBlock;
    }
    panel->build(hosts);
    timing.mark(QStringLiteral("browser-build"));
}

// Puts a theme package on without a restart. Checking and reading come first, so a failure returns
// false with the current theme still in place; only a parsed palette leads on to the fade, the
// stored setting and the new appearance. The error pointer may be null.
bool MainWindow::applyThemePackageLive(const QString& packageId, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* package = Packages::findById(packages, packageId);
    if (!package || !package->providesTheme() || !package->usable() || Packages::inSafeMode())
        return fail(QStringLiteral("that theme package is not available (disabled, broken or safe mode)"));
    QFile file(package->themeJsonPath());
    // These bytes serve noteOwnWrite only, as readThemeJson takes the path and not the bytes. A
    // file that cannot be opened leaves them empty.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QString name;
    ThemePalette palette;
    if (!readThemeJson(package->themeJsonPath(), name, palette))
        return fail(QStringLiteral("theme.json could not be read (is it valid JSON?)"));
    // What is applied now is no edit for the live reload.
    noteOwnWrite(package->themeJsonPath(), bytes);
    // The fade is started while the windows still wear the old colours, before the palette is
    // replaced.
    themeswitch::fadeAllWindows();
    // A theme file without a name takes the package's.
    theme::setCurrentTheme(palette, name.isEmpty() ? package->name : name);
    app::openSettings()->setValue(settingskey::activeTheme, package->id);
    theme::applyAppearance(packages);
    storeThemeSettings();
    // Comes after the palette, the setting and the appearance are in place, so the window is
    // refreshed from the finished state.
    refreshTheme();
    return true;
}
