#pragma once
// The stock sampler's state ("morvellan.sampler") and its "MSMP" blob.
//
// Blob: "MSMP", u32 version 1, then chunks (u32 tag, u32 length, payload):
// "GLOB", "CHOP", one "ZONE" per zone, kept unknown chunks, "END!". Payloads are
// keyed fields (u32 key, u32 size, bytes), all little-endian. Every chunk and
// field the reader does not know is kept and written back, so a newer sampler's
// blob passes through unchanged.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

/** A keyed field kept as read: key and raw payload. */
struct SamplerField {
    std::uint32_t key = 0;
    QByteArray data;
    bool operator==(const SamplerField&) const = default;
};

/** A chunk kept as read: tag and raw payload. */
struct SamplerChunk {
    std::uint32_t tag = 0;
    QByteArray data;
    bool operator==(const SamplerChunk&) const = default;
};

struct SamplerEnvelope {
    float attack = 2.0f;     // "atk " ms
    float decay = 300.0f;    // "dec " ms
    float sustain = 1.0f;    // "sus " 0..1
    float release = 120.0f;  // "rel " ms
    QList<SamplerField> unknown;
    bool operator==(const SamplerEnvelope&) const = default;
};

struct SamplerFilter {
    bool on = false;          // "fon "
    std::int32_t type = 0;    // "ftyp" 0..2
    std::int32_t slope = 24;  // "fslp" 12 or 24 dB/oct
    float cutoff = 20000.0f;  // "fcut" Hz
    float resonance = 0.0f;   // "fres"
    float envAmount = 0.0f;   // "fenv"
    float keyTrack = 0.0f;    // "fkey"
    float velocity = 0.0f;    // "fvel"
    float drive = 0.0f;       // "fdrv"
    SamplerEnvelope envelope; // "fEnv"
    QList<SamplerField> unknown;
    bool operator==(const SamplerFilter&) const = default;
};

struct SamplerChop {
    std::int32_t by = 1;             // "by  " chop method 0..4
    double beatsPerChop = 0.5;       // "bpc "
    double beatsPerBar = 4.0;        // "bpb "
    std::int32_t equalCount = 16;    // "eqn "
    double bpm = 0.0;                // "bpm "
    double sensitivity = 0.5;        // "sens"
    bool snapToZero = true;          // "snpz"
    QList<std::uint64_t> cuts;       // "cuts" chop positions
    std::int32_t play = 0;           // "play" 0 or 1
    float edge = 3.0f;               // "edge"
    std::int32_t firstKey = 36;      // "fkey" 0..127
    QList<SamplerField> unknown;
    bool operator==(const SamplerChop&) const = default;
};

struct SamplerZone {
    QByteArray path;                 // "path" UTF-8 sample file
    QByteArray name;                 // "name" UTF-8
    std::int64_t sampleFrames = 0;   // "sfrm"
    double sampleRate = 0.0;         // "srat"
    std::int64_t start = 0;          // "strt"
    std::int64_t end = -1;           // "end " -1 = end of sample
    std::int32_t loopMode = 0;       // "loop" 0 none, 1 forward, 2
    std::int64_t loopStart = 0;      // "lpst"
    std::int64_t loopEnd = -1;       // "lpen"
    float crossfade = 0.0f;          // "xfad"
    std::int32_t keyLow = 0;         // "klo "
    std::int32_t keyHigh = 127;      // "khi "
    std::int32_t velLow = 1;         // "vlo "
    std::int32_t velHigh = 127;      // "vhi "
    std::int32_t rootKey = 60;       // "root"
    float tune = 0.0f;               // "tune" semitones
    float fine = 0.0f;               // "fine" cents
    float gainDb = 0.0f;             // "gain"
    float pan = 0.0f;                // "pan " -1..1
    bool reversed = false;           // "rev "
    bool muted = false;              // "mute"
    std::int32_t choke = 0;          // "chok"
    bool hasOwnEnvelope = false;     // set by "oAmp"
    SamplerEnvelope ampEnvelope;     // "oAmp"
    bool hasOwnFilter = false;       // set by "oFlt"
    SamplerFilter filter;            // "oFlt"
    std::int32_t roundRobinGroup = 0; // "rrgp" 0..255, 0 = none
    float dynamics = -1.0f;          // "dync" negative = not set
    bool dynamicsFlag = false;       // "dynl"
    std::int64_t skipFrames = 0;     // "skip"
    std::int64_t releaseStart = -1;  // "rlst" -1 = none
    std::int64_t releaseLength = -1; // "rlen"
    float releaseCrossfade = 60.0f;  // "rlxf" 0..2000
    std::int32_t group = 0;          // "cgrp" 0 = none
    QList<SamplerField> unknown;
    bool operator==(const SamplerZone&) const = default;
};

struct SamplerState {
    static constexpr int kMaxZones = 16384;

    std::int32_t mode = 0;           // "mode" 0..2
    std::int32_t voiceMode = 0;      // "vmod" 0..2
    std::int32_t maxVoices = 16;     // "vmax" 1..128
    float glide = 0.0f;              // "glid"
    float outputDb = 0.0f;           // "outp"
    float velocityAmp = 0.6f;        // "vamp" 0..1
    std::int32_t velocityCurve = 0;  // "vcrv"
    std::int32_t pitchMode = 0;      // "pmod" 0 or 1
    float pitchSemitones = 0.0f;     // "psem"
    float pitchCents = 0.0f;         // "pcnt"
    bool match = false;              // "mtch"
    SamplerEnvelope ampEnvelope;     // "amp "
    SamplerFilter filter;            // "filt"
    float pitchEnvSemitones = 0.0f;  // "pesm"
    SamplerEnvelope pitchEnvelope{0.0f, 200.0f, 0.0f, 100.0f, {}}; // "penv"
    QList<SamplerField> unknown;     // unknown "GLOB" fields
    SamplerChop chop;                // "CHOP"
    QList<SamplerZone> zones;        // one "ZONE" each
    QList<SamplerChunk> unknownChunks;
    bool operator==(const SamplerState&) const = default;
};

/** The blob of a state. Never fails: a value that is not finite is written as its
    field's default, and zones past the 16384 the reader accepts are left out, so
    every blob this writes decodes again. */
QByteArray encodeSamplerState(const SamplerState& state);

/** Reads a blob. On success replaces `out` whole and returns true; on any refusal
    (truncation, bad magic or version, a field or chunk running past its container,
    no "END!", data after it, a known field of the wrong size, a non-finite number,
    a 16385th zone) returns false and leaves `out` untouched. */
bool decodeSamplerState(const char* data, std::size_t size, SamplerState& out);
inline bool decodeSamplerState(const QByteArray& blob, SamplerState& out)
{
    return decodeSamplerState(blob.constData(), std::size_t(blob.size()), out);
}

namespace samplerstate {

/** A four-letter key or tag, first letter in the lowest byte (file order). */
constexpr std::uint32_t fourcc(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8
         | std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

void putIntField(QByteArray& out, std::uint32_t key, std::int32_t value);
void putInt64Field(QByteArray& out, std::uint32_t key, std::int64_t value);
void putFloatField(QByteArray& out, std::uint32_t key, float value);
void putDoubleField(QByteArray& out, std::uint32_t key, double value);
void putBytesField(QByteArray& out, std::uint32_t key, const QByteArray& value);

} // namespace samplerstate

namespace stockstate {

/** Offset of the u32 path length inside a stock SoundFont player state ("MSF2"),
    or -1 when the chunk is not one that can be read. */
qsizetype samplePathOffset(const QByteArray& chunk);

/** The state with its SoundFont path replaced (UTF-8); unchanged when no path is found. */
QByteArray replaceSamplePath(const QByteArray& chunk, const QString& path);

} // namespace stockstate
