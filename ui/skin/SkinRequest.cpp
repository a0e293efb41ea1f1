/*
 * Describes one picture to be drawn and turns that description into sizes, cache keys and blank
 * pictures, with painting helpers beside it. Facts are appended in call order and cacheKey writes
 * them in that order, so callers asking for the same picture must add the same facts alike. The
 * key also carries themeHash and the skin generation, so a change of palette or skin makes old
 * pictures miss without a search for them. paintNineSlice and meterFraction keep no state of their
 * own.
 */
#include "ui/skin/SkinRequest.h"

#include "ui/skin/SkinRuntime.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace skinparts {

void Request::setText(const QByteArray& name, const QByteArray& value)
{
    facts.append({ name, 0, value, 0.0 });
}

void Request::setNumber(const QByteArray& name, double value)
{
    facts.append({ name, 1, QByteArray(), value });
}

void Request::setFlag(const QByteArray& name, bool on)
{
    facts.append({ name, 2, QByteArray(), on ? 1.0 : 0.0 });
}

// The setters append without replacing, so after two facts of one name this finds the first, while
// cacheKey writes both.
const Fact* Request::fact(const QByteArray& name) const
{
    for (const Fact& f : facts)
        if (f.name == name)
            return &f;
    return nullptr;
}

QByteArray Request::textOf(const QByteArray& name) const
{
    const Fact* f = fact(name);
    return f && f->kind == 0 ? f->text : QByteArray();
}

QPixmap Request::blankPixmap() const
{
    // 22 x 20 at ratio 1.5 gives 33 x 30 device pixels; the floor of 1 keeps a tiny or zero size
    // from making a null pixmap.
    QPixmap pm(std::max(1, int(std::lround(width * ratio))), std::max(1, int(std::lround(height * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

QByteArray Request::cacheKey() const
{
    QByteArray key;
    key.reserve(96);
    key += QByteArray::number(slot) + '|' + QByteArray::number(width) + 'x' + QByteArray::number(height) + '@'
        + QByteArray::number(qint64(std::lround(ratio * 100.0))) + '|';
    for (const Fact& f : facts) {
        key += f.name + '=';
        key += f.kind == 0 ? f.text : QByteArray::number(f.number, 'g', 12);
        key += ';';
    }
    key += QByteArray::number(qulonglong(themeHash())) + '|' + QByteArray::number(qulonglong(runtime().skinGeneration));
    return key;
}

bool Request::fitsSizeCap(QString& message) const
{
    constexpr int kSide = 4096;
    constexpr qint64 kPixels = 1048576;
    const int w = std::max(1, int(std::lround(width * ratio)));
    const int h = std::max(1, int(std::lround(height * ratio)));
    // The logical size is tested too, since the floor of 1 hides a zero. 1024 x 1024 just passes,
    // 1024 x 1025 does not.
    if (width > 0 && height > 0 && w <= kSide && h <= kSide && qint64(w) * h <= kPixels)
        return true;
    message = QStringLiteral("a %1 x %2 px picture is over the size cap (%3 px a side, %4 pixels)")
                  .arg(w).arg(h).arg(kSide).arg(kPixels);
    return false;
}

std::uint64_t themeHash()
{
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h = 1469598103934665603ull;
    const ThemePalette& palette = currentPalette();
    for (const PaletteRoleEntry& entry : paletteRoleTable())
        h = (h ^ std::uint64_t(std::uint32_t(palette[entry.role].rgba()))) * kPrime;
    for (const ShapeToken& token : shapeTokenTable()) {
        const float v = palette.shape[token.index];
        // Steps of 1/64: 1.5 enters as 96, and negative values enter alike as -1.
        const std::int64_t n = v < 0.0f ? -1 : std::int64_t(std::lround(double(v) * 64.0));
        h = (h ^ std::uint64_t(n)) * kPrime;
    }
    return h;
}

void paintNineSlice(QPainter& painter, const QPixmap& pixmap, const QRectF& target, double left, double top,
                    double right, double bottom)
{
    if (pixmap.isNull() || !(target.width() > 0) || !(target.height() > 0))
        return;
    const double pr = pixmap.devicePixelRatio() > 0 ? pixmap.devicePixelRatio() : 1.0;
    const double pw = pixmap.width() / pr;
    const double ph = pixmap.height() / pr;
    // Cuts along one axis. For size 20 with insets of 15 and 15 both shrink to 10, giving 0, 10,
    // 10, 20: the corners meet and the empty middle is skipped below.
    auto targetCuts = [](double size, double a, double b) {
        if (size < a + b) {
            const double s = std::max(a + b, 1e-9);
            a = a * size / s;
            b = b * size / s;
        }
        return std::array<double, 4> { 0.0, a, size - b, size };
    };
    const auto tx = targetCuts(target.width(), left, right);
    const auto ty = targetCuts(target.height(), top, bottom);
    // Source cuts are limited to the picture but not shrunk with the target, so a small target
    // still shows whole corners, scaled down.
    const std::array<double, 4> sx { 0.0, std::min(left, pw), pw - std::min(right, pw), pw };
    const std::array<double, 4> sy { 0.0, std::min(top, ph), ph - std::min(bottom, ph), ph };
    const double deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF cell(target.x() + tx[col], target.y() + ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
            const QRectF source(sx[col] * pr, sy[row] * pr, (sx[col + 1] - sx[col]) * pr, (sy[row + 1] - sy[row]) * pr);
            if (!(cell.width() > 0) || !(cell.height() > 0) || !(source.width() > 0) || !(source.height() > 0))
                continue;
            // Both axes must differ by more than half a device pixel; an edge stretched one way is
            // drawn unsmoothed.
            const bool scaled = std::abs(cell.width() * deviceRatio - source.width()) > 0.5
                && std::abs(cell.height() * deviceRatio - source.height()) > 0.5;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
            painter.drawPixmap(cell, pixmap, source);
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace skinparts

float meterFraction(float level)
{
    // Keeps zero and negative levels away from log10.
    if (level <= 0.000001f)
        return 0.0f;
    const float d = 20.0f * std::log10(level); // in float, as the level comes: 0.001 is -60 dB
    if (d <= -60.0f)
        return 0.0f;
    if (d >= 6.0f)
        return 1.0f;
    // The 66 dB range maps evenly: level 1.0 is 0 dB and gives 60/66, about 0.91.
    return (d + 60.0f) / 66.0f;
}
