/*
 * Answers a tempo request with a reason text and the time taken, leaving ok at its default of
 * false.
 */
#include "ui/audiotools/TempoFollowAnalysis.h"

#include <QElapsedTimer>

#include <algorithm>

namespace audiotools {

audioclips::TempoFollowResult analyseTempoFollow(const std::vector<float>& mono, std::int64_t frames, int rate,
                                                 const TempoFollowOptions& /*options*/)
{
    QElapsedTimer clock;
    clock.start();
    audioclips::TempoFollowResult r;
    // The frame count is capped at the samples present, so 441000 claimed frames at 44100 Hz pass
    // the 10 s test only if mono holds them.
    frames = std::min<std::int64_t>(frames, std::int64_t(mono.size()));
    if (frames <= 0 || rate < 1)
        r.reason = QStringLiteral("no audio");
    else if (double(frames) / rate < 10.0)
        r.reason = QStringLiteral("shorter than 10 s");
    else
        r.reason = QStringLiteral("no tempo found");
    r.analysisMs = double(clock.nsecsElapsed()) * 1e-6;
    return r;
}

} // namespace audiotools
