/*
 * Keeps the settings icons as SVG text and turns them into pixmaps of one colour. Two tables,
 * built on first use and then shared, map a key to an icon's inner markup, without the svg element
 * round it; INK marks the places where a colour goes. The render functions look up a body, add a
 * frame with the matching view box, swap INK for the colour and pass the document to
 * renderDocument, which draws at double resolution. No pixmap is kept, so a new colour needs a new
 * call.
 */
#include "ui/settings/SettingsIcons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Bodies for a 48 by 48 box. Shapes set their own fill, and paler parts use fill-opacity, so a
// single colour gives several tones.
const QHash<QString, QByteArray>& sectionIcons()
{
    static const QHash<QString, QByteArray> table = [] {
        QHash<QString, QByteArray> t;
        // A gear of sixteen teeth around a hole, with a lighter centre disc.
        QByteArray gear = "<path fill='INK' stroke='INK' stroke-width='2.2' stroke-linejoin='round' fill-rule='evenodd' d='";
        // Each step covers 22.5 degrees: a tooth top 12 degrees wide at radius 19, then a gap
        // floor 10 degrees wide at radius 15, centred half a step further on. For i = 0 the top
        // runs from -6 to 6 degrees and the floor from 6.25 to 16.25; the next top starts at 16.5,
        // which makes the flanks nearly radial.
        for (int i = 0; i < 16; ++i) {
            const double a0 = (i * 22.5 - 6.0) * M_PI / 180.0, a1 = (i * 22.5 + 6.0) * M_PI / 180.0;
            const double b0 = (i * 22.5 + 11.25 - 5.0) * M_PI / 180.0, b1 = (i * 22.5 + 11.25 + 5.0) * M_PI / 180.0;
            auto pt = [](double r, double a) {
                return QByteArray::number(24 + r * std::cos(a), 'f', 2) + ' ' + QByteArray::number(24 + r * std::sin(a), 'f', 2);
            };
            // Only the very first point, 42.90 22.01, moves the pen. The rest draw lines, so the
            // sixteen steps form one outline.
            gear += (i == 0 ? "M" : "L") + pt(19, a0) + " L" + pt(19, a1) + " L" + pt(15, b0) + " L" + pt(15, b1) + ' ';
        }
        // Two half circles of radius 7.5 add the hole to the same path, and the even-odd rule
        // leaves it empty whichever way the arcs run. The stroke takes 1.1 off that radius, so a
        // clear ring from 4.2 to 6.4 remains round the disc.
        gear += "Z M24 16.5 A7.5 7.5 0 1 0 24 31.5 A7.5 7.5 0 1 0 24 16.5 Z'/>"
                "<circle cx='24' cy='24' r='4.2' fill='INK' fill-opacity='0.45'/>";
        t.insert(QStringLiteral("general"), gear);
        t.insert(QStringLiteral("workflows"),
                 "<rect x='3' y='7' width='42' height='9' rx='3' fill='INK' fill-opacity='0.28'/>"
                 "<rect x='3' y='7' width='17' height='9' rx='3' fill='INK'/>"
                 "<rect x='3' y='20' width='42' height='9' rx='3' fill='INK' fill-opacity='0.28'/>"
                 "<rect x='16' y='20' width='20' height='9' rx='3' fill='INK'/>"
                 "<rect x='3' y='33' width='42' height='9' rx='3' fill='INK' fill-opacity='0.28'/>"
                 "<rect x='7' y='33' width='10' height='9' rx='3' fill='INK'/>"
                 "<rect x='27' y='33' width='14' height='9' rx='3' fill='INK'/>");
        t.insert(QStringLiteral("audio"),
                 "<rect x='10' y='5' width='4' height='38' rx='2' fill='INK' fill-opacity='0.38'/>"
                 "<rect x='22' y='5' width='4' height='38' rx='2' fill='INK' fill-opacity='0.38'/>"
                 "<rect x='34' y='5' width='4' height='38' rx='2' fill='INK' fill-opacity='0.38'/>"
                 "<rect x='6' y='26' width='12' height='8' rx='2.5' fill='INK'/>"
                 "<rect x='18' y='11' width='12' height='8' rx='2.5' fill='INK'/>"
                 "<rect x='30' y='20' width='12' height='8' rx='2.5' fill='INK'/>");
        t.insert(QStringLiteral("hardware"),
                 "<rect x='3' y='12' width='42' height='25' rx='5' fill='INK' fill-opacity='0.38'/>"
                 "<path d='M8 12h32a5 5 0 0 1 5 5v1.5H3V17a5 5 0 0 1 5-5z' fill='INK'/>"
                 "<circle cx='13' cy='28' r='5.2' fill='INK'/><circle cx='27' cy='28' r='5.2' fill='INK'/>"
                 "<circle cx='38' cy='28' r='3.4' fill='INK'/>"
                 "<rect x='8' y='37' width='5' height='4' fill='INK'/><rect x='35' y='37' width='5' height='4' fill='INK'/>");
        t.insert(QStringLiteral("plugins"),
                 "<rect x='16' y='3' width='5' height='12' rx='1' fill='INK'/><rect x='27' y='3' width='5' height='12' rx='1' fill='INK'/>"
                 "<path d='M11 15h26v8a13 13 0 0 1-26 0z' fill='INK'/>"
                 "<rect x='21' y='35' width='6' height='10' rx='2' fill='INK' fill-opacity='0.5'/>"
                 "<circle cx='24' cy='23' r='3.2' fill='INK' fill-opacity='0.35'/>");
        QByteArray keys = "<rect x='2' y='9' width='44' height='30' rx='6' fill='INK' fill-opacity='0.3'/>";
        // Keys start at x = 7, 14.6, 22.2, 29.8 and 37.4, in rows at y = 14 and 22. The last one
        // ends at 43.4, inside the case edge at 46; a sixth would run past it.
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < 5; ++k)
                keys += "<rect x='" + QByteArray::number(7 + k * 7.6, 'f', 1) + "' y='" + QByteArray::number(14 + row * 8)
                        + "' width='6' height='5.5' rx='1' fill='INK'/>";
        keys += "<rect x='12' y='30' width='24' height='5' rx='1.5' fill='INK'/>";
        t.insert(QStringLiteral("shortcuts"), keys);
        t.insert(QStringLiteral("packages"),
                 "<path d='M24 4l19 10-19 10L5 14z' fill='INK' fill-opacity='0.42'/>"
                 "<path d='M5 14l19 10v20L5 34z' fill='INK'/>"
                 "<path d='M43 14L24 24v20l19-10z' fill='INK' fill-opacity='0.68'/>");
        t.insert(QStringLiteral("experimental"),
                 "<path d='M18 4h12v13l12 22a4 4 0 0 1-3.5 6h-29A4 4 0 0 1 6 39l12-22z' fill='INK' fill-opacity='0.35'/>"
                 "<path d='M12.5 29h23l6.5 10a4 4 0 0 1-3.5 6h-29A4 4 0 0 1 6 39z' fill='INK'/>"
                 "<circle cx='22' cy='22' r='2.2' fill='INK' fill-opacity='0.4'/><circle cx='27' cy='16' r='1.6' fill='INK' fill-opacity='0.4'/>");
        return t;
    }();
    return table;
}

// Bodies for a 20 by 20 box, drawn as lines whose colour, width and round caps come from the frame
// in renderSettingsGlyph. A solid part must set its own fill, as the half disc of "appearance"
// does.
const QHash<QString, QByteArray>& glyphs()
{
    static const QHash<QString, QByteArray> table = {
        {QStringLiteral("appearance"), "<circle cx='10' cy='10' r='6.5'/><path d='M10 3.5v13'/><path d='M10 3.5a6.5 6.5 0 0 0 0 13z' fill='INK' stroke='none'/>"},
        {QStringLiteral("workspace"), "<rect x='3' y='4' width='14' height='12' rx='1.5'/><path d='M7.5 4v12M7.5 9.5H17'/>"},
        {QStringLiteral("performance"), "<path d='M4 14.5a6.5 6.5 0 1 1 12 0'/><path d='M10 13l3.2-4.2'/><circle cx='10' cy='13' r='1'/>"},
        {QStringLiteral("saving"), "<path d='M4.5 3.5h9l2 2v11h-11z'/><path d='M7 3.5v4h6v-4M7 16.5v-5h6v5'/>"},
        {QStringLiteral("speaker"), "<path d='M3.5 7.5h2.6l3.4-3v11l-3.4-3H3.5z'/><path d='M12.5 7a4.2 4.2 0 0 1 0 6M14.8 4.8a7.4 7.4 0 0 1 0 10.4'/>"},
        {QStringLiteral("mic"), "<rect x='7.5' y='3' width='5' height='9' rx='2.5'/><path d='M5 10a5 5 0 0 0 10 0M10 15v2.5'/>"},
        {QStringLiteral("latency"), "<circle cx='10' cy='10.5' r='6'/><path d='M10 7.5v3l2 1.5M8.5 2.5h3'/>"},
        {QStringLiteral("midi"), "<rect x='3' y='5' width='14' height='10' rx='1.5'/><path d='M6.5 5v6M10 5v6M13.5 5v6'/>"},
        {QStringLiteral("keyboard"), "<rect x='2.5' y='5.5' width='15' height='9' rx='1.5'/><path d='M5.5 8.5h1M8.5 8.5h1M11.5 8.5h1M14.5 8.5h0M6 11.5h8'/>"},
        {QStringLiteral("plug"), "<path d='M7 3v4M13 3v4M5.5 7h9v2.5a4.5 4.5 0 0 1-9 0zM10 14v3.5'/>"},
        {QStringLiteral("box"), "<path d='M10 2.8l6.5 3.6v7.2L10 17.2l-6.5-3.6V6.4z'/><path d='M3.5 6.4L10 10l6.5-3.6M10 10v7.2'/>"},
        {QStringLiteral("console"), "<rect x='3' y='4' width='14' height='12' rx='1.5'/><path d='M6 8l2.5 2L6 12M10 12.5h4'/>"},
        {QStringLiteral("search"), "<circle cx='8.8' cy='8.8' r='5'/><path d='M12.5 12.5l4 4'/>"},
        {QStringLiteral("flask"), "<path d='M8 3h4M8.5 3v5L4 15.5A1 1 0 0 0 5 17h10a1 1 0 0 0 1-1.5L11.5 8V3'/><path d='M6 13h8'/>"},
    };
    return table;
}

// Gives a null pixmap when the text is not valid SVG. For size 20 the image is 40 by 40 pixels
// with a ratio of 2, so it still takes up 20 logical pixels.
QPixmap renderDocument(const QByteArray& document, int size)
{
    QSvgRenderer renderer(document);
    if (!renderer.isValid())
        return {};
    int side = qRound(2.0 * size);
    // A size of zero or less would give an image without pixels, on which no painter can start.
    if (side < 2)
        side = 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the icon does not cover them all.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed and converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    // Set after painting: with the ratio already in place the painter would count in logical
    // units, and the target rectangle would be twice too large for the image.
    image.setDevicePixelRatio(2.0);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

} // namespace

QByteArray sectionIconBody(const QString& key) { return sectionIcons().value(key); }

QByteArray settingsGlyphBody(const QString& key) { return glyphs().value(key); }

QPixmap renderSectionIcon(const QString& key, const QColor& colour, int size)
{
    QByteArray body = sectionIconBody(key);
    // Without this test an unknown key would give a blank picture instead of a null pixmap.
    if (body.isEmpty())
        return {};
    // HexRgb writes #rrggbb and drops the colour's alpha, so only fill-opacity makes parts paler.
    body.replace("INK", colour.name(QColor::HexRgb).toLatin1());
    return renderDocument("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 48'>" + body + "</svg>", size);
}

QPixmap renderSettingsGlyph(const QString& key, const QColor& colour, int size)
{
    QByteArray document = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20' fill='none' stroke='INK' "
                          "stroke-width='1.5' stroke-linecap='round' stroke-linejoin='round'>"
                          + settingsGlyphBody(key) + "</svg>";
    // Replaced after the frame is added, because the frame's own stroke attribute holds INK too.
    document.replace("INK", colour.name(QColor::HexRgb).toLatin1());
    return renderDocument(document, size);
}
