#pragma once
// What drags onto the timeline and the track headers carry: the drag types,
// the kinds of dropped files (by name only), the expected length of the clip
// a dragged file makes, and the duration probe behind it. [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <functional>

class QDropEvent;
class QMimeData;
namespace morvellan { struct AssetEditState; struct AssetState; }

namespace media {

/** Seconds of a WAV, FLAC or WavPack file from its header (Ogg Vorbis inside a WAV
    is measured as Ogg); 0 when the path names no file or the length is unknown. Answers
    are kept for the process by path, modification time and size. */
double probeDurationSeconds(const QString& path);
/** How often the probe opened a file so far. */
int& probeFileOpens();

} // namespace media

namespace timelinedrops {

inline constexpr const char* kPatternIdType = "application/x-morvellan-pattern-id";
inline constexpr const char* kPatternStepsType = "application/x-morvellan-pattern-steps";
inline constexpr const char* kPluginType = "application/x-morvellan-plugin";
inline constexpr const char* kBinAssetType = "application/x-morvellan-bin-asset";

/** Seconds between the starts of files dropped together. */
inline constexpr double kFileSpacingSeconds = 1.25;

/** An instrument file: the name ends ".mvinst", in any case. */
bool isInstrumentFile(const QString& path);
/** An audio or video file. */
bool isMediaFile(const QString& path);
/** The drag's local files, in list order. */
QStringList localFiles(const QMimeData* mime);
/** The first local file that is a media, MIDI or instrument file; empty when none. */
QString firstKnownFile(const QMimeData* mime);
/** The first local media or instrument file (what a track header takes); empty when none. */
QString firstDroppableFile(const QMimeData* mime);

/** Whether a drag started inside this program. Plug-in references are taken only
    from such drags: another application could name any library to load. */
bool startedHere(const QDropEvent* event);
/** Replaces the test of startedHere (scripted drags have no source); unset: the event's source. */
std::function<bool(const QDropEvent*)>& startedHereTest();
/** The drag carries a plug-in reference that may be taken. */
bool carriesPlugin(const QDropEvent* event);

/** The clip length of a sound of d seconds played from trim for window seconds
    (0 = to the end) at a stretch ratio; a length of 0 or less becomes d. */
double clipLength(double d, double trim, double window, double ratio);
/** The expected clip length of a dragged file: loadedSeconds when above 0, else the
    probe; then the remembered edit (its duration when set) or the bin entry's trim,
    window and ratio. 0 = unknown. */
double expectedClipSeconds(const QString& path, double loadedSeconds, const morvellan::AssetEditState* edit,
                           const morvellan::AssetState* binEntry);

} // namespace timelinedrops
