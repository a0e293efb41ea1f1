// The floating video card of a video clip: its frame worker, its picture and
// thumbnails, its place above the clip and its painting.
#include "ui/timeline/ClipItem.h"

#include "ui/timeline/TimelineView.h"
#include "ui/timeline/video/VideoSource.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Runs at most once per card: an existing source returns early, so the settings and callback below
// belong to one worker until releaseVideoPreview drops it.
void ClipItem::ensureVideoSource()
{
    if (isPattern || video.source || !clip || !isVideoClip())
        return;
    auto source = std::make_shared<VideoSource>();
    source->minRequestStep = 1.0 / 60.0;
    // The callback keeps a guarded view pointer and the clip id instead of the item, because a
    // frame can arrive after the item has been deleted.
    const QPointer<TimelineView> target(view);
    const int id = clip->id;
    source->frameReady = [target, id] { postVideoRefresh(target, id); };
    video.source = source;
    // Started last, so the worker finds its callback and request step already in place.
    source->start(clip->filePath);
}

void ClipItem::postVideoRefresh(const QPointer<TimelineView>& view, int clipId)
{
    // Runs on the worker: only posts; the item is looked up again on the GUI thread.
    QMetaObject::invokeMethod(qApp, [view, clipId] {
        // Tested when the posted call runs, since the view may be destroyed while the call waits
        // in the queue.
        if (!view)
            return;
        if (ClipItem* item = view->clipItemForId(clipId))
            item->takeVideoFrame();
    }, Qt::QueuedConnection);
}

void ClipItem::takeVideoFrame()
{
    // A fresh frame must not replace a thumbnail during a glide; showVideoDuringGlide fetches the
    // latest frame itself once it leaves the thumbnails.
    if (!video.source || !video.cardShown || video.showingThumb)
        return;
    video.frame = video.source->latestFrame();
    video.frameShown = !video.frame.isNull();
    video.shownSeconds = video.source->frameSeconds;
    update();
}

void ClipItem::showVideoFrameAt(double t)
{
    if (!video.source || !video.cardShown || !video.source->infoReady || !clip)
        return;
    QList<morvellan::ClipData*> group = view ? view->videoGroupOf(clip) : QList<morvellan::ClipData*>();
    if (group.isEmpty())
        group = { clip };
    const VideoHit hit = videoFrameAt(group, t, true);
    double dimming = 1.0;
    // Without a hit nothing is requested and dimming stays 1.0, which paints the picture fully
    // dark. With a hit of opacity 0.25 the dimming becomes 0.75.
    if (hit.clip) {
        if (video.source->running())
            video.source->request(hit.sourceSeconds);
        dimming = 1.0 - hit.opacity;
    }
    const bool changed = std::abs(dimming - video.dimming) > 0.004;
    video.dimming = dimming;
    if (changed)
        update();
}

void ClipItem::storeVideoThumbnail(double t)
{
    if (video.frame.isNull() || t < 0.0)
        return;
    // The first frame stored in a slot stays. With slots of 0.5 s, t = 1.7 falls in slot 3, and
    // later calls up to 2.0 s change nothing.
    const auto slot = static_cast<qint64>(std::floor(t / video.thumbSlotSeconds));
    if (video.thumbs.contains(slot))
        return;
    video.thumbs.insert(slot, { video.frame.scaled(192, 108, Qt::KeepAspectRatio, Qt::FastTransformation),
                                video.dimming });
    // Halves the store by keeping even slots under half their number while the slot length
    // doubles, so start times hold: slot 6 of 0.5 s and slot 3 of 1 s both begin at 3 s.
    if (video.thumbs.size() > 400) {
        QMap<qint64, VideoThumb> thinned;
        for (auto it = video.thumbs.cbegin(); it != video.thumbs.cend(); ++it)
            if (it.key() % 2 == 0)
                thinned.insert(it.key() / 2, it.value());
        video.thumbs = thinned;
        video.thumbSlotSeconds *= 2.0;
    }
}

void ClipItem::showVideoDuringGlide(double p, double g)
{
    if (!video.source || !video.cardShown)
        return;
    // Skipped while a thumbnail shows, because the call would overwrite the dimming that was saved
    // with that thumbnail.
    if (!video.showingThumb)
        showVideoFrameAt(g);
    const auto slot = static_cast<qint64>(std::floor(p / video.thumbSlotSeconds));
    if (const VideoThumb* thumb = nearestVideoThumb(video.thumbs, slot, 2)) {
        video.showingThumb = true;
        // Assigning a QImage shares its data and its cache key, so the same thumbnail on the next
        // step compares equal and causes no repaint.
        if (video.frame.cacheKey() != thumb->picture.cacheKey() || video.dimming != thumb->dimming) {
            video.frame = thumb->picture;
            video.dimming = thumb->dimming;
            update();
        }
    } else if (video.showingThumb) {
        video.showingThumb = false;
        if (video.source && video.cardShown) {
            video.frame = video.source->latestFrame();
            update();
        }
    }
}

void ClipItem::placeVideoPreview()
{
    if (!clip || !view || !video.source)
        return;
    // The floor keeps the division below away from zero.
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    double span = width;
    double latestEnd = clip->timelinePositionSeconds + clip->clipLengthSeconds;
    for (const morvellan::ClipData* c : view->videoGroupOf(clip))
        latestEnd = std::max(latestEnd, c->timelinePositionSeconds + c->clipLengthSeconds);
    // Width in pixels from this clip's start to the latest end in its group, so a short first clip
    // can still carry a wide card.
    span = std::max(span, (latestEnd - clip->timelinePositionSeconds) / spp);
    const double w = std::clamp(span, 80.0, 240.0);
    const int sw = video.source ? video.source->width.load() : 0;
    const int sh = video.source ? video.source->height.load() : 0;
    // Uses 16:9 until the worker knows the size. A 1920x1080 video at w = 240 gives 135; a
    // 1080x1920 one would give about 427 and is held at 200, with the picture fitted inside when
    // painted.
    const double h = std::clamp(sw > 0 && sh > 0 ? w * sh / sw : w * 9.0 / 16.0, 48.0, 200.0);
    const QRectF sceneRect = scene() ? scene()->sceneRect() : QRectF();
    const bool above = scenePos().y() - h - 4.0 >= sceneRect.top();
    double x = 0.0;
    if (!clip->videoStill && view->viewport()) {
        // Keep the box in view while the clip's start has scrolled out, within the group's span.
        const double left = view->mapToScene(QPoint(0, 0)).x() - scenePos().x() + 6.0;
        const double right = view->mapToScene(QPoint(view->viewport()->width(), 0)).x() - scenePos().x() - 6.0;
        // The left limit wins first, but not past the group's end: left = 900, span = 1000 and w =
        // 240 give x = 760. The right limit then pulls the card back, at most to the clip's start.
        if (left > 0.0)
            x = std::max(std::min(left, span - w), 0.0);
        if (x + w > right)
            x = std::max(x - (x + w - right), 0.0);
    }
    const QRectF rect(x, above ? -h - 4.0 : clipRect().bottom() + 4.0, w, h);
    // The sign points from the card towards the clip, so the card slides away from the clip as it
    // is revealed, whichever side it is on.
    video.lift = above ? h / 2.0 : -h / 2.0;
    video.ring = waveColor();
    if (rect != overlayRect) {
        // The scene has to hear of the change before overlayRect moves, or it may leave the old
        // area unpainted.
        prepareGeometryChange();
        overlayRect = rect;
        update();
    }
}

void ClipItem::releaseVideoPreview()
{
    if (view)
        view->setVideoItemRegistered(this, false);
    video.cardShown = false;
    video.reveal = 0.0;
    video.frameShown = false;
    video.shownSeconds = 0.0;
    video.frame = QImage();
    video.source.reset(); // stops and joins the worker
    prepareGeometryChange();
    overlayRect = QRectF();
}

void ClipItem::paintPreviewCard(QPainter* painter)
{
    if (video.reveal <= 0.001 || overlayRect.isEmpty())
        return;
    // Cubic ease: reveal 0.5 gives b = 0.125, so the card is at 87.5% opacity and an eighth of the
    // lift from its place.
    const double b = std::pow(1.0 - std::clamp(video.reveal, 0.0, 1.0), 3.0);
    painter->save();
    painter->setOpacity(painter->opacity() * (1.0 - b));
    painter->translate(0.0, b * video.lift);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(10, 10, 12));
    painter->drawRoundedRect(overlayRect, 3, 3);
    if (!video.frame.isNull()) {
        const QRectF inner = overlayRect.adjusted(2, 2, -2, -2);
        QSizeF size = video.frame.size();
        size.scale(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - size.width() / 2.0, inner.center().y() - size.height() / 2.0,
                            size.width(), size.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(target, video.frame);
        if (video.dimming > 0.001) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->fillRect(target, QColor(10, 10, 12, int(std::lround(std::clamp(video.dimming, 0.0, 1.0) * 255))));
            painter->setRenderHint(QPainter::Antialiasing, true);
        }
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(video.ring, 1.5));
    // The inset is half the pen's width, which keeps the outer side of the ring on the card's
    // edge.
    painter->drawRoundedRect(overlayRect.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    painter->restore();
}
