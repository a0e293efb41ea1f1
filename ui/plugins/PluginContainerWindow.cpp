#include "ui/plugins/PluginContainerWindow.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/kit/TransportKnob.h"
#include "ui/plugins/PluginTabMenu.h"
#include "ui/plugins/StretchGrip.h"
#include "ui/plugins/StretchPictures.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchResizeGhost.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cmath>

namespace {

// Null without an application object or when Qt runs on a platform other than X11, so callers must
// test the result before making xcb calls.
xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Expands one skin part for a single unconditional state, named "rest", so the frame looks the
// same whether hovered, pressed or disabled.
QString skinFrame(const char* part, const QString& selector, const QString& insets, const QString& parameter)
{
    return expandSkinMarkup(part, selector, QString(), insets, {{QString(), QStringLiteral("rest")}}, parameter,
                            QString(), QString());
}

} // namespace

// ---- native surface -----------------------------------------------------------------------------

NativePluginSurface::NativePluginSurface(QWidget* parent) : QWidget(parent)
{
    // The attributes go before winId(), which creates the window. Without
    // WA_DontCreateNativeAncestors, making this widget native would turn its parents native too;
    // the paint attributes keep Qt from filling a background over what the editor draws.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const WId id = winId(); // made at once
    if (xcb_connection_t* c = x11Connection()) {
        // Black until the editor paints; the server clears exposes with it.
        const std::uint32_t black = 0;
        // xcb only queues requests, so the flush is what sends the new background to the server
        // now, before the window is redirected.
        xcb_change_window_attributes(c, xcb_window_t(id), XCB_CW_BACK_PIXEL, &black);
        xcb_flush(c);
        pluginui::redirectNativeWindow(std::uint32_t(id));
    }
}

// X11 window ids fit in 32 bits, so narrowing WId loses nothing there. The const_cast is needed
// because winId() may create the window and is therefore not const.
std::uint32_t NativePluginSurface::nativeWindow() const
{
    return std::uint32_t(const_cast<NativePluginSurface*>(this)->winId());
}

bool NativePluginSurface::nativeEvent(const QByteArray& type, void* message, qintptr* result)
{
    // Swallows expose events for this very window and leaves the rest to Qt. The mask drops the
    // top bit, which marks events sent by another client: a sent expose arrives as 140, and 140 &
    // 0x7f is 12, XCB_EXPOSE.
    if (type == "xcb_generic_event_t" && message) {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_EXPOSE &&
            reinterpret_cast<xcb_expose_event_t*>(event)->window == xcb_window_t(winId())) {
            *result = 0;
            return true; // the background pixel already painted it black
        }
    }
    return QWidget::nativeEvent(type, message, result);
}

// ---- page stack ---------------------------------------------------------------------------------

PluginPageStack::PluginPageStack(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("PluginPageStack"));
    // The size hints below depend on the current page, so the layout has to ask again at each page
    // change.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

// Answers for the current page alone, where QStackedWidget would take the largest of all pages and
// let a big hidden editor hold the window open. Widening to minimumSize() respects a page that was
// given a minimum or fixed size but hints at less.
QSize PluginPageStack::sizeHint() const
{
    if (QWidget* page = currentWidget())
        return page->sizeHint().expandedTo(page->minimumSize());
    return QStackedWidget::sizeHint();
}

QSize PluginPageStack::minimumSizeHint() const
{
    if (QWidget* page = currentWidget())
        return page->minimumSizeHint().expandedTo(page->minimumSize());
    return QStackedWidget::minimumSizeHint();
}

// ---- the window ---------------------------------------------------------------------------------

PluginContainerWindow::PluginContainerWindow(std::int32_t instanceId, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), pluginId(instanceId)
{
    setObjectName(QStringLiteral("PluginContainerWindow"));
    setWindowTitle(QStringLiteral("Plugins"));
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    resize(900, 640);
    // controlsKitSwitch takes two complete templates, one with the skin frame added and one plain;
    // a change to the window's look usually has to be made in both.
    applyThemeTemplate(
        this, controlsKitSwitch(QStringLiteral("#PluginContainerWindow { background: ${panelBg}; border: 1px solid "
                                               "${popupEdge}; }") +
                                    skinFrame("panel.frame", QStringLiteral("#PluginContainerWindow"),
                                              QStringLiteral("1,1,1,1"), QStringLiteral("kind=toolWindow")),
                                QStringLiteral("#PluginContainerWindow { background: ${panelBg}; border: 1px solid "
                                               "${border}; }")));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("PluginTitleBar"));
    m_titleBar->setFixedHeight(26);
    applyThemeTemplate(m_titleBar,
                       controlsKitSwitch(QStringLiteral("#PluginTitleBar { background: ${titleBarBg}; border-bottom: "
                                                        "1px solid ${borderSubtle}; }"),
                                         QStringLiteral("#PluginTitleBar { background: ${trackHeaderTop}; "
                                                        "border-bottom: 1px solid ${border}; }")));
    auto* titleRow = new QHBoxLayout(m_titleBar);
    titleRow->setContentsMargins(10, 0, 4, 0);
    titleRow->setSpacing(6);
    m_titleLabel = new QLabel(QStringLiteral("Plugins"), m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("PluginTitleLabel"));
    applyThemeTemplate(m_titleLabel,
                       QStringLiteral("#PluginTitleLabel { color: ${textBright}; font-family: %1; font-size: 13px;  "
                                      "font-weight: 300; letter-spacing: 0.2px; background: transparent; }")
                           .arg(cssFontFamilies(300)));
    titleRow->addWidget(m_titleLabel, 1);

    m_pitchBox = new QWidget(m_titleBar);
    applyThemeTemplate(m_pitchBox, QStringLiteral("QWidget { background: transparent; }"));
    auto* pitchRow = new QHBoxLayout(m_pitchBox);
    pitchRow->setContentsMargins(0, 0, 0, 0);
    pitchRow->setSpacing(6);
    m_pitchKnob = new TransportKnob(m_pitchBox);
    m_pitchKnob->title = QStringLiteral("PITCH");
    m_pitchKnob->caption = QStringLiteral("Pitch");
    m_pitchKnob->setRange(-24.0, 24.0);
    m_pitchKnob->defaultValue = 0.0;
    m_pitchKnob->setValue(0.0);
    m_pitchKnob->step = 0.25;
    m_pitchKnob->setFixedSize(22, 22);
    m_pitchKnob->setContextMenuPolicy(Qt::CustomContextMenu);
    // Reads bendRange when called rather than storing it, so the text goes stale when the range
    // changes until refreshText() runs, as updatePitchBox does.
    m_pitchKnob->formatter = [this](double v) { return pluginui::pitchKnobText(v, bendRange); };
    m_pitchKnob->popupFormatter = [](double v) { return pluginui::pitchEntryText(v); };
    m_pitchKnob->popupParser = [](const QString& text, double& v) { return pluginui::parsePitchText(text, v); };
    // The knob works in units of 100 cents and the callback takes whole cents: 1.25 becomes 125.
    // Rounding matters because 0.29 * 100 falls just below 29 in floating point and would truncate
    // to 28. A pending tab has active id 0, so nothing is sent for it.
    m_pitchKnob->onValueChanged = [this](double v) {
        const int id = activePluginId();
        if (id > 0 && pitchChanged)
            pitchChanged(id, int(std::lround(v * 100.0)));
    };
    connect(m_pitchKnob, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { openPitchMenu(m_pitchKnob->mapToGlobal(at)); });
    pitchRow->addWidget(m_pitchKnob);
    titleRow->addWidget(m_pitchBox);
    // Stays hidden until updatePitchBox finds an active plug-in for which pitchQuery returns true.
    m_pitchBox->hide();

    m_closeButton = new QToolButton(m_titleBar);
    m_closeButton->setFixedSize(30, 24);
    glyphbutton::install(m_closeButton, QStringLiteral("ui.close"), 16, glyphbutton::Danger, true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(QStringLiteral("Hide this plugin window"));
    {
        const QString extra = QStringLiteral("font-size: 13px; padding: 2px 8px;");
        const QString quiet =
            QStringLiteral("%1 { background-color: transparent; color: ${textSecondary}; border: ${border.width|1px} "
                           "solid transparent; border-radius: ${radius.control|5px}; %2 }%1:hover { "
                           "background-color: ${buttonBg}; border-color: ${buttonBg}; color: ${textBright}; }"
                           "%1:pressed { background-color: ${buttonHover}; border-color: ${buttonHover}; }"
                           "%1:disabled { color: ${textMuted}; }")
                .arg(QStringLiteral("QToolButton"), extra) +
            kit::skinStates("control.quiet", QStringLiteral("QToolButton"), extra, QString());
        const QString classic = QStringLiteral(
            "QToolButton { border: none; background: transparent; color: ${textSecondary};  font-size: 13px; "
            "font-weight: 700; padding: 2px 8px; }QToolButton:hover { background: ${hoverBg}; color: "
            "${textActive}; }");
        // The danger rule is appended last because, between rules of equal weight, the later one
        // wins; put earlier, it would lose to the ordinary hover colours.
        applyThemeTemplate(m_closeButton,
                           controlsKitSwitch(quiet, classic) +
                               QStringLiteral("QToolButton:hover { background: ${danger}; color: ${textOnAccent}; }"));
    }
    connect(m_closeButton, &QToolButton::clicked, this, [this] { pluginui::hideWithFlyAway(this, activePluginId()); });
    titleRow->addWidget(m_closeButton);
    column->addWidget(m_titleBar);

    m_tabStrip = new QWidget(this);
    m_tabStrip->setObjectName(QStringLiteral("PluginTabStrip"));
    applyThemeTemplate(m_tabStrip,
                       controlsKitSwitch(QStringLiteral("#PluginTabStrip { background: ${panelBg}; border-bottom: 1px "
                                                        "solid ${borderSubtle}; }"),
                                         QStringLiteral("#PluginTabStrip { background: ${panelBgAlt}; border-bottom: "
                                                        "1px solid ${border}; }")));
    auto* stripRow = new QHBoxLayout(m_tabStrip);
    stripRow->setContentsMargins(4, 3, 4, 0);
    stripRow->setSpacing(4);
    m_tabBar = new QTabBar(m_tabStrip);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    // Dragging reorders the bar by itself; onTabMoved then repeats the move on the list and the
    // stack.
    m_tabBar->setMovable(true);
    m_tabBar->setUsesScrollButtons(true);
    applyThemeTemplate(
        m_tabBar,
        controlsKitSwitch(
            QStringLiteral("QTabBar { background: transparent; }QTabBar::tab { background: transparent; color: "
                           "${textSecondary}; border: none;  border-bottom: 2px solid transparent; padding: 5px 8px; "
                           "margin-right: 2px; }QTabBar::tab:selected { color: ${textBright}; border-bottom: 2px "
                           "solid ${accent}; }QTabBar::tab:hover { color: ${textStandard}; }"),
            QStringLiteral("QTabBar::tab { background: ${surfaceRaised}; color: ${textSecondary};  border: 1px solid "
                           "${border}; border-bottom: none;  border-top-left-radius: 4px; border-top-right-radius: "
                           "4px;  padding: 5px 8px; margin-right: 2px; }QTabBar::tab:selected { background: "
                           "${panelBg}; color: ${textActive};  border-color: ${accent}; }QTabBar::tab:hover { color: "
                           "${textStandard}; }")));
    stripRow->addWidget(m_tabBar, 1);
    column->addWidget(m_tabStrip);

    m_stack = new PluginPageStack(this);
    column->addWidget(m_stack, 1);

    m_sizeBar = new QWidget(this);
    m_sizeBar->setObjectName(QStringLiteral("PluginSizeBar"));
    m_sizeBar->setFixedHeight(20);
    applyThemeTemplate(m_sizeBar, QStringLiteral("#PluginSizeBar { background: ${panelBgAlt}; border-top: 1px solid "
                                                 "${borderSubtle}; }"));
    auto* sizeRow = new QHBoxLayout(m_sizeBar);
    sizeRow->setContentsMargins(6, 0, 1, 0);
    sizeRow->setSpacing(4);
    m_sizeButton = new QToolButton(m_sizeBar);
    m_sizeButton->setFocusPolicy(Qt::NoFocus);
    m_sizeButton->setCursor(Qt::PointingHandCursor);
    m_sizeButton->setToolTip(QStringLiteral("How big this plug-in is drawn (Experimental). The plug-in keeps its own "
                                            "size; only the picture of it is scaled."));
    applyThemeTemplate(m_sizeButton, QStringLiteral("QToolButton { border: none; background: transparent; color: "
                                                    "${textSecondary};  font-size: 11px; padding: 0px 4px; }"
                                                    "QToolButton:hover { color: ${textBright}; }"));
    sizeRow->addWidget(m_sizeButton);
    sizeRow->addStretch(1);
    column->addWidget(m_sizeBar);
    m_sizeBar->hide();
    buildStretchControls();

    // Ticks 25 times a second, but is started by syncStageGeometry only while some tab has a
    // stage, so a window without stages does no polling.
    m_stageSync.setInterval(40);
    connect(&m_stageSync, &QTimer::timeout, this, [this] { syncStageGeometry(); });
    // Connected last, when the stack, pitch box and size bar that the handlers reach have all been
    // built.
    connect(m_tabBar.data(), &QTabBar::currentChanged, this, [this](int i) { onCurrentChanged(i); });
    connect(m_tabBar.data(), &QTabBar::tabMoved, this, [this](int from, int to) { onTabMoved(from, to); });
}

PluginContainerWindow::~PluginContainerWindow()
{
    // Set before anything is torn down: closeTabAt, removeTabForPage, onCurrentChanged and
    // syncStageGeometry return at once when they see it, so calls arriving while stages end do not
    // alter the list being walked.
    destroying = true;
    for (TabEntry& entry : tabs) {
        if (entry.stage && entry.page) {
            // Stages take device pixels relative to this window, while Qt geometry is in logical
            // ones. At a ratio of 1.5, a page at 0,60 sized 800 x 500 gives 0,90 and 1200 x 750.
            const QRect at(entry.page->mapTo(this, QPoint(0, 0)) * devicePixelRatioF(),
                           entry.page->size() * devicePixelRatioF());
            pluginui::PluginStretchStage::end(entry.stage, at.x(), at.y(), at.width(), at.height());
        }
        entry.stage = nullptr;
    }
    delete m_ghost;
}

// Only scope 1 names a track; other values give the global title. The index counts from zero and
// the name is trimmed, so index 2 with " Bass " gives "Track 3: Bass", and a blank name gives
// "Track 3".
QString PluginContainerWindow::titleFor(int scopeKind, int trackIndex, const QString& trackName)
{
    if (scopeKind != 1)
        return QStringLiteral("Global Plugins");
    const QString name = trackName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Track %1").arg(trackIndex + 1);
    return QStringLiteral("Track %1: %2").arg(trackIndex + 1).arg(name);
}

// A custom name wins over the title, so clearing it brings the title back. The number is filled in
// first, so that a "%2" inside a plug-in's name is not taken for a place to fill.
QString PluginContainerWindow::tabText(int index, const TabEntry& entry)
{
    return QStringLiteral("%1 - %2").arg(index + 1).arg(entry.customName.isEmpty() ? entry.title : entry.customName);
}

std::int64_t PluginContainerWindow::nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Returns -1 for an unknown id. One match is enough, since addTab and reassignPluginId both refuse
// to give two tabs the same id.
int PluginContainerWindow::indexOfPlugin(std::int32_t id) const
{
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].pluginId == id)
            return i;
    return -1;
}

// Null both when no cover was made for the surface and when the cover has since been deleted,
// because the map holds guarded pointers.
PluginRevealCover* PluginContainerWindow::revealCoverFor(QWidget* surface) const
{
    return revealCovers.value(surface).data();
}

// Tab texts contain their position, so this must follow each insertion, removal or move. It stops
// at the shorter of the two counts, as the list and the bar are not changed in one step.
void PluginContainerWindow::renumberTabs()
{
    if (!m_tabBar)
        return;
    for (int i = 0; i < tabs.size() && i < m_tabBar->count(); ++i)
        m_tabBar->setTabText(i, tabText(i, tabs[i]));
}

void PluginContainerWindow::attachOptionsButton(int index)
{
    if (!m_tabBar)
        return;
    auto* button = new QToolButton(m_tabBar);
    button->setArrowType(Qt::DownArrow);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(14, 14);
    button->setToolTip(QStringLiteral("Tab options"));
    applyThemeTemplate(button, QStringLiteral("QToolButton { border: none; background: transparent; }"
                                              "QToolButton:hover { background: ${hoverBg}; border-radius: 3px; }"));
    m_tabBar->setTabButton(index, QTabBar::RightSide, button);
    // The index is searched for at click time instead of captured, because moving or closing tabs
    // would make a stored one point at another plug-in.
    connect(button, &QToolButton::clicked, this, [this, button] {
        if (!m_tabBar)
            return;
        for (int i = 0; i < m_tabBar->count(); ++i)
            if (m_tabBar->tabButton(i, QTabBar::RightSide) == button) {
                showTabMenu(i, button->mapToGlobal(button->rect().bottomLeft()));
                // Leaves at once because showTabMenu runs an event loop in which tabs may be moved
                // or closed, making the loop's index out of date.
                return;
            }
    });
}

void PluginContainerWindow::showTabMenu(int index, const QPoint& globalPos)
{
    QMenu* menu = buildTabMenu(index);
    if (!menu)
        return;
    // Blocks in a nested event loop until the menu closes; index must not be relied on after it.
    menu->exec(globalPos);
    menu->deleteLater();
}

// Creates the tab and selects it, returning its page. An id that already has a tab only brings
// that tab forward and returns its present page, ignoring the other arguments; null means the
// window is being destroyed or has no tab bar.
QWidget* PluginContainerWindow::addTab(std::int32_t id, const QString& title, bool ownWidget, QWidget* editor,
                                       bool showLoading)
{
    if (!m_tabBar || destroying)
        return nullptr;
    if (const int existing = indexOfPlugin(id); existing >= 0) {
        m_tabBar->setCurrentIndex(existing);
        return tabs[existing].page;
    }
    TabEntry entry;
    entry.pluginId = id;
    entry.title = title;
    entry.ownWidget = ownWidget;
    // A negative id marks a plug-in whose real id is not known yet. Such a tab reports 0 as its
    // active id until reassignPluginId gives it a positive one.
    entry.pending = id < 0;
    QWidget* page = nullptr;
    if (ownWidget && editor) {
        page = editor;
        if (uiprefs::current().animatePanels)
            new PluginFadeInOverlay(m_stack, editor);
    } else if (showLoading) {
        page = new PluginLoadingPage(m_stack, title);
        entry.loading = true;
        // Forty seconds from now, in the same clock as nowMs(); reassignPluginId starts the time
        // afresh.
        entry.loadDeadline = nowMs() + 40000;
    } else {
        page = new NativePluginSurface(m_stack);
    }
    entry.page = page;
    // If whoever owns the page destroys it, its tab goes with it. Code here that retires a page on
    // purpose cuts this connection first.
    connect(page, &QObject::destroyed, this, [this](QObject* gone) { removeTabForPage(static_cast<QWidget*>(gone)); });
    tabs.append(entry);
    // The window takes the first real id as its own; a pending negative one is left for
    // reassignPluginId to settle.
    if (pluginId == 0 && id > 0)
        pluginId = id;
    // The list and the stack get the page before the bar does, because adding the first tab makes
    // QTabBar emit currentChanged straight away, and onCurrentChanged looks the index up in both.
    m_stack->addWidget(page);
    const int index = m_tabBar->addTab(tabText(int(tabs.size()) - 1, entry));
    attachOptionsButton(index);
    renumberTabs();
    if (entry.loading) {
        // Lifts size limits left on the window by an earlier editor, so the loading page can take
        // the size it is given; 16777215 is Qt's own maximum, meaning no limit.
        setMinimumSize(0, 0);
        setMaximumSize(16777215, 16777215);
    }
    m_tabBar->setCurrentIndex(index);
    m_stack->setCurrentWidget(page);
    syncPageVisibility();
    // Only a bare native surface gets a cover, since it is black until the editor paints. Loading
    // pages and the plug-in's own widgets have something to show from the start.
    if (!entry.loading && !entry.ownWidget && !destroying)
        startReveal(page, QPixmap());
    return page;
}

// Zero stands for "no usable plug-in": no bar, no current tab, or a tab still pending. Callers
// test for it before using the id.
std::int32_t PluginContainerWindow::activePluginId() const
{
    if (!m_tabBar)
        return 0;
    const int i = m_tabBar->currentIndex();
    if (i < 0 || i >= tabs.size() || tabs[i].pending)
        return 0;
    return tabs[i].pluginId;
}

void PluginContainerWindow::onCurrentChanged(int index)
{
    if (destroying)
        return;
    // The index is -1 once the last tab has gone, and is then left out here and in the callback
    // below.
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    syncPageVisibility();
    updatePitchBox();
    updateSizeBar();
    if (currentPluginChanged && index >= 0 && index < tabs.size()) {
        const int id = tabs[index].pluginId;
        // Reported from the event loop rather than inside the signal, so the client does not act
        // in the middle of a tab change. By then the tab may be closed or the callback cleared,
        // hence the second check, by id and not by index.
        QTimer::singleShot(0, this, [this, id] {
            if (currentPluginChanged && indexOfPlugin(id) >= 0)
                currentPluginChanged(id);
        });
    }
}

// Applies the bar's move to the other two orders: moving 0 to 2 turns A B C into B C A in each.
// Without it, a click on a tab would show another plug-in's page.
void PluginContainerWindow::onTabMoved(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= tabs.size() || to >= tabs.size())
        return;
    tabs.move(from, to);
    QWidget* page = m_stack->widget(from);
    if (page) {
        // Taking the current page out makes the stack choose another, so the fact is noted first
        // and the page selected again after insertion.
        const bool current = m_stack->currentWidget() == page;
        m_stack->removeWidget(page);
        m_stack->insertWidget(to, page);
        if (current)
            m_stack->setCurrentWidget(page);
    }
    renumberTabs();
}

void PluginContainerWindow::syncPageVisibility()
{
    if (!m_stack)
        return;
    for (const TabEntry& entry : tabs) {
        if (!entry.page)
            continue;
        // isVisibleTo asks whether the page would show if the stack did, so the comparison also
        // holds while the window is hidden. Setting only real differences avoids needless mapping
        // and unmapping of native windows.
        const bool current = m_stack->currentWidget() == entry.page;
        if (entry.page->isVisibleTo(m_stack) != current)
            entry.page->setVisible(current); // a native surface maps or unmaps with it
    }
    syncStageGeometry();
}

// Puts every stage over the editor area and shows just the one of the current tab. It is called on
// move, resize, show, hide and tab changes, and by its own timer in between, to follow changes
// that bring no such event.
void PluginContainerWindow::syncStageGeometry()
{
    if (destroying || !m_stack)
        return;
    bool anyStage = false;
    const QRect area = editorAreaPixels();
    // A minimized window can still count as visible to Qt, so both are asked.
    const bool shown = isVisible() && !isMinimized();
    for (const TabEntry& entry : tabs) {
        if (!entry.stage)
            continue;
        anyStage = true;
        const bool current = m_stack->currentWidget() == entry.page;
        pluginui::PluginStretchStage::place(entry.stage, area.x(), area.y(), area.width(), area.height(),
                                            shown && current);
    }
    // The timer is not restarted while running, since each start begins the interval anew and a
    // stream of move events would keep putting off the tick.
    if (anyStage && !m_stageSync.isActive())
        m_stageSync.start();
    else if (!anyStage)
        m_stageSync.stop();
}

void PluginContainerWindow::releaseTabStage(int index)
{
    if (index < 0 || index >= tabs.size() || !tabs[index].stage)
        return;
    pluginui::PluginStretchStage* stage = tabs[index].stage;
    // Cleared before the stage is ended, so that a call coming back here during end() finds no
    // stage and does not end it twice.
    tabs[index].stage = nullptr;
    QRect at = editorAreaPixels();
    if (QWidget* page = tabs[index].page)
        at = QRect(page->mapTo(this, QPoint(0, 0)) * devicePixelRatioF(), page->size() * devicePixelRatioF());
    pluginui::PluginStretchStage::end(stage, at.x(), at.y(), at.width(), at.height());
    // Also stops the timer if this was the last stage.
    syncStageGeometry();
}

// Closes a tab for good: ends its stage, tells the client, then takes it from the list, the bar
// and the stack. A pending tab goes without a tabClosed call, as its id means nothing to the
// client yet.
void PluginContainerWindow::closeTabAt(int index)
{
    if (destroying || !m_tabBar || index < 0 || index >= tabs.size())
        return;
    releaseTabStage(index);
    // A copy, because tabClosed may change the list and leave a reference dangling.
    const TabEntry entry = tabs[index];
    if (tabClosed && !entry.pending)
        tabClosed(entry.pluginId);
    // The callback may have changed the tabs.
    const int at = indexOfPlugin(entry.pluginId);
    // The client already removed the tab during the callback, so nothing is left to do.
    if (at < 0)
        return;
    // Removed from the list before the bar, whose removeTab can emit currentChanged with an index
    // counted without this tab.
    tabs.removeAt(at);
    // Otherwise the deferred deletion below would report back through removeTabForPage.
    if (entry.page)
        disconnect(entry.page, &QObject::destroyed, this, nullptr);
    m_tabBar->removeTab(at);
    // A page that is no longer in the stack has been taken elsewhere and is not deleted here.
    if (entry.page && m_stack->indexOf(entry.page) >= 0) {
        m_stack->removeWidget(entry.page);
        entry.page->hide();
        entry.page->deleteLater();
    }
    renumberTabs();
    if (tabs.isEmpty()) {
        hide();
    } else if (currentPluginChanged) {
        // The id is read when the timer fires, so several closings in a row report the tab that is
        // current in the end. A pending tab gives 0 and is not reported.
        QTimer::singleShot(0, this, [this] {
            const int id = activePluginId();
            if (currentPluginChanged && id != 0)
                currentPluginChanged(id);
        });
    }
}

// An unknown id becomes index -1, which closeTabAt turns away.
void PluginContainerWindow::closeTabForPlugin(std::int32_t id)
{
    closeTabAt(indexOfPlugin(id));
}

// Runs when a page is destroyed from outside. Unlike closeTabAt it neither calls tabClosed nor
// deletes the page, which is already on its way out.
void PluginContainerWindow::removeTabForPage(QWidget* page)
{
    if (destroying || !m_tabBar)
        return;
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].page != page)
            continue;
        releaseTabStage(i);
        tabs.removeAt(i);
        m_tabBar->removeTab(i);
        revealCovers.remove(page);
        renumberTabs();
        if (tabs.isEmpty())
            hide();
        return;
    }
}

// Swaps the page of a tab while the tab keeps its id and place. The old page is hidden and deleted
// later, so callers must not keep pointers to it.
void PluginContainerWindow::installPage(int index, QWidget* page, bool placeholder)
{
    if (destroying || index < 0 || index >= tabs.size() || !page)
        return;
    releaseTabStage(index);
    QWidget* old = tabs[index].page;
    connect(page, &QObject::destroyed, this, [this](QObject* gone) { removeTabForPage(static_cast<QWidget*>(gone)); });
    const int at = old ? m_stack->indexOf(old) : -1;
    // The new page goes in at the old one's index, before the old one leaves. With the old at 1,
    // the new takes 1 and pushes it to 2; removing it then puts the later pages back at their
    // tabs' indexes.
    m_stack->insertWidget(at >= 0 ? at : index, page);
    tabs[index].page = page;
    tabs[index].loading = false;
    if (placeholder)
        tabs[index].placeholder = true;
    if (old && old != page) {
        disconnect(old, &QObject::destroyed, this, nullptr);
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
        revealCovers.remove(old);
    }
    // Inserting and removing pages can change which one the stack shows, so the tab bar decides
    // again.
    if (m_tabBar && m_tabBar->currentIndex() == index)
        m_stack->setCurrentWidget(page);
    syncPageVisibility();
}

void PluginContainerWindow::replacePage(int index, QWidget* page)
{
    installPage(index, page, false);
}

void PluginContainerWindow::replaceWithPlaceholder(int index, QWidget* page)
{
    installPage(index, page, true);
}

// Gives a tab its real id once known, such as -3 becoming 17. Returns false and changes nothing if
// the old id has no tab, the new one is not positive, or the new one is already in use.
bool PluginContainerWindow::reassignPluginId(std::int32_t oldId, std::int32_t newId, const QString& name)
{
    const int i = indexOfPlugin(oldId);
    if (i < 0 || newId <= 0 || indexOfPlugin(newId) >= 0)
        return false;
    TabEntry& entry = tabs[i];
    entry.pluginId = newId;
    entry.pending = false;
    if (!name.isEmpty()) {
        entry.title = name;
        // The loading page keeps its own copy of the name and needs a repaint; other kinds of page
        // fail the cast and are left alone.
        if (auto* loading = dynamic_cast<PluginLoadingPage*>(entry.page); loading && loading->name != name) {
            loading->name = name;
            loading->update();
        }
    }
    entry.loadDeadline = nowMs() + 40000;
    if (pluginId == 0 || pluginId == oldId)
        pluginId = newId;
    renumberTabs();
    // While pending, the tab had active id 0 and so no pitch box; now the query can be made.
    if (m_tabBar && m_tabBar->currentIndex() == i)
        updatePitchBox();
    return true;
}

void PluginContainerWindow::setTabCustomName(std::int32_t id, const QString& name)
{
    const int i = indexOfPlugin(id);
    if (i < 0)
        return;
    tabs[i].customName = name;
    renumberTabs();
}

// Returns false, without using the callbacks, when the tab is unknown, shows the plug-in's own
// widget, or has a page outside the stack. The page is installed as a placeholder, so a later
// showWithoutEditor leaves it in place.
bool PluginContainerWindow::showCrashedPage(std::int32_t id, const QString& detail, bool offerSeparateProcess,
                                            std::function<void()> separateProcess, std::function<void()> close)
{
    const int i = indexOfPlugin(id);
    if (i < 0 || tabs[i].ownWidget || !tabs[i].page || m_stack->indexOf(tabs[i].page) < 0)
        return false;
    auto* page = new PluginCrashedPage(m_stack, tabs[i].title, detail, offerSeparateProcess, std::move(separateProcess),
                                       std::move(close));
    replaceWithPlaceholder(i, page);
    return true;
}

QWidget* PluginContainerWindow::showWithoutEditor(std::int32_t id, PluginNoEditorPage::Reason reason)
{
    const int i = indexOfPlugin(id);
    if (i < 0 || tabs[i].pending || tabs[i].ownWidget)
        return nullptr;
    // Any placeholder counts, so a second call returns the page already there, even if it was made
    // for another reason.
    if (tabs[i].placeholder)
        return tabs[i].page;
    if (!tabs[i].page || m_stack->indexOf(tabs[i].page) < 0)
        return nullptr;
    PluginNoEditorPage::AutomateCallback automate;
    if (reason == PluginNoEditorPage::NoWindow && automationMenuFiller) {
        // The page looks up its id at click time, since the id may have been reassigned or the tab
        // closed since the page was made; 0 then means there is nothing to automate.
        automate = [this](QWidget* page, const QPoint& at) {
            int pageId = 0;
            for (const TabEntry& entry : tabs)
                if (!entry.pending && entry.page == page)
                    pageId = entry.pluginId;
            if (pageId <= 0 || !automationMenuFiller)
                return;
            QMenu menu(this);
            menu.setStyleSheet(pluginui::pluginMenuStyleSheet());
            automationMenuFiller(pageId, &menu);
            if (!menu.isEmpty())
                menu.exec(at);
        };
    }
    auto* page = new PluginNoEditorPage(m_stack, tabs[i].title, reason, std::move(automate));
    replaceWithPlaceholder(i, page);
    return page;
}

void PluginContainerWindow::setTabResizeOfferAllowed(std::int32_t id, bool allowed)
{
    const int i = indexOfPlugin(id);
    if (i >= 0)
        tabs[i].resizeOfferAllowed = allowed;
}

void PluginContainerWindow::setTabModulePath(std::int32_t id, const QString& path)
{
    const int i = indexOfPlugin(id);
    if (i >= 0)
        tabs[i].modulePath = path;
}

void PluginContainerWindow::setTabGrabInset(std::int32_t id, const QPoint& inset)
{
    const int i = indexOfPlugin(id);
    if (i < 0)
        return;
    tabs[i].grabInsetX = inset.x();
    tabs[i].grabInsetY = inset.y();
    // Tells a measured inset of 0,0 from one that was never set.
    tabs[i].grabInsetKnown = true;
}

// Reads the scope and track fields as they stand, so it has to be called after they change. The
// text goes to the label as well because a frameless window has no title bar from the system.
void PluginContainerWindow::updateTitle()
{
    const QString title = titleFor(scopeKind, trackIndex, trackName);
    setWindowTitle(title);
    m_titleLabel->setText(title);
}

// Brings the knob in line with the active plug-in, or hides it when there is none or the query
// returns false. 150 cents show as 1.5, or as 2 on a knob with whole steps; 3000 cents are held at
// 24.
void PluginContainerWindow::updatePitchBox()
{
    if (!m_pitchBox)
        return;
    const int id = activePluginId();
    int cents = 0;
    int range = 2;
    if (id > 0 && pitchQuery && pitchQuery(id, cents, range)) {
        m_pitchBox->show();
        bendRange = range;
        double v = std::clamp(cents / 100.0, -24.0, 24.0);
        if (m_pitchKnob->integerSteps)
            v = std::round(v);
        // qFuzzyCompare is relative and fails near zero, where the knob usually rests; adding 1 to
        // both sides moves the comparison away from it.
        if (!qFuzzyCompare(v + 1.0, m_pitchKnob->value + 1.0))
            m_pitchKnob->setValue(v);
        // Needed even when the value did not change, because the text also depends on bendRange,
        // set just above.
        m_pitchKnob->refreshText();
        return;
    }
    m_pitchBox->hide();
}

void PluginContainerWindow::setPitchCallbacks(std::function<bool(int, int&, int&)> query,
                                              std::function<void(int, int)> changed,
                                              std::function<void(int, int)> bendChanged)
{
    pitchQuery = std::move(query);
    pitchChanged = std::move(changed);
    bendRangeChanged = std::move(bendChanged);
    // Shows or hides the box at once for the tab already open, without waiting for a tab change.
    updatePitchBox();
}

void PluginContainerWindow::setMpeCallbacks(std::function<bool(int, bool&, int&)> query,
                                            std::function<void(int, bool, int)> changed)
{
    mpeQuery = std::move(query);
    mpeChanged = std::move(changed);
}

// Clears out map entries whose cover has been deleted; the widget passed in is not used. erase()
// already returns the next entry, so the iterator advances only in the other branch.
void PluginContainerWindow::noteEditorAttached(QWidget*)
{
    for (auto it = revealCovers.begin(); it != revealCovers.end();) {
        if (!it.value())
            it = revealCovers.erase(it);
        else
            ++it;
    }
}

void PluginContainerWindow::startReveal(QWidget* surface, const QPixmap& picture)
{
    if (!surface || destroying)
        return;
    // No cover is made under Wayland or the offscreen platform. The prefix test also takes in
    // variants such as "wayland-egl".
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("offscreen"))
        return;
    // The cover may ask its question after the surface or the stack has gone, so the lambda holds
    // guarded pointers and answers false in that case.
    QPointer<QWidget> guarded(surface);
    QPointer<PluginPageStack> stack(m_stack);
    auto* cover = new PluginRevealCover(this, m_stack, surface, picture, [guarded, stack] {
        return guarded && stack && stack->currentWidget() == guarded.data();
    });
    revealCovers.insert(surface, cover);
}

// ---- events -------------------------------------------------------------------------------------

void PluginContainerWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_titleBar && m_titleBar->geometry().contains(event->position().toPoint())) {
        dragging = true;
        // Keeps the grabbed point under the pointer: a press at 510,310 on a window at 500,300
        // stores 10,10, and moving to 610,360 puts the window at 600,350.
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PluginContainerWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The button state is checked too, so a release that never reached this window does not leave
    // it following the pointer.
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PluginContainerWindow::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void PluginContainerWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    syncStageGeometry();
}

void PluginContainerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Waits for the next turn of the event loop, so the editor area is measured after the resize
    // has been fully handled. The timer is tied to this window and dies with it.
    QTimer::singleShot(0, this, [this] { syncStageGeometry(); });
}

// Closes tabs from the last to the first, so each client is told through tabClosed and the
// remaining tabs keep their numbers.
void PluginContainerWindow::closeEvent(QCloseEvent* event)
{
    while (!tabs.isEmpty()) {
        const int before = int(tabs.size());
        closeTabAt(before - 1);
        // If the count did not drop, because closing was refused or a callback added a tab, the
        // loop gives up instead of running forever.
        if (tabs.size() == before)
            break;
    }
    event->accept();
}

void PluginContainerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncStageGeometry();
    // The edge poll runs only between show and hide.
    m_edgePoll.start();
}

void PluginContainerWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_edgePoll.stop();
    if (m_edgeCatcher)
        m_edgeCatcher->dismiss();
    dismissOfferCard();
    // An animation or live resize still under way is ended here, so it does not go on working on a
    // hidden window.
    if (animPhase != 0 || liveResizeActive)
        stopResizeAnimation();
    // The window no longer counts as shown by now, so this pass hides the stages, which would
    // otherwise stay until the next tick.
    syncStageGeometry();
}
