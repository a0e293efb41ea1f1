// The piano roll's ruler and the song: whether a ruler click seeks the song
// at all, which placement of the shown pattern it lands in, where in that
// placement a step of the pattern falls when the placement repeats it, and
// the bar-and-beat text of a step of the clip.

#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "model/ClipData.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>
#include <limits>

using morvellan::ClipData;

namespace {

// Turns a step of the pattern shown in the roll into a song time and seeks there, and writes steps
// as bar and beat. rollRulerSeeksSong answers whether the ruler should move the song at all.
// seekToPatternPosition picks a placement with patternClipAt, asks patternRepeatLength whether the
// pattern repeats inside it, and then moves the timeline. Places in a pattern are counted in
// sixteenths, places in the song in seconds.
bool isPatternClip(const ClipData* c)
{
    return c && c->kind == QLatin1String("pattern");
}

// The end is exclusive, so where one placement ends exactly as the next begins, only the later one
// covers that time.
bool covers(const ClipData& c, double t)
{
    return t >= c.timelinePositionSeconds && t < c.timelinePositionSeconds + c.clipLengthSeconds;
}

} // namespace

bool MainWindow::rollRulerSeeksSong() const
{
    if (!engineReady || transportMode == QLatin1String("pattern"))
        return false;
    const int workflow = patternclips::workflowNumber(*this);
    if (workflow::linearOrSimple(workflow))
        return true;
    if (transportCalls.isPlaying && transportCalls.isPlaying())
        return true;
    if (songModeChosen)
        return true;
    return !editorPageInFront();
}

ClipData* MainWindow::patternClipAt(const ClipData* clip, double seconds) const
{
    const TimelineView* view = timeline.data();
    if (!view || !clip)
        return nullptr;
    // The clip asked for wins over another placement of its pattern that overlaps it.
    for (ClipData* c : view->clips)
        if (c == clip && covers(*c, seconds))
            return c;
    if (clip->patternId.isEmpty())
        return nullptr;
    for (ClipData* c : view->clips)
        if (c != clip && isPatternClip(c) && c->patternId == clip->patternId && covers(*c, seconds))
            return c;
    return nullptr;
}

int MainWindow::patternRepeatLength(const ClipData& clip) const
{
    if (!clip.patternLoops || !isPatternClip(&clip))
        return 0;
    const auto it = patterns.find(clip.patternId);
    if (clip.patternId.isEmpty() || it == patterns.end())
        return 0;
    const int steps = it->second.steps;
    // 0 means no repeat. A 16-step pattern gives 16 in a 64-step placement, but 0 in a 16-step
    // one.
    return steps > 0 && steps < std::max(clip.patternSteps, 1) ? steps : 0;
}

bool MainWindow::seekToPatternPosition(const ClipData* clip, double x, double* patternPosition)
{
    TimelineView* view = timeline.data();
    if (!clip || !view || !isPatternClip(clip))
        return false;
    const double t = transportCalls.positionSeconds ? transportCalls.positionSeconds() : 0.0;
    // The placement under the playhead comes first, then the clip itself if it is on the timeline,
    // then the placement whose start is nearest the playhead.
    const ClipData* s = patternClipAt(clip, t);
    if (!s && view->clips.contains(const_cast<ClipData*>(clip)))
        s = clip;
    if (!s && !clip->patternId.isEmpty()) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const ClipData* c : view->clips)
            if (isPatternClip(c) && c->patternId == clip->patternId
                && std::abs(c->timelinePositionSeconds - t) < nearest) {
                nearest = std::abs(c->timelinePositionSeconds - t);
                s = c;
            }
    }
    if (!s)
        return false;

    const double e = std::max(s->patternOffsetSteps, 0.0);
    const double n = std::max(s->patternSteps, 1);
    const double g = patternRepeatLength(*s);
    double f = x - e;
    if (g > 0) {
        // The seek stays in the repeat now playing. With g 16, e 4 and the playhead at l 30, m is
        // floor(34 / 16) = 2, so x 6 gives f = 6 - 4 + 32 = 34. In the first repeat x 2 gives -2,
        // which lies before the placement's start, so one repeat is added: 14.
        const double l = view->sixteenthsFromClipStart(*s, t);
        const double m = (l >= 0 && l < n) ? std::floor((e + l) / g) : 0.0;
        f = std::fmod(std::max(x, 0.0), g) - e + m * g;
        if (f < 0)
            f += g;
    }
    // The small margin keeps the target inside the placement, whose end is exclusive.
    const double h = std::clamp(f, 0.0, n - 1e-6);
    if (patternPosition)
        *patternPosition = g > 0 ? std::fmod(e + h, g) : e + h;
    view->seekToSeconds(view->secondsAfterClipStart(*s, h));
    return true;
}

QString MainWindow::positionInClipText(const ClipData* clip, double step) const
{
    if (!clip)
        return {};
    const int numerator = std::max(timeline::songNumerator(), 1);
    const int denominator = std::max(timeline::songDenominator(), 1);
    // A beat is counted in sixteenths: in 6/8 a beat is 2 and a bar 12, so step 15 is one bar and
    // one beat in and reads 2.2. The 1e-9 below keeps a step that rounding left just under a line
    // from falling into the beat before.
    const double beat = 16.0 / denominator;
    const double bar = beat * numerator;
    const double s = std::max(step, 0.0);
    const double bars = std::floor(s / bar + 1e-9);
    const double beats = std::floor((s - bars * bar) / beat + 1e-9);
    return QStringLiteral("%1.%2").arg(qint64(bars) + 1).arg(std::min(qint64(beats), qint64(numerator - 1)) + 1);
}
