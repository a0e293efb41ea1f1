#pragma once
// The timeline view's members that the window's centre calls. Each call goes
// to the view's own member where the view has it; where it does not yet, the
// window's fallback below stands in (rows kept in `trackRows`, the view
// sized as a plain widget inside the timeline scroll area).

#include "ui/timeline/TimelineView.h"

#include <QAbstractScrollArea>

#include <algorithm>
#include <type_traits>

class MainWindow;

namespace timelineaccess {

/** The row height kept here while the view keeps none of its own. */
inline int& standInHeight()
{
    static int height = 72;
    return height;
}

/** The process-wide track row height. */
template <class View = TimelineView>
int sharedHeight()
{
    if constexpr (requires { View::sharedTrackHeight(); })
        return View::sharedTrackHeight();
    else
        return standInHeight();
}

template <class View>
void setTempo(View* view, double bpm)
{
    if constexpr (requires { view->setTempo(bpm); })
        view->setTempo(bpm);
}

template <class View>
View* make(MainWindow* window, QWidget* parent)
{
    if constexpr (std::is_constructible_v<View, MainWindow*, QWidget*>)
        return new View(window, parent);
    else
        return new View(parent);
}

/** The view as a scroll area when it is one (then it scrolls itself). */
inline QAbstractScrollArea* scrollArea(TimelineView* view)
{
    return qobject_cast<QAbstractScrollArea*>(static_cast<QObject*>(view));
}

template <class View>
int rowHeight(View* view, int fallback)
{
    if constexpr (requires { view->defaultRowHeight(); })
        return view->defaultRowHeight();
    else {
        for (const TimelineRows::Row& row : view->trackRows.rows)
            if (row.kind == TimelineRows::TrackRow)
                return row.height;
        return fallback;
    }
}

/** Sets the row height; false when nothing changed. `announce` runs when the
    view has no row-height signal of its own. */
template <class View, class Announce>
bool setTrackHeight(View* view, int height, int shared, Announce announce)
{
    if constexpr (requires { view->setTrackHeight(height); }) {
        (void)shared;
        (void)announce;
        return view->setTrackHeight(height);
    } else {
        height = std::clamp(height, 44, 176);
        if (height == shared && height == rowHeight(view, shared))
            return false;
        for (TimelineRows::Row& row : view->trackRows.rows)
            if (row.kind == TimelineRows::TrackRow)
                row.height = height;
        standInHeight() = height;
        view->relayoutRows();
        announce(height);
        return true;
    }
}

template <class View>
double sceneEndSeconds(View* view)
{
    if constexpr (requires { view->sceneEndSeconds(); })
        return view->sceneEndSeconds();
    else
        return 0.0;
}

/** The view takes the scene length (a plain-widget view is sized to it at 0.02 s per pixel). */
template <class View>
void setSceneSeconds(View* view, double seconds)
{
    if constexpr (requires { view->setSceneSeconds(seconds); })
        view->setSceneSeconds(seconds);
    else if (!scrollArea(view)) {
        view->setMinimumWidth(int(std::min(seconds / 0.02, 2e6)));
        view->resize(std::max(view->width(), view->minimumWidth()), std::max(view->height(), view->minimumHeight()));
    }
}

template <class View>
void relayoutClips(View* view)
{
    if constexpr (requires { view->relayoutClips(); })
        view->relayoutClips();
}

template <class View>
void setZoomPercent(View* view, int percent)
{
    if constexpr (requires { view->setZoomPercent(percent); })
        view->setZoomPercent(percent);
}

template <class View>
void setSolidClips(View* view, bool on)
{
    if constexpr (requires { view->setSolidClips(on); })
        view->setSolidClips(on);
}

template <class View>
void setFollowPlayback(View* view, bool on)
{
    if constexpr (requires { view->setFollowPlayback(on); })
        view->setFollowPlayback(on);
}

/** The folder parent of a track, -1 at the top level. */
template <class View>
int trackParent(View* view, int track)
{
    if constexpr (requires { view->trackParent(track); })
        return view->trackParent(track);
    else
        return track >= 0 && track < view->trackRows.tracks.size() ? view->trackRows.tracks[track].parent : -1;
}

/** The lane kind of a track: the view's own record, else folder or ordinary from its rows. */
template <class View>
int laneKind(View* view, int track)
{
    const int kind = view->laneKind(track);
    if (kind >= 0)
        return kind;
    if (track >= 0 && track < view->trackRows.tracks.size())
        return view->trackRows.tracks[track].kind == TimelineRows::Folder ? 1 : 0;
    return 0;
}

template <class View>
qint64 clipsRevision(View* view)
{
    if constexpr (requires { view->clipsRevision(); })
        return view->clipsRevision();
    else
        return view->clips.size();
}

/** A plain-widget view without rows gets `count` track rows of `height`. */
template <class View>
void giveStandInRows(View* view, int count, int height)
{
    if constexpr (requires { view->trackRows.tracks; view->trackRows.rows; }) {
        if (!view->trackRows.tracks.isEmpty())
            return;
        for (int t = 0; t < count; ++t) {
            view->trackRows.tracks.append(TimelineRows::Track {});
            TimelineRows::Row row;
            row.track = t;
            row.height = height;
            view->trackRows.rows.append(row);
        }
        view->setRowCount(count);
        view->relayoutRows();
    }
}

template <class View>
void setLoopEnabled(View* view, bool on)
{
    if constexpr (requires { view->setLoopEnabled(on); })
        view->setLoopEnabled(on);
}

/** Connects the view's row-height signal when it has one. */
template <class View, class F>
void onTrackHeightChanged(View* view, QObject* context, F f)
{
    if constexpr (requires { &View::trackHeightChanged; })
        QObject::connect(view, &View::trackHeightChanged, context, f);
}

} // namespace timelineaccess
