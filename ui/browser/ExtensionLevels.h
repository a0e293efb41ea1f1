#pragma once
// What the browser's Extensions, Layouts, Get Extensions and Themes levels
// share with the extension layer: the store's outcome and expectation
// records, the listener interface of the shelves, and the hooks the
// extension layer fills (it comes later in the layer order). An empty hook
// leaves its part out. [[ gui_thread ]]

#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemePalette.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <QPointer>

class BrowserPanel;
class QPainter;
class QRect;
class QWidget;

namespace extstore {

class Store;

/** What the list says of the running download; an empty id or version is not checked. */
struct Expect
{
    QString id;
    QString version;
    QString kind;       // "reviewed", "community" or "link"
    QString source;     // the entry's source, or owner/repo@tag of a link
    QByteArray sha256;  // 32 raw bytes; empty for a link
};

/** How one download-and-install ended. */
struct Outcome
{
    bool installed = false;
    bool declined = false;
    bool updated = false;
    bool asked = false;
    QString id;
    QString name;
    QString error;
    QString scriptError;
};

} // namespace extstore

namespace extshelf {

/** Told of the store's list changes, download progress and install ends. */
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void listChanged() = 0;
    virtual void downloadProgress(const QString& id, double fraction) = 0;
    virtual void installFinished(const QString& id, const extstore::Outcome& outcome) = 0;
};

} // namespace extshelf

namespace browserext {

struct Hooks
{
    /** Makes the panel's store, owned by the panel, with its four callbacks set. */
    std::function<extstore::Store*(BrowserPanel& panel)> makeStore;
    std::function<void(extstore::Store* store, bool force)> fetchList;
    /** The shelf on the store (an extshelf::Listener widget). */
    std::function<QWidget*(extstore::Store* store, QWidget* parent, std::function<void()> openStore)> makeShelf;
    /** The failure recorded for a package's script, empty when none. */
    std::function<QString(const QString& id)> scriptError;
    std::function<bool(const QString& id)> scriptLoaded;
    /** Writes a package as one archive; the error text, empty on success. */
    std::function<QString(const Packages::Package& package, const QString& target)> exportPackage;
    /** Opens the extension store over the main window. */
    std::function<void(QWidget* mainWindow)> openStore;
};

Hooks& hooks();

} // namespace browserext

/** The position of a theme name in the theme order (0 to 18), or 100. */
int themeSortIndex(const QString& name);

namespace browsernav {

class NavCard;

/** The miniature of a theme's colours (and its wallpaper, when it names one). */
std::function<void(QPainter&, const QRect&)> themePreviewPainter(const ThemePalette& palette);

} // namespace browsernav

/** Applies a built-in theme from the Themes level: forgets the theme
    package, fades, makes the palette current, applies and saves it. */
void applyBuiltInThemeFromBrowser(BrowserPanel* panel, int kind);

/** Asks for a target and saves the package as one ".mvpkg" file. */
void shareThemePackage(QWidget* parent, const Packages::Package& package, const QString& suggestedName);

/** The file name a share proposes: letters, digits, "-" and "_" kept, others "-". */
QString shareFileName(const Packages::Package& package, const QString& suggestedName);

/** Test seams of the share: the target chooser (a file dialog) and the report (a message box). */
std::function<QString(QWidget* parent, const QString& proposed)>& shareTargetChooser();
std::function<void(QWidget* parent, bool ok, const QString& text)>& shareReporter();

/** Fills the Extensions card's shelf from a worker: the stock themes' swatches
    (the current theme's when none) and the package count. */
void startThemeSwatchJob(QPointer<browsernav::NavCard> card);
