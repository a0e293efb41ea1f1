/*
 * Converts pad slots to engine parameters and to and from the project's kit, derives pad colours
 * and caches decoded audio files. The kit holds just the pads that differ from an empty one, and
 * reading it back fills the gaps with defaults, so both directions must agree on what an empty pad
 * is. The cache lives in file-level variables without a lock, so its functions have to be called
 * from one thread.
 */
#include "ui/editors/padsampler/PadSlot.h"

#include "ui/shared/PadMedia.h"

#include <algorithm>
#include <array>

engine::PadParams PadParams::toEngine() const
{
    engine::PadParams p;
    p.gain = gain;
    p.pan = pan;
    p.pitch = pitch;
    p.attackMs = attack;
    p.releaseMs = release;
    p.velocitySensitivity = velAmt;
    p.start = start;
    p.chokeGroup = choke;
    p.note = note;
    p.mode = mode;
    p.muted = muted;
    p.reversed = reverse;
    p.outputChannel = outChannel < 0 ? -1 : outChannel;
    return p;
}

namespace {

// Qt reports hue -1 for greys, which have none; a fixed hue stands in so that the callers' offsets
// still give distinct colours.
int baseHue(const QColor& c)
{
    const int h = c.hsvHue();
    return h < 0 ? 190 : h;
}

} // namespace

// Pads spread over 300 degrees of hue, short of a full circle, so the last does not come back to
// the first. With base hue 190 and 16 pads, pad 4 gets 190 + 75 = 265. Even pads have value 239
// and odd ones 209, which separates neighbours further.
QColor padLoadColour(const QColor& base, int pad, int visiblePads)
{
    const int n = std::max(1, visiblePads);
    const double f = n < 2 ? 0.0 : double(pad % n) / double(n);
    const int hue = (baseHue(base) + int(f * 300.0)) % 360;
    const int sat = std::clamp(int(base.hsvSaturation() * 0.95), 90, 255);
    const int val = std::clamp(pad % 2 ? int(255 * 0.82) : int(255 * 0.94), 60, 255);
    return QColor::fromHsv(hue, sat, val, 255);
}

// Hue shifts by up to 78 degrees from top to bottom while saturation and value fall. Row 2 of 5
// has x = 0.5, so the hue moves by 39 and the value is 224.
QColor padGridColour(const QColor& base, int row, int rows)
{
    const double x = rows < 2 ? 0.0 : double(row) / double(rows - 1);
    const int hue = (baseHue(base) + int(x * 78.0)) % 360;
    const int sat = std::clamp(int(base.hsvSaturation() * (0.92 - x * 0.1)), 40, 255);
    const int val = std::clamp(int((0.96 - x * 0.16) * 255), 60, 255);
    return QColor::fromHsv(hue, sat, val, 255);
}

namespace {

std::array<DecodedPadFile, 2> entries;
// Index of the entry the next successful decode overwrites. It alternates between 0 and 1, and a
// cache hit does not move it.
int nextEntry = 0;
int decodes = 0;

} // namespace

// Files are replaced in load order, not by last use: after A and B, loading C overwrites A even if
// A was just requested. The path alone is the key, so a file changed on disk keeps its old samples
// while it is cached.
const DecodedPadFile* decodedForPad(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    for (const DecodedPadFile& e : entries)
        if (e.valid && e.path == path)
            return &e;
    const audio::RawAudio file = audio::loadRaw(path);
    ++decodes;
    // A failed decode is counted but not remembered: both entries stay as they were, and asking
    // again decodes again.
    if (!file.ok || !file.samples || file.samples->empty())
        return nullptr;
    DecodedPadFile& e = entries[std::size_t(nextEntry)];
    nextEntry = 1 - nextEntry;
    e.path = path;
    e.samples = *file.samples;
    e.channels = std::max(1, file.channels);
    e.sampleRate = file.sampleRate;
    e.valid = true;
    return &e;
}

// Entries are reset in place, so pointers handed out earlier now see an empty, invalid entry.
void clearDecodedPadFiles()
{
    for (DecodedPadFile& e : entries)
        e = DecodedPadFile {};
    nextEntry = 0;
    decodes = 0;
}

int decodedPadFileCount() { return decodes; }

morvellan::PadKitState padKitStateFromSlots(const QList<PadSlot>& list, int layout)
{
    morvellan::PadKitState kit;
    kit.layoutOverride = layout;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const PadSlot& s = list[i];
        // An unloaded pad is stored when its note or choke group was changed. Pad 3 with note 39
        // and no choke group is skipped, but with note 40 it is kept.
        if (!s.loaded && s.params.note == 36 + i && s.params.choke == 0)
            continue;
        morvellan::PadState p;
        // Skipped pads leave gaps, so the position is stored with the pad instead of being implied
        // by list order.
        p.padIndex = std::int32_t(i);
        p.name = s.name;
        p.filePath = s.filePath;
        p.sliceStart = s.sliceStart;
        p.sliceEnd = s.sliceEnd;
        // An empty string stands for "no accent" and reads back as an invalid colour. Alpha is not
        // stored.
        p.accentHex = s.accent.isValid() ? s.accent.name(QColor::HexRgb) : QString();
        p.gainLinear = s.params.gain;
        p.pan = s.params.pan;
        p.pitchSemitones = s.params.pitch;
        p.attackMs = s.params.attack;
        p.releaseMs = s.params.release;
        p.velocityAmount = s.params.velAmt;
        p.startOffsetPct = s.params.start;
        p.chokeGroup = s.params.choke;
        p.midiNote = s.params.note;
        p.playMode = s.params.mode;
        p.muted = s.params.muted != 0;
        p.reversed = s.params.reverse != 0;
        p.drumClass = s.drumClass;
        p.outputChannel = s.params.outChannel;
        kit.pads.push_back(p);
    }
    return kit;
}

QList<PadSlot> padSlotsFromKitState(const morvellan::PadKitState& kit)
{
    QList<PadSlot> list(kPadSlotCount);
    // These default notes must match the ones the skip test in padKitStateFromSlots expects, or
    // omitted pads would come back with other notes.
    for (int i = 0; i < kPadSlotCount; ++i)
        list[i].params.note = 36 + i;
    for (const morvellan::PadState& p : kit.pads) {
        if (p.padIndex < 0 || p.padIndex >= kPadSlotCount)
            continue;
        PadSlot& s = list[p.padIndex];
        // The slot starts afresh, so if two kit pads share an index the later one wins whole. The
        // loaded flag, custom accent flag and source length are not in the kit and stay at their
        // defaults.
        s = PadSlot {};
        s.name = p.name;
        s.filePath = p.filePath;
        s.sliceStart = p.sliceStart;
        s.sliceEnd = p.sliceEnd;
        s.accent = p.accentHex.isEmpty() ? QColor() : QColor(p.accentHex);
        s.params.gain = float(p.gainLinear);
        s.params.pan = float(p.pan);
        s.params.pitch = float(p.pitchSemitones);
        s.params.attack = float(p.attackMs);
        s.params.release = float(p.releaseMs);
        s.params.velAmt = float(p.velocityAmount);
        s.params.start = float(p.startOffsetPct);
        s.params.choke = p.chokeGroup;
        s.params.note = p.midiNote;
        s.params.mode = p.playMode;
        s.params.muted = p.muted ? 1 : 0;
        s.params.reverse = p.reversed ? 1 : 0;
        s.drumClass = p.drumClass;
        s.params.outChannel = p.outputChannel;
    }
    return list;
}
