// Wording for a run that ended without quitting, read from stored record bytes.
#include "services/crash/ExitWording.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

const QString kOther = QStringLiteral("Something other than Morvellan ended the process.");
const QString kPlugins = QStringLiteral("Morvellan closed without warning while third-party plug-ins were loaded.");

QByteArray emptyRecord()
{
    // The size is derived: 25384 bytes come before the slots, then 256 slots of 192 bytes, 25384 +
    // 49152 = 74536. All zeros means a context length of 0 and no slot with a time, so each test
    // writes just what it is about.
    return QByteArray(74536, '\0');
}

void writeSlot(QByteArray& r, int slot, qint64 timeMs, const QByteArray& text)
{
    // A slot is 192 bytes: the time in its first 8, the text from byte 16, up to 176 bytes.
    char* s = r.data() + 25384 + slot * 192;
    qToLittleEndian<qint64>(timeMs, s);
    // Clipped to the field so that a long text cannot run into the next slot. No NUL is added; a
    // shorter text ends at the zeros already there.
    std::memcpy(s + 16, text.constData(), size_t(std::min<qsizetype>(text.size(), 176)));
}

void writeContext(QByteArray& r, qint32 length, const QByteArray& text)
{
    // The length is stored apart from the text, at 788, and is what limits the reading of the
    // context at 808. The text is not clipped here, so the caller must keep it within the 24576
    // bytes before the slots.
    qToLittleEndian<qint32>(length, r.data() + 788);
    std::memcpy(r.data() + 808, text.constData(), size_t(text.size()));
}

} // namespace

TEST(ExitWording, breadcrumbsAndContextTags)
{
    const QByteArray exitLine = "the process ended without Morvellan quitting (exit() called by other code)";
    struct Case {
        const char* what;
        int slot;
        qint64 time;
        QByteArray line;
        QByteArray context;
        QString expected;
    };
    // The time alone decides whether a slot counts: 0 and below hide even a matching line. A
    // plug-in tag counts only with its brackets, and an exit line beats it.
    const Case cases[] = {
        { "breadcrumb wins over plug-ins", 3, 1700000000000, exitLine, "Tracks\n[VST3] Synth\n", kOther },
        { "last slot is read", 255, 5, exitLine, "", kOther },
        { "unwritten slot is ignored", 7, 0, exitLine, "", QString() },
        { "negative time is unwritten", 7, -4, exitLine, "", QString() },
        { "other breadcrumb", 1, 10, "saved project", "", QString() },
        { "VST3", 0, 0, "", "Open: [VST3] Pads", kPlugins },
        { "VST2", 0, 0, "", "[VST2] Old", kPlugins },
        { "CLAP", 0, 0, "", "[CLAP] Verb", kPlugins },
        { "AU", 0, 0, "", "[AU] Comp", kPlugins },
        { "built-in devices only", 0, 0, "", "Sampler, Drum Machine [builtin]", QString() },
        { "tag without brackets", 0, 0, "", "VST3 Pads", QString() },
    };
    for (const Case& c : cases) {
        QByteArray r = emptyRecord();
        if (!c.line.isEmpty())
            writeSlot(r, c.slot, c.time, c.line);
        writeContext(r, qint32(c.context.size()), c.context);
        EXPECT_EQ(crashreports::explainExit(r), c.expected) << c.what;
    }
}

TEST(ExitWording, exitLineFillingTheWholeTextField)
{
    // No NUL inside the field: the text stops at its 176 bytes.
    QByteArray line(176 - 32, 'x');
    // These are 32 characters, so with the 144 before them the phrase ends on the last byte of the
    // field. A reader that drops that byte would miss it.
    line += "ended without Morvellan quitting";
    ASSERT_EQ(line.size(), 176);
    QByteArray r = emptyRecord();
    writeSlot(r, 0, 1, line);
    // This also gives slot 1 a time of 90 with an empty text, which must not disturb the result.
    r[25384 + 192] = 'Z'; // the next slot's time stamp follows directly
    EXPECT_EQ(crashreports::explainExit(r), kOther);
}

TEST(ExitWording, damagedContextLengthsAndShortRecords)
{
    struct Case {
        const char* what;
        qint32 length;
        qsizetype tagAt; // offset of "[CLAP]" inside the context area
        QString expected;
    };
    // The cap of 24576 is where the slots begin, as 808 + 24576 = 25384. A tag at 24570 ends
    // exactly there and is found; one at 24573 has only its first three bytes inside and spills
    // the rest into slot 0's time.
    const Case cases[] = {
        { "tag inside the length", 100, 50, kPlugins },
        { "tag past the length", 40, 50, QString() },
        { "length above the cap is cut", 1000000, 24576 - 6, kPlugins },
        { "cut before a tag at the cap", 1000000, 24576 - 3, QString() },
        { "negative length reads nothing", -1, 0, QString() },
        { "most negative length", std::numeric_limits<qint32>::min(), 0, QString() },
    };
    for (const Case& c : cases) {
        QByteArray r = emptyRecord();
        qToLittleEndian<qint32>(c.length, r.data() + 788);
        std::memcpy(r.data() + 808 + c.tagAt, "[CLAP]", 6);
        EXPECT_EQ(crashreports::explainExit(r), c.expected) << c.what;
    }

    QByteArray full = emptyRecord();
    writeSlot(full, 0, 1, "ended without Morvellan quitting");
    // The exit line is in slot 0 in each case, so only the missing bytes can make the answer
    // empty. At 74535 a single byte is missing, far behind that slot.
    for (const qsizetype size : { qsizetype(0), qsizetype(808), qsizetype(74535) })
        EXPECT_EQ(crashreports::explainExit(full.left(size)), QString()) << size;
    EXPECT_EQ(crashreports::explainExit(full), kOther);
}
