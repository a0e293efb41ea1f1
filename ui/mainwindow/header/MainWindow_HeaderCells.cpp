// The header toolbar built from the layout's seven lists of cell ids: the
// header's three columns, the patterns, samples and files panel headers and
// the mixer's toolbar. Transport and view cells go into capsule frames, the
// others stand alone; the status cluster moves into the title-bar corner
// when the header strip has no room for it.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/kit/HoverTips.h"
#include "ui/mainwindow/header/HeaderCells.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/tracks/ModeTrack.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/topbar/AudioLCDDisplay.h"
#include "ui/topbar/HoverButton.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns seven ordered lists of cell ids into live header rows. setupHeaderCells finds or creates
// the rows and the shared widgets, and applyHeaderLayout then rearranges those same widgets on
// each pass, using headerCellWidget to map an id to its widget. Widgets without a place wait under
// headerParking, while separator and capsule frames are pooled and reused. The lists kept in
// headerZones can differ from what is on screen, because some workflows hide or replace cells. A
// check queued for the next event-loop turn, fitStatusCluster, then compares the width the columns
// need with the width there is, and moves the status cluster between header and title bar.
const QString kSeparator = QStringLiteral("separator");
const QString kStatus = QStringLiteral("status");
const QString kTools = QStringLiteral("tools");
const QString kMenus = QStringLiteral("menus");
const QString kMode = QStringLiteral("transport.mode");
const QString kAbletonLayout = QStringLiteral("Ableton Live style");

// The row style sheets select on this property, and Qt does not re-evaluate such selectors when a
// property changes, so the style has to be unpolished and polished again. An unset property reads
// as false, which makes setBare(w, false) on a fresh widget a no-op.
void setBare(QWidget* widget, bool bare)
{
    if (widget->property("morvellanBare").toBool() == bare)
        return;
    widget->setProperty("morvellanBare", bare);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// The parent check matters because setParent hides a widget and costs a re-parenting even when
// nothing would change. Null widgets are accepted.
void park(QWidget* widget, QWidget* parking)
{
    if (widget && widget->parentWidget() != parking)
        widget->setParent(parking);
}

/** Empties a layout, deleting its items but not their widgets. */
void emptyLayout(QLayout* layout, int keep = 0)
{
    // Taking at the fixed index works because later items move down: with three items and keep =
    // 1, index 1 is taken twice and item 0 stays.
    while (layout && layout->count() > keep)
        delete layout->takeAt(keep);
}

} // namespace

const QStringList& headerCellCatalogue()
{
    return headerControlKeys();
}

bool isPageCellId(const QString& id)
{
    // The prefix is five characters long, so a bare "page." is refused and the id.mid(5) lookup in
    // headerCellWidget never gets an empty page id.
    return id.startsWith(QLatin1String("page.")) && id.size() > 5;
}

bool isCapsuleCellId(const QString& id)
{
    // A separator counts as a capsule cell, so it joins the open capsule instead of ending it.
    return id.startsWith(QLatin1String("transport.")) || id.startsWith(QLatin1String("view.")) || id == kSeparator
        || isPageCellId(id);
}

// Null is accepted, so callers can pass the result of headerCellWidget without a check of their
// own.
void markHoverTipZone(QWidget* widget)
{
    if (!widget)
        return;
    hovertip::detail::Controller::ensure();
    widget->setProperty("morvellanHoverTipZone", true);
}

// Has to run after topBar and headerParking are set up: the columns are looked up in topBar, and
// the cell widgets are created as children of headerParking. applyHeaderLayout does nothing while
// a column or the parking widget is missing.
void MainWindow::setupHeaderCells()
{
    // The position in this array is the zone index used everywhere else: 0 to 2 pair with
    // headerColumns, 3 to 5 are the panel headers, and 6 is the mixer toolbar that
    // headerCellWidget tests by number. Reordering the names would break those pairings.
    static const char* const rowNames[kHeaderZoneCount] = { "TopBarLeftRow", "TopBarCenterRow", "TopBarRightRow",
                                                            "PatternsHeaderRow", "SamplesHeaderRow",
                                                            "FilesHeaderRow", "MixerToolbarRow" };
    static const char* const columnNames[3] = { "TopBarLeft", "TopBarCenter", "TopBarRight" };
    for (int c = 0; c < 3; ++c)
        headerColumns[c] = topBar ? topBar->findChild<QWidget*>(QLatin1String(columnNames[c])) : nullptr;
    // The panel headers' rows wait in a hidden holder until their panels take them.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("PanelHeaderRows"));
    holder->hide();
    for (int z = 0; z < kHeaderZoneCount; ++z) {
        // Zones 0 to 2 use the row already in the top bar. A missing one gets a fresh row in the
        // hidden holder, so headerRows has no null entry after setup.
        QWidget* row = z < 3 && topBar ? topBar->findChild<QWidget*>(QLatin1String(rowNames[z])) : nullptr;
        if (!row) {
            row = new QWidget(holder);
            row->setObjectName(QLatin1String(rowNames[z]));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(6);
        }
        // Gives setBare its visible effect: a button placed outside a capsule loses its background
        // and shows a border on hover only. The rule is set on the row, so it reaches buttons
        // placed there later.
        applyThemeTemplate(row, QStringLiteral(
            "QPushButton[morvellanBare=\"true\"] { background: transparent; border: 1px solid transparent; "
            "border-radius: 9px; padding: 0px; }"
            "QPushButton[morvellanBare=\"true\"]:hover { border: 1px solid ${accent}; background: ${buttonHover}; }"));
        headerRows[z] = row;
    }
    patternNewButton = new PatternNewStripButton(headerParking);
    auto* search = new QLineEdit(headerParking);
    search->setObjectName(QStringLiteral("SampleSearch"));
    search->setPlaceholderText(QStringLiteral("Search samples"));
    sampleSearchField = search;
    auto* addFolder = new QPushButton(QStringLiteral("+"), headerParking);
    addFolder->setObjectName(QStringLiteral("AddFolderButton"));
    addFolder->setToolTip(QStringLiteral("Add a folder"));
    addFolderButton = addFolder;
    statusCluster = new HeaderStatusCluster(headerParking);
    // The mixer view is looked up when the hook runs, not when it is set, so it may be created or
    // be missing at either time.
    statusCluster->resetHook = [this] {
        if (mixerViewWidget)
            mixerViewWidget->clearClipLatches(-1);
    };
    setupTransport();
    setupLcd();
}

// Returns the widget that currently stands for an id, or null when the id is unknown or its widget
// is not available; applyHeaderLayout skips null cells. Nothing is created or moved here, so it
// can be called repeatedly within one pass.
QWidget* MainWindow::headerCellWidget(const QString& id) const
{
    // Asked first, so a widget returned by simpleHeaderItem takes precedence over the regular one
    // for the same id.
    if (QWidget* simple = simpleHeaderItem(id))
        return simple;
    // The table holds pointers to members, not the buttons themselves. Being static it is filled
    // once, yet each lookup reads the window's current button pointer, so buttons created or
    // replaced later are still found.
    static const QHash<QString, HoverButton* MainWindow::*> buttons {
        { QStringLiteral("transport.restart"), &MainWindow::stopButton },
        { QStringLiteral("transport.play"), &MainWindow::playButton },
        { QStringLiteral("transport.record"), &MainWindow::recordButton },
        { QStringLiteral("view.timeline"), &MainWindow::timelineButton },
        { QStringLiteral("view.pianoRoll"), &MainWindow::pianoRollButton },
        { QStringLiteral("view.stepSequencer"), &MainWindow::stepSequencerButton },
        { QStringLiteral("view.mixer"), &MainWindow::mixerButton },
        { QStringLiteral("view.pads"), &MainWindow::padsButton },
        { QStringLiteral("view.plugins"), &MainWindow::pluginsButton },
        { QStringLiteral("view.browser"), &MainWindow::browserButton },
        { QStringLiteral("view.customize"), &MainWindow::customizeButton },
        { QStringLiteral("view.history"), &MainWindow::historyButton },
        { QStringLiteral("view.arrangementSwitch"), &MainWindow::arrangementSwitchButton },
        { QStringLiteral("view.launcher"), &MainWindow::launcherButton },
    };
    if (const auto it = buttons.constFind(id); it != buttons.constEnd())
        return this->*it.value();
    if (id == QLatin1String("masterKnobs")) // the stand-in column shows once the knobs are in it
        return masterKnobColumn && masterKnobColumn->layout() ? masterKnobColumn : nullptr;
    if (id == QLatin1String("lcd"))
        return lcdDisplay;
    if (id == kStatus)
        return statusCluster;
    if (id == kTools)
        return editingToolbar;
    if (id == kMenus)
        return m_topHeaderBar ? m_topHeaderBar->menuRow() : nullptr;
    if (id == kMode)
        return modeTrack;
    if (id == QLatin1String("patterns.new"))
        return patternNewButton;
    if (id == QLatin1String("samples.search"))
        return sampleSearchField;
    if (id == QLatin1String("files.addFolder"))
        return addFolderButton;
    // The mixer keeps its own two buttons until its toolbar row is one of the header's.
    const bool mixerRowReal = headerRows[6] && headerRows[6]->parentWidget()
        && headerRows[6]->parentWidget()->objectName() != QLatin1String("PanelHeaderRows");
    if (id == QLatin1String("mixer.viewState"))
        return mixerViewWidget && mixerRowReal ? mixerViewWidget->viewStateButton : nullptr;
    if (id == QLatin1String("mixer.close"))
        return mixerViewWidget && mixerRowReal ? mixerViewWidget->closeButton : nullptr;
    if (isPageCellId(id))
        return extensionPageButtons.value(id.mid(5));
    return nullptr;
}

// Works on a local copy of the zone lists: adjusts the ids, empties the old layouts, places the
// widgets in list order, parks the rest and stores the lists. The order matters, since frames and
// widgets are reused from the previous pass and must be out of their layouts before they are added
// again.
void MainWindow::applyHeaderLayout(const LayoutIO::State& state, const QStringList& clipLauncherPair)
{
    if (!headerColumns[0] || !headerColumns[1] || !headerColumns[2] || !headerParking)
        return;
    // 1-2: clean the lists; the clip-launcher pair is placed by the layout's own rule.
    HeaderZones groups = normaliseHeaderZones(state, {});
    // Collects the ids that already have a place, so that an extension page named in a list is not
    // added a second time below.
    QSet<QString> placed;
    for (QStringList& group : groups) {
        for (const QString& id : clipLauncherPair)
            group.removeAll(id);
        for (const QString& id : std::as_const(group))
            placed.insert(id);
    }
    // 3: the Ableton Live layout brings the arrangement switch and the launcher before "status".
    if (app::openSettings()->value(settingskey::layoutBuiltIn).toString() == kAbletonLayout) {
        bool done = false;
        for (QStringList& group : groups) {
            const int at = group.indexOf(kStatus);
            if (at >= 0) {
                // Adding i keeps the pair in order: with "status" at 2, the first id goes to 2,
                // the second to 3, and "status" ends up at 4.
                for (int i = 0; i < clipLauncherPair.size(); ++i)
                    group.insert(at + i, clipLauncherPair[i]);
                done = true;
                break;
            }
        }
        // Without a "status" cell in any zone, the pair goes to the end of the right column.
        if (!done)
            groups[2].append(clipLauncherPair);
        for (const QString& id : clipLauncherPair)
            placed.insert(id);
    }
    // 4: the linear and simple workflows show no mode switch.
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    // Remembers where the mode switch first stood, so that its removal affects this pass and not
    // the stored lists. A modeGroup of -1 means there is nothing to put back.
    int modeGroup = -1, modeIndex = -1;
    if (workflow::linearOrSimple(workflow)) {
        for (int z = 0; z < kHeaderZoneCount; ++z) {
            const int at = groups[z].indexOf(kMode);
            if (at >= 0 && modeGroup < 0) {
                modeGroup = z;
                modeIndex = at;
            }
            groups[z].removeAll(kMode);
        }
    }
    // 5: extension page buttons not named yet go after the view buttons.
    QStringList pageCells;
    for (const extpanels::PagePanels::Page& page : pagePanels.pages) {
        const QString& pageId = page.id;
        // The clip launcher page is left out here because its cells come in through
        // clipLauncherPair, and a page without a button has nothing to show.
        if (pageId == QLatin1String(kClipLauncherPageId) || !extensionPageButtons.value(pageId))
            continue;
        const QString cell = QStringLiteral("page.") + pageId;
        if (placed.contains(cell))
            continue;
        placed.insert(cell);
        pageCells.append(cell);
    }
    if (!pageCells.isEmpty()) {
        static const QStringList viewIds { QStringLiteral("view.timeline"), QStringLiteral("view.pianoRoll"),
                                           QStringLiteral("view.stepSequencer"), QStringLiteral("view.mixer"),
                                           QStringLiteral("view.pads") };
        int group = -1, at = -1;
        // Stops at the first zone that holds a view or page cell, but takes the last such cell in
        // it. For "transport.play", "view.timeline", "view.mixer", "lcd" the position is 3, so new
        // pages land between the mixer button and the display. Without such a cell they follow the
        // play button, or else end the centre column.
        for (int z = 0; z < kHeaderZoneCount && group < 0; ++z) {
            for (int i = 0; i < groups[z].size(); ++i)
                if (viewIds.contains(groups[z][i]) || isPageCellId(groups[z][i])) {
                    group = z;
                    at = i + 1;
                }
        }
        for (int z = 0; z < kHeaderZoneCount && group < 0; ++z) {
            const int play = groups[z].indexOf(QStringLiteral("transport.play"));
            if (play >= 0) {
                group = z;
                at = play + 1;
            }
        }
        if (group < 0) {
            group = 1;
            at = groups[1].size();
        }
        for (int i = 0; i < pageCells.size(); ++i)
            groups[group].insert(at + i, pageCells[i]);
    }
    // 6: what is stored; 7: the simple face shows its own lists (not built: the stored ones show).
    const HeaderZones stored = groups;
    if ((activeWorkflow ? activeWorkflow() : 0) == 2 && simpleSongButton) {
        const std::array<QStringList, 3> simple = simpleHeaderLayout();
        for (int i = 0; i < 3; ++i)
            groups[i] = simple[i];
    }
    const bool statusInHeader = workflow != 2
        && (groups[0].contains(kStatus) || groups[1].contains(kStatus) || groups[2].contains(kStatus));
    if (statusCluster)
        statusCluster->setInHeaderRow(statusInHeader);

    // 9: empty the rows, the columns' second items and the capsules.
    for (QWidget* row : headerRows)
        if (row)
            emptyLayout(row->layout());
    // Item 0 of a column is kept because it holds the column's row. What follows is the editing
    // toolbar, which the "tools" cell adds again below.
    for (QWidget* column : headerColumns)
        emptyLayout(column->layout(), 1);
    for (QFrame* frame : std::as_const(capsuleFrames))
        emptyLayout(frame->layout());
    // 10: every cell widget is parked, unless the placing below puts it back
    // where it is; parking only what stays unplaced saves two re-parentings a cell.
    QList<QWidget*> toPark;
    // Candidates for parking are gathered before anything moves. The menu row is left out because
    // it goes back through restoreMenuRow, not into the parking widget.
    for (const QString& id : headerCellCatalogue())
        if (id != kMenus)
            if (QWidget* w = headerCellWidget(id))
                toPark.append(w);
    for (pagebutton::PageButton* b : std::as_const(extensionPageButtons))
        if (b)
            toPark.append(b);
    for (QFrame* frame : std::as_const(separatorFrames))
        toPark.append(frame);
    for (QFrame* frame : std::as_const(capsuleFrames))
        toPark.append(frame);
    QSet<QWidget*> placedWidgets;
    // setParent hides a widget whose parent changes, which is why the placements below end with
    // show(). Recording the widget in placedWidgets protects it from the parking loop at the end.
    auto place = [&placedWidgets](QWidget* w, QWidget* parent) {
        if (w->parentWidget() != parent)
            w->setParent(parent);
        placedWidgets.insert(w);
    };

    // 11: place each group.
    int nextCapsule = 0, nextSeparator = 0;
    bool menusPlaced = false;
    // Hands out separator lines from a pool that grows on demand and is reused from the start in
    // the next pass. A new line also goes on the parking list, in case the capsule it lands in is
    // discarded.
    auto takeSeparator = [&]() {
        if (nextSeparator >= separatorFrames.size()) {
            auto* line = new QFrame(headerParking);
            line->setFrameShape(QFrame::VLine);
            applyThemeTemplate(line, QStringLiteral("color: ${borderSubtle}; margin: 4px 2px;"));
            separatorFrames.append(line);
            toPark.append(line);
        }
        return separatorFrames[nextSeparator++];
    };
    for (int z = 0; z < kHeaderZoneCount; ++z) {
        QWidget* row = headerRows[z];
        auto* rowLayout = row ? qobject_cast<QBoxLayout*>(row->layout()) : nullptr;
        if (!rowLayout)
            continue;
        QFrame* open = nullptr;
        int realCells = 0;
        // A capsule is opened before it is known whether its cells have widgets. If none had, its
        // separators and the frame itself are taken out of placedWidgets again, so the parking
        // loop collects them and no empty frame stays in the row.
        auto closeCapsule = [&]() {
            if (!open)
                return;
            if (realCells == 0) {
                while (QLayoutItem* item = open->layout()->takeAt(0)) {
                    placedWidgets.remove(item->widget());
                    delete item;
                }
                rowLayout->removeWidget(open);
                placedWidgets.remove(open);
            }
            open = nullptr;
        };
        for (const QString& id : std::as_const(groups[z])) {
            // In the three columns the toolbar goes below the row as the column's second item. An
            // open capsule is not closed here, so "transport.play", "tools", "view.mixer" still
            // put both buttons into one capsule.
            if (id == kTools && z < 3) {
                if (editingToolbar) {
                    static const Qt::Alignment align[3] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight };
                    auto* columnLayout = qobject_cast<QBoxLayout*>(headerColumns[z]->layout());
                    place(editingToolbar, headerColumns[z]);
                    columnLayout->addWidget(editingToolbar, 0, align[z]);
                    editingToolbar->show();
                }
                continue;
            }
            // Neighbouring capsule cells share one frame: "transport.play", "separator",
            // "view.mixer", "lcd" gives a capsule with a button, a line and a button, followed by
            // the display on its own. An id listed in bareButtons leaves the capsule and ends it.
            if (isCapsuleCellId(id) && !state.bareButtons.contains(id)) {
                if (!open) {
                    if (nextCapsule >= capsuleFrames.size()) {
                        auto* frame = new QFrame(headerParking);
                        styleTransportCapsule(frame);
                        capsuleFrames.append(frame);
                        toPark.append(frame);
                    }
                    open = capsuleFrames[nextCapsule++];
                    place(open, row);
                    rowLayout->addWidget(open, 0, Qt::AlignVCenter);
                    open->show();
                    realCells = 0;
                }
                if (id == kSeparator) {
                    QFrame* line = takeSeparator();
                    place(line, open);
                    open->layout()->addWidget(line);
                    line->show();
                    continue;
                }
                QWidget* w = headerCellWidget(id);
                if (!w)
                    continue;
                // Separators are not counted, so a capsule holding nothing but lines is treated as
                // empty by closeCapsule.
                ++realCells;
                setBare(w, false);
                place(w, open);
                open->layout()->addWidget(w);
                w->show();
                continue;
            }
            closeCapsule();
            QWidget* w = nullptr;
            if (id == kMenus)
                menusPlaced = true;
            if (id == kSeparator)
                w = takeSeparator();
            else
                w = headerCellWidget(id);
            if (!w)
                continue;
            if (isCapsuleCellId(id) && id != kSeparator)
                setBare(w, true);
            // Keeps the layout from squeezing the menus below their preferred width while they are
            // in a header row; the minimum is reset to 0 when they return to the top bar.
            if (id == kMenus)
                w->setMinimumWidth(w->sizeHint().width());
            // In the panel headers these two cells take the spare width; in the main columns they
            // keep their natural size.
            const bool stretch = z >= 3 && (id == QLatin1String("samples.search") || id == QLatin1String("patterns.new"));
            place(w, row);
            rowLayout->addWidget(w, stretch ? 1 : 0, Qt::AlignVCenter);
            w->show();
        }
        // Closes the last capsule of the zone, so that one never spans two rows and an empty one
        // is discarded even at the end of a list.
        closeCapsule();
    }
    // Runs after all zones are placed, since a widget missing from one zone may be used by a later
    // one.
    for (QWidget* w : std::as_const(toPark))
        if (!placedWidgets.contains(w))
            park(w, headerParking);
    // 12: without a "menus" cell the menu button goes back to the top bar.
    if (m_topHeaderBar && !menusPlaced) {
        if (QWidget* menu = m_topHeaderBar->menuRow()) {
            menu->setMinimumWidth(0);
            m_topHeaderBar->restoreMenuRow();
        }
    }
    // 13: hover names.
    for (QFrame* frame : std::as_const(capsuleFrames))
        markHoverTipZone(frame);
    for (const QString& id : headerCellCatalogue())
        if (isCapsuleCellId(id))
            markHoverTipZone(headerCellWidget(id));
    for (pagebutton::PageButton* b : std::as_const(extensionPageButtons))
        markHoverTipZone(b);
    markHoverTipZone(editingToolbar);
    // 14-15: store the lists, the mode switch back at its place.
    headerZones = stored;
    // Puts the mode switch back into the stored list. The index is limited to the list's length,
    // because insert needs a position within the list.
    if (modeGroup >= 0) {
        QStringList& list = headerZones[modeGroup];
        list.insert(std::min(modeIndex, int(list.size())), kMode);
    }
    headerBareButtons = state.bareButtons;
    // 16: does the status cluster fit?
    if (!statusFitPending) {
        statusFitPending = true;
        QTimer::singleShot(0, this, [this] {
            statusFitPending = false;
            fitStatusCluster();
        });
    }
}

// Decides between header and title-bar corner by comparing widths. The cluster's present parent is
// the record of where it is, so nothing moves when the result matches that place.
void MainWindow::fitStatusCluster()
{
    ++statusFits;
    if (!topBar || !m_topHeaderBar || !statusCluster)
        return;
    QWidget* corner = m_topHeaderBar->titleRow();
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    if (workflow == 2)
        return; // the simple face keeps the form it has
    const bool inHeader = headerZones[0].contains(QStringLiteral("status"))
        || headerZones[1].contains(QStringLiteral("status")) || headerZones[2].contains(QStringLiteral("status"));
    const bool inCorner = statusCluster->parentWidget() == corner;
    statusCluster->setCompact(inHeader && inCorner);
    if (!inHeader)
        return;
    auto* grid = qobject_cast<QGridLayout*>(topBar->layout());
    int needed = 0;
    // Two spacings for the gaps between three columns. With margins of 10 and 10 and a spacing of
    // 12, the columns start from 44 pixels.
    if (grid) {
        const QMargins m = grid->contentsMargins();
        needed = m.left() + m.right() + 2 * grid->horizontalSpacing();
    }
    for (QWidget* column : headerColumns)
        if (column)
            needed += column->sizeHint().width();
    // While in the corner the cluster is missing from the columns' size hints, so its width is
    // added to ask whether it would fit if it came back. Without this it would return to a header
    // too narrow for it and be sent out again.
    if (inCorner)
        needed += statusCluster->fullWidth() + 10;
    int available = topBar->width();
    const QScreen* s = screen();
    const int screenWidth = screenAvailableWidth ? screenAvailableWidth() : (s ? s->availableGeometry().width() : 0);
    // The part of the window beyond the screen's width does not count as room: a 2000-pixel window
    // on a 1920-pixel screen takes 80 off the bar's width. A screen width of 0 means unknown and
    // skips this.
    if (screenWidth > 0 && width() > screenWidth)
        available -= width() - screenWidth;
    const bool tooNarrow = available < needed;
    QSize opened;
    if (isVisible())
        std::swap(opened, openedSize); // only the first check after the show gives the width back
    if (tooNarrow != inCorner) {
        // The compact form was set above from the old place, so it is set again for the new one
        // before the move.
        statusCluster->setCompact(tooNarrow);
        if (tooNarrow) {
            statusCluster->setInHeaderRow(false);
            statusCluster->updateGeometry();
            m_topHeaderBar->adoptCornerWidget(statusCluster);
        } else {
            reapplyHeaderLayout();
        }
        scheduleMaxFitCheck(80);
    }
    // The cluster in the header had made the window wider than it was opened at: give that back.
    if (tooNarrow && opened.isValid() && width() > opened.width() && !isMaximized() && !isFullScreen()) {
        // On the next pass, once the layouts have taken the minimum without the cluster.
        QTimer::singleShot(0, this, [this, wanted = opened.width()] {
            // Checked again because the window may have been maximised, made full screen or
            // narrowed since the call was queued.
            if (isMaximized() || isFullScreen() || width() <= wanted)
                return;
            // The layouts' cached sizes still hold the cluster.
            for (QWidget* w : topBar->findChildren<QWidget*>())
                w->updateGeometry();
            for (QWidget* w = topBar; w && w != this; w = w->parentWidget())
                w->updateGeometry();
            for (QLayout* inner : findChildren<QLayout*>())
                inner->invalidate();
            if (QLayout* l = layout())
                l->activate();
            // For a window opened at 1280 and grown to 1400, a minimum of 1100 gives 1280 again,
            // while a minimum of 1300 stops it at 1300.
            resize(std::max(wanted, minimumWidth()), height());
        });
    }
}

// The size is recorded before the base class shows the window, because showing can already enlarge
// it to the layouts' minimum. fitStatusCluster uses this size once to undo growth caused by the
// cluster.
void MainWindow::setVisible(bool visible)
{
    const bool first = visible && !everShown;
    if (first) {
        everShown = true;
        openedSize = size();
    }
    QWidget::setVisible(visible);
    if (first && !statusFitPending) {
        statusFitPending = true;
        QTimer::singleShot(0, this, [this] {
            statusFitPending = false;
            fitStatusCluster();
        });
    }
}
