// The engine's meter headers name members "slots": before any Qt header.
#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "engine/workers/MixWorkers.h"
#include "plugins/router/ProjectLoads.h"
#include "plugins/scan/PluginScan.h"

#include "ui/browser/PluginsTab.h"

#include "ui/browser/ActivePluginGroups.h"
#include "ui/browser/ActivePluginWidgets.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/kit/RevealSlides.h"
#include "ui/kit/ScrollGestures.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/controller/PluginInfoCard.h"
#include "ui/shared/PluginPictureService.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Holds "tiles" while the picture view is chosen and is absent for the list view, so a missing or
// unknown value reads as the list.
const QString kActiveViewKey = QStringLiteral("plugins/activeView");

QSettings userSettings() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

QString groupTip(int count, const QString& name)
{
    return QStringLiteral("%1 instances of %2 - click to show or hide them").arg(count).arg(name);
}

// Asks whether the widget would show if content were on screen. A row therefore still counts as
// visible while the whole block is folded or the page is hidden, which the height and group
// measurements rely on. Null widgets count as not visible.
bool visibleIn(QWidget* w, QWidget* content) { return w && content && w->isVisibleTo(content); }

void setShown(QWidget* w, bool on)
{
    // Compares with the state relative to the parent and not with isVisible, because under a
    // hidden ancestor isVisible is false for every child and each pass would write again. Only
    // real changes reach setVisible and the write counter.
    if (w && w->isVisibleTo(w->parentWidget()) != on) {
        w->setVisible(on);
        ++activeWidgetWrites();
    }
}

/** The colour's "#aarrggbb" name, without building a string of its own. */
void appendArgbName(QString& out, const QColor& colour)
{
    if (!colour.isValid()) {
        static const QString invalid = QColor().name(QColor::HexArgb);
        out += invalid;
        return;
    }
    static const char digits[] = "0123456789abcdef";
    const QRgb v = colour.rgba();
    out += QLatin1Char('#');
    for (int shift = 28; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(v >> shift) & 0xF]);
}

/** A picture of the host for a slide; empty when it cannot slide. Leftover slides go first. */
QPixmap revealSnapshot(QWidget* host)
{
    if (!host || !host->isVisible() || !uiprefs::current().animatePanels)
        return {};
    for (QObject* child : host->children())
        if (auto* overlay = dynamic_cast<revealslide::Overlay*>(child);
            overlay && overlay->objectName() == QLatin1String("MorvellanRevealSlide") && overlay->isVisible()) {
            // Hiding the overlay keeps it out of the picture taken below. It is deleted later
            // because a direct delete would change the child list this loop walks, and its tick is
            // unregistered first so that it gets no further call.
            if (overlay->tickId)
                unregisterChangeListener(overlay->tickId);
            overlay->tickId = 0;
            overlay->hide();
            overlay->deleteLater();
        }
    return host->grab();
}

/** The old picture of the list, fading out over 150 ms. */
class FadeOut : public QWidget
{
public:
    FadeOut(QWidget* parent, const QPixmap& picture)
        : QWidget(parent)
        , snapshot(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        show();
        raise();
        // The tick drives the whole life of the widget: no caller needs to keep a pointer, as the
        // last tick hides it and schedules its deletion. If the parent goes first, the destructor
        // unregisters the tick.
        tickListener = registerChangeListener(this, [this] { tick(); });
    }
    ~FadeOut() override
    {
        if (tickListener)
            unregisterChangeListener(tickListener);
    }
    void tick()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The first tick counts as 16 ms, since there is no earlier time to measure from. Later
        // steps are held between 0 and 0.1 s, so a clock set back cannot reverse the fade, and a
        // 500 ms stall adds 0.1 / 0.15, about 0.67, instead of ending it at once.
        const double dt = std::clamp(lastTickMs == 0 ? 0.016 : double(now - lastTickMs) / 1000.0, 0.0, 0.1);
        lastTickMs = now;
        progress += dt / 0.15;
        update();
        if (progress >= 1.0) {
            unregisterChangeListener(tickListener);
            tickListener = 0;
            hide();
            deleteLater();
        }
    }

    QPixmap snapshot;
    double progress = 0.0;
    qint64 lastTickMs = 0;
    int tickListener = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(1.0 - smoothstep(progress));
        p.drawPixmap(0, 0, snapshot);
    }
};

/** A square transparent picture of side device pixels, drawn by draw in one colour without outline. */
template <typename Draw>
QPixmap paintGlyph(int side, double ratio, const QColor& colour, Draw draw)
{
    // side counts device pixels while draw works in logical units: at a ratio of 2, a side of 28
    // gives draw a 14 x 14 area.
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    draw(p);
    p.end();
    return pm;
}

} // namespace

QString& pluginScanFooterText()
{
    static QString text;
    return text;
}

QPixmap drawViewToggleIcon(double ratio, bool showingTiles, const QColor& colour)
{
    return paintGlyph(int(std::ceil(14 * ratio)), ratio, colour, [showingTiles](QPainter& p) {
        // The glyph shows the view a click leads to: list lines while tiles are shown, tiles
        // otherwise. The lines start at 1.5, 5.8 and 10.1 and the last ends at 12.7, inside the
        // 14-unit square; the tiles start at 1 and 7.5 and end at 13.
        if (showingTiles) {
            for (int i = 0; i < 3; ++i) {
                const double y = 1.5 + 4.3 * i;
                p.drawRoundedRect(QRectF(1, y, 3.4, 2.6), 0.8, 0.8);
                p.drawRoundedRect(QRectF(5.6, y, 7.4, 2.6), 0.8, 0.8);
            }
        } else {
            for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 2; ++k)
                    p.drawRoundedRect(QRectF(1 + 6.5 * k, 1 + 6.5 * i, 5.5, 5.5), 1.4, 1.4);
        }
    });
}

QIcon disclosureTriangleIcon(bool collapsed, const QColor& colour, double ratio)
{
    const QPixmap pm = paintGlyph(int(std::lround(10 * ratio)), ratio, colour, [collapsed](QPainter& p) {
        QPolygonF t;
        if (collapsed)
            t << QPointF(1.5, 0) << QPointF(8.5, 5) << QPointF(1.5, 10);
        else
            t << QPointF(0, 1.5) << QPointF(10, 1.5) << QPointF(5, 8.5);
        p.drawPolygon(t);
    });
    QIcon icon;
    icon.addPixmap(pm, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pm, QIcon::Active, QIcon::Off);
    return icon;
}

PluginsTab::PluginsTab(PluginController* c, QWidget* page, QVBoxLayout* pageLayout)
    : QObject(page)
    , controller(c)
{
    // The callbacks below hold this guarded pointer and not the raw one, so they stay callable
    // once the controller is gone. They have to be set before the first refresh near the end of
    // the constructor, which calls them.
    QPointer<PluginController> ctl(c);
    liveInstances = [ctl] {
        QList<QPair<std::int32_t, QString>> list = ctl ? ctl->live() : QList<QPair<std::int32_t, QString>>();
        // Only the in-house host names its instances; the others go by their file's base name.
        for (auto& [id, name] : list)
            if (name.isEmpty())
                name = QFileInfo(ctl->modulePath(id)).completeBaseName();
        return list;
    };
    stateOf = [ctl](std::int32_t id) {
        // States are 2 crashed or faulted, 0 still loading, 1 running. The crash test comes first,
        // so a crashed instance whose load is still listed as pending shows as crashed. An
        // out-of-process plug-in the engine does not have yet counts as loading even without a
        // pending entry.
        const bool faulted = ctl && ctl->faultQuery ? ctl->faultQuery(id) : engine::pluginFaulted(id);
        if ((ctl && ctl->crashedIds.contains(id)) || faulted)
            return 2;
        if (ctl && ctl->pendingLoads.contains(id) && !engine::pluginExists(id))
            return 0;
        if (engine::isOutOfProcessPlugin(id) && !engine::pluginExists(id))
            return 0;
        return 1;
    };
    placementOf = [ctl](std::int32_t id, QString* text, QColor* colour) {
        if (ctl)
            ctl->describePlacement(id, text, colour);
    };
    editorVisible = [ctl](std::int32_t id) { return ctl && ctl->isEditorVisible(id); };
    instrumentQuery = [ctl](std::int32_t id) { return ctl && ctl->computeIsInstrument(id); };
    formatLabelOf = [](std::int32_t id) { return pluginui::formatLabelForInstance(id); };
    givenNameOf = [](std::int32_t id) { return pluginui::givenInstanceName(id); };
    pendingIds = [ctl] { return ctl ? ctl->pendingLoads.keys() : QList<std::int32_t>(); };
    pendingPathOf = [ctl](std::int32_t id) { return ctl ? ctl->pendingLoads.value(id).path : QString(); };
    clock = [ctl] { return ctl ? ctl->now() : QDateTime::currentMSecsSinceEpoch(); };
    toggleEditor = [ctl](std::int32_t id) {
        if (ctl)
            ctl->toggleEditor(id);
    };
    removeInstance = [ctl](std::int32_t id) {
        // The host's undoable removal is tried first; the plain unload runs only when there is no
        // host or the host returns false.
        if (ctl && (!ctl->host || !ctl->host->removePluginWithUndo(id)))
            ctl->unloadPlugin(id);
    };
    showInfo = [ctl](std::int32_t id, QWidget* anchor) {
        if (ctl)
            showPluginInfoCard(ctl, id, anchor);
    };
    instanceMenu = [this](std::int32_t id, const QPoint& at) { showActivePluginMenu(id, at); };

    // 1. The catalogue and its callbacks.
    catalogPanel = new pluginbrowser::CatalogPanel(page);
    catalogPanel->onPluginActivated = [ctl](const QString& path, std::int32_t track, const QString& id) {
        if (ctl)
            ctl->loadPlugin(path, track, id);
    };
    catalogPanel->erroredPlugins = [ctl] { return ctl ? QStringList(ctl->failedPluginPaths.begin(), ctl->failedPluginPaths.end()) : QStringList(); };
    catalogPanel->onClearErrored = [ctl] {
        if (ctl)
            ctl->failedPluginPaths.clear();
    };
    catalogPanel->onScanRequested = [](bool full) { scanVstPlugins(full); };
    catalogPanel->onProbeRequested = [ctl](bool full) {
        if (!ctl)
            return;
        ctl->askAboutPicturesAfterScan = true;
        ctl->rescanPlugins(full);
    };
    catalogPanel->onDeepRescanErrored = [ctl] {
        if (ctl)
            ctl->deepRescanErrored();
    };
    catalogPanel->onSearchChanged = [this](const QString& text) { setActivePluginFilter(text); };

    // 2. The header button.
    activeHeaderButton = new QPushButton(page);
    activeHeaderButton->setObjectName(QStringLiteral("ActivePluginsHeader"));
    activeHeaderButton->setFocusPolicy(Qt::NoFocus);
    activeHeaderButton->setCursor(Qt::PointingHandCursor);
    activeHeaderButton->setFont(makeUiFont(12, 500, true));
    activeHeaderButton->setIconSize(QSize(10, 10));
    applyThemeTemplate(activeHeaderButton,
                       controlsKitSwitch(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; "
                                                        "background: ${panelBg};  color: ${textSecondary}; "
                                                        "}QPushButton:hover { color: ${textBright}; }"),
                                         QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; "
                                                        "background: ${panelBgAlt};  color: ${textSecondary}; "
                                                        "}QPushButton:hover { color: ${accent}; }")));
    auto* headerRow = new QHBoxLayout(activeHeaderButton);
    headerRow->setContentsMargins(0, 0, 10, 0);
    headerRow->addStretch();

    // 3-4. The category bar.
    activeFilterBar = new QWidget(activeHeaderButton);
    auto* barRow = new QHBoxLayout(activeFilterBar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(2);
    const QString plain = QStringLiteral("QToolButton { background: transparent; color: ${textMuted}; border: none;  "
                                         "border-radius: ${radius.chip|3px}; padding: 1px 6px; font-size: 10px; "
                                         "}QToolButton:hover { color: ${textBright}; background: ${hoverBg}; "
                                         "}QToolButton:checked { color: ${accent}; background: ${selectionBg}; }");
    const QString chipSheet = kitStyleDisabled()
                                  ? plain
                                  : QStringLiteral("${if controls.style=kit}") +
                                        kit::toggle(QStringLiteral("QToolButton"),
                                                    QStringLiteral("padding: 0px 5px; font-size: 10px;"),
                                                    QStringLiteral("${radius.chip|3px}")) +
                                        QStringLiteral("${else}") + plain + QStringLiteral("${end}");
    const QStringList categories { QStringLiteral("All"), QStringLiteral("Instruments"), QStringLiteral("Effects") };
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(activeFilterBar);
        b->setText(categories[i]);
        b->setCheckable(true);
        b->setChecked(i == 0);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applyThemeTemplate(b, chipSheet);
        barRow->addWidget(b);
        activeCategoryButtons.append(b);
        connect(b, &QToolButton::clicked, this, [this, i] {
            // 0 is all, 1 instruments, 2 effects. A click has already flipped the button's own
            // check mark when this runs, so every button is set again; otherwise a click on the
            // current category would leave none checked.
            activeCategory = std::clamp(i, 0, 2);
            for (int k = 0; k < activeCategoryButtons.size(); ++k)
                activeCategoryButtons[k]->setChecked(k == activeCategory);
            setActivePluginFilter(catalogPanel && catalogPanel->searchEdit ? catalogPanel->searchEdit->text() : QString());
        });
    }
    activeFilterBar->hide();

    // 5. The view toggle.
    viewToggleButton = new QToolButton(activeHeaderButton);
    viewToggleButton->setCursor(Qt::PointingHandCursor);
    viewToggleButton->setFocusPolicy(Qt::NoFocus);
    viewToggleButton->setAutoRaise(true);
    viewToggleButton->setIconSize(QSize(14, 14));
    viewToggleButton->setFixedSize(22, 20);
    applyThemeTemplate(viewToggleButton, QStringLiteral("QToolButton { background: transparent; border: none; border-radius: "
                                                        "5px; }QToolButton:hover { background: ${hoverBg}; }"));
    connect(viewToggleButton, &QToolButton::clicked, this, [this] { setTileView(!tileView); });
    headerRow->addWidget(viewToggleButton);
    headerRow->addSpacing(4);

    // 6. The count.
    activeCountLabel = new QLabel(activeHeaderButton);
    activeCountLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    activeCountLabel->setFont(makeUiFont(11, 400, true));
    applyThemeTemplate(activeCountLabel, QStringLiteral("QLabel { color: ${textMuted}; background: transparent; border: none; }"));
    headerRow->addWidget(activeCountLabel);

    // 7.
    updateActiveHeader(0);
    updateViewToggle();
    connect(activeHeaderButton, &QPushButton::clicked, this, [this] { toggleActiveCollapsed(); });

    // 8. The block with the list.
    activeBlock = new QWidget(page);
    activeBlock->setObjectName(QStringLiteral("ActivePluginsBlock"));
    applyThemeTemplate(activeBlock, QStringLiteral("#ActivePluginsBlock, #ActivePluginsContent { background: ${panelBg}; }"));
    auto* blockLayout = new QVBoxLayout(activeBlock);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(0);
    activeScroll = new QScrollArea(activeBlock);
    activeScroll->setFrameShape(QFrame::NoFrame);
    activeScroll->setWidgetResizable(true);
    activeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    activeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ActivePluginsContent"));
    activeLayout = new ActivePluginsFlow(content);
    activeLayout->setContentsMargins(4, 0, 4, 6);
    activeLayout->setSpacing(3);
    activeScroll->setWidget(content);
    // The bar was created as a child of the header button and moves into the block here, so
    // folding the block hides it as well. It stays hidden until setActivePluginFilter finds enough
    // rows.
    activeFilterBar->setParent(activeBlock);
    activeFilterBar->layout()->setContentsMargins(8, 2, 8, 4);
    activeFilterBar->hide();
    blockLayout->addWidget(activeFilterBar);
    blockLayout->addWidget(activeScroll);

    // 9-10. Section headers and the view mode.
    instrumentsSection = new ActivePluginSection(QStringLiteral("Instruments"), content);
    effectsSection = new ActivePluginSection(QStringLiteral("Effects"), content);
    instrumentsSection->hide();
    effectsSection->hide();
    activeLayout->insertWidget(-1, instrumentsSection);
    activeLayout->insertWidget(-1, effectsSection);
    tileView = userSettings().value(kActiveViewKey).toString() == QLatin1String("tiles");
    instrumentsSection->setTile(tileView);
    effectsSection->setTile(tileView);
    updateViewToggle();

    // 12. The empty-state label.
    activeEmptyLabel = new QLabel(QStringLiteral("No active plug-ins"), content);
    activeEmptyLabel->setObjectName(QStringLiteral("ActivePluginsEmpty"));
    applyThemeTemplate(activeEmptyLabel, QStringLiteral("color: ${textMuted}; background: transparent; border: none; padding: "
                                                        "4px 6px; font-size: 11px;"));
    activeLayout->insertWidget(-1, activeEmptyLabel);
    activeEmptyLabel->hide();

    // 13-14.
    if (pageLayout)
        pageLayout->addWidget(catalogPanel, 1);
    // Needs the callbacks, the layout, the section headers and the empty label, so it runs this
    // late. It returns early when the controller's stored signature already matches, and in that
    // case the height is still to be fitted by the next call.
    refreshActivePluginsAccordion();
    fitActiveScrollHeight();

    // A decoded picture of a listed plug-in: labels and pictures again.
    QPointer<PluginsTab> self(this);
    pictureListener = pluginPictureCache().addListener([self](const QString& path) {
        if (self && std::find(self->activePicturePaths.cbegin(), self->activePicturePaths.cend(), path)
                        != self->activePicturePaths.cend())
            self->updateActiveTrackLabels();
    });
}

PluginsTab::~PluginsTab()
{
    pluginPictureCache().removeListener(pictureListener);
}

QString PluginsTab::searchText() const
{
    return catalogPanel && catalogPanel->searchEdit ? catalogPanel->searchEdit->text() : QString();
}

// ---------------------------------------------------------------------------
// Header, view switch, collapse

void PluginsTab::updateViewToggle()
{
    if (!viewToggleButton)
        return;
    const double ratio = std::max(1.0, viewToggleButton->devicePixelRatioF());
    QIcon icon;
    icon.addPixmap(drawViewToggleIcon(ratio, tileView, currentPalette()[PaletteRole::textSecondary]), QIcon::Normal);
    icon.addPixmap(drawViewToggleIcon(ratio, tileView, currentPalette()[PaletteRole::textBright]), QIcon::Active);
    viewToggleButton->setIcon(icon);
    viewToggleButton->setToolTip(tileView ? QStringLiteral("Show as a list") : QStringLiteral("Show as pictures"));
}

void PluginsTab::updateActiveHeader(int count)
{
    if (activeHeaderButton) {
        if (activeHeaderButton->text() != QLatin1String(" Active Plug-ins"))
            activeHeaderButton->setText(QStringLiteral(" Active Plug-ins"));
        const QColor colour = currentPalette()[PaletteRole::textSecondary];
        const double ratio = activeHeaderButton->devicePixelRatioF();
        // The key holds all that the triangle depends on, such as "0/#808080/2" for an open list
        // at ratio 2. The icon is painted again only when the key changes, as this method also
        // runs on refreshes that find nothing new.
        const QString key = QStringLiteral("%1/%2/%3").arg(activeCollapsed ? 1 : 0).arg(colour.name()).arg(ratio, 0, 'g');
        if (key != activeHeaderIconKey) {
            activeHeaderIconKey = key;
            activeHeaderButton->setIcon(disclosureTriangleIcon(activeCollapsed, colour, ratio));
        }
    }
    if (activeCountLabel && activeCountLabel->text() != QString::number(count))
        activeCountLabel->setText(QString::number(count));
}

void PluginsTab::setTileView(bool tiles)
{
    tileView = tiles;
    QSettings settings = userSettings();
    if (tiles)
        settings.setValue(kActiveViewKey, QStringLiteral("tiles"));
    else
        settings.remove(kActiveViewKey);
    for (ActivePluginRow* row : std::as_const(activeRows))
        if (row->tile != tiles)
            row->setTile(tiles);
    for (ActivePluginGroupRow* row : std::as_const(activeGroupRows))
        if (row->tile != tiles)
            row->setTile(tiles);
    if (instrumentsSection)
        instrumentsSection->setTile(tiles);
    if (effectsSection)
        effectsSection->setTile(tiles);
    updateViewToggle();
    if (activeLayout)
        activeLayout->invalidate();
    applyActivePluginFilter(searchText().trimmed());
}

void PluginsTab::toggleActiveCollapsed()
{
    // Folds or unfolds the block with a slide. The picture of the old state must be taken before
    // anything changes. The height is the current one when closing, but when opening it can only
    // be read after a new layout.
    QWidget* host = activeHeaderButton ? activeHeaderButton->parentWidget() : nullptr;
    const bool wasCollapsed = activeCollapsed;
    int height = activeCollapsed || !activeBlock ? 0 : activeBlock->height();
    const QPixmap before = revealSnapshot(host);
    activeCollapsed = !activeCollapsed;
    if (activeBlock)
        activeBlock->setVisible(!activeCollapsed);
    updateActiveHeader(int(activeRows.size()));
    openTileGroup.clear();
    // Both signature copies are cleared so that the refresh below runs in full even though no
    // instance changed: whether the category bar is offered depends on the folded state.
    activeSignature.clear();
    if (controller)
        controller->activeSignature.clear();
    refreshActivePluginsAccordion();
    if (host && activeBlock) {
        if (wasCollapsed) {
            if (host->layout())
                host->layout()->activate();
            height = activeBlock->height();
        }
        int limit = -1;
        if (QWidget* footer = host->findChild<QWidget*>(QStringLiteral("BrowserFooter"), Qt::FindDirectChildrenOnly);
            footer && footer->isVisible())
            limit = footer->y();
        revealslide::slide(host, before, activeHeaderButton->geometry().bottom() + 1, height, limit, wasCollapsed);
    }
}

void PluginsTab::showActiveListMenu(const QPoint& globalPosition)
{
    auto* menu = new QMenu(controller && controller->host ? controller->host->hostWidget() : nullptr);
    menu->setStyleSheet(uikit::menuStyleSheet());
    menu->addAction(QStringLiteral("Expand All Groups"), this, [this] { setAllGroupsExpanded(true); });
    menu->addAction(QStringLiteral("Collapse All Groups"), this, [this] { setAllGroupsExpanded(false); });
    // An observer gets the menu in place of showing it. The menu is deleted right after either
    // path, so the observer must not keep the pointer.
    if (menuObserver)
        menuObserver(menu);
    else
        menu->exec(globalPosition);
    delete menu;
}

void PluginsTab::setAllGroupsExpanded(bool expanded)
{
    for (auto it = activeGroupRows.begin(); it != activeGroupRows.end(); ++it) {
        // Stored and also set on the row directly, so in the list view the filter below finds them
        // equal and does not call setExpanded. In the tile view the filter sets the row back to
        // match the open group, but the stored choice counts again once the list returns. Groups
        // that have no row now are left as they were.
        expandedActiveGroups.insert(it.key(), expanded);
        it.value()->expanded = expanded;
        it.value()->wake();
    }
    applyActivePluginFilter(searchText().trimmed());
}

void PluginsTab::fitActiveScrollHeight()
{
    if (!activeScroll || !activeLayout)
        return;
    activeLayout->activate();
    const int contentHeight = activeLayout->sizeHint().height();
    const int unit = activeRows.isEmpty() ? 44 : activeRows.first()->minimumHeight();
    const QMargins m = activeLayout->contentsMargins();
    const int s = activeLayout->spacing();
    // Height limit. In the list view, with rows of 44, a spacing of 3 and margins of 0 and 6, this
    // is 0 + 22 + 7 * 47 + 6 = 357, or 415 with the 58 added below. The tile view allows three
    // units and a half instead. Shorter content gets its own height and longer content scrolls.
    const int cap = m.top() + unit / 2 + (tileView ? 3 * unit + 3 * s : 7 * (unit + s)) + m.bottom();
    QWidget* content = activeScroll->widget();
    // With no row, group row or empty label to show, the height becomes 0 and the area takes no
    // space, as when nothing is loaded and no filter is set.
    bool something = visibleIn(activeEmptyLabel, content);
    for (ActivePluginRow* r : std::as_const(activeRows))
        something = something || visibleIn(r, content);
    for (ActivePluginGroupRow* g : std::as_const(activeGroupRows))
        something = something || visibleIn(g, content);
    const int h = something ? std::min(cap + 58, contentHeight) : 0;
    if (activeScroll->height() != h || activeScroll->minimumHeight() != h)
        activeScroll->setFixedHeight(h);
    // Posted even when the height stayed the same, since the content may have changed within it.
    // toggleActivePluginGroup delivers these events at once when it needs final positions.
    QCoreApplication::postEvent(activeScroll, new QEvent(QEvent::LayoutRequest));
}

void PluginsTab::refreshActiveWidgets()
{
    for (ActivePluginRow* r : std::as_const(activeRows))
        r->update();
    for (ActivePluginGroupRow* g : std::as_const(activeGroupRows))
        g->update();
    if (instrumentsSection)
        instrumentsSection->update();
    if (effectsSection)
        effectsSection->update();
    updateViewToggle();
    updateActiveHeader(int(activeRows.size()));
}

void PluginsTab::refreshTheme()
{
    if (catalogPanel) {
        if (catalogPanel->settingsButton)
            catalogPanel->settingsButton->setIcon(pluginbrowser::CatalogPanel::settingsGearIcon());
        if (catalogPanel->model)
            pluginbrowser::reapplyCatalogIcons(catalogPanel->model->invisibleRootItem());
    }
    refreshActiveWidgets();
}

bool PluginsTab::updateScanFooter(int probesLeft, int picturesLeft)
{
    QString text;
    // Checks take precedence: with 3 checks and 5 pictures left, the text speaks of the 3. With
    // neither left the text becomes empty. The result is true only when the shared text changed,
    // so a caller can tell whether there is anything new to show.
    if (probesLeft > 0)
        text = QStringLiteral("Still scanning plug-ins: %1 left to check. The list updates as they're found.").arg(probesLeft);
    else if (picturesLeft > 0)
        text = QStringLiteral("Still taking plug-in pictures: %1 left. They appear as they're taken.").arg(picturesLeft);
    if (text == pluginScanFooterText())
        return false;
    pluginScanFooterText() = text;
    return true;
}

// ---------------------------------------------------------------------------
// Refresh, grouping and filter

void PluginsTab::refreshActivePluginsAccordion()
{
    // Brings the list in line with the instances: takes a snapshot, returns when its signature is
    // unchanged, drops the rows of vanished ids, creates or updates the others, then regroups and
    // filters. Rows of ids that remain are reused, not rebuilt.
    if (!activeLayout)
        return;
    struct Info
    {
        QString name;
        int state = 1;
        QString placement;
        QColor colour;
    };
    // Sorted by id, so the same instances give the same signature in whatever order they are
    // listed.
    QMap<std::int32_t, Info> snapshot;
    for (const auto& [id, listed] : liveInstances()) {
        Info info;
        info.name = listed.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : listed;
        info.state = stateOf(id);
        placementOf(id, &info.placement, &info.colour);
        snapshot.insert(id, info);
    }
    // A load in progress that the live list lacks still gets a row, named after its file and in
    // the loading state. An id present in both keeps its live entry.
    for (std::int32_t id : pendingIds())
        if (!snapshot.contains(id)) {
            Info info;
            info.name = QFileInfo(pendingPathOf(id)).completeBaseName();
            info.state = 0;
            info.colour = QColor();
            snapshot.insert(id, info);
        }
    // Runs before the signature check, so the count, the triangle and its colour stay current even
    // when the rows need no work.
    updateActiveHeader(int(snapshot.size()));

    QString signature;
    signature.reserve(int(snapshot.size()) * 64 + 8);
    // Never empty, so an empty list differs from a cleared signature and its rows go.
    signature += QString::number(snapshot.size());
    signature += QLatin1Char('|');
    QHash<std::int32_t, bool> editors;
    editors.reserve(snapshot.size());
    const QLatin1Char colon(':');
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        // The answer is kept for the row update below, so signature and row agree. One running
        // instance adds, for example, "7:1:Delay:0:Drums:#ff336699:;": id, state, name, editor
        // closed, placement, colour and an empty given name.
        const bool editor = editorVisible(it.key());
        editors.insert(it.key(), editor);
        signature += QString::number(it.key());
        signature += colon;
        signature += QString::number(it->state);
        signature += colon;
        signature += it->name;
        signature += colon;
        signature += QLatin1Char(editor ? '1' : '0');
        signature += colon;
        signature += it->placement;
        signature += colon;
        appendArgbName(signature, it->colour);
        signature += colon;
        signature += givenNameOf(it.key());
        signature += QLatin1Char(';');
    }
    // The controller's copy is the one its own operations clear.
    QString& stored = controller ? controller->activeSignature : activeSignature;
    // A value that is not part of the signature does not cause an update by itself, so anything
    // new that a row is to display has to be added to it above.
    if (signature == stored)
        return;
    stored = signature;
    ++fullUpdates;

    for (auto it = activeRows.begin(); it != activeRows.end();) {
        if (snapshot.contains(it.key())) {
            ++it;
            continue;
        }
        const std::int32_t id = it.key();
        ActivePluginRow* row = it.value();
        // The values kept by id go with the row, or a later instance with the same id would
        // inherit them. The row is deleted later because its own remove action may still be
        // running.
        it = activeRows.erase(it);
        instrumentFlags.remove(id);
        activeNames.remove(id);
        activePicturePaths.remove(id);
        recentlyAddedIds.remove(id);
        activeLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    QPointer<PluginsTab> self(this);
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const std::int32_t id = it.key();
        ActivePluginRow* row = activeRows.value(id);
        if (!row) {
            row = new ActivePluginRow(id, it->name, formatLabelOf(id), activeLayout->parentWidget());
            // The actions capture the id and a guarded tab, not the row, and look up the tab's
            // callback when clicked, so a replaced callback takes effect on existing rows too.
            row->clickAction = [self, id] {
                if (self && self->toggleEditor)
                    self->toggleEditor(id);
            };
            row->removeAction = [self, id] {
                if (self && self->removeInstance)
                    self->removeInstance(id);
            };
            row->infoAction = [self, id] {
                if (self && self->showInfo)
                    self->showInfo(id, self->activeRows.value(id));
            };
            row->contextMenuAction = [self, id](const QPoint& at) {
                if (self && self->instanceMenu)
                    self->instanceMenu(id, at);
            };
            if (row->tile != tileView)
                row->setTile(tileView);
            // Only a provisional place: rebuildActivePluginGroups moves the row to its final
            // index. Going in at the empty label's index keeps that label behind the rows.
            const int at = activeLayout->indexOf(activeEmptyLabel);
            activeLayout->insertWidget(at, row);
            activeRows.insert(id, row);
            // A row created before the controller's deadline is remembered, so that its group can
            // be opened for it. Without a controller the deadline is 0 and nothing is remembered.
            if (clock() < (controller ? controller->autoExpandUntilMs : 0))
                recentlyAddedIds.insert(id);
        }
        row->setState(it->state);
        row->setEditorVisible(editors.value(id));
        row->setPlacement(it->placement, it->colour);
        instrumentFlags.insert(id, instrumentQuery(id));
    }
    QHash<std::int32_t, QString> names;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        names.insert(it.key(), it->name);
    // Order matters: the regrouping fills the member maps and creates the group rows, and the
    // filter then decides from them what is visible.
    rebuildActivePluginGroups(names);
    setActivePluginFilter(searchText());
}

void PluginsTab::rebuildActivePluginGroups(const QHash<std::int32_t, QString>& names)
{
    if (!activeLayout)
        return;
    activeNames = names;
    QList<std::int32_t> ids = activeRows.keys();
    // Instruments move to the front while ids stay ascending within each part: 3 effect, 5
    // instrument, 8 effect becomes 5, 3, 8.
    std::stable_sort(ids.begin(), ids.end(), [this](std::int32_t a, std::int32_t b) {
        return instrumentFlags.value(a) && !instrumentFlags.value(b);
    });
    QList<ActivePluginEntry> entries;
    QHash<std::int32_t, QString> given;
    for (std::int32_t id : ids) {
        ActivePluginRow* row = activeRows.value(id);
        // Uses the listed name and not the row's current one, which setName may already have
        // turned into a display name, so the grouping starts from the same input each time.
        entries.append({ id, names.contains(id) ? names.value(id) : row->name, row->formatLabel });
        const QString g = givenNameOf(id);
        if (!g.isEmpty())
            given.insert(id, g);
    }
    const QList<ActivePluginGroup> groups = buildActivePluginGroups(entries);
    const QHash<std::int32_t, QString> shown = instanceDisplayNames(groups, entries, given);
    for (const ActivePluginEntry& e : entries) {
        ActivePluginRow* row = activeRows.value(e.pluginId);
        const QString n = shown.value(e.pluginId, e.name);
        if (row && !n.isEmpty() && n != row->name)
            row->setName(n);
    }
    activeGroupOf.clear();
    activeGroupMembers.clear();
    for (const ActivePluginGroup& g : groups) {
        // A single instance gets no entry in either map, so the filter and the search treat it as
        // a plain row.
        if (g.instanceIds.size() < 2)
            continue;
        activeGroupMembers.insert(g.key, g.instanceIds);
        for (std::int32_t id : g.instanceIds)
            activeGroupOf.insert(id, g.key);
    }
    const qint64 now = clock();
    const qint64 until = controller ? controller->autoExpandUntilMs : 0;
    // Opens the group of each recently added instance. The id is then dropped, unless its load is
    // still pending and no more than 30 s have passed since the deadline: with a deadline at
    // 10000, a pending id is kept up to 40000. Dropping it matters, since as long as it stays,
    // each regrouping opens the group again even if the user has closed it.
    for (auto it = recentlyAddedIds.begin(); it != recentlyAddedIds.end();) {
        if (activeGroupOf.contains(*it))
            expandedActiveGroups.insert(activeGroupOf.value(*it), true);
        const bool pending = pendingIds().contains(*it);
        if (pending && now <= until + 30000)
            ++it;
        else
            it = recentlyAddedIds.erase(it);
    }

    QList<QWidget*> order;
    order.reserve(entries.size() + groups.size() + 2);
    bool instrumentsPlaced = false;
    bool effectsPlaced = false;
    QSet<QString> seen;
    QPointer<PluginsTab> self(this);
    for (const ActivePluginGroup& g : groups) {
        const bool instrument = instrumentFlags.value(g.instanceIds.first());
        if (instrument && !instrumentsPlaced) {
            if (instrumentsSection)
                order.append(instrumentsSection);
            instrumentsPlaced = true;
        } else if (!instrument && !effectsPlaced) {
            if (effectsSection)
                order.append(effectsSection);
            effectsPlaced = true;
        }
        if (g.instanceIds.size() >= 2) {
            ActivePluginGroupRow* row = activeGroupRows.value(g.key);
            if (!row) {
                row = new ActivePluginGroupRow(g.key, activeLayout->parentWidget());
                const QString key = g.key;
                row->clickAction = [self, key] {
                    if (self)
                        self->toggleActivePluginGroup(key);
                };
                row->contextMenuAction = [self](const QPoint& at) {
                    if (self)
                        self->showActiveListMenu(at);
                };
                // A new group row starts in its final state, with the progress already at its end
                // value, so it does not animate open. In the tile view the open group decides, in
                // the list the stored choice, which is false for an unknown key.
                row->expanded = tileView ? g.key == openTileGroup : expandedActiveGroups.value(g.key);
                row->expandProgress = row->expanded ? 1.0 : 0.0;
                row->update();
                if (row->tile != tileView)
                    row->setTile(tileView);
                activeGroupRows.insert(g.key, row);
            } else if (!tileView && row->expanded != expandedActiveGroups.value(g.key)) {
                row->setExpanded(expandedActiveGroups.value(g.key));
            }
            const QString subtitle = g.ambiguous ? g.format : QString();
            const int count = int(g.instanceIds.size());
            // The count covers all members here; applyActivePluginFilter, which follows in a
            // refresh, replaces it with the number that match.
            if (row->name != g.name || row->subtitle != subtitle || row->count != count) {
                row->name = g.name;
                row->subtitle = subtitle;
                row->count = count;
                row->setToolTip(groupTip(count, g.name));
                row->update();
                ++activeWidgetWrites();
            }
            if (row->formatLabel != g.format) {
                row->formatLabel = g.format;
                row->update();
                ++activeWidgetWrites();
            }
            // The numbering differs from a row's state: 0 all running, 1 some still loading, 2
            // some crashed, and crashed wins. Member states 1, 0, 2 take the status through 0 and
            // 1 to 2.
            int status = 0;
            for (std::int32_t id : g.instanceIds)
                if (ActivePluginRow* m = activeRows.value(id)) {
                    if (m->state == 2)
                        status = 2;
                    else if (m->state == 0 && status == 0)
                        status = 1;
                }
            if (row->status != status) {
                row->status = status;
                row->update();
                ++activeWidgetWrites();
            }
            order.append(row);
            for (std::int32_t id : g.instanceIds)
                if (ActivePluginRow* m = activeRows.value(id))
                    order.append(m);
            seen.insert(g.key);
        } else if (ActivePluginRow* r = activeRows.value(g.instanceIds.first())) {
            order.append(r);
        }
    }
    // A group that shrank to one member or vanished loses its row. Its entry in
    // expandedActiveGroups stays, so a group that forms again starts from the last stored choice.
    for (auto it = activeGroupRows.begin(); it != activeGroupRows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        activeLayout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = activeGroupRows.erase(it);
    }
    // An environment variable can name part of a group title; the first matching group with two or
    // more members is toggled once, 1.5 s later. The flag is set when the timer starts, so a
    // regrouping in the meantime does not start a second one. With this as context, the timer does
    // nothing once the tab is destroyed.
    if (!devToggleFired) {
        const QString wanted = qEnvironmentVariable("MORVELLAN_DEV_TOGGLE_PLUGIN_GROUP");
        if (!wanted.isEmpty())
            for (const ActivePluginGroup& g : groups)
                if (g.instanceIds.size() >= 2 && g.name.contains(wanted, Qt::CaseInsensitive)) {
                    devToggleFired = true;
                    const QString key = g.key;
                    QTimer::singleShot(1500, this, [this, key] { toggleActivePluginGroup(key); });
                    break;
                }
    }
    if (!instrumentsPlaced && instrumentsSection)
        order.append(instrumentsSection);
    if (!effectsPlaced && effectsSection)
        order.append(effectsSection);
    for (int i = 0; i < order.size(); ++i) {
        // Only widgets out of place are moved. Going from A, C, B to A, B, C, B moves to index 1
        // and C then already sits at 2. Places before i are final, and widgets not in the order,
        // such as the empty label, end up behind.
        if (activeLayout->indexOf(order[i]) == i)
            continue;
        activeLayout->removeWidget(order[i]);
        activeLayout->insertWidget(i, order[i]);
    }
}

bool PluginsTab::matches(std::int32_t id, const QString& text) const
{
    // The category is tested before the text, so it applies to an empty search as well. After that
    // a hit on the display name, the listed name or the name of the group is enough, whatever the
    // case; the group name lets all members of a matching group through.
    const bool instrument = instrumentFlags.value(id);
    if ((activeCategory == 1 && !instrument) || (activeCategory == 2 && instrument))
        return false;
    if (text.isEmpty())
        return true;
    const ActivePluginRow* row = activeRows.value(id);
    if (row && row->name.contains(text, Qt::CaseInsensitive))
        return true;
    if (activeNames.value(id).contains(text, Qt::CaseInsensitive))
        return true;
    const QString key = activeGroupOf.value(id);
    if (!key.isEmpty())
        if (const ActivePluginGroupRow* g = activeGroupRows.value(key); g && g->name.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

void PluginsTab::setActivePluginFilter(const QString& text)
{
    if (activeFilterBar) {
        // The bar is offered from 8 rows up and only while the list is unfolded. When it goes away
        // the category returns to all, or a list shrinking from 8 to 7 rows would stay filtered
        // with no button in sight to undo it.
        const bool offered = !activeCollapsed && activeRows.size() >= 8;
        if (!offered && activeCategory != 0) {
            activeCategory = 0;
            for (int k = 0; k < activeCategoryButtons.size(); ++k)
                activeCategoryButtons[k]->setChecked(k == 0);
        }
        setShown(activeFilterBar, offered);
    }
    applyActivePluginFilter(text.trimmed());
}

void PluginsTab::applyActivePluginFilter(const QString& text)
{
    // Works in two passes: the first finds the matching rows and counts them per group and per
    // section, the second shows or hides widgets from those results. text must already be trimmed,
    // as outer spaces would be searched for literally.
    QHash<std::int32_t, bool> matched;
    QHash<QString, int> groupCounts;
    int total = 0;
    int instruments = 0;
    int effects = 0;
    for (auto it = activeRows.cbegin(); it != activeRows.cend(); ++it) {
        const bool m = matches(it.key(), text);
        matched.insert(it.key(), m);
        if (!m)
            continue;
        ++total;
        (instrumentFlags.value(it.key()) ? instruments : effects)++;
        const QString key = activeGroupOf.value(it.key());
        if (!key.isEmpty() && activeGroupRows.contains(key))
            ++groupCounts[key];
    }
    // Closes the open tile group when none of its members match or the group is gone; otherwise
    // the view would be restricted to a group with nothing to show.
    if (!openTileGroup.isEmpty() && groupCounts.value(openTileGroup) == 0)
        openTileGroup.clear();
    // A search suspends the open tile group without forgetting it: if a member still matches, the
    // group is open again when the text is cleared.
    const QString open = tileView && text.isEmpty() ? openTileGroup : QString();
    for (auto it = activeRows.cbegin(); it != activeRows.cend(); ++it) {
        ActivePluginRow* row = it.value();
        const bool m = matched.value(it.key());
        const QString key = activeGroupOf.value(it.key());
        const bool grouped = !key.isEmpty() && activeGroupRows.contains(key);
        // Three layouts. Tiles without a search show the ungrouped rows, or only the members of
        // the open group. The list without a search indents members by 12 and shows them when
        // their group is expanded. With a search, each match is shown flat and the group rows are
        // hidden.
        if (tileView && text.isEmpty()) {
            row->setIndent(0);
            setShown(row, m && ((open.isEmpty() && !grouped) || (grouped && key == open)));
        } else if (grouped && text.isEmpty()) {
            row->setIndent(12);
            setShown(row, m && expandedActiveGroups.value(key));
        } else {
            row->setIndent(0);
            setShown(row, m);
        }
    }
    for (auto it = activeGroupRows.cbegin(); it != activeGroupRows.cend(); ++it) {
        ActivePluginGroupRow* g = it.value();
        const int count = groupCounts.value(it.key());
        if (count != g->count) {
            g->count = count;
            g->setToolTip(groupTip(count, g->name));
            g->update();
            ++activeWidgetWrites();
        }
        setShown(g, text.isEmpty() && count >= 1 && (open.isEmpty() || it.key() == open));
        const bool expanded = tileView ? it.key() == open : expandedActiveGroups.value(it.key());
        if (expanded != g->expanded)
            g->setExpanded(expanded);
    }
    if (instrumentsSection) {
        // Counts all matching rows, also those inside closed groups, so the number does not change
        // when a group is folded.
        instrumentsSection->setCount(instruments);
        setShown(instrumentsSection, instruments >= 1 && open.isEmpty());
    }
    if (effectsSection) {
        effectsSection->setCount(effects);
        setShown(effectsSection, effects >= 1 && open.isEmpty());
    }
    updateActiveTrackLabels();
    if (activeEmptyLabel) {
        QString label;
        if (activeRows.isEmpty())
            label = QStringLiteral("No active plug-ins");
        else if (text.isEmpty())
            label = activeCategory == 1 ? QStringLiteral("No instruments loaded") : QStringLiteral("No effects loaded");
        else
            label = QStringLiteral("No matching plug-ins");
        if (activeEmptyLabel->text() != label)
            activeEmptyLabel->setText(label);
        setShown(activeEmptyLabel, (!text.isEmpty() || activeCategory != 0) && total == 0);
    }
    fitActiveScrollHeight();
}

namespace {

/** The placement up to its first middle dot, trimmed; the whole text when the dot is missing or first. */
QString trackPart(const QString& placement)
{
    const qsizetype dot = placement.indexOf(QChar(0x00B7));
    return (dot > 0 ? placement.left(dot) : placement).trimmed();
}

} // namespace

void PluginsTab::updateActiveTrackLabels()
{
    // Drops a trailing number, so "Delay #2" looks up the picture of "Delay". Built once, as this
    // method runs on each filter pass.
    static const QRegularExpression numberSuffix(QStringLiteral("\\s+#\\d+$"));
    for (auto it = activeRows.cbegin(); it != activeRows.cend(); ++it) {
        ActivePluginRow* row = it.value();
        QString pictureName = activeNames.contains(it.key()) ? activeNames.value(it.key()) : row->name;
        pictureName.remove(numberSuffix);
        const QString path = pluginPicturePath(QString(), pictureName);
        // The path is recorded also when no picture is in hand yet; the cache listener from the
        // constructor compares landed pictures with it and calls this method again.
        activePicturePaths.insert(it.key(), path);
        row->setPicture(path.isEmpty() ? QImage() : pluginPictureCache().request(path));
        QString label;
        // A row without a valid track colour is taken to be on no track unless its placement
        // starts with "Master". Instruments then read "Global" and effects "No track".
        if (!row->trackColour.isValid() && !row->placement.startsWith(QLatin1String("Master")))
            label = instrumentFlags.value(it.key()) ? QStringLiteral("Global") : QStringLiteral("No track");
        else
            label = trackPart(row->placement);
        row->setTrackLabel(label);
    }
    for (auto it = activeGroupRows.cbegin(); it != activeGroupRows.cend(); ++it) {
        ActivePluginGroupRow* group = it.value();
        QImage picture;
        QStringList labels;
        QList<QColor> colours;
        bool someOnNoTrack = false;
        // Reads the pictures the loop above has just set on the rows, so the order of the two
        // loops matters. The first member with a picture lends it to the group.
        for (const std::int32_t id : activeGroupMembers.value(it.key())) {
            const ActivePluginRow* member = activeRows.value(id);
            if (!member)
                continue;
            if (picture.isNull() && !member->picture.isNull())
                picture = member->picture;
            if (!member->trackColour.isValid()) {
                someOnNoTrack = true;
                continue;
            }
            const QString label = trackPart(member->placement);
            // Labels and colours grow together, so index i means the same track in both. "Global"
            // is added after the loop without a colour: members on Drums, Drums, Bass and no track
            // give "Drums, Bass, Global" with two colours.
            if (!labels.contains(label)) {
                labels.append(label);
                colours.append(member->trackColour);
            }
        }
        if (someOnNoTrack)
            labels.append(QStringLiteral("Global"));
        group->setPicture(picture);
        const QString joined = labels.join(QStringLiteral(", "));
        if (joined != group->trackLabel || colours != group->trackColours) {
            group->trackLabel = joined;
            group->trackColours = colours;
            ++activeWidgetWrites();
            group->update();
        }
    }
}

// ---------------------------------------------------------------------------
// Group toggle

void PluginsTab::toggleActivePluginGroup(const QString& key)
{
    // The two views open a group in different ways. In the tile view its members replace the whole
    // list and the old picture fades out; in the list they unfold below the group row and the page
    // slides.
    ActivePluginGroupRow* groupRow = activeGroupRows.value(key);
    if (!groupRow || !activeScroll)
        return;
    const QString text = searchText().trimmed();
    QWidget* content = activeScroll->widget();
    if (tileView) {
        QWidget* viewport = activeScroll->viewport();
        QPixmap picture;
        if (uiprefs::current().animatePanels && viewport->isVisible())
            picture = viewport->grab();
        // Like the picture, this set must be taken before the filter runs; it tells afterwards
        // which rows are new and should appear one by one.
        QSet<std::int32_t> before;
        for (auto it = activeRows.cbegin(); it != activeRows.cend(); ++it)
            if (visibleIn(it.value(), content))
                before.insert(it.key());
        openTileGroup = openTileGroup == key ? QString() : key;
        applyActivePluginFilter(text);
        activeScroll->verticalScrollBar()->setValue(0);
        if (!picture.isNull()) {
            activeLayout->activate();
            QList<ActivePluginRow*> fresh;
            for (auto it = activeRows.cbegin(); it != activeRows.cend(); ++it)
                if (visibleIn(it.value(), content) && !before.contains(it.key()))
                    fresh.append(it.value());
            std::sort(fresh.begin(), fresh.end(), [](const QWidget* a, const QWidget* b) {
                return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
            });
            for (int i = 0; i < fresh.size() && uiprefs::current().animatePanels; ++i) {
                // Starts below zero and lower for each later row: about -0.35 for the first, 0.21
                // less for each next one and -2.41 from the eleventh on. The rows thus do not
                // start together, and a long group does not push its last rows back without end.
                fresh[i]->appear = -(0.06 + 0.035 * std::min(i, 10)) / 0.17;
                fresh[i]->update();
                fresh[i]->wake();
            }
            new FadeOut(viewport, picture);
        }
        return;
    }
    const bool wasOpen = expandedActiveGroups.value(key);
    const bool open = !wasOpen;
    QWidget* host = activeHeaderButton ? activeHeaderButton->parentWidget() : nullptr;
    // Height of the unfolded part, from the bottom of the group row to that of its lowest visible
    // member, or 0 with none visible: a row ending at 100 and members ending at 147 and 194 give
    // 94. It reads geometry, so the layout must be current.
    auto measure = [&] {
        int bottom = groupRow->geometry().bottom();
        bool any = false;
        for (std::int32_t id : activeGroupMembers.value(key))
            if (ActivePluginRow* r = activeRows.value(id); visibleIn(r, content)) {
                bottom = std::max(bottom, r->geometry().bottom());
                any = true;
            }
        return any ? bottom - groupRow->geometry().bottom() : 0;
    };
    const int h0 = activeScroll->height();
    const int y0 = host ? groupRow->mapTo(host, QPoint(0, groupRow->height())).y() : 0;
    // When closing, the height has to be taken now, while the members are still visible; when
    // opening, only after the new layout.
    int l = open ? 0 : measure();
    const QPixmap before = revealSnapshot(host);
    expandedActiveGroups.insert(key, open);
    groupRow->expanded = open;
    groupRow->wake();
    applyActivePluginFilter(text);
    // Brings the geometry up to date at once: first the page's layout, then the layout requests
    // such as the one fitActiveScrollHeight posts. Without this the positions read below could
    // still be the old ones.
    if (host && host->layout())
        host->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (open)
        l = measure();
    QPointer<PluginsTab> self(this);
    if (!host || l <= 0)
        return;
    const int t = groupRow->mapTo(host, QPoint(0, groupRow->height())).y();
    int u = activeScroll->mapTo(host, QPoint(0, 0)).y();
    // A slide fits only when the lower edge of the group row stayed where it was in the host and
    // is not above the scroll area. Otherwise the picture of the old state would not line up, and
    // an opened group is just scrolled into view.
    if (t == y0 && t >= u) {
        int limit = -1;
        // With an unchanged scroll height the change happens inside the area, so the slide ends at
        // its lower edge: an area from 200 with height 250 ends at 450, and with t at 300 a length
        // of 235 is cut to 150. When the height did change, the top of a visible footer is the
        // limit.
        if (activeScroll->height() == h0) {
            u = u + activeScroll->height();
            if (t >= u)
                return;
            l = std::min(l, u - t);
            limit = u;
        } else if (QWidget* footer = host->findChild<QWidget*>(QStringLiteral("BrowserFooter"), Qt::FindDirectChildrenOnly);
                   footer && footer->isVisible()) {
            limit = footer->y();
        }
        revealslide::slide(host, before, t, l, limit, open);
        // Scrolling waits 200 ms so that it does not start together with the slide. By then the
        // tab may be gone, hence the guard, and ensureActiveGroupVisible checks again that the
        // group exists and is open.
        if (open)
            QTimer::singleShot(200, this, [self, key] {
                if (self)
                    self->ensureActiveGroupVisible(key);
            });
    } else if (open) {
        ensureActiveGroupVisible(key);
    }
}

void PluginsTab::ensureActiveGroupVisible(const QString& key)
{
    ActivePluginGroupRow* g = activeGroupRows.value(key);
    if (!g || !expandedActiveGroups.value(key) || !activeScroll)
        return;
    QWidget* content = activeScroll->widget();
    int bottom = g->geometry().bottom();
    for (std::int32_t id : activeGroupMembers.value(key))
        if (ActivePluginRow* r = activeRows.value(id); visibleIn(r, content))
            bottom = std::max(bottom, r->geometry().bottom());
    const int view = activeScroll->viewport()->height();
    QScrollBar* bar = activeScroll->verticalScrollBar();
    const int v = bar->value();
    if (view < bottom - v + 4) {
        // Scrolls just far enough to show the group's end with 4 pixels to spare, but not so far
        // that the group row leaves at the top. With a view of 300, a top of 200 and a bottom of
        // 420 the target is min(197, 124) = 124; with a bottom of 620 it is 197.
        const int target = std::min(g->geometry().top() - 3, bottom - view + 4);
        if (v < target) {
            if (!activeScrollGlide)
                activeScrollGlide = std::make_shared<scrollgesture::Glide>();
            activeScrollGlide->push(this, bar, double(target - v));
        }
    }
}

// ---------------------------------------------------------------------------
// The instance menu

QMenu* PluginsTab::buildActivePluginMenu(std::int32_t id)
{
    // For an id below 1 there is no menu and the result is null, which the caller has to check.
    // The caller also deletes the menu when done, although the host's widget may be its parent.
    if (id < 1)
        return nullptr;
    PluginControllerHost* host = controller ? controller->host : nullptr;
    auto* menu = new QMenu(host ? host->hostWidget() : nullptr);
    const QString sheet = uikit::menuStyleSheet();
    menu->setStyleSheet(sheet);
    QPointer<PluginController> ctl(controller);
    QPointer<PluginsTab> self(this);
    const bool shown = editorVisible && editorVisible(id);
    menu->addAction(shown ? QStringLiteral("Hide Editor") : QStringLiteral("Show Editor"), this, [self, id] {
        if (self && self->toggleEditor)
            self->toggleEditor(id);
    });
    menu->addSeparator();
    QMenu* assign = menu->addMenu(QStringLiteral("Assign to Track"));
    assign->setStyleSheet(sheet);
    if (controller)
        fillAssignToTrackMenu(controller, assign, id);
    if (host)
        host->attachPluginRoutingMenu(menu, id);
    QMenu* automation = menu->addMenu(QStringLiteral("Create Automation"));
    automation->setStyleSheet(sheet);
    if (host)
        host->attachPluginAutomationMenu(automation, id);
    menu->addSeparator();
    QAction* mainThread = menu->addAction(QStringLiteral("Run on Main Audio Thread"));
    mainThread->setCheckable(true);
    // Set before the connection, so the initial mark does not fire the handler and touch the
    // engine or the project.
    mainThread->setChecked(engine::isPluginOnMainAudioThread(id));
    connect(mainThread, &QAction::toggled, this, [ctl, id](bool on) {
        const bool was = engine::isPluginOnMainAudioThread(id);
        engine::setPluginOnMainAudioThread(id, on);
        // Only a real change of the engine's list modifies the project.
        if (ctl && ctl->host && engine::isPluginOnMainAudioThread(id) != was)
            ctl->host->markProjectModified();
    });
    menu->addAction(QStringLiteral("Plug-in Info..."), this, [self, id] {
        if (self && self->showInfo)
            self->showInfo(id, self->activeRows.value(id));
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, [self, id] {
        if (self && self->removeInstance)
            self->removeInstance(id);
    });
    return menu;
}

void PluginsTab::showActivePluginMenu(std::int32_t id, const QPoint& globalPosition)
{
    QMenu* menu = buildActivePluginMenu(id);
    if (!menu)
        return;
    if (menuObserver)
        menuObserver(menu);
    else
        menu->exec(globalPosition);
    delete menu;
}

// ---------------------------------------------------------------------------
// The controller's side

void PluginController::setupPluginsBrowserTab(QWidget* page, QVBoxLayout* pageLayout)
{
    // Creates the tab once; a second call while it exists changes nothing, even with another page.
    if (!pluginsTab)
        pluginsTab = new PluginsTab(this, page, pageLayout);
}

void PluginController::refreshActivePluginsAccordion()
{
    // Counts each request, also those without a tab or with an unchanged signature, whereas
    // fullUpdates in the tab counts only those that went through.
    ++listRefreshes;
    if (pluginsTab)
        pluginsTab->refreshActivePluginsAccordion();
}
