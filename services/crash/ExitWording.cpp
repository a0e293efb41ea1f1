/*
 * Turns a stored record into one sentence for the user by reading it at fixed byte offsets. The
 * ring of text slots is searched first and wins; the context text is looked at only when no slot
 * matches.
 */
#include "services/crash/ExitWording.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace crashreports {

namespace {
// The offsets interlock: the context text at 808 plus 24,576 bytes ends at 25,384, where the ring
// starts, and 256 slots of 192 bytes end at 74,536. The size check in explainExit therefore covers
// each read below.
constexpr qsizetype kRecordBytes = 74536;
constexpr qsizetype kRingStart = 25384;
constexpr qsizetype kSlotBytes = 192;
constexpr int kSlots = 256;
constexpr qsizetype kSlotTextOffset = 16;
constexpr qsizetype kSlotTextBytes = 176;
constexpr qsizetype kContextLengthAt = 788;
constexpr qsizetype kContextAt = 808;
constexpr qint32 kContextMaxBytes = 24576;
} // namespace

QString explainExit(const QByteArray& record)
{
    if (record.size() < kRecordBytes)
        return {};
    const char* bytes = record.constData();

    for (int i = 0; i < kSlots; ++i) {
        const char* slot = bytes + kRingStart + i * kSlotBytes;
        if (qFromLittleEndian<qint64>(slot) <= 0)
            continue;
        const char* text = slot + kSlotTextOffset;
        // Text that fills all 176 bytes has no terminator, so the scan stops at the slot's end.
        const QByteArray line(text, qsizetype(strnlen(text, size_t(kSlotTextBytes))));
        if (line.contains("ended without Morvellan quitting"))
            return QStringLiteral("Something other than Morvellan ended the process.");
    }

    // A damaged length: negative reads as nothing, too long is cut.
    const qint32 length = std::clamp(qFromLittleEndian<qint32>(bytes + kContextLengthAt), qint32(0),
                                     kContextMaxBytes);
    const QString context = QString::fromUtf8(bytes + kContextAt, length);
    for (const char* tag : { "[VST3]", "[VST2]", "[CLAP]", "[AU]" }) {
        if (context.contains(QLatin1String(tag)))
            return QStringLiteral("Morvellan closed without warning while third-party plug-ins were loaded.");
    }
    return {};
}

} // namespace crashreports
