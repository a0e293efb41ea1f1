/*
 * Turns a recorded list of drawing commands into pixels. Request::renderWithScript asks the script
 * host to record a part, refuses a recording that failed, overflowed or came back empty, replays
 * the rest into a blank pixmap through paintCommands and hands it to the part cache under the
 * request's key. Its refusals go through markSlotFailed, so a failure shows in the slot's state as
 * well as in the false result. Offsets in a command are checked against the list's text and point
 * pools before anything is read.
 */
#include "ui/skin/SkinScriptParts.h"

#include "ui/skin/SkinRuntime.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

namespace skinparts {

namespace {

using Scripts::Panels::DrawCommand;
using Scripts::Panels::DrawList;

// Unpacks red from the highest byte and alpha from the lowest: 0xFF800040 gives red 255, green
// 128, blue 0, alpha 64.
QColor colourOf(std::uint32_t c)
{
    return QColor(int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

QPen penOf(const DrawCommand& c)
{
    // A width of 0 becomes 1.0, because QPen draws width 0 as a cosmetic line that ignores the
    // painter's scale.
    QPen pen(colourOf(c.colour), c.lineWidth > 0 ? double(c.lineWidth) : 1.0, Qt::SolidLine, Qt::SquareCap,
             Qt::BevelJoin);
    return pen;
}

// The command's text, or empty when its slice does not lie inside the pool.
QByteArray sliceOf(const DrawList& list, const DrawCommand& c)
{
    // The sum is taken in 64 bits so a huge offset and length cannot wrap past the test. With a
    // pool of 10 bytes, offset 8 and length 3 end at 11 and give nothing.
    if (c.textOffset < 0 || c.textLength <= 0 || qint64(c.textOffset) + c.textLength > list.text.size())
        return QByteArray();
    return list.text.mid(c.textOffset, c.textLength);
}

} // namespace

ClipPreviewPainter& clipPreviewPainter()
{
    static ClipPreviewPainter painter;
    return painter;
}

// Size and weight are both set outright, so what an earlier text command left in the base font
// does not carry over.
QFont commandFont(const QFont& base, const DrawCommand& command)
{
    QFont font(base);
    font.setPointSizeF(command.radius > 0 ? double(command.radius) : 12.0);
    font.setWeight((command.flags & 16) ? QFont::DemiBold : QFont::Normal);
    return font;
}

void paintCommands(QPainter& painter, const DrawList& list, const QRectF& target)
{
    painter.save();
    bool clipOpen = false;
    int antialias = -1; // none recorded yet
    // QPainter::restore also brings back the old render hints, so the last recorded antialias
    // choice is set again after a clip opens or closes. With none recorded the painter's own hint
    // stays.
    auto reapply = [&] {
        if (antialias >= 0)
            painter.setRenderHint(QPainter::Antialiasing, antialias != 0);
    };
    for (const DrawCommand& c : list.commands) {
        const QColor colour = colourOf(c.colour);
        const QRectF rect(double(c.x), double(c.y), double(c.w), double(c.h));
        switch (c.kind) {
        case 0:
            painter.fillRect(target, colour);
            break;
        case 1:
            if (c.filled) {
                if (c.radius > 0) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(colour);
                    painter.drawRoundedRect(rect, double(c.radius), double(c.radius));
                } else {
                    painter.fillRect(rect, colour);
                }
            } else {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(penOf(c));
                if (c.radius > 0)
                    painter.drawRoundedRect(rect, double(c.radius), double(c.radius));
                else
                    painter.drawRect(rect);
            }
            break;
        case 2:
            painter.setPen(penOf(c));
            // For a line, w and h hold the end point, not a size.
            painter.drawLine(QPointF(double(c.x), double(c.y)), QPointF(double(c.w), double(c.h)));
            break;
        case 3:
            if (c.filled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
            } else {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(penOf(c));
            }
            painter.drawEllipse(rect);
            break;
        case 4: {
            const QByteArray bytes = sliceOf(list, c);
            if (bytes.isEmpty())
                break;
            const QString text = QString::fromUtf8(bytes);
            const QFont font = commandFont(painter.font(), c);
            // By flag, x is the left edge, centre or right edge of the text, and y is its
            // baseline. Text 40 wide at x 100 starts at 80 when centred and at 60 when
            // right-aligned.
            double x = double(c.x);
            if (c.flags & 1)
                x -= QFontMetricsF(font).horizontalAdvance(text) / 2.0;
            else if (c.flags & 2)
                x -= QFontMetricsF(font).horizontalAdvance(text);
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(QPointF(x, double(c.y)), text);
            break;
        }
        case 5: {
            if (c.pointOffset < 0 || c.pointCount < 2)
                break;
            QPolygonF polygon;
            const std::size_t pool = list.points.size();
            for (std::size_t i = 0; i < std::size_t(c.pointCount); ++i) {
                const std::size_t at = std::size_t(c.pointOffset) + 2 * i;
                // Points lie as x, y pairs, so offset 4 with 3 points reads coordinates 4 to 9. In
                // a pool of 9 the third point is dropped and the first two are still drawn.
                if (at + 1 >= pool)
                    break;
                polygon.append(QPointF(double(list.points[at]), double(list.points[at + 1])));
            }
            if (c.filled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawPolygon(polygon, Qt::OddEvenFill);
            } else {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(penOf(c));
                painter.drawPolyline(polygon);
            }
            break;
        }
        case 6:
            // At most one clip is open: a new one first undoes the last, so clips replace each
            // other and do not nest.
            if (clipOpen)
                painter.restore();
            painter.save();
            clipOpen = true;
            painter.setClipRect(rect, Qt::ReplaceClip);
            reapply();
            break;
        case 7:
            if (clipOpen) {
                painter.restore();
                clipOpen = false;
                reapply();
            }
            break;
        case 8: {
            const ClipPreviewPainter& preview = clipPreviewPainter();
            const QByteArray bytes = sliceOf(list, c);
            bool number = false;
            const qint64 id = bytes.toLongLong(&number);
            // The clip id travels as decimal text. Without a preview painter, a readable id or at
            // least 2 units each way, the command is skipped and the replay goes on.
            if (!preview || bytes.isEmpty() || !number || c.w < 2 || c.h < 2)
                break;
            painter.save();
            preview(painter, id, rect, colour);
            painter.restore();
            break;
        }
        case 9: {
            QLinearGradient gradient(rect.topLeft(), (c.flags & 1) ? rect.topRight() : rect.bottomLeft());
            gradient.setColorAt(0, colour);
            gradient.setColorAt(1, colourOf(c.colour2));
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            if (c.radius > 0)
                painter.drawRoundedRect(rect, double(c.radius), double(c.radius));
            else
                painter.drawRect(rect);
            break;
        }
        case 10:
            antialias = c.filled != 0 ? 1 : 0;
            painter.setRenderHint(QPainter::Antialiasing, antialias != 0);
            break;
        default: break;
        }
    }
    // A list may end with its clip still open; this restore keeps saves and restores paired, so
    // the last one returns the caller's own state.
    if (clipOpen)
        painter.restore();
    painter.restore();
}

bool Request::renderWithScript() const
{
    QString message;
    // Checked before the script runs, so an oversized request costs neither script time nor a
    // pixmap.
    if (!fitsSizeCap(message)) {
        markSlotFailed(slot, message);
        return false;
    }
    Runtime& r = runtime();
    PartCall call;
    call.slotName = QByteArray(slotNames()[std::size_t(slot)]);
    call.width = width;
    call.height = height;
    call.ratio = ratio;
    call.facts = facts;
    Scripts::Panels::DrawList list;
    PartResult result;
    if (ScriptHost* host = scriptHost())
        result = host->buildSkinPart(r.package.id, call, list);
    else
        result.message = QStringLiteral("its skin script is not running");
    if (!result.ok) {
        QString why = result.message.isEmpty() ? QStringLiteral("it was stopped") : result.message;
        if (result.budgetExceeded)
            why = QStringLiteral("it ran past its budget (%1)").arg(why);
        markSlotFailed(slot, why);
        return false;
    }
    // A full list has lost commands, so its partial picture is refused instead of cached.
    if (list.overflowed) {
        markSlotFailed(slot, QStringLiteral("it drew more than %1 commands").arg(Scripts::Panels::DrawList::kMaxCommands));
        return false;
    }
    if (list.commands.empty()) {
        markSlotFailed(slot, QStringLiteral("it drew nothing"));
        return false;
    }
    QPixmap picture = blankPixmap();
    {
        // The painter has its own block because it must end before the pixmap is handed to the
        // cache.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paintCommands(painter, list, QRectF(0, 0, width, height));
    }
    storePart(cacheKey(), picture);
    ++r.stats.scriptRenders;
    return true;
}

} // namespace skinparts
