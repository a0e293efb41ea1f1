/*
 * Turns a left double-click on a track header into a deferred request to open that track's chain.
 * The filter checks the workflow first, then leaves the event alone where a tip provider answers
 * for the position, and only then consumes it. The callbacks that installOpenOnDoubleClick()
 * builds hold the window through a guarded pointer and test it on each call, since the header's
 * filter may still run when the window is gone.
 */
#include "ui/mainwindow/header/HeaderDoubleClick.h"

#include "app/core/WorkflowState.h"

#include "ui/kit/HoverTipWidgets.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

OpenOnDoubleClick::OpenOnDoubleClick(TrackHeaderWidget* header, std::function<void(int)> open,
                                     std::function<int()> workflow)
    : QObject(header)
    , m_header(header)
    , m_open(std::move(open))
    , m_workflow(std::move(workflow))
{
    if (header)
        header->installEventFilter(this);
}

bool OpenOnDoubleClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick || watched != m_header || !m_header)
        return QObject::eventFilter(watched, event);
    const int workflow = m_workflow ? m_workflow() : 0;
    if (!workflow::linearOrSimple(workflow))
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const auto& providers = tooltipProviders();
    // A non-empty answer for the click position means a tip area lies there, so the header gets
    // the event.
    if (const auto it = providers.constFind(m_header); it != providers.constEnd() && *it) {
        QRect area;
        if (!(*it)(at, area).isEmpty())
            return QObject::eventFilter(watched, event);
    }
    if (mouse->button() != Qt::LeftButton || !m_open)
        return QObject::eventFilter(watched, event);
    // The event counts as handled even when the callback ignores the lane, for example a folder.
    m_open(m_header->trackIndex);
    return true;
}

void installOpenOnDoubleClick(MainWindow& window, TrackHeaderWidget* header)
{
    QPointer<MainWindow> guard(&window);
    auto open = [guard](int track) {
        if (!guard || !guard->timeline)
            return;
        const int kind = guard->timeline->laneKind(track);
        if (kind == 1 || kind == 2 || kind == 4)
            return;
        // The zero timer lets the mouse event finish before the chain opens. With the window as
        // its context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, guard.data(), [guard, track] {
            if (guard)
                guard->openTrackChain(track);
        });
    };
    auto workflow = [guard] { return guard && guard->activeWorkflow ? guard->activeWorkflow() : 0; };
    // The header owns the filter as its parent, so no pointer is kept here.
    new OpenOnDoubleClick(header, std::move(open), std::move(workflow));
}
