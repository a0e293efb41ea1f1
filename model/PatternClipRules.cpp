/*
 * Holds rules for pattern clips: free positions on a track, drum cells to and from notes, pattern
 * length, names for forks, checks on script values and the hits of step lanes. drumStepsFromNotes
 * and applyDrumLaneSteps must pick the same note for a cell, so both rely on belongs and cellOf.
 * fitStepsToContent applies the length that fittedStepCount works out, and forkName builds on
 * forkBaseName.
 */
#include "model/PatternClipRules.h"

#include "model/PatternLibrary.h"
#include "model/PatternPlay.h"

#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace morvellan {

// Moves the start behind a clip in the way and scans again from the first clip, as the list need
// not be sorted. With clips at 0 to 4 s and 4 to 6 s and a 2 s clip wanted at 1 s, the start goes
// to 4 and then to 6, each plus kClipAirSeconds. The round limit bounds the work.
double findGapForClip(const QList<ClipData*>& clips, int track, double start, double length)
{
    double c = std::max(0.0, start);
    const double len = std::max(0.0, length);
    for (int round = 0; round < kGapRounds; ++round) {
        bool moved = false;
        for (const ClipData* clip : clips) {
            if (!clip || clip->trackIndex != track)
                continue;
            const double s = clip->timelinePositionSeconds;
            const double e = s + clip->clipLengthSeconds;
            // The strict comparisons accept a distance of exactly kClipAirSeconds; otherwise the
            // clip just passed would count as in the way again.
            if (s < c + len + kClipAirSeconds && e + kClipAirSeconds > c) {
                c = e + kClipAirSeconds;
                moved = true;
                break;
            }
        }
        if (!moved)
            return c;
    }
    return c;
}

namespace {

bool belongs(const Note& n, int key, int32_t plugin)
{
    return n.note == key && (n.pluginId == 0 || n.pluginId == plugin);
}

// The small tolerance puts a start of 2.9999999 into cell 3. floor gives negative starts a
// negative cell, which callers skip; a plain int conversion would pull -0.5 into cell 0.
int cellOf(const Note& n) { return int(std::floor(n.startStep + 1e-6)); }

} // namespace

QList<DrumStep> drumStepsFromNotes(const QList<Note>& notes, int key, int32_t plugin, int count)
{
    QList<DrumStep> steps(std::max(0, count));
    std::vector<double> earliest(std::size_t(steps.size()), 0.0);
    for (const Note& n : notes) {
        if (!belongs(n, key, plugin))
            continue;
        const int i = cellOf(n);
        if (i < 0 || i >= steps.size())
            continue;
        // The earliest note stands for the cell, and at equal starts the first in the list stays.
        // on is tested first because earliest also holds 0 for cells not yet filled.
        if (steps[i].on && n.startStep >= earliest[std::size_t(i)])
            continue;
        earliest[std::size_t(i)] = n.startStep;
        steps[i] = { true, float(std::clamp(n.velocity, 1, 127)) / 127.0f, std::clamp(n.ratchet, 1, 4),
                     std::clamp(n.probability, 0.0f, 1.0f) };
    }
    return steps;
}

bool applyDrumLaneSteps(QList<Note>& notes, int key, const QList<LaneStep>& cells, int32_t plugin)
{
    const int count = int(cells.size());
    std::vector<int> rep(std::size_t(count), -1);
    for (int k = 0; k < notes.size(); ++k) {
        const Note& n = notes[k];
        if (!belongs(n, key, plugin))
            continue;
        const int i = cellOf(n);
        if (i < 0 || i >= count)
            continue;
        int& r = rep[std::size_t(i)];
        if (r < 0 || n.startStep < notes[r].startStep)
            r = k;
    }
    std::vector<bool> removed(std::size_t(notes.size()), false);
    QList<Note> added;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const LaneStep& cell = cells[i];
        // Rounding undoes the division by 127 in drumStepsFromNotes: velocity 64 reads as about
        // 0.504 and comes back as 64, so writing unchanged cells reports no change.
        const int velocity = std::clamp(int(std::lround(cell.velocity * 127.0)), 1, 127);
        const int ratchet = std::clamp(cell.ratchet, 1, 4);
        const float chance = std::clamp(cell.probability, 0.0f, 1.0f);
        const int r = rep[std::size_t(i)];
        if (cell.on && r < 0) {
            Note n;
            n.note = key;
            n.velocity = velocity;
            n.startStep = i;
            n.lengthSteps = 1.0;
            n.ratchet = ratchet;
            n.probability = chance;
            added.append(n);
            changed = true;
        } else if (cell.on) {
            Note& n = notes[r];
            // Stored values are clamped before comparing, so a note with velocity 200 equals a
            // cell that shows 127 and is left alone.
            const bool same = std::clamp(n.velocity, 1, 127) == velocity && std::clamp(n.ratchet, 1, 4) == ratchet
                && std::fabs(std::clamp(n.probability, 0.0f, 1.0f) - chance) < 1e-4f;
            if (!same) {
                n.velocity = velocity;
                n.ratchet = ratchet;
                n.probability = chance;
                changed = true;
            }
        } else if (r >= 0) {
            // An off cell removes all of its lane's notes, while an on cell changes just the
            // earliest one and keeps its start and length.
            for (int k = 0; k < notes.size(); ++k)
                if (belongs(notes[k], key, plugin) && cellOf(notes[k]) == i)
                    removed[std::size_t(k)] = true;
            changed = true;
        }
    }
    if (!changed)
        return false;
    QList<Note> rebuilt;
    rebuilt.reserve(notes.size() + added.size());
    for (int k = 0; k < notes.size(); ++k)
        if (!removed[std::size_t(k)])
            rebuilt.append(notes[k]);
    rebuilt.append(added);
    notes = std::move(rebuilt);
    return true;
}

int fittedStepCount(const ClipData& clip, int numerator, int denominator)
{
    // There are four steps to a beat: 4/4 gives 16 steps a bar, 6/8 gives 12.
    const int perBar = std::max<long>(1, std::lround(double(numerator) * 4.0 / std::max(1, denominator) * 4.0));
    double end = 0.0;
    for (const Note& n : clip.midiNotes)
        end = std::max(end, std::ceil(n.startStep + std::max(n.lengthSteps, 1.0 / 256.0)));
    // A param -2 event with a value of 0 or less at step 16 needs 16 steps; another event there
    // needs 17, and so a further 4/4 bar.
    for (const MidiCcPoint& p : clip.midiEvents)
        end = std::max(end, p.param == -2 && p.value <= 0 ? std::ceil(p.step) : std::ceil(p.step + 1.0));
    for (const PatternStepLane& lane : clip.stepLanes)
        for (int i = int(lane.steps.size()) - 1; i >= 0; --i)
            if (lane.steps[i].on) {
                end = std::max(end, double(i + 1));
                break;
            }
    // Rounds up to whole bars: content that ends at step 17 takes 32 steps in 4/4. The limit of
    // 4096 applies after the rounding.
    const double capped = std::min(4096.0, std::ceil(end / perBar) * perBar);
    return std::max(int(capped), newPatternSteps(numerator, denominator));
}

int fitStepsToContent(ClipData& clip, int numerator, int denominator)
{
    if (!clip.patternLengthLocked) {
        clip.patternGrownFromSteps = 0;
        clip.patternGrownToSteps = 0;
        clip.patternSteps = fittedStepCount(clip, numerator, denominator);
        clip.patternBeats = clip.patternSteps / 4.0;
    } else if (clip.patternGrownFromSteps > 0) {
        // A locked pattern grown from 16 to 48 steps whose content now ends at step 20 goes to 32
        // in 4/4, if newPatternSteps is no higher. Back at 16, the marks are cleared. If the
        // length no longer equals patternGrownToSteps, the marks are dropped and the length stays.
        if (clip.patternSteps == clip.patternGrownToSteps && clip.patternOffsetSteps <= 0.0) {
            const int fitted = std::max(clip.patternGrownFromSteps, fittedStepCount(clip, numerator, denominator));
            const bool changed = fitted != clip.patternSteps;
            clip.patternSteps = fitted;
            clip.patternGrownToSteps = fitted;
            if (fitted == clip.patternGrownFromSteps) {
                clip.patternGrownFromSteps = 0;
                clip.patternGrownToSteps = 0;
            }
            if (changed)
                clip.patternBeats = fitted / 4.0;
        } else {
            clip.patternGrownFromSteps = 0;
            clip.patternGrownToSteps = 0;
        }
    }
    return std::max(1, clip.patternSteps);
}

QString forkBaseName(const QString& name)
{
    static const QRegularExpression bar(QStringLiteral("\\s*\\(bar \\d+\\)(\\s+\\d+)?$"));
    static const QRegularExpression copy(QStringLiteral("\\s+copy(\\s+\\d+)?$"));
    QString base = name;
    // The bar suffix must go first: "Beat copy 2 (bar 5)" becomes "Beat copy 2" and then "Beat".
    // In the other order the copy suffix would not be at the end and would stay.
    base.remove(bar);
    base.remove(copy);
    return base;
}

// From "Groove (bar 3) 2" at bar 5 the first choice is "Groove (bar 5)", then "Groove (bar 5) 2"
// and so on. The entry newId is skipped, so its own present name does not count as taken.
QString forkName(const QString& clipName, int bar, const PatternTable& entries, const QString& newId)
{
    QString base = forkBaseName(clipName);
    if (base.isEmpty())
        base = QStringLiteral("Pattern");
    const QString first = QStringLiteral("%1 (bar %2)").arg(base).arg(bar);
    const auto taken = [&](const QString& candidate) {
        for (const auto& [id, entry] : entries)
            if (id != newId && entry.name == candidate)
                return true;
        return false;
    };
    if (!taken(first))
        return first;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(first).arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

namespace scriptargs {

std::optional<double> number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::QVariantList || type == QMetaType::QVariantMap
        || type == QMetaType::QStringList)
        return std::nullopt;
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

std::optional<int64_t> wholeNumber(const QVariant& value)
{
    const std::optional<double> x = number(value);
    if (!x || std::fabs(*x) > 2e9 || std::fabs(*x - std::round(*x)) > 1e-9)
        return std::nullopt;
    return int64_t(std::llround(*x));
}

std::optional<QString> text(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString s = value.toString();
    if (s.trimmed().isEmpty())
        return std::nullopt;
    return s;
}

std::optional<QList<Note>> notes(const QVariant& list)
{
    const QVariantList entries = list.toList();
    // Too long a list is refused as a whole, whereas an entry that is empty or not a map is
    // dropped by itself.
    if (entries.size() > kMaxScriptNotes)
        return std::nullopt;
    QList<Note> out;
    out.reserve(entries.size());
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap m = entry.toMap();
        if (m.isEmpty())
            continue;
        const auto real = [&](const char* key, double fallback) {
            return number(m.value(QString::fromLatin1(key))).value_or(fallback);
        };
        Note n;
        // Clamped while still a double, because converting a double outside the int range is
        // undefined.
        n.note = int(std::clamp(std::round(real("note", 60)), 0.0, 127.0));
        n.velocity = int(std::clamp(std::round(real("velocity", 100)), 1.0, 127.0));
        n.startStep = std::max(0.0, real("startStep", 0.0));
        n.lengthSteps = std::max(1.0 / 256.0, real("lengthSteps", 1.0));
        n.pluginId = int32_t(std::clamp(real("pluginId", 0.0), -2147483648.0, 2147483647.0));
        out.append(n);
    }
    return out;
}

} // namespace scriptargs

namespace launcher {

int32_t voiceGroup(int32_t sampleSlot, int32_t channel, float pitchRatio)
{
    uint32_t h = 2166136261u ^ uint32_t(sampleSlot + 1);
    h *= 16777619u;
    h ^= uint32_t(channel + 2);
    h *= 16777619u;
    h ^= uint32_t(std::lround(double(pitchRatio) * 100000.0));
    h *= 16777619u;
    const int32_t g = int32_t(h);
    return g == 0 ? 1 : g;
}

std::vector<Hit> laneHits(const PatternStepLane& lane, int32_t sampleSlot, int32_t channel, int steps)
{
    std::vector<Hit> hits;
    const int cells = std::min(int(lane.steps.size()), std::max(1, steps));
    const float gain = std::clamp(lane.volume, 0.0f, 1.0f);
    const float rate = float(std::pow(2.0, lane.pitchCents / 1200.0));
    for (int i = 0; i < cells; ++i) {
        const LaneStep& cell = lane.steps[i];
        if (!cell.on)
            continue;
        const int ratchet = std::clamp(cell.ratchet, 1, 4);
        for (int k = 0; k < ratchet; ++k) {
            Hit h;
            // Cell 6 with ratchet 2 gives hits at beats 1.5 and 1.625.
            h.start = (i + double(k) / ratchet) / 4.0;
            h.slot = sampleSlot;
            h.rate = rate;
            // Above 0, the cell's velocity goes into the gain and the hit velocity is fixed at
            // 127. Otherwise the hit velocity carries it and the gain is the lane volume alone, so
            // it enters the hit once.
            if (lane.flLevel > 0.0f) {
                h.velocity = 127;
                h.gain = velocityGain(cell.velocity * 127.0) * lane.flLevel * gain;
                h.group = voiceGroup(sampleSlot, channel, rate);
            } else {
                h.velocity = std::clamp(int(cell.velocity * 127.0f + 0.5f), 1, 127);
                h.gain = gain;
            }
            hits.push_back(h);
        }
    }
    return hits;
}

float audioGain(double gainDb)
{
    // A gain that is not finite, minus infinity included, counts as unity. The ceiling of 36 dB is
    // a factor of about 63; there is no floor, so very low values approach 0.
    if (!std::isfinite(gainDb))
        return 1.0f;
    return float(std::pow(10.0, std::min(gainDb, 36.0) / 20.0));
}

} // namespace launcher

} // namespace morvellan
