/*
 * Converts a sampler state to a tagged binary blob and back, and swaps the sample path inside a
 * second, separate chunk format. Encoding works from the inside out: a record's fields are
 * collected in their own byte array, which is then appended behind its tag and length. Decoding
 * walks the chunks, then the fields in each known chunk, sending known keys to typed reads and
 * collecting the rest in the record's unknown list. The record is filled over its defaults, so an
 * absent field keeps its default. The decoder fills a local state and hands it over only after the
 * whole blob has been accepted.
 */
#include "model/SamplerState.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

using samplerstate::fourcc;

namespace {

// ---- writing ---------------------------------------------------------------

void putU32(QByteArray& out, std::uint32_t v)
{
    // The bytes are little-endian whatever the host order, so 1 becomes 01 00 00 00. The explicit
    // count in append is needed because zero bytes are ordinary data here.
    char b[4];
    qToLittleEndian<std::uint32_t>(v, b);
    out.append(b, 4);
}

void putU64(QByteArray& out, std::uint64_t v)
{
    char b[8];
    qToLittleEndian<std::uint64_t>(v, b);
    out.append(b, 8);
}

// A bool takes a full four-byte int field, since readBool goes through readInt and refuses other
// sizes.
void putBool(QByteArray& out, std::uint32_t key, bool v) { samplerstate::putIntField(out, key, v ? 1 : 0); }

// A non-finite number would make a blob that the reader refuses, losing the
// whole state; the field's default is written in its place.
void putFloat(QByteArray& out, std::uint32_t key, float v, float fallback)
{
    samplerstate::putFloatField(out, key, std::isfinite(v) ? v : fallback);
}

void putDouble(QByteArray& out, std::uint32_t key, double v, double fallback)
{
    samplerstate::putDoubleField(out, key, std::isfinite(v) ? v : fallback);
}

// The payload builders call this last. An out-of-range value kept by readRanged therefore follows
// the valid field with the same key, and reading both again gives the same record value and the
// same kept field.
void putUnknown(QByteArray& out, const QList<SamplerField>& fields)
{
    for (const SamplerField& f : fields)
        samplerstate::putBytesField(out, f.key, f.data);
}

// The length counts the payload without the eight header bytes, so an empty chunk takes eight
// bytes in all.
void putChunk(QByteArray& out, std::uint32_t tag, const QByteArray& payload)
{
    putU32(out, tag);
    putU32(out, std::uint32_t(payload.size()));
    out.append(payload);
}

// The fallbacks are passed in because envelopes differ in their defaults: an attack that is not
// finite is written as 2 for the amp envelope but as 0 for the pitch envelope.
QByteArray envelopePayload(const SamplerEnvelope& e, const SamplerEnvelope& defaults)
{
    QByteArray p;
    putFloat(p, fourcc("atk "), e.attack, defaults.attack);
    putFloat(p, fourcc("dec "), e.decay, defaults.decay);
    putFloat(p, fourcc("sus "), e.sustain, defaults.sustain);
    putFloat(p, fourcc("rel "), e.release, defaults.release);
    putUnknown(p, e.unknown);
    return p;
}

QByteArray filterPayload(const SamplerFilter& f)
{
    const SamplerFilter d;
    QByteArray p;
    putBool(p, fourcc("fon "), f.on);
    samplerstate::putIntField(p, fourcc("ftyp"), f.type);
    samplerstate::putIntField(p, fourcc("fslp"), f.slope);
    putFloat(p, fourcc("fcut"), f.cutoff, d.cutoff);
    putFloat(p, fourcc("fres"), f.resonance, d.resonance);
    putFloat(p, fourcc("fenv"), f.envAmount, d.envAmount);
    putFloat(p, fourcc("fkey"), f.keyTrack, d.keyTrack);
    putFloat(p, fourcc("fdrv"), f.drive, d.drive);
    // The nested envelope is encoded first because its size must stand before its bytes. To the
    // outer record it is one opaque field, which readSamplerFilter passes on to
    // readSamplerEnvelope.
    samplerstate::putBytesField(p, fourcc("fEnv"), envelopePayload(f.envelope, d.envelope));
    // Left out when zero or not finite, as a missing field reads back as the default 0. The check
    // has already been made here, so the raw writer is enough.
    if (std::isfinite(f.velocity) && f.velocity != 0.0f)
        samplerstate::putFloatField(p, fourcc("fvel"), f.velocity);
    putUnknown(p, f.unknown);
    return p;
}

// Covers the state's own settings only. The chop, the zones and the unknown chunks are separate
// chunks written by encodeSamplerState.
QByteArray globPayload(const SamplerState& s)
{
    const SamplerState d;
    QByteArray p;
    samplerstate::putIntField(p, fourcc("mode"), s.mode);
    samplerstate::putIntField(p, fourcc("vmod"), s.voiceMode);
    samplerstate::putIntField(p, fourcc("vmax"), s.maxVoices);
    putFloat(p, fourcc("glid"), s.glide, d.glide);
    putFloat(p, fourcc("outp"), s.outputDb, d.outputDb);
    putFloat(p, fourcc("vamp"), s.velocityAmp, d.velocityAmp);
    // The linear default of 0 is expressed by absence; a reader that finds no such field leaves
    // the value at 0.
    if (s.velocityCurve != 0)
        samplerstate::putIntField(p, fourcc("vcrv"), s.velocityCurve);
    samplerstate::putIntField(p, fourcc("pmod"), s.pitchMode);
    putFloat(p, fourcc("psem"), s.pitchSemitones, d.pitchSemitones);
    putFloat(p, fourcc("pcnt"), s.pitchCents, d.pitchCents);
    putBool(p, fourcc("mtch"), s.match);
    samplerstate::putBytesField(p, fourcc("amp "), envelopePayload(s.ampEnvelope, d.ampEnvelope));
    samplerstate::putBytesField(p, fourcc("filt"), filterPayload(s.filter));
    putFloat(p, fourcc("pesm"), s.pitchEnvSemitones, d.pitchEnvSemitones);
    samplerstate::putBytesField(p, fourcc("penv"), envelopePayload(s.pitchEnvelope, d.pitchEnvelope));
    putUnknown(p, s.unknown);
    return p;
}

QByteArray chopPayload(const SamplerChop& c)
{
    const SamplerChop d;
    QByteArray p;
    samplerstate::putIntField(p, fourcc("by  "), c.by);
    putDouble(p, fourcc("bpc "), c.beatsPerChop, d.beatsPerChop);
    putDouble(p, fourcc("bpb "), c.beatsPerBar, d.beatsPerBar);
    samplerstate::putIntField(p, fourcc("eqn "), c.equalCount);
    putDouble(p, fourcc("bpm "), c.bpm, d.bpm);
    putDouble(p, fourcc("sens"), c.sensitivity, d.sensitivity);
    putBool(p, fourcc("snpz"), c.snapToZero);
    // Positions are packed at eight bytes each with no count, which the reader derives from the
    // field size: three cuts make 24 bytes. An empty list still writes a field of size 0 and reads
    // back empty.
    QByteArray cuts;
    cuts.reserve(c.cuts.size() * 8);
    for (std::uint64_t pos : c.cuts)
        putU64(cuts, pos);
    samplerstate::putBytesField(p, fourcc("cuts"), cuts);
    samplerstate::putIntField(p, fourcc("play"), c.play);
    putFloat(p, fourcc("edge"), c.edge, d.edge);
    // Keys have meaning only within their record: this same key holds a float in the filter and an
    // int here.
    samplerstate::putIntField(p, fourcc("fkey"), c.firstKey);
    putUnknown(p, c.unknown);
    return p;
}

QByteArray zonePayload(const SamplerZone& z)
{
    const SamplerZone d;
    QByteArray p;
    samplerstate::putBytesField(p, fourcc("path"), z.path);
    // An empty name and a missing name field decode to the same value, so nothing is lost by
    // omitting it.
    if (!z.name.isEmpty())
        samplerstate::putBytesField(p, fourcc("name"), z.name);
    samplerstate::putInt64Field(p, fourcc("sfrm"), z.sampleFrames);
    putDouble(p, fourcc("srat"), z.sampleRate, d.sampleRate);
    samplerstate::putInt64Field(p, fourcc("strt"), z.start);
    samplerstate::putInt64Field(p, fourcc("end "), z.end);
    samplerstate::putIntField(p, fourcc("loop"), z.loopMode);
    samplerstate::putInt64Field(p, fourcc("lpst"), z.loopStart);
    samplerstate::putInt64Field(p, fourcc("lpen"), z.loopEnd);
    putFloat(p, fourcc("xfad"), z.crossfade, d.crossfade);
    samplerstate::putIntField(p, fourcc("klo "), z.keyLow);
    samplerstate::putIntField(p, fourcc("khi "), z.keyHigh);
    samplerstate::putIntField(p, fourcc("vlo "), z.velLow);
    samplerstate::putIntField(p, fourcc("vhi "), z.velHigh);
    samplerstate::putIntField(p, fourcc("root"), z.rootKey);
    putFloat(p, fourcc("tune"), z.tune, d.tune);
    putFloat(p, fourcc("fine"), z.fine, d.fine);
    putFloat(p, fourcc("gain"), z.gainDb, d.gainDb);
    putFloat(p, fourcc("pan "), z.pan, d.pan);
    putBool(p, fourcc("rev "), z.reversed);
    putBool(p, fourcc("mute"), z.muted);
    samplerstate::putIntField(p, fourcc("chok"), z.choke);
    // The field's presence is the flag: there is no separate bool in the blob. Envelope values in
    // a zone whose flag is off are not written and come back as defaults. The filter below works
    // the same way.
    if (z.hasOwnEnvelope)
        samplerstate::putBytesField(p, fourcc("oAmp"), envelopePayload(z.ampEnvelope, d.ampEnvelope));
    if (z.hasOwnFilter)
        samplerstate::putBytesField(p, fourcc("oFlt"), filterPayload(z.filter));
    if (z.roundRobinGroup != 0)
        samplerstate::putIntField(p, fourcc("rrgp"), z.roundRobinGroup);
    // A negative value means not set, which absence restores as -1. NaN fails the first comparison
    // and infinity the second test, so neither reaches the raw writer.
    if (z.dynamics >= 0.0f && std::isfinite(z.dynamics))
        samplerstate::putFloatField(p, fourcc("dync"), z.dynamics);
    if (z.dynamicsFlag)
        putBool(p, fourcc("dynl"), true);
    // Zero and negative counts are omitted; readSamplerZone likewise turns anything below 1 into
    // 0.
    if (z.skipFrames > 0)
        samplerstate::putInt64Field(p, fourcc("skip"), z.skipFrames);
    // The three release fields go together. With a negative start, the length and crossfade are
    // dropped as well and read back as -1 and 60.
    if (z.releaseStart >= 0) {
        samplerstate::putInt64Field(p, fourcc("rlst"), z.releaseStart);
        samplerstate::putInt64Field(p, fourcc("rlen"), z.releaseLength);
        putFloat(p, fourcc("rlxf"), z.releaseCrossfade, d.releaseCrossfade);
    }
    if (z.group > 0)
        samplerstate::putIntField(p, fourcc("cgrp"), z.group);
    putUnknown(p, z.unknown);
    return p;
}

// ---- reading ---------------------------------------------------------------

std::uint32_t readU32(const char* p) { return qFromLittleEndian<std::uint32_t>(p); }

// One keyed field as seen by a record's parser.
struct Field {
    std::uint32_t key;
    // Points into the buffer being decoded and owns nothing, so it must not outlive the parse;
    // values that stay are copied out.
    const char* data;
    std::uint32_t size;
};

// Typed reads of a known field: false (the decoding fails) on a wrong size or a
// number that is not finite.
bool readInt(const Field& f, std::int32_t& v)
{
    // The size must match exactly before the four bytes are read; the target is assigned only on
    // success.
    if (f.size != 4)
        return false;
    v = qFromLittleEndian<std::int32_t>(f.data);
    return true;
}

bool readBool(const Field& f, bool& v)
{
    std::int32_t i;
    if (!readInt(f, i))
        return false;
    // Any nonzero int counts as true, so a stored 2 is accepted and would be written back as 1.
    v = i != 0;
    return true;
}

bool readInt64(const Field& f, std::int64_t& v)
{
    if (f.size != 8)
        return false;
    v = qFromLittleEndian<std::int64_t>(f.data);
    return true;
}

bool readFloat(const Field& f, float& v)
{
    if (f.size != 4)
        return false;
    // Going through an integer fixes the byte order, and memcpy then reuses the bit pattern
    // without a numeric conversion: bytes 00 00 80 3F give 1.0.
    const std::uint32_t bits = readU32(f.data);
    float x;
    std::memcpy(&x, &bits, 4);
    if (!std::isfinite(x))
        return false;
    v = x;
    return true;
}

bool readFiniteDouble(const Field& f, double& v)
{
    if (f.size != 8)
        return false;
    const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(f.data);
    double x;
    std::memcpy(&x, &bits, 8);
    // NaN and infinity are refused here, so the clamps and comparisons that follow a successful
    // walk work on ordinary numbers.
    if (!std::isfinite(x))
        return false;
    v = x;
    return true;
}

// Takes a deep copy, as the field's data belongs to the caller's blob. Repeated keys are appended
// one by one in input order, not merged.
void keep(QList<SamplerField>& unknown, const Field& f)
{
    unknown.append({f.key, QByteArray(f.data, qsizetype(f.size))});
}

// An int accepted only within lo..hi; other values are kept as an unknown field
// and the record keeps its value.
bool readRanged(const Field& f, std::int32_t& v, std::int32_t lo, std::int32_t hi, QList<SamplerField>& unknown)
{
    // Read into a local first so that a rejected value cannot touch the record. With a range of
    // 0..2, a stored 7 leaves the default in place and goes to the unknown list; only a wrong size
    // fails.
    std::int32_t x;
    if (!readInt(f, x))
        return false;
    if (x < lo || x > hi)
        keep(unknown, f);
    else
        v = x;
    return true;
}

// Walks a keyed-field payload; `handle` returns false to fail the decoding.
template <class Handler>
bool forEachField(const char* p, std::size_t size, Handler handle)
{
    // pos never passes size, so size - pos cannot wrap. Lengths are compared with that remainder
    // because pos + len could overflow where size_t is 32 bits.
    std::size_t pos = 0;
    // The walk must land exactly on the end. An int field takes 8 + 4 = 12 bytes, so a 15-byte
    // payload leaves 3 stray bytes and fails, while an empty payload succeeds without calling the
    // handler.
    while (pos != size) {
        if (size - pos < 8)
            return false;
        const std::uint32_t key = readU32(p + pos);
        const std::uint32_t len = readU32(p + pos + 4);
        pos += 8;
        if (len > size - pos)
            return false;
        if (!handle(Field{key, p + pos, len}))
            return false;
        pos += len;
    }
    return true;
}

// Fields are laid over whatever the envelope already holds, so missing ones keep the owner's
// defaults. When a known key is repeated, the last one wins.
bool readSamplerEnvelope(const char* p, std::size_t size, SamplerEnvelope& e)
{
    return forEachField(p, size, [&](const Field& f) {
        switch (f.key) {
        case fourcc("atk "): return readFloat(f, e.attack);
        case fourcc("dec "): return readFloat(f, e.decay);
        case fourcc("sus "): return readFloat(f, e.sustain);
        case fourcc("rel "): return readFloat(f, e.release);
        default: keep(e.unknown, f); return true;
        }
    });
}

bool readSamplerFilter(const char* p, std::size_t size, SamplerFilter& flt)
{
    const bool ok = forEachField(p, size, [&](const Field& f) {
        switch (f.key) {
        case fourcc("fon "): return readBool(f, flt.on);
        case fourcc("ftyp"): return readRanged(f, flt.type, 0, 2, flt.unknown);
        case fourcc("fslp"): return readInt(f, flt.slope);
        case fourcc("fcut"): return readFloat(f, flt.cutoff);
        case fourcc("fres"): return readFloat(f, flt.resonance);
        case fourcc("fenv"): return readFloat(f, flt.envAmount);
        case fourcc("fkey"): return readFloat(f, flt.keyTrack);
        case fourcc("fvel"): return readFloat(f, flt.velocity);
        case fourcc("fdrv"): return readFloat(f, flt.drive);
        // A malformed nested envelope returns false through the handler, which fails the filter
        // and in turn the whole blob.
        case fourcc("fEnv"): return readSamplerEnvelope(f.data, f.size, flt.envelope);
        default: keep(flt.unknown, f); return true;
        }
    });
    // Slope has just two legal values, so anything but 12 becomes 24; a stored 18 reads as 24.
    // Unlike an odd filter type, the original number is not kept.
    if (flt.slope != 12)
        flt.slope = 24;
    return ok;
}

// A second such chunk would be read over the same state, its fields replacing earlier ones and its
// unknown fields joining the list.
bool readSamplerGlobals(const char* p, std::size_t size, SamplerState& s)
{
    const bool ok = forEachField(p, size, [&](const Field& f) {
        switch (f.key) {
        case fourcc("mode"): return readRanged(f, s.mode, 0, 2, s.unknown);
        case fourcc("vmod"): return readRanged(f, s.voiceMode, 0, 2, s.unknown);
        case fourcc("vmax"): return readInt(f, s.maxVoices);
        case fourcc("glid"): return readFloat(f, s.glide);
        case fourcc("outp"): return readFloat(f, s.outputDb);
        case fourcc("vamp"): return readFloat(f, s.velocityAmp);
        case fourcc("vcrv"): return readInt(f, s.velocityCurve);
        case fourcc("pmod"): return readRanged(f, s.pitchMode, 0, 1, s.unknown);
        case fourcc("psem"): return readFloat(f, s.pitchSemitones);
        case fourcc("pcnt"): return readFloat(f, s.pitchCents);
        case fourcc("mtch"): return readBool(f, s.match);
        case fourcc("amp "): return readSamplerEnvelope(f.data, f.size, s.ampEnvelope);
        case fourcc("filt"): return readSamplerFilter(f.data, f.size, s.filter);
        case fourcc("pesm"): return readFloat(f, s.pitchEnvSemitones);
        case fourcc("penv"): return readSamplerEnvelope(f.data, f.size, s.pitchEnvelope);
        default: keep(s.unknown, f); return true;
        }
    });
    // Out-of-range counts are pulled to the nearest limit instead of failing: 0 becomes 1 and 500
    // becomes 128. This runs after the walk so that the last value read is the one limited.
    s.maxVoices = std::clamp(s.maxVoices, 1, 128);
    return ok;
}

bool readSamplerChop(const char* p, std::size_t size, SamplerChop& c)
{
    const bool ok = forEachField(p, size, [&](const Field& f) {
        switch (f.key) {
        case fourcc("by  "): return readRanged(f, c.by, 0, 4, c.unknown);
        case fourcc("bpc "): return readFiniteDouble(f, c.beatsPerChop);
        case fourcc("bpb "): return readFiniteDouble(f, c.beatsPerBar);
        case fourcc("eqn "): return readInt(f, c.equalCount);
        case fourcc("bpm "): return readFiniteDouble(f, c.bpm);
        case fourcc("sens"): return readFiniteDouble(f, c.sensitivity);
        case fourcc("snpz"): return readBool(f, c.snapToZero);
        case fourcc("cuts"): {
            // A partial position would make the loop below read past the field, so the size must
            // be a multiple of eight.
            if (f.size % 8 != 0)
                return false;
            // Built aside and then moved in, so a repeated field replaces the earlier list instead
            // of extending it. Order and duplicates are kept as stored.
            QList<std::uint64_t> cuts;
            cuts.reserve(f.size / 8);
            for (std::uint32_t i = 0; i < f.size; i += 8)
                cuts.append(qFromLittleEndian<std::uint64_t>(f.data + i));
            c.cuts = std::move(cuts);
            return true;
        }
        case fourcc("play"): return readRanged(f, c.play, 0, 1, c.unknown);
        case fourcc("edge"): return readFloat(f, c.edge);
        case fourcc("fkey"): return readInt(f, c.firstKey);
        default: keep(c.unknown, f); return true;
        }
    });
    // Keeps the first key within the 0..127 key range: a stored -5 becomes 0 and 200 becomes 127.
    c.firstKey = std::clamp(c.firstKey, 0, 127);
    return ok;
}

bool readSamplerZone(const char* p, std::size_t size, SamplerZone& z)
{
    const bool ok = forEachField(p, size, [&](const Field& f) {
        switch (f.key) {
        // The path and name are stored as raw bytes with no UTF-8 check, so they are written back
        // byte for byte.
        case fourcc("path"): z.path = QByteArray(f.data, qsizetype(f.size)); return true;
        case fourcc("name"): z.name = QByteArray(f.data, qsizetype(f.size)); return true;
        case fourcc("sfrm"): return readInt64(f, z.sampleFrames);
        case fourcc("srat"): return readFiniteDouble(f, z.sampleRate);
        case fourcc("strt"): return readInt64(f, z.start);
        case fourcc("end "): return readInt64(f, z.end);
        case fourcc("loop"): return readRanged(f, z.loopMode, 0, 2, z.unknown);
        case fourcc("lpst"): return readInt64(f, z.loopStart);
        case fourcc("lpen"): return readInt64(f, z.loopEnd);
        case fourcc("xfad"): return readFloat(f, z.crossfade);
        case fourcc("klo "): return readInt(f, z.keyLow);
        case fourcc("khi "): return readInt(f, z.keyHigh);
        case fourcc("vlo "): return readInt(f, z.velLow);
        case fourcc("vhi "): return readInt(f, z.velHigh);
        case fourcc("root"): return readInt(f, z.rootKey);
        case fourcc("tune"): return readFloat(f, z.tune);
        case fourcc("fine"): return readFloat(f, z.fine);
        case fourcc("gain"): return readFloat(f, z.gainDb);
        case fourcc("pan "): return readFloat(f, z.pan);
        case fourcc("rev "): return readBool(f, z.reversed);
        case fourcc("mute"): return readBool(f, z.muted);
        case fourcc("chok"): return readInt(f, z.choke);
        // An empty payload is valid too: it marks the envelope as the zone's own while leaving its
        // default values. The filter field follows the same rule.
        case fourcc("oAmp"): z.hasOwnEnvelope = true; return readSamplerEnvelope(f.data, f.size, z.ampEnvelope);
        case fourcc("oFlt"): z.hasOwnFilter = true; return readSamplerFilter(f.data, f.size, z.filter);
        case fourcc("rrgp"): return readInt(f, z.roundRobinGroup);
        case fourcc("dync"): return readFloat(f, z.dynamics);
        case fourcc("dynl"): return readBool(f, z.dynamicsFlag);
        case fourcc("skip"): return readInt64(f, z.skipFrames);
        case fourcc("rlst"): return readInt64(f, z.releaseStart);
        case fourcc("rlen"): return readInt64(f, z.releaseLength);
        case fourcc("rlxf"): return readFloat(f, z.releaseCrossfade);
        case fourcc("cgrp"): return readInt(f, z.group);
        default: keep(z.unknown, f); return true;
        }
    });
    // The repairs from here on adjust values without failing the decoding, and the adjusted values
    // are what a later encode writes.
    z.roundRobinGroup = std::clamp(z.roundRobinGroup, 0, 255);
    // Only the upper side is limited, because a negative value means not set: 2.5 becomes 1, while
    // -0.3 stays.
    if (z.dynamics > 1.0f)
        z.dynamics = 1.0f;
    if (z.skipFrames < 1)
        z.skipFrames = 0;
    // readFloat has already refused NaN, which clamp would let through unchanged.
    z.releaseCrossfade = std::clamp(z.releaseCrossfade, 0.0f, 2000.0f);
    if (z.group < 1)
        z.group = 0;
    return ok;
}

} // namespace

// The unsigned cast keeps the bit pattern, so -1 is stored as FF FF FF FF and readInt returns -1
// again.
void samplerstate::putIntField(QByteArray& out, std::uint32_t key, std::int32_t value)
{
    putU32(out, key);
    putU32(out, 4);
    putU32(out, std::uint32_t(value));
}

void samplerstate::putInt64Field(QByteArray& out, std::uint32_t key, std::int64_t value)
{
    putU32(out, key);
    putU32(out, 8);
    putU64(out, std::uint64_t(value));
}

// Writes the bits as they are, with no check. A value that is not finite would make readFloat fail
// the whole blob, so callers must pass a finite one or go through putFloat.
void samplerstate::putFloatField(QByteArray& out, std::uint32_t key, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putU32(out, key);
    putU32(out, 4);
    putU32(out, bits);
}

void samplerstate::putDoubleField(QByteArray& out, std::uint32_t key, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    putU32(out, key);
    putU32(out, 8);
    putU64(out, bits);
}

// Has the same layout as a chunk, with the size in front, so whole encoded records can be nested
// as field values. Size 0 is valid.
void samplerstate::putBytesField(QByteArray& out, std::uint32_t key, const QByteArray& value)
{
    putU32(out, key);
    putU32(out, std::uint32_t(value.size()));
    out.append(value);
}

QByteArray encodeSamplerState(const SamplerState& s)
{
    QByteArray out("MSMP", 4);
    // The version is compared for equality when decoding, so changing this number makes the blob
    // unreadable to the current reader.
    putU32(out, 1);
    putChunk(out, fourcc("GLOB"), globPayload(s));
    putChunk(out, fourcc("CHOP"), chopPayload(s.chop));
    // The reader refuses a state with more zones than it holds.
    const qsizetype zones = std::min<qsizetype>(s.zones.size(), SamplerState::kMaxZones);
    // Zones are written in list order and appended in the same order when read, so their indexes
    // survive a round trip.
    for (qsizetype i = 0; i < zones; ++i)
        putChunk(out, fourcc("ZONE"), zonePayload(s.zones[i]));
    // Unknown chunks keep their order among themselves but end up after the zones, wherever they
    // stood in the blob that was read.
    for (const SamplerChunk& c : s.unknownChunks) {
        // Tags the reader gives a meaning would not come back as the same chunk.
        if (c.tag == fourcc("GLOB") || c.tag == fourcc("CHOP") || c.tag == fourcc("ZONE") || c.tag == fourcc("END!"))
            continue;
        putChunk(out, c.tag, c.data);
    }
    // The end marker lets the reader tell a complete blob from one cut off exactly between two
    // chunks.
    putChunk(out, fourcc("END!"), QByteArray());
    return out;
}

bool decodeSamplerState(const char* data, std::size_t size, SamplerState& out)
{
    // The size test must come before the magic and version reads, which touch the first eight
    // bytes. The smallest accepted blob is 16 bytes, this header plus an empty end chunk, and
    // gives a default state.
    if (!data || size < 8 || std::memcmp(data, "MSMP", 4) != 0 || readU32(data + 4) != 1)
        return false;
    // Everything is collected here, so a refusal halfway through leaves the caller's state as it
    // was.
    SamplerState s;
    bool ended = false;
    std::size_t pos = 8;
    while (pos != size) {
        // Once the end marker has been seen, even one more byte is refused. Otherwise a full
        // eight-byte chunk header must remain.
        if (ended || size - pos < 8)
            return false;
        const std::uint32_t tag = readU32(data + pos);
        const std::uint32_t len = readU32(data + pos + 4);
        pos += 8;
        if (len > size - pos)
            return false;
        const char* payload = data + pos;
        switch (tag) {
        // The marker's own payload is normally empty; one with bytes in it is skipped without
        // being looked at.
        case fourcc("END!"):
            ended = true;
            break;
        case fourcc("GLOB"):
            if (!readSamplerGlobals(payload, len, s))
                return false;
            break;
        case fourcc("CHOP"):
            if (!readSamplerChop(payload, len, s.chop))
                return false;
            break;
        case fourcc("ZONE"): {
            // Tested before parsing and appending, so the list can reach exactly kMaxZones and the
            // next zone chunk fails the blob.
            if (s.zones.size() >= SamplerState::kMaxZones)
                return false;
            SamplerZone z;
            if (!readSamplerZone(payload, len, z))
                return false;
            s.zones.append(std::move(z));
            break;
        }
        default:
            // The payload is copied so that the state does not depend on the input buffer after
            // returning.
            s.unknownChunks.append({tag, QByteArray(payload, qsizetype(len))});
            break;
        }
        pos += len;
    }
    if (!ended)
        return false;
    out = std::move(s);
    return true;
}

qsizetype stockstate::samplePathOffset(const QByteArray& chunk)
{
    const qsizetype size = chunk.size();
    // Twelve bytes cover the magic, version and count, the three values read before the offset is
    // known.
    if (size < 12 || std::memcmp(chunk.constData(), "MSF2", 4) != 0)
        return -1;
    const std::uint32_t version = readU32(chunk.constData() + 4);
    const std::uint32_t count = readU32(chunk.constData() + 8);
    // The limit on count also bounds the offset below to at most 24 + 4 * 4096 = 16408, so the
    // arithmetic cannot overflow.
    if ((version != 1 && version != 2) || count > 4096)
        return -1;
    // The path length follows 24 fixed bytes and four bytes per counted item: with a count of 3 it
    // sits at 36 and the path text starts at 40.
    const qsizetype offset = 24 + 4 * qsizetype(count);
    if (size < offset + 4)
        return -1;
    const qsizetype pathBytes = qsizetype(readU32(chunk.constData() + offset));
    // The check above guarantees that this difference is not negative. Passing it means the whole
    // path lies inside the chunk, which replaceSamplePath relies on.
    if (pathBytes > size - offset - 4)
        return -1;
    return offset;
}

QByteArray stockstate::replaceSamplePath(const QByteArray& chunk, const QString& path)
{
    const qsizetype offset = samplePathOffset(chunk);
    if (offset < 0)
        return chunk;
    const qsizetype oldBytes = qsizetype(readU32(chunk.constData() + offset));
    const QByteArray utf8 = path.toUtf8();
    QByteArray out = chunk.left(offset);
    // The length counts UTF-8 bytes, not characters, so it is taken after the conversion.
    putU32(out, std::uint32_t(utf8.size()));
    out.append(utf8);
    // Everything behind the old path is carried over unchanged. In a 50-byte chunk with offset 24
    // and a 10-byte path, the tail is the 12 bytes from 38; with a 20-byte path the result is 24 +
    // 4 + 20 + 12 = 60 bytes.
    out.append(chunk.constData() + offset + 4 + oldBytes, chunk.size() - offset - 4 - oldBytes);
    return out;
}
