#pragma once
// The theme chip at the foot of the start screen's sidebar, the popover it
// opens (a stand-in chooser: one preview per theme, the store's themes, a
// status line) and the process-wide theme list cache behind the popover:
// one mutex, a generation counter, lists built on the global pool. The
// list itself is read-only once built. [[ gui_thread ]] except the builders.

#include "ui/startscreen/StartControls.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemePalette.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace extstore { class Store; }

namespace welcomecard {

/** One theme the packages offer. */
struct ThemeEntry
{
    QString packageId;
    QString name;
    ThemePalette palette;
    bool builtIn = false;
};

/** The packages holding a theme.json, without duplicate names, by built-in rank then name. */
QList<ThemeEntry> collectThemes(const Packages::PackageList& packages);

} // namespace welcomecard

/** 0 to 18 for the built-in theme names (an " (Old Theming)" ending ignored), else 100. */
int builtInThemeRank(const QString& name);

/** Starts a pool build of the list for the ratio unless one is current or under way. */
void warmThemeListPreviews(qreal ratio);

/** Forgets the cached list; a build under way is dropped when it ends. */
void dropThemeListPreviews();

namespace themeswitch {

struct ThemeList
{
    Packages::PackageList packages;
    QList<welcomecard::ThemeEntry> themes;
    QList<QImage> previews;
    QSize previewSize;
};

/** (round(115.5 r), round(58 r)). */
QSize previewSizeFor(qreal ratio);

std::shared_ptr<const ThemeList> buildThemeList(const QSize& previewSize);
std::shared_ptr<const ThemeList> cachedThemeList(qreal ratio);

/** Test seams: lists built so far, and a call made at the start of every pool build. */
int buildCount();
std::function<void()>& poolBuildGate();

class ThemeChip : public QAbstractButton
{
public:
    explicit ThemeChip(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    startpage::HoverFade hover;
    bool open = false;
    /** Whether the start screen shows a wallpaper picture behind the chip. */
    bool overWallpaper = false;
    /** Whether the "Theme" label fits beside the name at this width. */
    bool labelShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

/** The theme chooser over the chip; deletes itself when closed. */
class Popover : public QWidget
{
public:
    Popover(QWidget* parent, extstore::Store* store);
    ~Popover() override;

    extstore::Store* store = nullptr;
    std::shared_ptr<const ThemeList> list;
    /** Store themes as (catalogue index, name), filled at each layout. */
    QList<std::pair<int, QString>> storeThemes;
    QString busyId;
    double progress = 0.0;
    QString statusText;
    QPointer<QWidget> anchor;
    std::function<bool(const QString& packageId)> pickInstalled;
    std::function<void(int index)> pickStore;
    std::function<void()> closed;

    void reload();
    void relayout();
    QRect tileRect(int index) const;
    QRect storeRowRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

/** The store's themes as (index, name); the extension layer fills it. */
std::function<QList<std::pair<int, QString>>(extstore::Store* store)>& storeThemesHook();

} // namespace themeswitch
