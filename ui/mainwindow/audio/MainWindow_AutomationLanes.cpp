// Removing automation lanes with undo, the master's global-lanes toggle and
// the lane header rows beside the timeline's lanes.

#include "ui/mainwindow/MainWindow.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUndoCommand>

namespace {

// Takes automation lanes out of the timeline, with undo, and keeps the header side in step with
// what is left. A removal goes through the undo stack when there is one: the command saves a copy
// of the lane, removes it, and can add it back later. Both directions end in
// afterAutomationLaneChange, which refreshes the headers and the global toggle and marks the
// project dirty. The toggle's state is read from the timeline's rows, and the remove button built
// into each lane row leads back into the same removal path.
class RemoveAutomationLaneCommand : public QUndoCommand
{
public:
    RemoveAutomationLaneCommand(MainWindow* window, int laneId, const QString& text)
        : QUndoCommand(text), m_window(window), m_laneId(laneId)
    {
    }
    // QUndoStack::push calls this at once, so the first removal happens here too. The lane is
    // copied before it goes, and again on each later redo, so undo brings back the lane as it
    // stood just before the latest removal.
    void redo() override
    {
        TimelineView* view = m_window ? m_window->timeline.data() : nullptr;
        if (!view)
            return;
        const Automation::Lane* lane = m_laneId > 0 ? view->laneForId(m_laneId) : nullptr;
        // Records whether there was a lane to copy. Without one, undo returns early instead of
        // adding an empty lane.
        m_held = lane != nullptr;
        m_lane = lane ? *lane : Automation::Lane {};
        if (view->removeAutomationLane(m_laneId))
            m_window->afterAutomationLaneChange(false);
    }
    void undo() override
    {
        TimelineView* view = m_window ? m_window->timeline.data() : nullptr;
        if (!view || !m_held || m_lane.laneId <= 0)
            return;
        bool added = view->addAutomationLaneWithId(m_lane);
        if (!added && view->laneForId(m_lane.laneId)) {
            // Another lane took the id meanwhile: the points come back under a fresh one.
            const int id = view->addAutomationLane(m_lane);
            if (id > 0) {
                // The command follows the lane to its new id; with the old one, the next redo
                // would look up the lane that took it.
                m_laneId = id;
                m_lane.laneId = id;
                added = true;
            }
        }
        if (added)
            m_window->afterAutomationLaneChange(true);
    }

private:
    QPointer<MainWindow> m_window;
    int m_laneId = 0;
    Automation::Lane m_lane;
    bool m_held = false;
};

bool hasLaneRows(const TimelineRows& rows, int track)
{
    for (const TimelineRows::Row& r : rows.rows)
        if (r.kind == TimelineRows::LaneRow && r.track == track)
            return true;
    return false;
}

// True only if the track has lane rows and they are all hidden. Hidden flags of true, true, false
// give false, and a track without lane rows also gives false, so "nothing there" never reads as
// collapsed.
bool laneRowsCollapsed(const TimelineRows& rows, int track)
{
    bool any = false;
    for (const TimelineRows::Row& r : rows.rows)
        if (r.kind == TimelineRows::LaneRow && r.track == track) {
            any = true;
            if (!r.hidden)
                return false;
        }
    return any;
}

} // namespace

void MainWindow::removeAutomationLane(int laneId)
{
    if (!timeline || laneId <= 0)
        return;
    const Automation::Lane* lane = timeline->laneForId(laneId);
    const QString name = lane ? lane->name : QString();
    // The stack takes ownership of the command and runs its redo inside push, so the lane is
    // already gone at the return. Falling through would remove it a second time.
    if (undoStack) {
        undoStack->push(new RemoveAutomationLaneCommand(
            this, laneId, QStringLiteral("Remove automation: %1").arg(name.isEmpty() ? QStringLiteral("lane") : name)));
        return;
    }
    if (timeline->removeAutomationLane(laneId))
        afterAutomationLaneChange(false);
}

void MainWindow::afterAutomationLaneChange(bool cameBack)
{
    // A returning lane needs the view synced first, because the toggle refresh below reads the
    // view's rows.
    if (cameBack && timeline)
        timeline->syncFromModel();
    syncAutomationHeaders();
    refreshGlobalAutomationToggle();
    markDirty();
}

void MainWindow::refreshGlobalAutomationToggle()
{
    if (!globalLanesToggle || !timeline)
        return;
    const bool visible = hasLaneRows(timeline->trackRows, Automation::kGlobalTrackIndex);
    globalLanesToggle->setVisible(visible);
    // With no global lane rows left the collapsed flag is cleared, so it does not outlast the rows
    // it described.
    if (!visible) {
        globalLanesCollapsed = false;
        return;
    }
    globalLanesCollapsed = laneRowsCollapsed(timeline->trackRows, Automation::kGlobalTrackIndex);
    globalLanesToggle->setArrowType(globalLanesCollapsed ? Qt::RightArrow : Qt::DownArrow);
    globalLanesToggle->setToolTip(globalLanesCollapsed ? QStringLiteral("Show global automation lanes")
                                                       : QStringLiteral("Hide global automation lanes"));
}

// Builds one header row, or returns null if the timeline or the lane is missing. The row is a
// child of trackHeaderList, which deletes it with itself; the lane pointer is used only while
// building.
QWidget* MainWindow::automationLaneRow(int laneId)
{
    if (!timeline)
        return nullptr;
    const Automation::Lane* lane = timeline->laneForId(laneId);
    if (!lane)
        return nullptr;
    auto* row = new QWidget(trackHeaderList);
    // The #AutomationLaneRow selector in the template below matches this name, which keeps the
    // rule off the child widgets.
    row->setObjectName(QStringLiteral("AutomationLaneRow"));
    row->setProperty("laneId", laneId);
    row->setAutoFillBackground(false);
    row->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(row, QStringLiteral("${if trackHeader.style=detailed}#AutomationLaneRow { background: "
                                           "${trackHeaderBg}; border-bottom: 1px solid ${gridTrackSep}; }${end}"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 6, 0);
    layout->setSpacing(6);

    auto* stripe = new QFrame(row);
    stripe->setObjectName(QStringLiteral("AutomationLaneStripe"));
    stripe->setFixedWidth(3);
    // A lane without a valid colour of its own gets the theme's accent.
    if (lane->color.isValid())
        stripe->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(lane->color.name()));
    else
        applyThemeTemplate(stripe, QStringLiteral("QFrame{background:${accent};border:none;}"));
    layout->addWidget(stripe);

    auto* name = new QLabel(lane->name, row);
    name->setToolTip(lane->name);
    applyThemeTemplate(name, QStringLiteral("${if trackHeader.style=detailed}QLabel{color:${textSecondary};font-size:"
                                            "11px;font-weight:400;background:transparent;}${else}QLabel{color:${"
                                            "textSecondary};font-size:11px;font-weight:600;background:transparent;}"
                                            "${end}"));
    layout->addWidget(name, 1);

    QPushButton* mute = makeMuteButton(row);
    mute->setToolTip(QStringLiteral("Mute this automation lane"));
    // Set before the connection below, so showing the stored state does not count as a user's
    // toggle and mark the project dirty.
    mute->setChecked(lane->muted);
    QPointer<MainWindow> self(this);
    // The handler keeps the lane's id and a guarded window pointer, not the lane pointer, which
    // may no longer be valid at the click. With the row as context, the connection ends when the
    // row is destroyed.
    connect(mute, &QPushButton::toggled, row, [self, laneId](bool on) {
        if (self && self->timeline && self->timeline->muteAutomationLane(laneId, on))
            self->markDirty();
    });
    layout->addWidget(mute);

    auto* remove = new QToolButton(row);
    remove->setFixedSize(18, 18);
    glyphbutton::install(remove, QStringLiteral("ui.close"), 16, glyphbutton::Normal, false);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setToolTip(QStringLiteral("Remove this automation lane"));
    applyThemeTemplate(remove, QStringLiteral("QToolButton{border:none;background:transparent;color:${textMuted};"
                                              "font-weight:700;}QToolButton:hover{color:${danger};}"));
    connect(remove, &QToolButton::clicked, row, [self, laneId] {
        if (self)
            self->removeAutomationLane(laneId);
    });
    layout->addWidget(remove);
    return row;
}
