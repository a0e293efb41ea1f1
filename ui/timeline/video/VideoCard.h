#pragma once
// What the timeline keeps for the floating video card of a clip item and for its
// per-tick refresh: the card's picture and thumbnails, the tick and follow state,
// and the lookup of which clip of a file shows which source time.
// [[ gui_thread ]]

#include "model/ClipData.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ClipItem;
class VideoSource;

struct VideoThumb {
    QImage picture;      // at most 192 x 108
    double dimming = 0.0;
};

/** The video members of one clip item. */
struct VideoCard {
    std::shared_ptr<VideoSource> source; // stopped and joined when released
    QImage frame;                        // the picture the card shows
    bool cardShown = false;
    bool showingThumb = false;
    double reveal = 0.0;
    double dimming = 0.0;
    double lift = 0.0;
    QColor ring { 120, 120, 130 };
    QMap<qint64, VideoThumb> thumbs;     // by slot; implicitly shared
    double thumbSlotSeconds = 0.25;
    bool frameShown = false;
    double shownSeconds = 0.0;
    quint64 fingerprint = 0;             // of the group's timing when this item leads it
};

/** The thumbnail nearest to slot s within w slots (ties favour the later one); null when none. */
const VideoThumb* nearestVideoThumb(const QMap<qint64, VideoThumb>& thumbs, qint64 s, qint64 w);

/** Which clip shows a timeline time and at which source time. */
struct VideoHit {
    morvellan::ClipData* clip = nullptr;
    double sourceSeconds = 0.0;
    double opacity = 0.0;
};
VideoHit videoFrameAt(const QList<morvellan::ClipData*>& clips, double t, bool fallback);

/** Size, length and rate of a video file; all 0 and not opened when it cannot be opened. */
struct VideoProbe {
    int width = 0, height = 0;
    double durationSeconds = 0.0, framesPerSecond = 0.0;
    bool opened = false;
};
/** Reads a local video file's first video stream and closes it again. */
VideoProbe probeVideoFile(const QString& path);

namespace timelinevideo {

/** The view's video tick. */
struct TickState {
    QList<QPointer<ClipItem>> items;   // cards shown or still fading
    QElapsedTimer clock;
    double glideTargetSeconds = -1.0;
    double lastTickPlayheadSeconds = -1.0;
    qint64 revision = -1;
    QMap<QString, QList<morvellan::ClipData*>> groups;  // video clips by clean file path, in start order
};

/** The view's playhead follow. */
struct FollowState {
    bool following = false;
    double followX = -1.0;
    double lastViewX = -1e9;
    int lastScrollValue = 0;
    double lastSecondsPerPixel = 0.0;
    qint64 lastTickMs = 0;
    qint64 holdUntilMs = 0;
    /** Milliseconds since the epoch (replaceable for tests). */
    std::function<qint64()> nowMs;
};

} // namespace timelinevideo
