// The window's centre: the pages of the centre stack, the browser and plug-in
// panes, the piano-roll and song workspaces, the clip-launcher page or its
// placeholder, the editing toolbar's visibility and the layout report that
// the window-shot run writes.
#include "ui/mainwindow/MainWindow.h"
#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/layout/SidebarNews.h"
#include "ui/browser/library/LibraryTab.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/shared/ExtensionPages.h"

#include "ui/browser/BrowserPanel.h"
#include "ui/browser/FavouriteFolders.h"
#include "ui/browser/FilesPane.h"
#include "services/diag/TimingScope.h"
#include "ui/browser/PluginsTab.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The two pane widths are used only when the sidebar comes back at zero width; kPartnerMinimum is
// the least width setPaneWidth() asks for the pane that gives up the room.
constexpr int kBrowserWidth = 320;
constexpr int kPluginsWidth = 340;
constexpr int kPartnerMinimum = 200;

// isAncestorOf() is false for the widget itself, so a pane that holds the focus directly needs its
// own test.
bool holdsFocus(const QWidget* pane)
{
    const QWidget* focus = QApplication::focusWidget();
    return pane && focus && (focus == pane || pane->isAncestorOf(focus));
}

// A pane can be visible to Qt and still have no width in the splitter. Such a pane counts as
// closed here, so a toggle opens it instead of hiding it.
bool paneShowing(const QWidget* pane)
{
    return pane && pane->isVisible() && pane->width() > 0;
}

// Copies the application font, so the family follows it and only the size and weight change. The
// size is in pixels, not points.
QFont interfaceFont(int pixels, int weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

// Returns the pane itself, not an index, or null when there is no splitter or no pane of that
// name. The result may go straight to setPaneWidth(), which does nothing on a null pane or
// partner.
QWidget* MainWindow::paneIndexInSplitter(const QString& name) const
{
    if (!workspaceSplitter)
        return nullptr;
    // The sidebar's object name is "RightSidebarPanel", so the search by name below would not find
    // it under "browser".
    if (name == QLatin1String("browser"))
        return rightSidebar;
    for (int i = 0; i < workspaceSplitter->count(); ++i)
        if (QWidget* w = workspaceSplitter->widget(i); w && w->objectName() == name)
            return w;
    return nullptr;
}

// Moves width between two panes and leaves the others' sizes as they were. Closing a 320 px pane
// beside a 900 px partner gives 0 and 900 + 320 - 0 = 1220. Opening it at 320 beside a 400 px
// partner would leave 80, so the partner is given 200; the sizes then add up to more than the
// splitter has, and QSplitter scales them to fit.
void MainWindow::setPaneWidth(QSplitter* splitter, QWidget* pane, QWidget* partner, int width)
{
    if (!splitter || !pane || !partner)
        return;
    // indexOf() gives -1 for a widget outside this splitter, which must not reach the list of
    // sizes as an index.
    const int p = splitter->indexOf(pane);
    const int q = splitter->indexOf(partner);
    if (p < 0 || q < 0)
        return;
    QList<int> sizes = splitter->sizes();
    const int old = sizes[p];
    sizes[p] = width;
    sizes[q] = std::max(kPartnerMinimum, sizes[q] + old - width);
    splitter->setSizes(sizes);
}

// Call this before hiding the pane: Qt moves the focus on by itself when a focused widget is
// hidden, and the test for focus inside the pane would then come too late.
void MainWindow::takeFocusOutOf(QWidget* pane)
{
    if (pane && holdsFocus(pane) && timeline)
        timeline->setFocus(Qt::OtherFocusReason);
}

void MainWindow::toggleBrowser()
{
    QWidget* pane = rightSidebar;
    if (!pane || !workspaceSplitter)
        return;
    // Without a timeline pane the partner is null: the sidebar still shows and hides, but no
    // widths are moved.
    QWidget* partner = paneIndexInSplitter(QStringLiteral("timeline"));
    if (paneShowing(pane)) {
        takeFocusOutOf(pane);
        setPaneWidth(workspaceSplitter, pane, partner, 0);
        pane->hide();
        return;
    }
    pane->show();
    // A width that is still there is kept. value() also gives 0 when the pane is not in the
    // splitter, and setPaneWidth() then returns without a change.
    if (workspaceSplitter->sizes().value(workspaceSplitter->indexOf(pane)) == 0)
        setPaneWidth(workspaceSplitter, pane, partner, kBrowserWidth);
}

// Shares the sidebar with toggleBrowser(), so it closes the sidebar only when the plug-ins level
// is what the user sees. With the sidebar open on another tab or level, it switches to the
// plug-ins instead.
void MainWindow::togglePlugins()
{
    QWidget* pane = rightSidebar;
    if (!pane || !workspaceSplitter)
        return;
    QWidget* partner = paneIndexInSplitter(QStringLiteral("timeline"));
    if (paneShowing(pane) && sidebarTabs && sidebarTabs->currentIndex() == 0 && browserPanel
        && browserPanel->pluginsLevelOnTop()) {
        takeFocusOutOf(pane);
        setPaneWidth(workspaceSplitter, pane, partner, 0);
        pane->hide();
        return;
    }
    pane->show();
    // Tab 0 is the browser, because setupRightSidebar() adds it first; the plug-ins level lies
    // inside that tab.
    if (sidebarTabs)
        sidebarTabs->setCurrentIndex(0);
    if (browserPanel)
        browserPanel->openPluginsLevel();
    // A sidebar already open at 320 px stays at 320; the plug-ins width applies only to one that
    // comes up from zero.
    if (workspaceSplitter->sizes().value(workspaceSplitter->indexOf(pane)) == 0)
        setPaneWidth(workspaceSplitter, pane, partner, kPluginsWidth);
}

void MainWindow::openCustomizeArea()
{
    if (!rightSidebar || !browserPanel)
        return;
    // An invisible sidebar fails paneShowing(), so toggleBrowser() can only take its opening
    // branch here.
    if (!rightSidebar->isVisible())
        toggleBrowser();
    if (sidebarTabs)
        sidebarTabs->setCurrentIndex(0);
    browserPanel->openCustomizeSection();
}

// Stays true during a closing slide, since hideBottomPane() hides the host itself only when no
// slide is running.
bool MainWindow::bottomPaneShowing() const
{
    return bottomPaneHost && bottomPaneHost->isVisible();
}

void MainWindow::togglePianoRoll()
{
    if (centreStack && centreStack->currentWidget() == pianoRoll)
        leavePianoRollWorkspace();
    else
        showPianoRollWorkspace(true);
}

// Moves the roll into the centre stack. With fromPage set, it first records where
// leavePianoRollWorkspace() should go back to; without it, an earlier record is left as it is.
void MainWindow::showPianoRollWorkspace(bool fromPage)
{
    if (!centreStack || !pianoRoll)
        return;
    maybeHintTypingKeyboard();
    // Asking again while the roll is already in the centre must not record the roll as its own
    // page to return to.
    if (fromPage && centreStack->currentWidget() != pianoRoll) {
        pageBeforePianoRoll = centreStack->currentWidget();
        // Read before the pane is closed below: without a slide the host is hidden at once, and
        // the answer would then be false.
        reopenRollInBottomPane = pianoRollInBottomPane && bottomPaneShowing();
    }
    if (bottomPaneShowing())
        hideBottomPane();
    setTransportMode(QStringLiteral("pattern"));
    if (pianoRollView)
        pianoRollView->setDocked(false);
    centreStack->setCurrentWidget(pianoRoll);
    detachExtendBar();
    // Comes after the page switch, because the toolbar's state is worked out from the stack's
    // current page.
    updateEditingToolbar();
}

// Goes back by one of three routes: to the mixer through its own layout, straight to another page
// still in the stack, or to the song workspace. Only the last reopens the roll in the bottom pane.
void MainWindow::leavePianoRollWorkspace()
{
    // Both records are taken and cleared together, so they serve one return only and cannot steer
    // a later one. The QPointer is null if the page has been destroyed since.
    QPointer<QWidget> before = std::exchange(pageBeforePianoRoll, nullptr);
    const bool reopen = std::exchange(reopenRollInBottomPane, false);
    QWidget* mixer = mixerViewWidget.data();
    if (before && before == mixer && mixerShown && mixerViewState == 1) {
        setTransportMode(QStringLiteral("song"));
        applyMixerLayout();
        return;
    }
    // The timeline page is left out so that it goes through showSongWorkspace() below, as does a
    // mixer that failed the test above. A page that has left the stack ends up there too.
    if (before && before != timelinePage && before != mixer && before != pianoRoll && centreStack
        && centreStack->indexOf(before) >= 0) {
        setTransportMode(QStringLiteral("song"));
        attachExtendBar();
        centreStack->setCurrentWidget(before);
        updateEditingToolbar();
        return;
    }
    // Also the way back when no page was recorded.
    showSongWorkspace();
    if (reopen && pianoRollPage)
        openBottomPane(pianoRollPage);
}

// Keeps no state of its own: with the bottom pane open, the first call closes the pane and a later
// one brings up the timeline page.
void MainWindow::toggleTimeline()
{
    showSongWorkspace();
}

// Works in two steps. While the bottom pane shows, it only closes the pane and leaves the centre
// page and transport mode alone; otherwise it switches to the timeline page.
void MainWindow::showSongWorkspace()
{
    if (bottomPaneShowing()) {
        hideBottomPane();
        return;
    }
    setTransportMode(QStringLiteral("song"));
    if (centreStack && timelinePage)
        centreStack->setCurrentWidget(timelinePage);
    attachExtendBar();
    updateEditingToolbar();
    if (QWidget* viewport = timelineViewport())
        viewport->update();
}

void MainWindow::toggleStepSequencer()
{
    stepseqwin::toggle(*this);
}

// Returns false, with nothing changed, when the id is unknown or its widget is missing or not in
// the stack. openClipLauncher() relies on that to fall back to its placeholder.
bool MainWindow::openExtensionPage(const QString& id)
{
    const auto it = extensionPages.constFind(id);
    if (it == extensionPages.constEnd() || !it->widget || !centreStack || centreStack->indexOf(it->widget) < 0)
        return false;
    if (bottomPaneShowing())
        hideBottomPane();
    centreStack->setCurrentWidget(it->widget);
    updateEditingToolbar();
    const extpanels::PagePanels::Page* page = nullptr; // the latest record of the id
    // There is no break on purpose of the rule above: a later record with the same id replaces an
    // earlier match. The pointer refers into the list and is used only within this call.
    for (const extpanels::PagePanels::Page& p : pagePanels.pages)
        if (p.id == id)
            page = &p;
    // A page without a record or with an empty title is shown by its id, so an untitled "demo"
    // reads "Page: demo".
    const QString text = QStringLiteral("Page: %1").arg(page && !page->title.isEmpty() ? page->title : id);
    statusText = text;
    if (engineStatusLabel)
        engineStatusLabel->setText(text);
    return true;
}

void MainWindow::addExtensionPage(const QString& id, QWidget* page, bool wantsMixer)
{
    if (!centreStack || !page)
        return;
    // A second call with the same id replaces the record, and the check below keeps a widget
    // already in the stack from being added twice.
    extensionPages.insert(id, { page, wantsMixer });
    if (centreStack->indexOf(page) < 0)
        centreStack->addWidget(page);
    // Told last, when the id can be looked up and the widget is in the stack, which is what
    // openExtensionPage() needs.
    extpages::pageAdded(*this, id);
}

// Prefers the registered extension page. Failing that, it builds a placeholder on first use and
// keeps it for later calls.
void MainWindow::openClipLauncher()
{
    if (openExtensionPage(QString::fromLatin1(kClipLauncherPageId)))
        return;
    if (!centreStack)
        return;
    if (!clipLauncherPlaceholder) {
        auto* page = new QWidget(centreStack);
        page->setObjectName(QStringLiteral("ClipLauncherPlaceholder"));
        page->setAttribute(Qt::WA_StyledBackground);
        applyThemeTemplate(page, QStringLiteral(
            "#ClipLauncherPlaceholder { background-color: ${workspaceBg}; }"
            "#ClipLauncherPlaceholder QLabel { background: transparent; }"
            "#ClipLauncherPlaceholder QLabel#Title { color: ${textBright}; }"
            "#ClipLauncherPlaceholder QLabel#Body { color: ${textSecondary}; }"));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(40, 40, 40, 40);
        // The stretches of 2 and 3 put the text a little above the middle: of 500 px spare height,
        // 200 go above it and 300 below.
        layout->addStretch(2);
        auto* title = new QLabel(QStringLiteral("Clip Launcher"), page);
        title->setObjectName(QStringLiteral("Title"));
        title->setFont(interfaceFont(20, 500));
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        layout->addSpacing(12);
        auto* body = new QLabel(page);
        body->setObjectName(QStringLiteral("Body"));
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignCenter);
        body->setMaximumWidth(560);
        body->setFont(interfaceFont(13, 400));
        body->setTextFormat(Qt::PlainText);
        // A row around the body keeps its wrapped height right at its 560 px.
        auto* bodyRow = new QHBoxLayout;
        bodyRow->addStretch(1);
        bodyRow->addWidget(body, 100);
        bodyRow->addStretch(1);
        layout->addLayout(bodyRow);
        layout->addStretch(3);
        centreStack->addWidget(page);
        clipLauncherPlaceholder = page;
    }
    // Set on each opening, not only when the page is built, so the text follows the current answer
    // of scriptingEnabled().
    if (auto* body = clipLauncherPlaceholder->findChild<QLabel*>(QStringLiteral("Body")))
        body->setText(skinparts::scriptingEnabled()
            ? QStringLiteral("The Clip Launcher is still in development and may have many issues.\n\nIt is an extension "
                             "page, and its package (com.morvellan.clip-launcher) is not running. It may be switched off "
                             "in Settings > Packages, or its script may have failed to start: the Extension Console says "
                             "which.")
            : QStringLiteral("The Clip Launcher is still in development and may have many issues.\n\nIt is an extension "
                             "page, and extensions are switched off in this session.\n\nTo switch them on, quit Morvellan, "
                             "remove the environment variable MORVELLAN_EXTENSIONS=0 and start it again. The launcher comes "
                             "with Morvellan; there is nothing to install."));
    if (bottomPaneShowing())
        hideBottomPane();
    centreStack->setCurrentWidget(clipLauncherPlaceholder);
    updateEditingToolbar();
}

// True for the placeholder as well as for the real extension page.
bool MainWindow::clipLauncherShowing() const
{
    if (!centreStack)
        return false;
    QWidget* current = centreStack->currentWidget();
    // The test for a current page matters: with an empty stack and no placeholder yet, both
    // pointers are null and would compare equal.
    if (current && current == clipLauncherPlaceholder.data())
        return true;
    const auto it = extensionPages.constFind(QString::fromLatin1(kClipLauncherPageId));
    return current && it != extensionPages.constEnd() && it->widget == current;
}

// Hides the toolbar on the mixer, the launcher placeholder and extension pages, and shows it
// elsewhere, also when the stack has no current page. Call it after a page switch, as it reads the
// current page.
void MainWindow::updateEditingToolbar()
{
    if (!editingToolbar || !centreStack)
        return;
    QWidget* current = centreStack->currentWidget();
    bool extension = false;
    for (const ExtensionPage& page : extensionPages)
        extension = extension || (current && page.widget == current);
    const bool visible = !current
        || (current != mixerViewWidget.data() && current != clipLauncherPlaceholder.data() && !extension);
    editingToolbar->setVisible(visible);
    // The mode is worked out only for a visible toolbar; a hidden one keeps its last value. The
    // roll counts whether it fills the centre or sits in the open bottom pane.
    if (visible)
        editingToolbarRollMode = current == pianoRoll || (bottomPaneShowing() && pianoRollInBottomPane);
}

// Binds the bar to the timeline through a dynamic property; detachExtendBar() overwrites the same
// property with null.
void MainWindow::attachExtendBar()
{
    if (!scrollExtendBar)
        return;
    scrollExtendBar->setProperty("morvellanBoundView", QVariant::fromValue<QObject*>(timeline.data()));
    scrollExtendBar->update();
    if (timeline)
        timeline->update();
}

void MainWindow::detachExtendBar()
{
    if (!scrollExtendBar || !pianoRoll)
        return;
    // A typed null keeps the property in place with a QObject* value. Setting an invalid QVariant
    // would remove the property instead.
    scrollExtendBar->setProperty("morvellanBoundView", QVariant::fromValue<QObject*>(nullptr));
    scrollExtendBar->update();
}

// Writes a picture of the window to the path and the measurements beside it: "shot.png" gives
// "shot.png" and "shot.png.txt". Returns true only if both were written in full.
bool MainWindow::writeLayoutReport(const QString& path, bool quit)
{
    QString text;
    QTextStream out(&text);
    out << "window " << width() << 'x' << height() << " dpr " << devicePixelRatioF() << '\n';
    const QRect frame = frameGeometry();
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    const QSize minHint = minimumSizeHint();
    out << "frame " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height() << " available "
        << available.x() << ',' << available.y() << ' ' << available.width() << 'x' << available.height()
        << " maximized " << (isMaximized() ? 1 : 0) << " minHint " << minHint.width() << 'x' << minHint.height()
        << " min " << minimumWidth() << 'x' << minimumHeight() << '\n';
    out << "theme " << theme::currentThemeName() << '\n';
    QScrollBar* tv = timelineVerticalBar();
    QWidget* tvp = timelineViewport();
    if (timeline && trackHeaderList && tv && tvp) {
        QScrollBar* hv = trackHeaderList->verticalScrollBar();
        out << "vscroll timeline " << tv->value() << '/' << tv->maximum() << " viewport " << tvp->height()
            << "  headers " << hv->value() << '/' << hv->maximum() << " viewport "
            << trackHeaderList->viewport()->height() << '\n';
    }
    for (int i = 0; workspaceSplitter && i < workspaceSplitter->count(); ++i) {
        QWidget* w = workspaceSplitter->widget(i);
        // Uses the same short name for the sidebar as paneIndexInSplitter(), in place of its
        // object name.
        const QString name = w == rightSidebar ? QStringLiteral("browser") : w->objectName();
        out << "pane " << i << ' ' << name << " visible=" << (w->isVisible() ? 1 : 0) << " x=" << w->x()
            << " w=" << w->width() << '\n';
    }
    for (const char* name : { "TopBarLeft", "TopBarCenter", "TopBarRight", "TransportModeGroup", "TransportCapsule" }) {
        // The search goes through all levels of children, so a name can give no line, one or
        // several; hidden widgets are left out.
        for (QWidget* w : findChildren<QWidget*>(QLatin1String(name))) {
            if (!w->isVisible())
                continue;
            // x is measured from the window's left edge, not from the widget's parent, so the
            // bars' positions can be compared directly.
            out << name << " x=" << w->mapTo(this, QPoint(0, 0)).x() << " w=" << w->width()
                << " hint=" << w->sizeHint().width() << " min=" << w->minimumSizeHint().width() << '\n';
        }
    }
    out.flush();
    bool ok = false;
    QFile file(path + QStringLiteral(".txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Compares bytes with bytes: the UTF-8 form can be longer than the string's character
        // count. A failed write returns -1 and so fails the test too.
        ok = file.write(text.toUtf8()) == text.toUtf8().size();
        file.close();
    }
    // grab() stands before the && so that the picture is still saved when the text file failed.
    ok = grab().save(path) && ok;
    // Posted to the event loop so that this call returns to its caller before the application
    // exits; the result becomes exit code 0 or 1.
    if (quit)
        QTimer::singleShot(0, qApp, [ok] { QCoreApplication::exit(ok ? 0 : 1); });
    return ok;
}

// Needs workspaceSplitter to exist already, since the finished sidebar is added to it at the end.
void MainWindow::setupRightSidebar()
{
    rightSidebar = new QWidget(this);
    rightSidebar->setObjectName(QStringLiteral("RightSidebarPanel"));
    applyThemeTemplate(rightSidebar, QStringLiteral("#RightSidebarPanel { background-color: ${panelBg}; border-left: 1px solid "
                                                    "${if controls.style=kit}${border}${else}${borderSubtle}${end}; }"));
    auto* layout = new QVBoxLayout(rightSidebar);
    // The 1 px on the left leaves the style sheet's border uncovered by the tabs.
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);
    sidebarTabs = new QTabWidget(rightSidebar);
    sidebarTabs->setObjectName(QStringLiteral("RightSidebarTabs"));
    // Lets a drag held over a tab bring that tab to the front, so its content can be reached as a
    // drop target; the bar has to accept drops for this.
    sidebarTabs->tabBar()->setChangeCurrentOnDrag(true);
    sidebarTabs->tabBar()->setAcceptDrops(true);
    sidebarTabs->setAcceptDrops(true);
    applyThemeTemplate(sidebarTabs, QStringLiteral(
        "#RightSidebarTabs::pane { border: none; background: ${panelBg}; }"
        "${if controls.style=kit}#RightSidebarTabs QTabBar::tab { padding: 8px 16px; font-size: 13px; font-weight: 500; }"
        "${else}#RightSidebarTabs QTabBar { background: transparent; }"
        "#RightSidebarTabs QTabBar::tab { background: transparent; color: ${textMuted}; padding: 8px 16px;"
        " font-size: 13px; border: none; border-bottom: 2px solid transparent; }"
        "#RightSidebarTabs QTabBar::tab:selected { color: ${accentCyan}; border-bottom: 2px solid ${accentCyan}; }"
        "#RightSidebarTabs QTabBar::tab:hover { color: ${textSecondary}; }${end}"));
    browserPanel = new BrowserPanel(sidebarTabs);
    // Must stay the first tab: togglePlugins() and openCustomizeArea() select the browser by index
    // 0.
    sidebarTabs->addTab(browserPanel, QStringLiteral("Browser"));
    startup::TimingScope timing(QStringLiteral("ui.rightbar"), 2);
    timing.mark(QStringLiteral("browserpanel"));
    // The files pane, the plug-ins page and the library panel are the browser's sections.
    auto* files = new filestree::FilesPane(browserPanel);
    files->setObjectName(QStringLiteral("FilesTab"));
    timing.mark(QStringLiteral("filemodel"));
    // The pane reaches the favourites and the status line through these callbacks; three of them
    // capture the window, which therefore has to outlive their use.
    files->favorites = [] { return favourites::favoriteFolders(); };
    files->addFavorite = [this](const QString& folder) { return addFavoriteFolder(folder); };
    files->removeFavorite = [this](const QString& folder) { removeFavoriteFolder(folder); };
    files->status = [this](const QString& text) { flashStatus(text); };
    connect(files->tree, &QTreeView::doubleClicked, this, &MainWindow::onFileBrowserDoubleClicked);
    files->setPinnedFolders(favourites::favoriteFolders());
    timing.mark(QStringLiteral("files-rest"));
    auto* pluginsPage = new QWidget(browserPanel);
    pluginsPage->setObjectName(QStringLiteral("PluginsTab"));
    auto* pluginsLayout = new QVBoxLayout(pluginsPage);
    pluginsLayout->setContentsMargins(0, 0, 0, 0);
    pluginsLayout->setSpacing(0);
    pluginController()->setupPluginsBrowserTab(pluginsPage, pluginsLayout);
    timing.mark(QStringLiteral("plugins-tab"));
    buildBrowserPanel(files, pluginsPage);
    // The news tab is optional: without a factory the sidebar has the browser tab alone.
    if (sidebarnews::factory())
        sidebarTabs->addTab(sidebarnews::factory()(sidebarTabs), QStringLiteral("Morvellan News"));
    timing.mark(QStringLiteral("news"));
    // The panel is the context object of both connections, so Qt drops them when it is destroyed
    // and the lambdas cannot run on a dead panel.
    connect(pluginController(), &PluginController::pluginPreviewsChanged, browserPanel,
            [this] { browserPanel->refreshPluginListOnTop(); });
    connect(pluginController(), &PluginController::pluginScanActivityChanged, browserPanel,
            [this] { browsernav::setPluginActivityText(browserPanel, pluginScanFooterText()); });
    layout->addWidget(sidebarTabs);
    workspaceSplitter->addWidget(rightSidebar);
}
