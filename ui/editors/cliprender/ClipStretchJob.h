#pragma once
// The work of one clip render on a thread of the render service's pool: a
// preview window first for long clips, then the whole window, with fallbacks
// so every render that is not cancelled yields audio (a failed Beats or Tones
// render gives the Tape render, a failed Tape render silence, failed pitch
// edits the unchanged source). Preview and result reach the GUI thread only as
// queued calls on the application object.

#include "ui/editors/cliprender/ClipRenderTypes.h"

#include <QRunnable>

#include <atomic>
#include <functional>
#include <memory>

class ClipRenderService;

class ClipStretchJob : public QRunnable {
public:
    ClipStretchJob(ClipRenderService* service, clipstretch::Key key, std::uint64_t runId,
                   std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<timestretch::RenderProgress> progress,
                   clipstretch::Params params);

    /** [[ render pool thread ]] */
    void run() override;

private:
    ClipRenderService* service;
    clipstretch::Key key;
    std::uint64_t runId;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<timestretch::RenderProgress> progress;
    clipstretch::Params params;
};

namespace clipstretch {

/** The preview window of a long render: its params, the output frame its kept samples start
    at and the lead-in frames to drop. False when no preview is made. */
bool previewParams(const Params& params, Params& preview, std::int32_t& startFrame, std::int32_t& leadFrames);

/** The render, interleaved 16-bit; may throw when a renderer fails or memory runs out. */
std::vector<std::int16_t> renderClip(const Params& params);

/** Mode 100: the source with its pitch edits; unchanged samples keep their 16-bit value. */
std::vector<std::int16_t> applyPitchEdits(const Params& params);

/** Test hook: a renderClip failure of every render in that mode (-1: none). */
void setRenderFailureForTesting(int mode);
/** Test hook: a preview render that throws. */
void setPreviewFailureForTesting(bool fail);
/** Test hook: renders through this function instead (null: the real renderer). */
void setRenderHookForTesting(std::function<std::vector<std::int16_t>(const Params&)> hook);

} // namespace clipstretch
