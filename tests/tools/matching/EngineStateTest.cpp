// The engine instrument's state blob: knob block, source block and fingerprint.
#include "tools/matching/EngineState.h"
#include "tools/matching/Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Puts the value together byte by byte, lowest first, so the result does not depend on the host's
// byte order or on alignment. There is no range check: the four bytes from at must exist.
std::uint32_t u32(const a2ie::Blob& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

float f32(const a2ie::Blob& b, std::size_t at)
{
    const std::uint32_t bits = u32(b, at);
    float f;
    // Copies the bit pattern, since a cast would convert the integer's value instead.
    std::memcpy(&f, &bits, 4);
    return f;
}

unsigned u16(const a2ie::Blob& b, std::size_t at) { return b[at] | unsigned(b[at + 1]) << 8; }

// The value of an id in a knob block (NaN when missing).
float entry(const a2ie::Blob& b, std::uint32_t id)
{
    // The entry count is at byte 8 and the entries start at byte 12, eight bytes each: the id,
    // then the value as a float. A missing id gives NaN, which fails both equality and tolerance
    // checks.
    for (std::size_t i = 0; i < u32(b, 8); ++i)
        if (u32(b, 12 + 8 * i) == id)
            return f32(b, 16 + 8 * i);
    return std::nanf("");
}

// A 12-byte header of tag, version and count, then 52 entries of 8 bytes: 428 bytes in all.
constexpr std::size_t kKnobBlock = 12 + 8 * 52;

} // namespace

TEST(EngineState, KnobBlockLayout)
{
    a2ie::KnobVector knobs = a2ie::defaultKnobs();
    knobs[100] = 0.25f;
    const a2ie::Blob b = a2ie::engineKnobBlock(knobs, 0.5, {});
    ASSERT_EQ(b.size(), kKnobBlock);
    EXPECT_EQ(std::memcmp(b.data(), "MVAE", 4), 0);
    EXPECT_EQ(u32(b, 4), 1u);
    EXPECT_EQ(u32(b, 8), 52u);
    const auto table = a2ie::parameterTable();
    // The table's parameters come first, in table order. They take entries 0 to 43, and the eight
    // extra ids fill 44 to 51.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(u32(b, 12 + 8 * i), static_cast<std::uint32_t>(table[i].id));
        EXPECT_EQ(f32(b, 16 + 8 * i), knobs[table[i].id]);
    }
    const std::uint32_t tail[] = {192, 193, 200, 201, 202, 203, 204, 205};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(u32(b, 12 + 8 * (44 + i)), tail[i]);
    // Id 192 is 0 because no previous blob was given. Id 193 carries the output gain worked out
    // from the level 0.5 passed in.
    EXPECT_EQ(entry(b, 192), 0.0f);
    EXPECT_NEAR(entry(b, 193), -2.98f, 0.005f);
    for (std::uint32_t id = 200; id <= 205; ++id)
        EXPECT_EQ(entry(b, id), 0.0f);
    // Golden bytes of the first entry ("Pitch Drop" at 0.5) and of the gain entry's id.
    const std::uint8_t first[] = {0, 0, 0, 0, 0x00, 0x00, 0x00, 0x3f};
    // 0x3f000000 is 0.5 as a float, stored with its lowest byte first.
    EXPECT_EQ(std::memcmp(b.data() + 12, first, 8), 0);
    const std::uint8_t gainId[] = {0xc1, 0, 0, 0};
    // The gain is the second extra entry, 44 + 1 = 45, and 0xc1 is 193.
    EXPECT_EQ(std::memcmp(b.data() + 12 + 8 * 45, gainId, 4), 0);
}

TEST(EngineState, OutputGainAndKeptValue)
{
    // The value fits -9 - 20·log10(level): for 0.5 that is -9 + 6.02 = -2.98 dB. The same sum
    // would give 71 dB for 0.0001 and -49 dB for 100, so these stop at the limits 48 and -24. A
    // level of zero or nearly zero gets a fixed -12 dB.
    EXPECT_NEAR(a2ie::outputGainDb(0.5), -2.9794f, 0.0005f);
    EXPECT_EQ(a2ie::outputGainDb(0.0), -12.0f);
    EXPECT_EQ(a2ie::outputGainDb(1e-8), -12.0f);
    EXPECT_EQ(a2ie::outputGainDb(0.0001), 48.0f);
    EXPECT_EQ(a2ie::outputGainDb(100.0), -24.0f);

    const a2ie::KnobVector knobs = a2ie::defaultKnobs();
    a2ie::Blob previous = a2ie::engineKnobBlock(knobs, 1.0, {});
    const float kept = 0.7f;
    // Overwrites the value of entry 44, id 192, whose float starts four bytes after its id.
    // Passing this blob as the previous state must carry the 0.7 over, as that entry does not come
    // from the knobs.
    std::memcpy(previous.data() + 16 + 8 * 44, &kept, 4);
    EXPECT_EQ(entry(a2ie::engineKnobBlock(knobs, 1.0, previous), 192), 0.7f);

    // A cut blob keeps only whole entries; a foreign one keeps nothing.
    a2ie::Blob cut(previous.begin(), previous.begin() + 16 + 8 * 44 + 3);
    // The cut ends three bytes into the float of entry 44, so that entry is incomplete and the
    // value falls back to 0.
    EXPECT_EQ(entry(a2ie::engineKnobBlock(knobs, 1.0, cut), 192), 0.0f);
    a2ie::Blob foreign = previous;
    foreign[0] = 'X';
    EXPECT_EQ(entry(a2ie::engineKnobBlock(knobs, 1.0, foreign), 192), 0.0f);
}

TEST(EngineState, TextsAreCutAtCharacterBoundaries)
{
    EXPECT_EQ(a2ie::utf8CutLength(std::string(300, 'a'), 200), 200u);
    EXPECT_EQ(a2ie::utf8CutLength("abc", 200), 3u);
    // "€" is three bytes; starting at byte 199 it straddles the cap.
    std::string name = std::string(199, 'a') + "\xe2\x82\xac" + std::string(98, 'b');
    ASSERT_EQ(name.size(), 300u);
    // The cut moves back to 199, before the whole character. In the next case 198 + 3 = 201 fits
    // the cap exactly, so the character is kept.
    EXPECT_EQ(a2ie::utf8CutLength(name, 200), 199u);
    EXPECT_EQ(a2ie::utf8CutLength(std::string(198, 'a') + "\xe2\x82\xac" + "b", 201), 201u);

    mvsynth::reference::Reference ref;
    const a2ie::Blob blob = a2ie::buildEngineState(a2ie::defaultKnobs(), 1.0, {}, name, "label", 50, ref,
                                                   std::string(1999, 'p') + "\xc3\xa9" + "q");
    // Skips to the name: the knob block, the 8-byte tag and length, three single bytes and three
    // floats.
    std::size_t at = kKnobBlock + 8 + 3 + 12;
    EXPECT_EQ(blob[at], 199);
    EXPECT_EQ(blob[at + 199], 'a');
    at += 1 + 199;
    EXPECT_EQ(blob[at], 5);
    // Passes the label and the fingerprint area, 160 envelope bytes and 1536 = 48·32 spectrogram
    // bytes. The two-byte character in the path starts at byte 1999 and would end at 2001, past a
    // cap of 2000, so 1999 bytes remain.
    at += 1 + 5 + 160 + 1536;
    EXPECT_EQ(u16(blob, at), 1999u);
}

TEST(EngineState, SourceBlockGolden)
{
    mvsynth::reference::Reference ref;
    // Out of range on purpose. The note 200 and the 140 passed below must come out as the bytes
    // 127 and 100.
    ref.note = 200;
    ref.renderRate = 44100.0;
    ref.holdMs = 500.0;
    ref.releaseMs = 250.0;
    ref.audio.assign(200, 0.5f);
    SoundDescription& d = ref.description;
    d.frames = 1;
    d.bands = 2;
    // Needs more than 16 bits, so only the low half, 3, is stored.
    d.kind = 0x10003;
    d.hasHarmonic = true;
    d.partialCount = 4;
    d.attack = 1.0f;
    d.fundamental = 110.0;
    // Levels from -100 to 100 are spread over 0 to 65535. Zero falls on 32767.5 and is rounded up
    // to 0x8000, and 250 is held at the top value like 100. The envelope's 0.5 also becomes
    // 0x8000, on a scale from 0 to 1.
    d.spectrum = {-100.0f, 0.0f, 100.0f, 250.0f};
    d.envelope = {0.5f};

    const a2ie::Blob blob = a2ie::buildEngineState(a2ie::defaultKnobs(), 1.0, {}, "kick", "", 140, ref, "/x");
    ASSERT_GT(blob.size(), kKnobBlock + 8);
    EXPECT_EQ(std::memcmp(blob.data() + kKnobBlock, "SRC1", 4), 0);
    const std::size_t length = u32(blob, kKnobBlock + 4);
    // The stored length counts only the bytes after the tag and the length field, and nothing may
    // follow the block.
    ASSERT_EQ(blob.size(), kKnobBlock + 8 + length);
    const std::uint8_t* p = blob.data() + kKnobBlock + 8;

    const std::uint8_t head[] = {1, 100, 127, 0x00, 0x44, 0x2c, 0x47, 0x00, 0x00, 0xfa, 0x43, 0x00, 0x00, 0x7a, 0x43,
                                 4, 'k', 'i', 'c', 'k', 0};
    ASSERT_EQ(std::memcmp(p, head, sizeof head), 0);
    p += sizeof head;
    // 200 samples are too few for a fingerprint: all zero.
    for (int i = 0; i < 160 + 1536; ++i)
        ASSERT_EQ(p[i], 0) << i;
    p += 1696;
    // The path has a two-byte length, while the name and label have one byte each.
    const std::uint8_t path[] = {2, 0, '/', 'x'};
    ASSERT_EQ(std::memcmp(p, path, sizeof path), 0);
    p += sizeof path;
    const std::uint8_t description[] = {
        3, 0, 1, 0, 2, 0, 3, 0,                   // version, frames, bands, kind (low 16 bits)
        1, 0,                                     // harmonic
        0, 0, 0, 0, 4, 0, 0, 0, 0, 0,             // onset, partial frames, partial count, transient frames and bands
        0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // attack 1, decay .. centroid 0
        0x00, 0x00, 0xdc, 0x42, 0, 0, 0, 0,       // fundamental 110, gain 0
        4, 0, 0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0xff, // spectrum -100, 0, 100, 250
        0, 0, 0, 0, 0, 0, 0, 0,                   // noise floor, onset, partials, transient
        1, 0, 0x00, 0x80,                         // envelope 0.5
    };
    ASSERT_EQ(static_cast<std::size_t>(blob.data() + blob.size() - p), sizeof description);
    for (std::size_t i = 0; i < sizeof description; ++i)
        EXPECT_EQ(p[i], description[i]) << i;
}

TEST(EngineState, FingerprintOfATone)
{
    std::vector<float> note(48000);
    // The second half is 0.01 of the first, which is 40 dB lower. Both the envelope and the
    // spectrogram are measured against the loudest part, so they should read 0 and then -40.
    for (std::size_t i = 0; i < note.size(); ++i)
        note[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0) * (i < 24000 ? 1.0 : 0.01));
    const a2ie::Fingerprint fp = a2ie::fingerprint(note.data(), static_cast<std::int64_t>(note.size()), 48000.0);
    ASSERT_EQ(fp.valid, 1);
    EXPECT_NEAR(fp.envelope[0], 0.0f, 0.1f);
    EXPECT_NEAR(fp.envelope[159], -40.0f, 0.1f);
    // 1 kHz falls in band floor(32·log(25)/log(400)) = 17.
    const int band = static_cast<int>(32.0 * std::log(1000.0 / 40.0) / std::log(400.0));
    // Cells are stored frame by frame with 32 bands each. Of the 48 frames, 10 lies in the loud
    // half and 40 in the quiet one.
    EXPECT_EQ(fp.spectrogram[10 * 32 + band], 0.0f);
    EXPECT_LT(fp.spectrogram[10 * 32 + 3], -60.0f);
    EXPECT_NEAR(fp.spectrogram[40 * 32 + band], -40.0f, 0.5f);
    // Parseval: the positive bins of a Hann-windowed unit sine hold N² · 3/8 · 1/2 / 2.
    EXPECT_NEAR(fp.loudestCell, 10.0 * std::log10(2048.0 * 2048.0 * 0.375 * 0.5 / 2.0), 0.1);
    EXPECT_EQ(a2ie::fingerprint(note.data(), 255, 48000.0).valid, 0);
    EXPECT_EQ(a2ie::fingerprint(note.data(), 256, 0.0).valid, 0);
}
