// The view's per-tick work for video cards and the playhead follow, and the
// small calls through which the window keeps the timeline in step.
#include "ui/timeline/TimelineView.h"

#include "model/media/VideoFiles.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/video/VideoExport.h"

#include <QDateTime>
#include <QDir>
#include <QGraphicsLineItem>
#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool isVideo(const morvellan::ClipData* c)
{
    return c && c->kind != QLatin1String("pattern") && !c->filePath.isEmpty() && media::isVideoFileName(c->filePath);
}

bool fuzzyEqualTimes(double a, double b)
{
    // Adding 1 keeps the relative tolerance usable when one value is 0, as it is for a card fading
    // out.
    const double x = a + 1.0, y = b + 1.0;
    return std::abs(x - y) * 1e12 <= std::min(std::abs(x), std::abs(y));
}

/** FNV-style hash over a group's timing and mute flags, in start order. */
quint64 groupFingerprint(const QList<morvellan::ClipData*>& group)
{
    // Order matters to the result, so callers must pass the group sorted. The multiplication
    // wraps, which is well defined for unsigned values.
    quint64 h = 0x14650fb0739d0383ull;
    auto mix = [&h](double v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
    };
    for (const morvellan::ClipData* c : group) {
        mix(c->timelinePositionSeconds);
        mix(c->clipLengthSeconds);
        mix(c->sourceWindowStartSeconds);
        mix(c->timeStretchRatio);
        mix(c->isMuted ? 1.0 : 0.0);
    }
    return h;
}

qint64 nowMsOf(const timelinevideo::FollowState& f)
{
    return f.nowMs ? f.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Looks up the groups of the latest refreshVideoGroups by cleaned path; a clip that is not grouped
// gives an empty list.
QList<morvellan::ClipData*> TimelineView::videoGroupOf(const morvellan::ClipData* clip) const
{
    return clip ? videoTick.groups.value(QDir::cleanPath(clip->filePath)) : QList<morvellan::ClipData*>();
}

bool TimelineView::isVideoShown(const morvellan::ClipData* clip) const
{
    if (!clip)
        return false;
    const QList<morvellan::ClipData*> group = videoGroupOf(clip);
    // The earliest clip of the group decides for the whole file. The clip's own flag counts when
    // it has no group.
    return !(group.isEmpty() ? clip->videoHidden : group.first()->videoHidden);
}

bool TimelineView::isVideoFollowing(const morvellan::ClipData* clip) const
{
    if (!clip)
        return false;
    const QList<morvellan::ClipData*> group = videoGroupOf(clip);
    return !(group.isEmpty() ? clip->videoStill : group.first()->videoStill);
}

void TimelineView::setVideoItemRegistered(ClipItem* item, bool on)
{
    if (!item)
        return;
    // The list holds QPointers, so an entry turns null when its item is destroyed, and
    // tickVideoCards drops it then.
    const QPointer<ClipItem> entry(item);
    if (!on)
        videoTick.items.removeAll(entry);
    else if (!videoTick.items.contains(entry))
        videoTick.items.append(entry);
}

// Writes the flag to the file's clips before regrouping, because the refresh copies the first
// clip's flag over the rest of its group.
void TimelineView::setVideoHiddenForFile(const morvellan::ClipData* clip, bool hidden)
{
    if (!clip)
        return;
    const QString path = clip->filePath;
    for (morvellan::ClipData* c : std::as_const(clips))
        if (c && c->kind != QLatin1String("pattern") && c->filePath == path)
            c->videoHidden = hidden;
    // Flag changes do not touch m_clipsRevision here, so the stored revision is spoiled to get
    // past the early return in refreshVideoGroups.
    videoTick.revision = -1;
    refreshVideoGroups();
}

void TimelineView::setVideoStillForFile(const morvellan::ClipData* clip, bool still)
{
    if (!clip)
        return;
    const QString path = clip->filePath;
    for (morvellan::ClipData* c : std::as_const(clips))
        if (c && c->kind != QLatin1String("pattern") && c->filePath == path)
            c->videoStill = still;
    // Forces the regrouping in the same way as for the hidden flag.
    videoTick.revision = -1;
    refreshVideoGroups();
}

// Rebuilds the per-file groups when the clip revision has changed. The earliest clip in a group
// leads: its item carries the one video card for the file, and the other items give up theirs.
void TimelineView::refreshVideoGroups()
{
    if (videoTick.revision == m_clipsRevision)
        return;
    videoTick.revision = m_clipsRevision;
    videoTick.groups.clear();
    for (morvellan::ClipData* c : std::as_const(clips))
        if (isVideo(c))
            videoTick.groups[QDir::cleanPath(c->filePath)].append(c);
    for (auto it = videoTick.groups.begin(); it != videoTick.groups.end(); ++it) {
        QList<morvellan::ClipData*>& group = it.value();
        // A stable sort keeps clips with equal starts in list order, so the leader does not flip
        // between refreshes.
        std::stable_sort(group.begin(), group.end(), [](const morvellan::ClipData* a, const morvellan::ClipData* b) {
            return a->timelinePositionSeconds < b->timelinePositionSeconds;
        });
        morvellan::ClipData* first = group.constFirst();
        for (morvellan::ClipData* c : group) {
            c->videoHidden = first->videoHidden;
            c->videoStill = first->videoStill;
        }
        if (ClipItem* leader = clipItemForId(first->id); leader && leader->clip == first) {
            const quint64 print = groupFingerprint(group);
            // Thumbnails are filed by timeline position, so after a clip is moved, trimmed,
            // stretched or muted they would show the wrong picture.
            if (print != leader->video.fingerprint) {
                leader->video.fingerprint = print;
                leader->video.thumbs.clear();
                leader->video.thumbSlotSeconds = 0.25;
            }
            leader->placeVideoPreview();
            leader->update();
            if (first->videoHidden) {
                // The item stays registered here, so tickVideoCards can fade the card out before
                // dropping it.
                if (leader->video.cardShown)
                    leader->video.cardShown = false;
            } else if (!leader->video.cardShown) {
                leader->ensureVideoSource();
                // Without a source cardShown stays false, and the next rebuild tries again.
                if (leader->video.source) {
                    leader->video.cardShown = true;
                    // The card starts invisible and tickVideoCards raises reveal towards 1.
                    // Registering the item below is what gets it ticked.
                    leader->video.reveal = 0.0;
                    leader->placeVideoPreview();
                    leader->showVideoFrameAt(m_playheadSeconds);
                    leader->takeVideoFrame();
                    leader->setZValue(6);
                    setVideoItemRegistered(leader, true);
                }
            }
        }
        // A clip that has just lost the lead may still hold a card or a source, which is released
        // here.
        for (int k = 1; k < group.size(); ++k) {
            ClipItem* other = clipItemForId(group[k]->id);
            if (other && other->clip == group[k]
                && (other->video.cardShown || other->video.reveal > 0.001 || other->video.source))
                other->releaseVideoPreview();
        }
    }
}

// Advances the registered cards by one tick: fade, picture, then thumbnail. Dead items and cards
// that have fully faded out leave the list at the end.
void TimelineView::tickVideoCards()
{
    refreshVideoGroups();
    if (videoTick.items.isEmpty())
        return;
    const double glide = videoTick.glideTargetSeconds;
    // A glide target of 0 or more replaces the playhead as the position to show; a negative one
    // means no glide is running.
    const double a = glide >= 0.0 ? glide : m_playheadSeconds;
    double dt = 0.0;
    if (videoTick.clock.isValid()) {
        // The time step is capped at 0.1 s so that a stall does not complete a fade in one jump.
        // The first tick has a step of 0.
        dt = std::clamp(videoTick.clock.restart() / 1000.0, 0.0, 0.1);
    } else {
        videoTick.clock.start();
    }
    const bool animate = uiprefs::current().animatePanels;
    const double last = videoTick.lastTickPlayheadSeconds;
    QList<QPointer<ClipItem>> kept;
    for (const QPointer<ClipItem>& entry : std::as_const(videoTick.items)) {
        ClipItem* item = entry.data();
        if (!item)
            continue;
        VideoCard& card = item->video;
        item->placeVideoPreview();
        const double target = card.cardShown ? 1.0 : 0.0;
        if (!fuzzyEqualTimes(target, card.reveal)) {
            // A full fade takes 0.22 s: a 22 ms tick moves reveal by 0.1. With panel animation off
            // the step is 1, which finishes at once.
            const double step = animate ? dt / 0.22 : 1.0;
            card.reveal = card.reveal < target ? std::min(target, card.reveal + step)
                                               : std::max(target, card.reveal - step);
            // Once the card is gone, the item drops back from the raised z value and its overlay
            // area is emptied. The geometry notice has to come before the rectangle changes.
            if (card.reveal <= 0.001 && !card.cardShown) {
                item->setZValue(0);
                item->aboutToChangeGeometry();
                item->overlayRect = QRectF(0, 0, 0, 0);
            }
            item->update();
        }
        if (glide >= 0.0) {
            item->showVideoDuringGlide(m_playheadSeconds, glide);
        } else {
            if (card.showingThumb) {
                card.showingThumb = false;
                item->takeVideoFrame();
            }
            const double diff = a - last;
            // Moving backwards, or forwards by 0.5 s or more, counts as a jump. A nearby thumbnail
            // then fills the card before the exact frame is requested below. A negative last means
            // there is no earlier tick to compare with.
            if (last >= 0.0 && (diff < 0.0 || diff >= 0.5) && card.source && card.cardShown && !card.thumbs.isEmpty()) {
                // Slots count from the timeline start: at 10.3 s with 0.25 s slots, the slot is
                // 41.
                const auto slot = static_cast<qint64>(std::floor(a / card.thumbSlotSeconds));
                if (const VideoThumb* thumb = nearestVideoThumb(card.thumbs, slot, 1)) {
                    card.frame = thumb->picture;
                    card.dimming = thumb->dimming;
                    item->update();
                }
            }
            item->showVideoFrameAt(a);
            // Thumbnails are collected during steady forward motion, not on jumps or while
            // standing still.
            if (diff > 0.0 && diff < 0.5)
                item->storeVideoThumbnail(a);
        }
        if (card.cardShown || card.reveal > 0.001)
            kept.append(entry);
    }
    // Stores the playhead rather than a, so a glide target is never taken for a place the playhead
    // has been.
    videoTick.lastTickPlayheadSeconds = m_playheadSeconds;
    videoTick.items = kept;
}

void TimelineView::clearFollowState()
{
    follow.following = false;
    // Negative followX means no screen position is held yet, and -1e9 marks the last line position
    // as unknown; followPlayhead tests for both.
    follow.followX = -1.0;
    follow.lastViewX = -1e9;
    follow.holdUntilMs = 0;
}

// Scrolls so that the playhead eases to the middle of the viewport and stays there. Scrolling by
// hand suspends this for 1.5 s. Needs regular calls, since it works from the time between them.
void TimelineView::followPlayhead()
{
    if (!m_follow)
        return;
    follow.following = true;
    QScrollBar* bar = horizontalScrollBar();
    if (!bar || viewport()->width() <= 1)
        return;
    const double width = viewport()->width();
    const qint64 now = nowMsOf(follow);
    const qint64 elapsed = now - follow.lastTickMs;
    follow.lastTickMs = now;
    // After a gap of more than 250 ms the old easing position and any hold are stale, so following
    // starts afresh.
    if (elapsed > 250) {
        follow.followX = -1.0;
        follow.holdUntilMs = 0;
        follow.lastViewX = -1e9;
    }
    const double step = std::min(double(elapsed) / 1000.0, 0.1);
    // The bar is no longer where the last call left it although the zoom is the same, so something
    // else scrolled it. A zoom change also moves the bar and must not start a hold.
    if (follow.followX >= 0.0 && fuzzyEqualTimes(m_secondsPerPixel, follow.lastSecondsPerPixel)
        && bar->value() != follow.lastScrollValue) {
        follow.followX = -1.0;
        follow.holdUntilMs = now + 1500;
    }
    follow.lastSecondsPerPixel = m_secondsPerPixel;
    if (now < follow.holdUntilMs) {
        // Further scrolling or a pressed mouse button renews the hold, so it runs out 1.5 s after
        // the last such activity.
        if (bar->value() != follow.lastScrollValue || QGuiApplication::mouseButtons() != Qt::NoButton)
            follow.holdUntilMs = now + 1500;
        follow.lastScrollValue = bar->value();
        follow.lastViewX = -1e9;
        return;
    }
    const double px = m_playheadSeconds / std::max(m_secondsPerPixel, 1e-9);
    const double centre = width * 0.5;
    // Easing starts from where the playhead is seen now, limited to the viewport, so the view does
    // not jump when following begins.
    if (follow.followX < 0.0)
        follow.followX = std::max(0.0, std::min(px - bar->value(), width));
    // Exponential easing with a time constant of 0.16 s, so the pace does not depend on the tick
    // rate. With the centre at 500, followX at 900 and a 16 ms step, it covers about 9.5% of the
    // distance and lands near 862.
    follow.followX += (centre - follow.followX) * (1.0 - std::exp(-std::max(step, 0.001) / 0.16));
    if (std::abs(centre - follow.followX) < 0.5)
        follow.followX = centre;
    const int before = follow.lastScrollValue;
    // Near either end of the scroll range the clamp wins, and the playhead moves away from the
    // centre.
    const int value = std::clamp(int(std::lround(px - follow.followX)), bar->minimum(), bar->maximum());
    if (value != bar->value())
        bar->setValue(value);
    // Read back after the change, since the next call compares against this value to detect
    // outside scrolling.
    follow.lastScrollValue = bar->value();
    const double viewX = px - follow.lastScrollValue;
    // The previously drawn line moved along with the scrolled content. If it was at 500 and the
    // bar went from 100 to 104, it is now at 496, and the repainted strip must cover that as well
    // as the new place.
    const double previous = follow.lastViewX > -1e8 ? follow.lastViewX - (follow.lastScrollValue - before) : viewX;
    const int x0 = int(std::floor(std::min(previous, viewX))) - 4;
    const int x1 = int(std::ceil(std::max(previous, viewX))) + 1;
    viewport()->update(x0, 0, x1 - x0 + 5, viewport()->height());
    follow.lastViewX = viewX;
    if (m_playhead) {
        // Rounding in view coordinates puts the line on a whole pixel, so it does not shimmer
        // while the view scrolls beneath it.
        const double x = std::round(viewX) + follow.lastScrollValue;
        const QLineF line = m_playhead->line();
        if (line.x1() != x)
            m_playhead->setLine(x, line.y1(), x, line.y2());
        follow.lastViewX = x - follow.lastScrollValue;
    }
}

// Pixels per quarter note times quarter notes per bar: at zoom 1 a 4/4 bar is 100 pixels wide and
// a 3/4 bar 75.
double TimelineView::pixelsPerBar() const
{
    const double num = std::max(1, timeline::songNumerator());
    const double den = std::max(1, timeline::songDenominator());
    return (num * 4.0 / den) * std::max(m_zoom * 100.0, 1.0) * 0.25;
}

// Ignores the metre: at 120 BPM the result is 2 s in any time signature. A tempo of 0 or less
// falls back to the view's, then to 120.
double TimelineView::secondsPerFourBeats(double tempo) const
{
    if (tempo <= 0.0)
        tempo = m_tempo;
    if (tempo <= 0.0)
        tempo = 120.0;
    tempo = std::clamp(tempo, 20.0, 999.0);
    return 60.0 / tempo * 4.0;
}

// Returns true when the metre really changed; an invalid metre and the current one both give
// false. The maps are rebuilt after both values are stored, so they never see a half-changed
// metre.
bool TimelineView::setTimeSignature(int numerator, int denominator)
{
    static const int denominators[] = { 1, 2, 4, 8, 16, 32 };
    if (numerator < 1 || numerator > 32 || std::find(std::begin(denominators), std::end(denominators), denominator)
                                               == std::end(denominators))
        return false;
    if (numerator == timeline::songNumerator() && denominator == timeline::songDenominator())
        return false;
    timeline::songNumerator() = numerator;
    timeline::songDenominator() = denominator;
    rebuildTempoAndMetreMaps();
    return true;
}

bool TimelineView::hasVideoClips() const
{
    return std::any_of(clips.cbegin(), clips.cend(), [](const morvellan::ClipData* c) { return isVideo(c); });
}

// Returns the ids of the lanes whose colour changed, leaving out lanes that already had it. An
// invalid colour or negative track changes nothing.
QList<int> TimelineView::recolorTrackAutomationLanes(int track, const QColor& colour)
{
    QList<int> changed;
    if (track < 0 || !colour.isValid())
        return changed;
    for (Automation::Lane& lane : automationLanes) {
        if (lane.parentTrack != track || lane.color == colour)
            continue;
        lane.color = colour;
        changed.append(lane.laneId);
    }
    if (!changed.isEmpty())
        viewport()->update();
    return changed;
}

// Picks one source for each output frame. Files are ranked by the lowest track index they use, and
// the first with a visible picture at that time wins; nothing is blended.
void TimelineView::buildVideoPlan(videoexport::Plan& plan, double seconds)
{
    plan.reset();
    QList<QString> order;
    QHash<QString, QList<morvellan::ClipData*>> groups;
    QHash<QString, int> lowestTrack;
    for (morvellan::ClipData* c : std::as_const(clips)) {
        if (!isVideo(c) || c->videoHidden)
            continue;
        if (!groups.contains(c->filePath)) {
            order.append(c->filePath);
            // Seeded with a real track because value() gives 0 for a missing key, and that would
            // win the minimum below.
            lowestTrack.insert(c->filePath, c->trackIndex);
        }
        groups[c->filePath].append(c);
        lowestTrack[c->filePath] = std::min(lowestTrack.value(c->filePath), c->trackIndex);
    }
    // The plan was reset above, so leaving here hands back an empty one.
    if (order.isEmpty() || seconds <= 0.0)
        return;
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return lowestTrack.value(a) < lowestTrack.value(b); });
    for (const QString& path : std::as_const(order))
        plan.sources.append(path);
    // The top-ranked file alone sets the picture size and frame rate, with 1280 x 720 at 30 as the
    // fallback.
    const VideoProbe probe = probeVideoFile(order.constFirst());
    int w = probe.width >= 1 ? probe.width : 1280;
    int h = probe.height >= 1 ? probe.height : 720;
    if (w > 1920) {
        // The height must be scaled before w is overwritten: 3840 x 2160 becomes 1920 x 1080.
        h = int(std::lround(h * 1920.0 / w));
        w = 1920;
    }
    // Clearing the lowest bit makes both sides even, so 853 becomes 852.
    plan.width = w & ~1;
    plan.height = h & ~1;
    plan.framesPerSecond = probe.framesPerSecond > 1.0
        ? std::clamp(int(std::lround(probe.framesPerSecond)), 15, 60)
        : 30;
    // Rounds up so that a partial last frame is kept: 10.01 s at 30 gives 301 frames.
    const auto n = static_cast<std::size_t>(std::ceil(plan.framesPerSecond * seconds));
    plan.frames.assign(n, videoexport::PlanFrame{});
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / plan.framesPerSecond;
        for (int g = 0; g < order.size(); ++g) {
            const VideoHit hit = videoFrameAt(groups.value(order.at(g)), t, false);
            if (hit.clip && hit.opacity > 0.0) {
                // g also indexes plan.sources, which was filled in the same order. Frames without
                // a hit keep their default value.
                plan.frames[i] = { g, hit.sourceSeconds, float(hit.opacity) };
                break;
            }
        }
    }
}
