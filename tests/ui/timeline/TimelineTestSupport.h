/*
 * Lets a test drive a real TimelineView without the application's main window. The view calls its
 * host through the TimelineHost interface, and the host here answers from plain fields: it counts
 * or lists many of the calls it gets, so a test acts on the view and then reads those fields. Some
 * answers can be set beforehand, such as whether there is an undo stack or what a placement
 * yields. Two calls reach back into the view, so the host needs a pointer to it, which the fixture
 * sets once the view exists. The fixture also settles who deletes the clips.
 */
#pragma once
// A timeline view over a recording stand-in for the main window.

#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QStringList>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tltest {

struct FakeHost : TimelineHost
{
    QUndoStack stack;
    // False makes undoStack() return null, so the host can pose as one without undo; the stack
    // member itself stays alive.
    bool hasStack = true;
    int zoomRefreshes = 0;
    int tracksAdded = 0;
    // Not owned. It is null while the view's constructor runs, so the two methods that use it
    // check it first.
    TimelineView* view = nullptr;
    QList<morvellan::ClipData*> removed;
    QMap<int, int> restored; // placeholder -> real plug-in id

    QUndoStack* undoStack() override { return hasStack ? &stack : nullptr; }
    void refreshZoomLimits() override
    {
        ++zoomRefreshes;
        if (view)
            view->refreshScene();
    }
    // Appends one row and returns its zero-based index: with 3 rows the count becomes 4 and the
    // result is 3. Without a view, or at 128 rows, it returns -1 and tracksAdded keeps its value.
    int addTrack() override
    {
        if (!view || view->trackCount() >= 128)
            return -1;
        ++tracksAdded;
        view->setTrackCount(view->trackCount() + 1);
        return view->trackCount() - 1;
    }
    void ensureTrackColorForClip(morvellan::ClipData*) override {}
    void notePatternClip(morvellan::ClipData*) override {}
    void onClipRemoved(morvellan::ClipData* clip) override { removed.append(clip); }
    void syncPatternToLibrary(morvellan::ClipData*) override {}
    void setPlayStartSeconds(double) override {}
    int restoredPluginId(int placeholder) override { return restored.value(placeholder, 0); }
    QStringList statuses;
    QList<morvellan::ClipData*> armed;
    int changedMarks = 0;
    void flashStatus(const QString& text) override { statuses.append(text); }
    void armClipForPlacement(morvellan::ClipData* clip) override { armed.append(clip); }
    void markChanged() override { ++changedMarks; }
    // An empty function means that nothing is armed: hasArmedSource() is then false and
    // placeArmedAt() returns null.
    std::function<morvellan::ClipData*(int lane, double seconds)> placeArmed;
    bool hasArmedSource() const override { return bool(placeArmed); }
    morvellan::ClipData* placeArmedAt(int lane, double seconds) override
    {
        return placeArmed ? placeArmed(lane, seconds) : nullptr;
    }

    QList<std::pair<QString, int>> toasts;
    int scrubPauses = 0, scrubResumes = 0;
    QList<QPointF> doubleClicks;
    QList<int> pluginEditors;
    void showToast(const QString& text, int ms) override { toasts.append({ text, ms }); }
    void pausePlaybackForScrub() override { ++scrubPauses; }
    void resumePlaybackAfterScrub() override { ++scrubResumes; }
    bool makeClipOnDoubleClick(QPointF scenePos) override
    {
        doubleClicks.append(scenePos);
        return false;
    }
    void showPluginEditor(int pluginId) override { pluginEditors.append(pluginId); }
    QList<morvellan::ClipData*> remembered;
    void rememberProcessedAudio(morvellan::ClipData* clip) override { remembered.append(clip); }

    /** The texts of the stack's commands, oldest first. */
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < stack.count(); ++i)
            out.append(stack.text(i));
        return out;
    }
};

/** A view of 800 x 400 over a fake host. */
struct Fixture
{
    // Members are destroyed in reverse order, so the view goes before the host it points to. The
    // clips in owned go before both, after the destructor body has taken them out of the view.
    FakeHost host;
    std::unique_ptr<TimelineView> view;
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;

    Fixture()
    {
        view = std::make_unique<TimelineView>(static_cast<TimelineHost*>(&host), nullptr);
        host.view = view.get();
        view->resize(800, 400);
    }
    // Deletes a clip only if neither the owned list nor commandclips claims it; deleting one of
    // those here would free it twice.
    ~Fixture()
    {
        // Clips the view re-created outside the steps belong to no one else here;
        // the steps' own go with the view.
        for (morvellan::ClipData* clip : view->takeClips())
            if (std::none_of(owned.begin(), owned.end(), [clip](const auto& o) { return o.get() == clip; })
                && !commandclips::owns(view.get(), clip))
                delete clip;
    }

    /** A clip the fixture owns, added to the view. */
    morvellan::ClipData* add(double start, double length, int track = 0, int id = 0,
                             const QString& kind = QStringLiteral("audio"))
    {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->id = id;
        clip->kind = kind;
        clip->trackIndex = track;
        clip->timelinePositionSeconds = start;
        clip->clipLengthSeconds = length;
        clip->name = QStringLiteral("Clip %1").arg(owned.size() + 1);
        // Read before the move, which leaves clip null. The clip stays at its address when the
        // vector grows.
        morvellan::ClipData* raw = clip.get();
        owned.push_back(std::move(clip));
        view->addClipItem(raw, false);
        return raw;
    }

    /** The view at tracks rows, the given rows being take lanes of track 0, rows rebuilt. */
    void setTakeLanes(int tracks, std::initializer_list<int> lanes)
    {
        // The row count comes first, since the loop then addresses the new rows by index.
        view->setTrackCount(tracks);
        for (int lane : lanes) {
            view->tree.setKind(lane, TrackTree::TakeLane);
            view->tree.parents[lane] = 0;
        }
        // The loop writes the parents directly, so the order is rebuilt once after the last lane
        // and the view is told only then.
        view->tree.rebuildOrder();
        view->onTracksChanged();
    }
};

} // namespace tltest
