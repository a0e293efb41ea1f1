#pragma once
// Instrument twins: copies of an instrument for patterns that play it through
// a pattern effect, or for its clips on several mixer channels at the same
// time. The reconciliation works on a view of the clips and a host that makes,
// parks and removes instances; it touches instances only when a need changes.
// [[ gui_thread ]]

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace twins {

/** What the reconciliation reads of one pattern clip. */
struct ClipView {
    QString key;                           // the twin key: the pattern id, else "uid:<clip id>"
    int channel = -1;                      // the target mixer channel when 0 or more, else the track
    double start = 0.0;
    double end = 0.0;
    std::int32_t instrument = 0;           // the effective instrument, 0 for none
    QList<std::int32_t> noteInstruments;   // the notes' own live instruments
    std::int32_t lowestEffect = 0;         // the smallest adopted pattern effect switched in it, 0 for none
    bool operator==(const ClipView&) const = default;
};

struct Link {
    std::int32_t source = 0;
    std::int32_t twin = 0;
    bool operator==(const Link&) const = default;
};

struct Parked {
    std::int32_t source = 0;
    std::int32_t twin = 0;
    qint64 parkedAtMs = 0;
};

/** The twins that exist and which clip plays which. */
struct Tables {
    QHash<QString, Link> links;            // tag -> twin
    QHash<QString, Link> clipTwins;        // twin key -> twin
    QSet<QString> failed;                  // tags whose clone failed
    QHash<QString, Parked> parked;         // tag -> parked twin
    // The last run's clips; settled when it left no needed twin waiting.
    QList<ClipView> lastTimeline;
    QList<ClipView> lastLibrary;
    bool settled = false;
};

/** What the window does for the reconciliation. */
struct Host {
    std::function<bool(std::int32_t)> alive;          // the instance is its own effective instrument
    std::function<bool(std::int32_t)> reported;       // the engine still reports the instance
    std::function<bool(std::int32_t)> isInsert;       // an effect of a mixer strip
    std::function<std::int32_t(std::int32_t)> clone;  // a new twin of the source; 0 or less on failure
    std::function<void(std::int32_t)> remove;         // removes an instance and its hidden id
    std::function<void(std::int32_t, bool)> bypass;
    std::function<qint64()> now;                      // ms since the epoch
    bool statesWaiting = false;                       // the controller still restores states
    bool holdBack = false;                            // a mouse button is down or an editor just got focus
};

inline constexpr qint64 kParkMs = 60'000;
inline constexpr int kMaxParked = 4;

struct Outcome {
    bool linksChanged = false;
    QList<std::int32_t> failedSources;    // sources whose clone failed in this run
};

/** The twin key of a clip: its pattern id, else "uid:%1". */
QString twinKey(const QString& patternId, std::int32_t clipId);

/** One reconciliation over the timeline's pattern clips and the library's clips. */
Outcome reconcile(const QList<ClipView>& timelineClips, const QList<ClipView>& libraryClips, Tables& tables,
                  const Host& host);

} // namespace twins
