// The decoding service's error hand-back into a plug-in's buffer.
#include "plugins/mvphost/HostServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The text is cut to capacity - 1 bytes, leaving room for the terminating zero: capacity 9 keeps
// the 8 bytes of "the file". The cut counts bytes, not characters, so capacity 3 ends inside the
// two-byte é.
TEST(DecodeErrorText, IsCutToTheCapacityAndAlwaysAnswersZero)
{
    const QString plain = QStringLiteral("the file contains no audio"); // 26 bytes
    const QString accented = QStringLiteral("d\u00e9j\u00e0");           // d C3 A9 j C3 A0: 6 bytes
    struct Case
    {
        const char* what;
        QString text;
        int capacity;
        std::string expected; // written bytes before the terminating zero
    };
    const Case cases[] = {
        { "capacity 1 gives an empty text", plain, 1, "" },
        { "exactly capacity - 1 bytes are copied whole", plain, 27, "the file contains no audio" },
        { "room to spare", plain, 64, "the file contains no audio" },
        { "a longer text is cut", plain, 9, "the file" },
        { "a cut may split a character", accented, 3, "d\xC3" },
        { "a whole character fits", accented, 4, "d\xC3\xA9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[80];
        // The x filling shows how far the call wrote. The buffer is larger than the largest
        // capacity, so the byte checked after the zero is still inside it.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(mvphost::handBackDecodeError(c.text, buffer, c.capacity), 0);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(buffer[c.expected.size() + 1], 'x'); // nothing past the zero
    }
}

// With no room even for the zero, the call must leave the buffer alone and still answer 0; a
// negative capacity counts as none.
TEST(DecodeErrorText, NoBufferOrNoCapacityWritesNothing)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(mvphost::handBackDecodeError(QStringLiteral("error"), buffer, 0), 0);
    EXPECT_EQ(mvphost::handBackDecodeError(QStringLiteral("error"), buffer, -4), 0);
    EXPECT_EQ(mvphost::handBackDecodeError(QStringLiteral("error"), nullptr, 8), 0);
    for (char ch : buffer)
        EXPECT_EQ(ch, 'x');
}

} // namespace
