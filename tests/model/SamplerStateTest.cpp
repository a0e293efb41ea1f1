// The stock sampler's "MSMP" state blob and the SoundFont player's path field.
#include "model/SamplerState.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <limits>
#include <random>

using samplerstate::fourcc;

namespace {

// Builds small binary blobs by hand, runs them through the sampler state's decoder and encoder,
// and checks both the decoded values and the exact bytes written back. The helpers nest: u32 makes
// the integers, field and chunk wrap payloads, and header and end close the frame, while chunksOf
// and keysOf take encoder output apart again. fullState supplies a richly filled state that the
// round-trip, refusal, non-finite and corruption tests share. The last tests do the same for a
// second layout tagged "MSF2", where a path inside the blob is located and replaced.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Four little-endian bytes. The explicit length keeps zero bytes, so u32(1) is 01 00 00 00 and not
// a string cut at the first zero.
QByteArray u32(std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// The array reference of size 5 accepts only a four-character literal plus its terminator, so a
// shorter tag does not compile. That is why keys such as "amp " and "by  " are padded with spaces.
QByteArray chunk(const char (&tag)[5], const QByteArray& payload)
{
    return u32(fourcc(tag)) + u32(std::uint32_t(payload.size())) + payload;
}

// Same key, length, payload shape as a chunk, one level down. A payload may itself be a run of
// fields, which is how "filt" and "amp " nest their own values.
QByteArray field(const char (&key)[5], const QByteArray& payload)
{
    return u32(fourcc(key)) + u32(std::uint32_t(payload.size())) + payload;
}

QByteArray header() { return QByteArray("MSMP", 4) + u32(1); }
QByteArray end() { return chunk("END!", {}); }

// Goes through the encoder's own writer, so the four-byte integer form matches what the library
// produces.
QByteArray intField(const char (&key)[5], std::int32_t v)
{
    QByteArray out;
    samplerstate::putIntField(out, fourcc(key), v);
    return out;
}

bool decode(const QByteArray& blob, SamplerState& out) { return decodeSamplerState(blob, out); }

// Key order of a keyed-field payload.
QList<std::uint32_t> keysOf(const QByteArray& payload)
{
    QList<std::uint32_t> keys;
    // Steps over each payload by its stated length, so only top-level keys are listed and nested
    // ones, such as those inside "filt", are not. Nothing is validated; it is meant for payloads
    // the encoder made.
    for (qsizetype pos = 0; pos + 8 <= payload.size();) {
        keys.append(qFromLittleEndian<std::uint32_t>(payload.constData() + pos));
        pos += 8 + qFromLittleEndian<std::uint32_t>(payload.constData() + pos + 4);
    }
    return keys;
}

// Tags and payloads of a blob's chunks.
QList<std::pair<std::uint32_t, QByteArray>> chunksOf(const QByteArray& blob)
{
    QList<std::pair<std::uint32_t, QByteArray>> out;
    // Starts at 8 to skip the "MSMP" tag and the version, then moves by 8 plus the payload length.
    // "END!" is listed too, as a chunk with an empty payload.
    for (qsizetype pos = 8; pos + 8 <= blob.size();) {
        const auto len = qFromLittleEndian<std::uint32_t>(blob.constData() + pos + 4);
        out.append({qFromLittleEndian<std::uint32_t>(blob.constData() + pos), blob.mid(pos + 8, len)});
        pos += 8 + len;
    }
    return out;
}

// Sets optional fields and puts unknown entries at every level: state, chop, filter, envelope,
// zone and whole chunks. Keep all numbers finite, because tests compare this state with == and NaN
// never equals itself.
SamplerState fullState()
{
    SamplerState s;
    s.mode = 2;
    s.voiceMode = 1;
    s.maxVoices = 64;
    s.glide = 0.25f;
    s.outputDb = -3.5f;
    s.velocityAmp = 0.9f;
    s.velocityCurve = 3;
    s.pitchMode = 1;
    s.pitchSemitones = -2.0f;
    s.pitchCents = 12.5f;
    s.match = true;
    s.ampEnvelope = {5.0f, 250.0f, 0.7f, 400.0f, {{fourcc("xenv"), QByteArray("\x01\x02", 2)}}};
    s.filter.on = true;
    s.filter.type = 2;
    s.filter.slope = 12;
    s.filter.cutoff = 800.0f;
    s.filter.resonance = 0.4f;
    s.filter.envAmount = 0.3f;
    s.filter.keyTrack = 0.5f;
    s.filter.velocity = 0.2f;
    s.filter.drive = 1.5f;
    s.filter.envelope = {1.0f, 100.0f, 0.5f, 50.0f, {}};
    s.filter.unknown = {{fourcc("fnew"), QByteArray("abc")}};
    s.pitchEnvSemitones = 7.0f;
    s.pitchEnvelope = {3.0f, 150.0f, 0.2f, 90.0f, {}};
    s.unknown = {{fourcc("gnew"), QByteArray("xyz")}};
    // The last cut, 0xFFFFFFFFFFFF, needs 48 bits, so a round trip that squeezed cuts into 32 bits
    // would fail the comparison.
    s.chop = {3, 0.25, 3.0, 8, 128.5, 0.75, false, {0, 4410, 88200, 0xFFFFFFFFFFFFull}, 1, 4.5f, 48,
              {{fourcc("cnew"), QByteArray("q")}}};
    SamplerZone a;
    // The path is kept as raw bytes; c3 a9 is a two-byte UTF-8 character that must survive
    // unchanged.
    a.path = QByteArray("Samples/Kick \xc3\xa9.wav");
    a.name = "Kick";
    a.sampleFrames = 44100;
    a.sampleRate = 48000.0;
    a.start = 10;
    a.end = 40000;
    a.loopMode = 1;
    a.loopStart = 100;
    a.loopEnd = 30000;
    a.crossfade = 12.0f;
    a.keyLow = 36;
    a.keyHigh = 48;
    a.velLow = 20;
    a.velHigh = 100;
    a.rootKey = 40;
    a.tune = -1.0f;
    a.fine = 5.0f;
    a.gainDb = -6.0f;
    a.pan = 0.25f;
    a.reversed = true;
    a.muted = true;
    a.choke = 2;
    a.hasOwnEnvelope = true;
    a.ampEnvelope = {9.0f, 99.0f, 0.9f, 999.0f, {}};
    a.hasOwnFilter = true;
    a.filter.cutoff = 1234.0f;
    a.roundRobinGroup = 7;
    a.dynamics = 0.5f;
    a.dynamicsFlag = true;
    a.skipFrames = 32;
    a.releaseStart = 30000;
    a.releaseLength = 5000;
    a.releaseCrossfade = 120.0f;
    a.group = 3;
    a.unknown = {{fourcc("znew"), QByteArray("zz")}};
    // Only the path is set, so one blob holds a zone with the optional fields next to one without
    // them.
    SamplerZone b;
    b.path = "Samples/Snare.wav";
    s.zones = {a, b};
    // The second unknown chunk is empty on purpose: a zero-length payload has to be kept and
    // written back as well.
    s.unknownChunks = {{fourcc("XTRA"), QByteArray("kept")}, {fourcc("MORE"), QByteArray()}};
    return s;
}

} // namespace

TEST(SamplerState, HeaderAndEndDecodeToDefaults)
{
    SamplerState s;
    // A leftover value in the output must not survive: decoding starts from defaults, not from
    // what the caller passed in.
    s.maxVoices = 3;
    ASSERT_TRUE(decode(header() + end(), s));
    EXPECT_EQ(s, SamplerState());
    EXPECT_TRUE(s.zones.isEmpty());
}

TEST(SamplerState, DefaultRoundTripIsStable)
{
    const QByteArray blob = encodeSamplerState(SamplerState());
    SamplerState s;
    ASSERT_TRUE(decode(blob, s));
    EXPECT_EQ(s, SamplerState());
    EXPECT_EQ(encodeSamplerState(s), blob);
    const auto chunks = chunksOf(blob);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].first, fourcc("GLOB"));
    EXPECT_EQ(chunks[1].first, fourcc("CHOP"));
    EXPECT_EQ(chunks[2].first, fourcc("END!"));
    // "vcrv" only when not 0; "fvel" only when not 0.
    EXPECT_FALSE(keysOf(chunks[0].second).contains(fourcc("vcrv")));
    // The comparison covers order as well as content, so moving a field in the encoder breaks this
    // test even if decoding still works.
    EXPECT_EQ(keysOf(chunks[0].second),
              (QList<std::uint32_t>{fourcc("mode"), fourcc("vmod"), fourcc("vmax"), fourcc("glid"), fourcc("outp"),
                                    fourcc("vamp"), fourcc("pmod"), fourcc("psem"), fourcc("pcnt"), fourcc("mtch"),
                                    fourcc("amp "), fourcc("filt"), fourcc("pesm"), fourcc("penv")}));
}

TEST(SamplerState, FullRoundTripKeepsEveryChunkAndField)
{
    const SamplerState full = fullState();
    const QByteArray blob = encodeSamplerState(full);
    SamplerState s;
    ASSERT_TRUE(decode(blob, s));
    EXPECT_EQ(s, full);
    EXPECT_EQ(encodeSamplerState(s), blob);

    const auto chunks = chunksOf(blob);
    QList<std::uint32_t> tags;
    for (const auto& c : chunks)
        tags.append(c.first);
    EXPECT_EQ(tags, (QList<std::uint32_t>{fourcc("GLOB"), fourcc("CHOP"), fourcc("ZONE"), fourcc("ZONE"),
                                          fourcc("XTRA"), fourcc("MORE"), fourcc("END!")}));
    // Unknown fields are written after the known ones, so the added key comes last in its payload.
    EXPECT_EQ(keysOf(chunks[2].second).last(), fourcc("znew"));
    EXPECT_EQ(keysOf(chunks[0].second).last(), fourcc("gnew"));
}

TEST(SamplerState, ZoneWritesOptionalFieldsOnlyWhenSet)
{
    SamplerState s;
    s.zones = {SamplerZone()};
    // Index 2 is the zone, because "GLOB" and "CHOP" are written before it even when they hold
    // defaults.
    const auto keys = keysOf(chunksOf(encodeSamplerState(s))[2].second);
    for (std::uint32_t key : {fourcc("name"), fourcc("oAmp"), fourcc("oFlt"), fourcc("rrgp"), fourcc("dync"),
                              fourcc("dynl"), fourcc("skip"), fourcc("rlst"), fourcc("rlen"), fourcc("rlxf"),
                              fourcc("cgrp")})
        EXPECT_FALSE(keys.contains(key)) << key;
    EXPECT_EQ(keys.first(), fourcc("path"));
    EXPECT_EQ(keys.last(), fourcc("chok"));
}

TEST(SamplerState, OutOfRangeChoicesSurviveAsUnknownFields)
{
    // A loop value of 7 is no valid choice, so loopMode stays at 0 and the raw field is set aside
    // in the zone's unknown list instead of being lost.
    const QByteArray zone = field("path", "a.wav") + intField("loop", 7) + intField("root", 50);
    SamplerState s;
    ASSERT_TRUE(decode(header() + chunk("ZONE", zone) + end(), s));
    ASSERT_EQ(s.zones.size(), 1);
    EXPECT_EQ(s.zones[0].loopMode, 0);
    ASSERT_EQ(s.zones[0].unknown.size(), 1);
    EXPECT_EQ(s.zones[0].unknown[0].key, fourcc("loop"));
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(s.zones[0].unknown[0].data.constData()), 7);

    const QByteArray payload = chunksOf(encodeSamplerState(s))[2].second;
    const auto keys = keysOf(payload);
    // "loop" now appears twice: first the known field with 0, then the kept one with 7 at the very
    // end. On the next read the 7 is again refused as a choice and set aside, so the state stays
    // the same.
    EXPECT_EQ(keys.count(fourcc("loop")), 2);
    EXPECT_EQ(keys.last(), fourcc("loop"));
    EXPECT_TRUE(payload.endsWith(u32(fourcc("loop")) + u32(4) + u32(7)));

    // The same holds for every ranged choice.
    const QByteArray glob = intField("mode", 3) + intField("vmod", -1) + intField("pmod", 2)
                          + field("filt", intField("ftyp", 9));
    const QByteArray chop = intField("by  ", 5) + intField("play", 2);
    ASSERT_TRUE(decode(header() + chunk("GLOB", glob) + chunk("CHOP", chop) + end(), s));
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.voiceMode, 0);
    EXPECT_EQ(s.pitchMode, 0);
    EXPECT_EQ(s.filter.type, 0);
    // The three top-level choices land in the state's own list, while "ftyp" came from inside
    // "filt" and therefore lands in the filter's list.
    EXPECT_EQ(s.unknown.size(), 3);
    EXPECT_EQ(s.filter.unknown.size(), 1);
    EXPECT_EQ(s.chop.by, 1);
    EXPECT_EQ(s.chop.unknown.size(), 2);
    SamplerState again;
    ASSERT_TRUE(decode(encodeSamplerState(s), again));
    EXPECT_EQ(again, s);
}

TEST(SamplerState, UnknownChunkMovesAfterTheZones)
{
    // The unknown chunk sits before the zone here. Its position is not remembered, only its tag
    // and payload, so the rewritten order is GLOB, CHOP, ZONE, XTRA, END!.
    const QByteArray blob = header() + chunk("GLOB", {}) + chunk("CHOP", {}) + chunk("XTRA", "abc")
                          + chunk("ZONE", field("path", "z.wav")) + end();
    SamplerState s;
    ASSERT_TRUE(decode(blob, s));
    ASSERT_EQ(s.unknownChunks.size(), 1);
    const auto chunks = chunksOf(encodeSamplerState(s));
    ASSERT_EQ(chunks.size(), 5);
    EXPECT_EQ(chunks[2].first, fourcc("ZONE"));
    EXPECT_EQ(chunks[3].first, fourcc("XTRA"));
    EXPECT_EQ(chunks[3].second, QByteArray("abc"));
}

TEST(SamplerState, ClampsOnReading)
{
    SamplerState s;
    // Quantities, unlike choices, are pulled to a limit: 0 voices become 1, key 200 becomes 127,
    // and a slope of 18 is read as 24.
    ASSERT_TRUE(decode(header() + chunk("GLOB", intField("vmax", 0) + field("filt", intField("fslp", 18)))
                           + chunk("CHOP", intField("fkey", 200)) + end(),
                       s));
    EXPECT_EQ(s.maxVoices, 1);
    EXPECT_EQ(s.filter.slope, 24);
    EXPECT_EQ(s.chop.firstKey, 127);
    ASSERT_TRUE(decode(header() + chunk("GLOB", intField("vmax", 500)) + chunk("CHOP", intField("fkey", -4)) + end(), s));
    EXPECT_EQ(s.maxVoices, 128);
    EXPECT_EQ(s.chop.firstKey, 0);

    // The zone has no "path" field and is still accepted; each value lies outside its range, such
    // as 300 for a group that stops at 255.
    QByteArray zone;
    samplerstate::putIntField(zone, fourcc("rrgp"), 300);
    samplerstate::putFloatField(zone, fourcc("dync"), 4.0f);
    samplerstate::putInt64Field(zone, fourcc("skip"), -9);
    samplerstate::putFloatField(zone, fourcc("rlxf"), 5000.0f);
    samplerstate::putIntField(zone, fourcc("cgrp"), -2);
    ASSERT_TRUE(decode(header() + chunk("ZONE", zone) + end(), s));
    EXPECT_EQ(s.zones[0].roundRobinGroup, 255);
    EXPECT_EQ(s.zones[0].dynamics, 1.0f);
    EXPECT_EQ(s.zones[0].skipFrames, 0);
    EXPECT_EQ(s.zones[0].releaseCrossfade, 2000.0f);
    EXPECT_EQ(s.zones[0].group, 0);
}

TEST(SamplerState, RefusesBadBlobsAndKeepsTheOutput)
{
    QByteArray nanGlide;
    samplerstate::putFloatField(nanGlide, fourcc("glid"), kNaNf);
    QByteArray infSrat;
    samplerstate::putDoubleField(infSrat, fourcc("srat"), std::numeric_limits<double>::infinity());
    QByteArray manyZones = header();
    // The <= is deliberate: it adds one zone more than the limit, which must refuse the whole
    // blob.
    for (int i = 0; i <= SamplerState::kMaxZones; ++i)
        manyZones += chunk("ZONE", {});
    manyZones += end();

    // Lengths must fit exactly. "GLOB" claims 100 bytes where 18 follow, "sens" gives 4 bytes to a
    // double, "mode" gives 2 to a 32-bit integer, and "atk " gives 8 to a float inside a nested
    // envelope.
    const QByteArray bad[] = {
        QByteArray(),
        QByteArray("MSMP"),
        QByteArray("MSMQ", 4) + u32(1) + end(),
        QByteArray("MSMP", 4) + u32(2) + end(),
        header(),                                               // no "END!"
        header() + chunk("GLOB", {}),                           // no "END!"
        header() + end() + QByteArray(1, '\0'),                 // a byte after it
        header() + end() + chunk("XTRA", {}),                   // a chunk after it
        header() + u32(fourcc("GLOB")) + u32(100) + QByteArray(10, '\0') + end(), // runs past the end
        header() + QByteArray(5, '\0'),                         // short chunk header
        header() + chunk("GLOB", nanGlide) + end(),
        header() + chunk("ZONE", infSrat) + end(),
        header() + chunk("CHOP", field("sens", QByteArray(4, '\0'))) + end(),
        header() + chunk("GLOB", field("mode", QByteArray(2, '\0'))) + end(),
        header() + chunk("CHOP", field("cuts", QByteArray(12, '\0'))) + end(),
        header() + chunk("GLOB", QByteArray(7, '\0')) + end(),  // short field header
        header() + chunk("GLOB", u32(fourcc("glid")) + u32(40)) + end(),
        header() + chunk("GLOB", field("amp ", field("atk ", QByteArray(8, '\0')))) + end(),
        manyZones,
    };
    // The output begins as a filled state, so a decoder that reset it or stored part of the blob
    // before failing would show up in the comparison.
    const SamplerState kept = fullState();
    for (qsizetype i = 0; i < qsizetype(std::size(bad)); ++i) {
        SamplerState s = kept;
        EXPECT_FALSE(decode(bad[i], s)) << "case " << i;
        EXPECT_EQ(s, kept) << "case " << i;
    }
    SamplerState s;
    EXPECT_FALSE(decodeSamplerState(nullptr, 40, s));

    // 16384 zones are still accepted.
    QByteArray most = header();
    for (int i = 0; i < SamplerState::kMaxZones; ++i)
        most += chunk("ZONE", {});
    ASSERT_TRUE(decode(most + end(), s));
    EXPECT_EQ(s.zones.size(), SamplerState::kMaxZones);
}

// A state holding numbers that are not finite still makes a blob that reads back.
TEST(SamplerState, NonFiniteValuesNeverMakeAnUnreadableBlob)
{
    // The decoder refuses a blob with a NaN or infinite number, so the encoder must not write one.
    // Each damaged value comes back as its default, while sound neighbours such as the path are
    // kept.
    SamplerState s = fullState();
    s.glide = kNaNf;
    s.velocityAmp = kInff;
    s.filter.cutoff = -kInff;
    s.filter.velocity = kNaNf;
    s.ampEnvelope.attack = kNaNf;
    s.chop.sensitivity = std::numeric_limits<double>::quiet_NaN();
    s.chop.edge = kInff;
    s.zones[0].sampleRate = std::numeric_limits<double>::infinity();
    s.zones[0].pan = kNaNf;
    s.zones[0].dynamics = kNaNf;
    s.zones[0].releaseCrossfade = kNaNf;
    s.zones[0].filter.envelope.release = kInff;
    SamplerState back;
    ASSERT_TRUE(decode(encodeSamplerState(s), back));
    const SamplerState d;
    EXPECT_EQ(back.glide, d.glide);
    EXPECT_EQ(back.velocityAmp, d.velocityAmp);
    EXPECT_EQ(back.filter.cutoff, d.filter.cutoff);
    EXPECT_EQ(back.filter.velocity, 0.0f);
    EXPECT_EQ(back.ampEnvelope.attack, d.ampEnvelope.attack);
    EXPECT_EQ(back.chop.sensitivity, d.chop.sensitivity);
    EXPECT_EQ(back.chop.edge, d.chop.edge);
    EXPECT_EQ(back.zones[0].sampleRate, 0.0);
    EXPECT_EQ(back.zones[0].pan, 0.0f);
    EXPECT_EQ(back.zones[0].dynamics, -1.0f);
    EXPECT_EQ(back.zones[0].releaseCrossfade, 60.0f);
    EXPECT_EQ(back.zones[0].filter.envelope.release, 120.0f);
    EXPECT_EQ(back.zones[0].path, s.zones[0].path);
    EXPECT_EQ(back.zones.size(), 2);

    // Zones past what the reader holds are left out rather than spoiling the blob.
    SamplerState many;
    many.zones.resize(SamplerState::kMaxZones + 3);
    ASSERT_TRUE(decode(encodeSamplerState(many), back));
    EXPECT_EQ(back.zones.size(), SamplerState::kMaxZones);
}

// Every truncation and many corruptions of a full blob: each is refused or read,
// never read out of bounds, and what is read writes back stably.
TEST(SamplerState, TruncatedAndCorruptedBlobsAreHandled)
{
    const QByteArray blob = encodeSamplerState(fullState());
    // Even the longest cut, one byte short, must fail, because a complete "END!" chunk has to
    // close the blob.
    for (qsizetype n = 0; n < blob.size(); ++n) {
        SamplerState s;
        // A copy of exactly n bytes, so a sanitizer sees any read past it.
        const QByteArray cut(blob.constData(), n);
        EXPECT_FALSE(decode(cut, s)) << n;
    }
    // The fixed seed makes each failing round repeatable; the round number in the message
    // identifies it.
    std::mt19937 rng(20261221);
    for (int round = 0; round < 4000; ++round) {
        QByteArray bad = blob;
        // Overwrites one to four bytes at random places. Places may repeat and a byte may get its
        // old value, so a round can leave fewer changes.
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
            bad[qsizetype(rng() % std::uint32_t(bad.size()))] = char(rng());
        SamplerState s;
        if (!decode(bad, s))
            continue;
        // The damaged blob need not equal its rewrite, since reading clamps values and writing
        // reorders chunks. After that one pass the bytes must no longer change.
        const QByteArray again = encodeSamplerState(s);
        SamplerState t;
        ASSERT_TRUE(decode(again, t)) << round;
        EXPECT_EQ(encodeSamplerState(t), again) << round;
    }
}

namespace {

// Layout: tag, version, count, then count integers, three more integers, the path length, the path
// and the tail. The integers get distinct values so that a shifted copy is noticed.
QByteArray soundFontState(std::uint32_t version, std::uint32_t count, const QByteArray& path, const QByteArray& tail)
{
    QByteArray out = QByteArray("MSF2", 4) + u32(version) + u32(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out += u32(i);
    out += u32(11) + u32(22) + u32(33) + u32(std::uint32_t(path.size())) + path + tail;
    return out;
}

} // namespace

TEST(SoundFontState, FindsThePathField)
{
    // The offset points at the length field, not at the text: 12 bytes of head, 4 × 4 for the
    // entries and 12 for the three integers give 40. With no entries it is 12 + 12 = 24.
    EXPECT_EQ(stockstate::samplePathOffset(soundFontState(1, 4, "0123456789", {})), 40);
    EXPECT_EQ(stockstate::samplePathOffset(soundFontState(2, 0, "", {})), 24);
    EXPECT_EQ(stockstate::samplePathOffset(soundFontState(3, 4, "0123456789", {})), -1);
    // The blob itself is well formed with 4097 entries; the count alone makes it refused.
    EXPECT_EQ(stockstate::samplePathOffset(soundFontState(1, 4097, "p", {})), -1);
    const QByteArray ok = soundFontState(1, 4, "0123456789", {});
    EXPECT_EQ(stockstate::samplePathOffset(ok.left(ok.size() - 1)), -1); // path cut short
    EXPECT_EQ(stockstate::samplePathOffset(ok.left(43)), -1);            // length field cut short
    EXPECT_EQ(stockstate::samplePathOffset(QByteArray("MSF2\x01\0\0\0", 8)), -1);
    EXPECT_EQ(stockstate::samplePathOffset(QByteArray("XSF2", 4) + ok.mid(4)), -1);
}

TEST(SoundFontState, ReplacingThePathKeepsWhatFollows)
{
    const QByteArray state = soundFontState(2, 3, "old.sf2", "TRAILING");
    const QByteArray longer = stockstate::replaceSamplePath(state, QStringLiteral("/music/Fonts/Grand Piano é.sf2"));
    const QByteArray utf8 = QStringLiteral("/music/Fonts/Grand Piano é.sf2").toUtf8();
    // The path length counts UTF-8 bytes, not characters: é takes two, so the new path has 31
    // bytes and the blob grows by 31 - 7 = 24.
    EXPECT_EQ(longer.size(), state.size() + utf8.size() - 7);
    // Comparing with a freshly built blob also proves that the length field was rewritten and the
    // tail moved intact. The next check covers shrinking.
    EXPECT_EQ(longer, soundFontState(2, 3, utf8, "TRAILING"));
    EXPECT_EQ(stockstate::replaceSamplePath(longer, QStringLiteral("a")), soundFontState(2, 3, "a", "TRAILING"));
    // Version 3 is not recognised, so no path is found and the input comes back unchanged.
    const QByteArray notOne = soundFontState(3, 3, "old.sf2", "T");
    EXPECT_EQ(stockstate::replaceSamplePath(notOne, QStringLiteral("new")), notOne);
}
