/*
 * Replays captured events in order and cuts them into passages, then derives a tempo, a main
 * instrument, preview bars and display texts from the result. The walk holds the keys that are
 * down, the last controller values and one PassageTracker that belongs to the newest passage. A
 * passage played with the transport standing is timed by the capture clock, a running one by
 * transport position with pattern loops unrolled. Events must come in time order, since the pause
 * and jump tests compare each with what came before.
 */
#include "ui/mainwindow/transport/CapturedPassages.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace {

/** The event's transport position moved by whole pattern lengths to lie nearest the tracker's expectation. */
double unwrappedPosition(const PassageTracker& tracker, const CapturedEvent& e, double patternLength,
                         double* shift = nullptr)
{
    // In pattern mode the position falls back at each loop, so whole lengths are added to fit the
    // elapsed time. With length 4, a tracker at 3.9 and an event 0.2 s later at 0.1, 4.1 is
    // expected and 0.1 found, so 4 is added.
    const double expected = tracker.position + (e.time - tracker.time);
    double actual = e.position + tracker.offset;
    double moved = 0.0;
    if (e.patternMode && patternLength > 1e-6) {
        moved = std::round((expected - actual) / patternLength) * patternLength;
        actual += moved;
    }
    if (shift)
        *shift = moved;
    return actual;
}

struct Held {
    std::size_t passage = 0;
    std::size_t note = 0;
};

} // namespace

// The shift found goes into the offset, so the next event starts from the same loop count. Call it
// for the newest passage only, as the tracker follows no other.
double passageEventTime(PassageTracker& tracker, const CapturedEvent& event, const CapturedPassage& passage)
{
    if (!passage.running)
        return event.time - passage.start;
    double shift = 0.0;
    const double position = unwrappedPosition(tracker, event, passage.patternLength, &shift);
    tracker.offset += shift;
    tracker.time = event.time;
    tracker.position = position;
    return position - passage.transportOrigin;
}

std::vector<CapturedPassage> buildCapturedPassages(const std::deque<CapturedEvent>& events, double now,
                                                   const CaptureBuildOptions& options)
{
    std::vector<CapturedPassage> passages;
    // Passages and notes are held as indices because both vectors grow during the walk, which
    // would leave pointers dangling; -1 marks a key that is up.
    std::array<int, 128> heldPassage;
    std::array<std::size_t, 128> heldNote {};
    heldPassage.fill(-1);
    int heldCount = 0;
    bool open = false;
    double g = -1e300;
    int sustain = 0, modulation = 0, bend = 8192;
    bool sustainDown = false;
    PassageTracker tracker;

    // For a note begun in an earlier passage the tracker has moved on, so newestTime is ignored
    // and the end comes from the capture clock.
    const auto endHeld = [&](int number, double newestTime, const CapturedEvent& e) {
        const int p = heldPassage[std::size_t(number)];
        CapturedPassage& passage = passages[std::size_t(p)];
        CapturedNote& note = passage.notes[heldNote[std::size_t(number)]];
        const double at = std::size_t(p) + 1 == passages.size() ? newestTime : e.time - passage.start;
        note.end = std::max(at, note.start);
        passage.end = std::max(passage.end, e.time);
        heldPassage[std::size_t(number)] = -1;
        --heldCount;
    };

    for (const CapturedEvent& e : events) {
        // A pause closes the passage only with the keys up and the pedal released. At a gap of 3,
        // after a last release at 10.0 an event at 13.0 closes it and one at 12.9 does not.
        if (open && heldCount == 0 && !sustainDown && e.time - g >= options.gap)
            open = false;
        switch (e.kind) {
        case CapturedEvent::NoteOff: {
            const int n = std::min<int>(e.number, 127);
            if (heldPassage[std::size_t(n)] < 0)
                break;
            double t = 0.0;
            if (std::size_t(heldPassage[std::size_t(n)]) + 1 == passages.size())
                t = passageEventTime(tracker, e, passages.back());
            endHeld(n, t, e);
            g = e.time;
            break;
        }
        case CapturedEvent::Controller:
        case CapturedEvent::PitchBend: {
            int controller = -1;
            if (e.kind == CapturedEvent::PitchBend) {
                bend = e.value;
            } else if (e.number == 64) {
                controller = 64;
                // Lifting the pedal restarts the pause count, as releasing a key does; other
                // controller moves do not.
                if (sustainDown && e.value < 64)
                    g = e.time;
                sustain = e.value;
                sustainDown = e.value > 63;
            } else if (e.number == 1) {
                controller = 1;
                modulation = e.value;
            } else {
                break;
            }
            if (open && !passages.empty()) {
                CapturedPassage& p = passages.back();
                if (p.running == e.playing && (!e.playing || p.patternMode == e.patternMode)) {
                    const double t = passageEventTime(tracker, e, p);
                    p.controls.push_back({ std::max(t, 0.0), controller, int(e.value) });
                    p.end = std::max(p.end, e.time);
                }
            }
            break;
        }
        case CapturedEvent::NoteOn: {
            bool continues = false;
            if (open && !passages.empty() && passages.back().running == e.playing) {
                const CapturedPassage& p = passages.back();
                if (!e.playing) {
                    continues = true;
                } else if (p.patternMode == e.patternMode) {
                    const double expected = tracker.position + (e.time - tracker.time);
                    // Only a trial: without the shift argument the tracker's offset is not
                    // updated, as the note may yet start a new passage. At a tolerance of 0.3, a
                    // note expected at 8.0 and placed at 8.25 continues, one at 8.4 does not.
                    const double actual = unwrappedPosition(tracker, e, p.patternLength);
                    continues = std::fabs(actual - expected) <= options.tolerance;
                }
            }
            if (!continues) {
                CapturedPassage p;
                p.start = p.end = e.time;
                p.running = e.playing;
                p.patternMode = e.patternMode;
                p.patternLength = e.loopLength;
                if (e.playing) {
                    double origin = e.position;
                    // A start before zero is lifted by one pattern length, and the tracker's
                    // offset takes the same lift. At -0.1 with length 4 the origin is 3.9 and the
                    // offset 4, so an event at 0.1 becomes 4.1, 0.2 after the origin.
                    if (origin < 0.0 && p.patternLength > 1e-6)
                        origin += p.patternLength;
                    p.transportOrigin = origin;
                    tracker = { e.time, origin, origin - e.position };
                }
                // Controllers already away from rest are written at time 0, or a pedal pressed
                // before the first note would be lost.
                if (sustain > 63)
                    p.controls.push_back({ 0.0, 64, sustain });
                if (modulation > 0)
                    p.controls.push_back({ 0.0, 1, modulation });
                if (bend != 8192)
                    p.controls.push_back({ 0.0, -1, bend });
                passages.push_back(std::move(p));
            }
            CapturedPassage& p = passages.back();
            const double start = passageEventTime(tracker, e, p);
            const int n = std::min<int>(e.number, 127);
            // Each key has one held slot, so a second note-on first ends the earlier note.
            if (heldPassage[std::size_t(n)] >= 0)
                endHeld(n, start, e);
            CapturedNote note;
            note.start = note.end = start;
            note.note = n;
            note.velocity = std::clamp<int>(e.value, 1, 127);
            note.instrument = e.target;
            p.notes.push_back(note);
            p.end = std::max(p.end, e.time);
            heldPassage[std::size_t(n)] = int(passages.size() - 1);
            heldNote[std::size_t(n)] = p.notes.size() - 1;
            ++heldCount;
            open = true;
            g = e.time;
            break;
        }
        default:
            break;
        }
    }

    for (int n = 0; n < 128; ++n) {
        const int pi = heldPassage[std::size_t(n)];
        if (pi < 0)
            continue;
        CapturedPassage& p = passages[std::size_t(pi)];
        CapturedNote& note = p.notes[heldNote[std::size_t(n)]];
        // No release event gives a transport position here, so held notes run to now by the
        // capture clock, even in a running passage.
        note.end = std::max(now - p.start, note.start);
        p.open = true;
        p.end = std::max(p.end, now);
    }
    if (sustainDown && !passages.empty()) {
        passages.back().open = true;
        passages.back().end = std::max(passages.back().end, now);
    }
    for (CapturedPassage& p : passages) {
        for (const CapturedNote& n : p.notes)
            p.end = std::max(p.end, p.start + n.end);
        // Clamped times and small steps back of the transport can break the order; the stable sort
        // leaves events with equal times as they arrived.
        std::stable_sort(p.controls.begin(), p.controls.end(),
                         [](const CapturedControl& a, const CapturedControl& b) { return a.time < b.time; });
    }
    passages.erase(std::remove_if(passages.begin(), passages.end(),
                                  [](const CapturedPassage& p) { return p.notes.empty(); }),
                   passages.end());
    // A negative limit counts as 0. Of 70 passages with a limit of 64, the 6 oldest go.
    const std::size_t keep = std::size_t(std::max(options.maxPassages, 0));
    if (passages.size() > keep)
        passages.erase(passages.begin(), passages.end() - std::ptrdiff_t(keep));
    return passages;
}

namespace {

/** The share of onsets within 0.12 of an eighth-note grid line at tempo t; `distance` sums the offsets. */
double gridScore(const std::vector<double>& onsets, double tempo, double* distance = nullptr)
{
    if (onsets.size() < 2 || tempo <= 0.0)
        return 0.0;
    const double eighth = 60.0 / tempo * 0.5;
    int hits = 0;
    double sum = 0.0;
    for (double o : onsets) {
        // The grid hangs on the first onset. At 120 BPM an eighth is 0.25 s, so an onset 0.52 s
        // later lies at 2.08 and hits, while one at 0.54 s lies at 2.16 and misses.
        const double d = (o - onsets.front()) / eighth;
        const double off = std::fabs(d - std::round(d));
        sum += off;
        if (off <= 0.12)
            ++hits;
    }
    if (distance)
        *distance = sum;
    return double(hits) / double(onsets.size());
}

} // namespace

TempoGuess guessPassageTempo(const CapturedPassage& passage, double songTempo)
{
    TempoGuess out;
    std::vector<double> onsets;
    // Notes within 35 ms of the last kept onset count as one chord.
    for (const CapturedNote& n : passage.notes)
        if (onsets.empty() || n.start > onsets.back() + 0.035)
            onsets.push_back(n.start);
    out.onsets = int(onsets.size());
    if (onsets.size() < 8 || songTempo <= 0.0 || onsets.back() - onsets.front() < 2.0)
        return out;

    double coarse = 60.0, best = -1.0;
    for (int i = 0; i <= 560; ++i) {
        const double t = 60.0 + 0.25 * i;
        const double s = gridScore(onsets, t);
        if (s > best + 1e-9) {
            best = s;
            coarse = t;
        }
    }
    // Several tempi can share the best score, so a finer scan within 1 BPM picks the one with the
    // smallest summed distance from the grid.
    double tempo = coarse, bestDistance = 1e300;
    for (int i = 0; i <= 200; ++i) {
        const double t = coarse - 1.0 + 0.01 * i;
        double distance = 0.0;
        if (gridScore(onsets, t, &distance) >= best - 1e-9 && distance < bestDistance) {
            bestDistance = distance;
            tempo = t;
        }
    }
    // Doubling or halving brings the tempo within a factor of the square root of 2 of the song's.
    // For a song at 120 that is about 84.9 to 169.7, so 62 becomes 124.
    while (songTempo / std::sqrt(2.0) > tempo)
        tempo *= 2.0;
    while (std::sqrt(2.0) * songTempo < tempo)
        tempo /= 2.0;
    out.bestScore = best;
    out.songScore = gridScore(onsets, songTempo);
    // A guess needs a good fit, a song tempo that fits clearly worse and a difference above 3
    // percent. Best 0.95, song 0.6 and 124.04 against 120 pass and give 124.0.
    if (best >= 0.85 && out.songScore <= best - 0.25 && std::fabs(tempo - songTempo) / songTempo > 0.03)
        out.guess = std::round(tempo * 10.0) / 10.0;
    return out;
}

std::int32_t passageMainInstrument(const CapturedPassage& passage)
{
    std::map<std::int32_t, int> counts;
    for (const CapturedNote& n : passage.notes)
        ++counts[n.instrument];
    std::int32_t id = 0;
    int most = 0;
    for (const auto& [instrument, count] : counts)
        if (count > most) { // the map runs from the smallest id, so a tie keeps it
            most = count;
            id = instrument;
        }
    return id;
}

std::vector<float> passagePreview(const std::vector<CapturedNote>& notes)
{
    std::vector<float> bars;
    if (notes.empty())
        return bars;
    double largest = 0.0;
    int lowest = 127, highest = 0;
    for (const CapturedNote& n : notes) {
        largest = std::max(largest, n.end * 100.0);
        lowest = std::min(lowest, n.note);
        highest = std::max(highest, n.note);
    }
    const double total = std::max(1.0, std::ceil(largest));
    double low = lowest, high = highest;
    // A narrow range is widened to an octave around its middle: a lone note 60 gets 54 to 66 and
    // sits at 0.5.
    if (highest - lowest < 12) {
        const double middle = (lowest + highest) * 0.5;
        low = middle - 6.0;
        high = middle + 6.0;
    }
    const double span = std::max(high - low, 1.0);
    // Long passages are thinned to at most 512 bars: 1000 notes give a step of 2 and 500 bars.
    const std::size_t step = notes.size() >= 512 ? notes.size() / 512 + 1 : 1;
    bars.reserve((notes.size() / step + 1) * 3);
    for (std::size_t i = 0; i < notes.size(); i += step) {
        const CapturedNote& n = notes[i];
        const double start = n.start * 100.0, length = (n.end - n.start) * 100.0;
        bars.push_back(float(std::clamp(start, 0.0, total) / total));
        bars.push_back(float(std::clamp(start + std::max(length, 0.25), 0.0, total) / total));
        bars.push_back(float(std::clamp(1.0 - (n.note - low) / span, 0.0, 1.0)));
    }
    return bars;
}

QString captureAgeText(double age)
{
    age = std::max(age, 0.0);
    if (age < 10.0)
        return QStringLiteral("Just now");
    if (age < 60.0)
        return QStringLiteral("%1 s ago").arg(int(age));
    if (age < 3600.0)
        return QStringLiteral("%1 min ago").arg(int(age / 60.0));
    return QStringLiteral("%1 h ago").arg(int(age / 3600.0));
}

QString captureDetailText(double lengthSeconds, int noteCount)
{
    // Rounding before the split turns 59.6 s into 1:00 and not 0:60.
    const int whole = int(std::llround(std::max(lengthSeconds, 0.0)));
    return QStringLiteral("%1:%2 %5 %3 %4")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(noteCount)
        .arg(noteCount == 1 ? QStringLiteral("note") : QStringLiteral("notes"))
        .arg(QChar(0x00B7));
}
