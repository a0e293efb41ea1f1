/*
 * Turns differences between the window's present Facts and the stored State into script events.
 * Transport and playhead are compared first, each with its own last value; the other kinds need a
 * baseline, which the first eligible update records without sending anything. Later updates send
 * what differs and store the new value. After the baseline, pattern contents are hashed only for
 * ids in changedPatterns, and markers are walked only when force is set or the base tempo or
 * signature moved, so the caller has to flag those edits.
 */
#include "ui/mainwindow/extensions/ExtensionHooks.h"

#include "model/PatternContentHash.h"
#include "model/TempoMap.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/timeline/SongSettings.h"

#include <QtNumeric>

#include <algorithm>

namespace scripthooks {

namespace {

// Maps an event kind to its bit in the hook mask. Kinds must lie between 0 and 31, since a wider
// shift of a 32-bit value is undefined.
constexpr uint32_t bit(int kind)
{
    return 1u << unsigned(kind);
}

// The kinds that are measured against the baseline. Transport and playhead events are left out
// because they work without one.
constexpr uint32_t kComparedKinds = bit(Scripts::NotesChanged) | bit(Scripts::ActivePatternChanged)
    | bit(Scripts::TempoChanged) | bit(Scripts::MeterChanged) | bit(Scripts::KeyChanged)
    | bit(Scripts::MarkersChanged);

// A missing table or id gives a null string, so a pattern that was removed compares unequal to a
// non-empty fingerprint stored for it.
QString storedHash(const morvellan::PatternTable* patterns, const QString& id)
{
    if (!patterns)
        return QString();
    const auto it = patterns->find(id);
    return it == patterns->end() ? QString() : morvellan::patternContentHash(it->second);
}

// Walks the markers of both lists that are points (isPoint) side by side; true when the counts or a pair differ.
template <typename IsPoint, typename Same>
bool pointsDiffer(const TimelineMarkers& a, const TimelineMarkers& b, IsPoint isPoint, Same same)
{
    // Returns the next point at or after i and moves i past it, or null at the end of the list.
    // Markers that are not points are skipped, so adding a plain marker between two tempo points
    // does not count as a tempo change.
    auto next = [&isPoint](const TimelineMarkers& list, qsizetype& i) {
        while (i < list.size() && !isPoint(list[i]))
            ++i;
        return i < list.size() ? &list[i++] : nullptr;
    };
    qsizetype i = 0, j = 0;
    for (;;) {
        const TimelineMarker* x = next(a, i);
        const TimelineMarker* y = next(b, j);
        // When both lists run out together both pointers are null and nothing differed; a single
        // null means one list has more points.
        if (!x || !y)
            return x != y;
        if (x->beats != y->beats || !same(*x, *y))
            return true;
    }
}

bool tempoPointsDiffer(const TimelineMarkers& a, const TimelineMarkers& b)
{
    return pointsDiffer(
        a, b, [](const TimelineMarker& m) { return m.tempo > 0.0; },
        [](const TimelineMarker& x, const TimelineMarker& y) {
            return x.tempo == y.tempo && x.tempoBend == y.tempoBend && x.tempoShape == y.tempoShape;
        });
}

bool meterPointsDiffer(const TimelineMarkers& a, const TimelineMarkers& b)
{
    return pointsDiffer(
        a, b, [](const TimelineMarker& m) { return m.sigNum > 0 && m.sigDen > 0; },
        [](const TimelineMarker& x, const TimelineMarker& y) { return x.sigNum == y.sigNum && x.sigDen == y.sigDen; });
}

QVariantMap transportPayload(const Facts& f)
{
    return { { QStringLiteral("mode"), f.songMode ? QStringLiteral("song") : QStringLiteral("pattern") },
             { QStringLiteral("seconds"), f.position },
             { QStringLiteral("tempo"), f.tempo } };
}

// Records the present values as if they had been reported. Pending edit flags are dropped because
// the new fingerprints and the marker copy already contain those edits.
void takeBaseline(State& s, const Facts& f)
{
    s.baseline = true;
    s.force = false;
    s.changedPatterns.clear();
    s.hashes.clear();
    if (f.patterns)
        for (const auto& [id, pattern] : *f.patterns)
            s.hashes.insert(id, morvellan::patternContentHash(pattern));
    s.activePattern = f.activePattern;
    s.keyRoot = f.keyRoot;
    s.keyScale = f.keyScale;
    s.baseTempo = f.baseTempo;
    s.numerator = f.numerator;
    s.denominator = f.denominator;
    s.markers = f.markers ? *f.markers : TimelineMarkers();
}

} // namespace

bool samePosition(double a, double b)
{
    // qFuzzyCompare is relative and fails against zero: 0.0 and 1e-13 would count as different.
    // Adding 1 to both makes them equal.
    return qFuzzyCompare(a + 1.0, b + 1.0);
}

void dispatch(State& s, const Facts& f, uint32_t mask, const Send& send)
{
    auto wants = [mask](int kind) { return (mask & bit(kind)) != 0; };

    // The play state is stored even when no hook wants it, so a script that subscribes during
    // playback is not told of a start that has already passed.
    if (f.playing != s.lastPlaying) {
        s.lastPlaying = f.playing;
        const int kind = f.playing ? Scripts::TransportStarted : Scripts::TransportStopped;
        if (wants(kind))
            send(kind, transportPayload(f));
    }

    // The position is stored only when the event is wanted, so the first update after a script
    // subscribes can send one even with the playhead at rest.
    if (wants(Scripts::PlayheadMoved) && !samePosition(f.position, s.lastPosition)) {
        s.lastPosition = f.position;
        // In pattern mode, or without a tempo map, a constant tempo is assumed: 3 seconds at 120
        // give 6 beats.
        const double beats =
            f.songMode && f.tempoMap ? f.tempoMap->beatsAt(f.position) : f.tempo / 60.0 * f.position;
        send(Scripts::PlayheadMoved,
             { { QStringLiteral("seconds"), f.position },
               { QStringLiteral("beats"), beats },
               { QStringLiteral("mode"), f.songMode ? QStringLiteral("song") : QStringLiteral("pattern") },
               { QStringLiteral("playing"), f.playing } });
    }

    // Dropping the baseline means that changes made during a load, or while no compared kind is
    // wanted, are not reported afterwards; the next eligible update records a new baseline
    // instead.
    if ((mask & kComparedKinds) == 0 || !f.tempoMap || f.loading) {
        s.baseline = false;
        s.changedPatterns.clear();
        return;
    }
    if (!s.baseline) {
        takeBaseline(s, f);
        return;
    }

    if (!s.changedPatterns.isEmpty()) {
        // A QSet has no fixed order, so the ids are sorted to send them in a repeatable one. The
        // set is emptied before the loop, so an id added while hooks run is kept for the next
        // update.
        QStringList ids(s.changedPatterns.begin(), s.changedPatterns.end());
        s.changedPatterns.clear();
        std::sort(ids.begin(), ids.end());
        for (const QString& id : std::as_const(ids)) {
            const QString hash = storedHash(f.patterns, id);
            // An edit that was undone before this update leaves the fingerprint as it was and
            // sends nothing.
            if (hash == s.hashes.value(id))
                continue;
            s.hashes.insert(id, hash);
            if (wants(Scripts::NotesChanged))
                send(Scripts::NotesChanged, { { QStringLiteral("patternId"), id } });
        }
    }

    if (f.activePattern != s.activePattern) {
        s.activePattern = f.activePattern;
        if (wants(Scripts::ActivePatternChanged))
            send(Scripts::ActivePatternChanged, f.activePattern.isEmpty()
                     ? QVariantMap()
                     : QVariantMap { { QStringLiteral("patternId"), f.activePattern } });
    }

    if (f.keyRoot != s.keyRoot || f.keyScale != s.keyScale) {
        s.keyRoot = f.keyRoot;
        s.keyScale = f.keyScale;
        // A scale of 0 or less is sent as an empty payload, without a root.
        if (wants(Scripts::KeyChanged))
            send(Scripts::KeyChanged, f.keyScale > 0 ? QVariantMap { { QStringLiteral("root"), f.keyRoot },
                                                                     { QStringLiteral("scale"),
                                                                       songsettings::scaleName(f.keyScale) } }
                                                     : QVariantMap());
    }

    const bool tempoMoved = !samePosition(f.baseTempo, s.baseTempo);
    const bool signatureMoved = f.numerator != s.numerator || f.denominator != s.denominator;
    if (s.force || tempoMoved || signatureMoved) {
        static const TimelineMarkers none;
        const TimelineMarkers& now = f.markers ? *f.markers : none;
        // The comparisons must come before s.markers is overwritten, or the list would be compared
        // with itself. They are independent, so one edit can send more than one kind.
        const bool tempoChanged = tempoMoved || tempoPointsDiffer(now, s.markers);
        const bool meterChanged = signatureMoved || meterPointsDiffer(now, s.markers);
        const bool markersChanged = now != s.markers;
        s.force = false;
        s.baseTempo = f.baseTempo;
        s.numerator = f.numerator;
        s.denominator = f.denominator;
        s.markers = now;
        // bpm is the base tempo even when only a tempo marker differed.
        if (tempoChanged && wants(Scripts::TempoChanged))
            send(Scripts::TempoChanged, { { QStringLiteral("bpm"), f.baseTempo } });
        if (meterChanged && wants(Scripts::MeterChanged))
            send(Scripts::MeterChanged,
                 { { QStringLiteral("num"), f.numerator }, { QStringLiteral("den"), f.denominator } });
        if (markersChanged && wants(Scripts::MarkersChanged))
            send(Scripts::MarkersChanged, QVariantMap());
    }
}

} // namespace scripthooks
