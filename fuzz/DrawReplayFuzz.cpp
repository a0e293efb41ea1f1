// libFuzzer target for the replay of recorded drawing commands (a skin part's
// or a script panel's list): the bytes become the text pool, the point pool
// and the commands, whatever their offsets and sizes, painted into a picture.
#include "fuzz/FuzzFiles.h"
#include "ui/skin/SkinScriptParts.h"
#include "ui/skin/SkinScriptSide.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the next value and moves the cursor, never past the end. When fewer bytes remain than T
// needs, the rest stay zero, so a short input is still usable; memcpy also allows reads from
// unaligned positions.
template <typename T>
T take(const std::uint8_t*& at, const std::uint8_t* end)
{
    T value{};
    const std::size_t n = std::min<std::size_t>(sizeof value, std::size_t(end - at));
    std::memcpy(&value, at, n);
    at += n;
    return value;
}

} // namespace

// The input is a length byte and the text, a count byte and the points as floats, then commands of
// 43 bytes each. Reordering the reads changes what existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        // Must be set before the application object below is built, because Qt picks its platform
        // plugin then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QGuiApplication>("draw_replay_fuzz");
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + size;
    Scripts::Panels::DrawList list;
    const auto textBytes = std::size_t(take<std::uint8_t>(at, end));
    // A length byte of 200 with 10 bytes left takes just those 10.
    const std::size_t textTaken = std::min(textBytes, std::size_t(end - at));
    list.text = QByteArray(reinterpret_cast<const char*>(at), qsizetype(textTaken));
    at += textTaken;
    const auto pointCount = std::size_t(take<std::uint8_t>(at, end));
    for (std::size_t i = 0; i < pointCount && at < end; ++i)
        list.points.push_back(take<float>(at, end));
    // The cap bounds the painting work per input. The last command may be cut short and padded
    // with zeros.
    while (at < end && list.commands.size() < 256) {
        Scripts::Panels::DrawCommand c;
        c.kind = take<std::uint8_t>(at, end);
        c.filled = take<std::uint8_t>(at, end);
        c.flags = take<std::uint8_t>(at, end);
        c.colour = take<std::uint32_t>(at, end);
        c.x = take<float>(at, end);
        c.y = take<float>(at, end);
        c.w = take<float>(at, end);
        c.h = take<float>(at, end);
        c.radius = take<float>(at, end);
        c.lineWidth = take<float>(at, end);
        // Signed and passed on unchecked, so negative offsets and lengths beyond the pools reach
        // paintCommands(), which is what this target exercises.
        c.textOffset = take<std::int16_t>(at, end);
        c.textLength = take<std::int16_t>(at, end);
        c.pointOffset = take<std::int16_t>(at, end);
        c.pointCount = take<std::int16_t>(at, end);
        c.colour2 = take<std::uint32_t>(at, end);
        list.commands.push_back(c);
    }
    QImage picture(64, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    skinparts::paintCommands(painter, list, QRectF(0, 0, 64, 40));
    return 0;
}
