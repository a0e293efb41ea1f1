/*
 * Pins the bytes that drumMachineState and fmState produce. A drum state is a 16-byte header, 258
 * floats and 16 length-prefixed sample references, which the helpers below take apart. An FM state
 * is an 8-byte header, seven floats and a 156-byte voice that ends in its name. The tests also fix
 * what an unknown kit index or preset name gives.
 */
#include "BlobReading.h"

#include "interchange/stock/DrumFmStates.h"

#include <gtest/gtest.h>

#include <vector>

using namespace standin;

namespace {

// The references begin at byte 16 + 1032 = 1048.
constexpr int kRefsAt = 16 + 258 * 4;

// The pad references after the values, each as read.
std::vector<QByteArray> references(const QByteArray& blob)
{
    std::vector<QByteArray> refs;
    int at = kRefsAt;
    // Stops after 16 pads or when no full length prefix is left. A prefix that promises more bytes
    // than remain moves `at` past the end, which the size check after the loop reports.
    for (int p = 0; p < 16 && at + 2 <= blob.size(); ++p) {
        // The casts keep bytes from 128 up from turning negative where char is signed.
        const int n = quint8(blob[at]) | quint8(blob[at + 1]) << 8;
        refs.push_back(blob.mid(at + 2, n));
        at += 2 + n;
    }
    EXPECT_EQ(at, blob.size());
    return refs;
}

float valueOf(const QByteArray& blob, int id)
{
    return floatAt(blob, 16 + 4 * id);
}

} // namespace

TEST(DrumMachineState, SynthKitHasNoSamples)
{
    const QByteArray blob = drumMachineState(0);
    // 1048 bytes up to the references plus 16 empty ones of 2 bytes each make 1080.
    ASSERT_EQ(blob.size(), 1080);
    EXPECT_EQ(blob.left(4), "MVDM");
    EXPECT_EQ(u32At(blob, 4), 2u);
    EXPECT_EQ(u32At(blob, 8), 0u);
    EXPECT_EQ(u32At(blob, 12), 258u);
    EXPECT_EQ(valueOf(blob, 10), 0.0f);   // no row
    EXPECT_EQ(valueOf(blob, 16), 4.0f);   // pad 2 Sound
    EXPECT_EQ(valueOf(blob, 17), -6.0f);  // pad 2 Level
    // Each pad owns 16 values in a row, so value 9 of pad 7 is number 105. The pads use up 0 to
    // 255, and 256 and 257 lie after them.
    EXPECT_EQ(valueOf(blob, 6 * 16 + 9), 1.0f); // pad 7 Choke
    EXPECT_EQ(valueOf(blob, 256), 0.0f);
    EXPECT_EQ(valueOf(blob, 257), 0.75f);
    for (const QByteArray& ref : references(blob))
        EXPECT_TRUE(ref.isEmpty());
}

TEST(DrumMachineState, SampleKitReferences)
{
    const QByteArray blob = drumMachineState(3);
    // The length is stored low byte first: "lib:Kick/Acoustic Kick" has 22 characters, so the
    // second byte is 0.
    EXPECT_EQ(quint8(blob[kRefsAt]), 22);
    EXPECT_EQ(quint8(blob[kRefsAt + 1]), 0);
    const auto refs = references(blob);
    ASSERT_EQ(refs.size(), 16u);
    EXPECT_EQ(refs[0], "lib:Kick/Acoustic Kick");
    EXPECT_EQ(refs[15], "lib:Cymbal/Ride Tip");
    for (const QByteArray& ref : refs)
        EXPECT_TRUE(ref.startsWith("lib:"));
    EXPECT_EQ(valueOf(blob, 0), 15.0f);
}

TEST(DrumMachineState, KitIndexOutOfRange)
{
    const QByteArray high = drumMachineState(12);
    const QByteArray seven = drumMachineState(7);
    EXPECT_EQ(u32At(high, 8), 12u);
    // From byte 12 on the two blobs are equal: an index of 12 gives the content of kit 7, while
    // the header field at byte 8 keeps the number as passed. Likewise -1 below gives kit 0 with
    // 0xffffffff in the header.
    EXPECT_EQ(high.mid(12), seven.mid(12));
    EXPECT_EQ(references(high)[0], "lib:Hand/Cajon Bass");
    // Percussion has no choke group.
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(valueOf(high, 16 * p + 9), 0.0f);

    const QByteArray low = drumMachineState(-1);
    EXPECT_EQ(u32At(low, 8), 0xffffffffu);
    EXPECT_EQ(low.mid(12), drumMachineState(0).mid(12));
}

TEST(FmState, ClassicTine)
{
    const QByteArray blob = fmState(QStringLiteral("Classic Tine"));
    ASSERT_EQ(blob.size(), 192);
    EXPECT_EQ(blob.left(4), "MVFM");
    EXPECT_EQ(u32At(blob, 4), 1u);
    const float header[7] = {28, -6, 0, 0, 2, 1, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(floatAt(blob, 8 + 4 * i), header[i]) << i;
    const QByteArray voice = blob.mid(36);
    EXPECT_EQ(voice.left(8).toHex(), "5f1d1432635f0000");
    // The name takes ten bytes from 145 of the voice, without its blanks: "Classic Tine" becomes
    // "ClassicTine" and is cut to "ClassicTin". The closing zero is the last of the 156 bytes.
    EXPECT_EQ(voice.mid(145), QByteArray("ClassicTin\0", 11));
}

TEST(FmState, StageGrandAndNames)
{
    const QByteArray blob = fmState(QStringLiteral("Stage Grand"));
    ASSERT_EQ(blob.size(), 192);
    EXPECT_EQ(floatAt(blob, 8), 26.0f);
    EXPECT_EQ(blob.mid(36, 8).toHex(), "6334284263200e00");
    EXPECT_EQ(blob.mid(36 + 145), QByteArray("StageGrand\0", 11));

    // Names must match in full and in case; otherwise the state is empty.
    EXPECT_TRUE(fmState(QStringLiteral("classic tine")).isEmpty());
    EXPECT_TRUE(fmState(QStringLiteral("Classic")).isEmpty());
    // Every preset has a state whose voice carries its own name.
    const QByteArray reed = fmState(QStringLiteral("Reed Air"));
    ASSERT_EQ(reed.size(), 192);
    EXPECT_EQ(floatAt(reed, 8), 34.0f);
    // A short name is filled up to ten bytes with blanks.
    EXPECT_EQ(reed.mid(36 + 145, 10), "ReedAir   ");
    for (int i = 0; i < kFmPresetCount; ++i)
        EXPECT_EQ(fmState(QLatin1String(fmPresets()[i].name)).size(), 192) << i;
}
