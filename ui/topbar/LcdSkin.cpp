/*
 * Keeps the readout glyph pictures for the worn skin and draws text from them. LcdSkin::prepare
 * has to succeed before drawLcdSkinDigits runs, because it fills the pictures, advances and
 * ascents that the drawing reads. Each picture comes from a source function: the override if one
 * is set, otherwise defaultGlyph, which sends a request to the skin runtime. Pictures and advances
 * share the index size * 12 + glyph, so the small colon is 1 * 12 + 11 = 23.
 */
#include "ui/topbar/LcdSkin.h"

#include "ui/skin/SkinRuntime.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const char* const kGlyphTexts[12] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", ":" };

int slotOf(const char* name) { return skinparts::slotIndex(QString::fromLatin1(name)); }

// Digits are requested at the width of the widest digit, so all ten pictures share one cell size;
// the point and the colon use their own advance.
bool defaultGlyph(int glyph, int size, const QFont& font, double ratio, QPixmap& out)
{
    const QFontMetricsF m(font);
    double advance = 0.0;
    if (glyph < 10) {
        for (char d = '0'; d <= '9'; ++d)
            advance = std::max(advance, m.horizontalAdvance(QLatin1Char(d)));
    } else {
        advance = m.horizontalAdvance(QLatin1String(kGlyphTexts[glyph]));
    }
    skinparts::Request request;
    request.slot = slotOf("lcd.digits");
    request.width = std::max(1, int(std::ceil(advance)));
    request.height = std::max(1, int(std::ceil(m.ascent() + m.descent())));
    request.ratio = ratio;
    request.setText("char", kGlyphTexts[glyph]);
    request.setText("size", size == 0 ? "big" : "small");
    request.setNumber("ascent", m.ascent());
    // pixelSize() is -1 for a font set in points; the point size is then converted at 96 dpi, so
    // 12 pt gives 16.
    request.setNumber("fontPx", font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4.0 / 3.0);
    return request.render(out) && !out.isNull();
}

} // namespace

std::function<bool()>& LcdSkin::skinnedOverride()
{
    static std::function<bool()> f;
    return f;
}

LcdSkin::GlyphSource& LcdSkin::sourceOverride()
{
    static GlyphSource f;
    return f;
}

bool lcdDigitsSkinned()
{
    // An empty override counts as unset, and the worn skin decides.
    if (LcdSkin::skinnedOverride())
        return LcdSkin::skinnedOverride()();
    return skinparts::slotIsSkinned(slotOf("lcd.digits"));
}

bool lcdWellSkinned() { return skinparts::slotIsSkinned(slotOf("lcd.well")); }

int lcdGlyphIndex(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c == QLatin1Char('.'))
        return 10;
    if (c == QLatin1Char(':'))
        return 11;
    return -1;
}

bool LcdSkin::prepare(const QFont& big, const QFont& small, double ratio)
{
    if (!lcdDigitsSkinned()) {
        ready = false;
        // With -1 stored, the next call that finds the slot skinned misses the cache and rebuilds.
        skinGeneration = -1;
        return false;
    }
    const QString key = big.key() + QLatin1Char('|') + small.key();
    const auto skinGen = static_cast<std::int64_t>(skinparts::wornSkinGeneration());
    const auto partsGen = static_cast<std::int64_t>(skinparts::wornPartsGeneration());
    // A failed build is cached as well: until one of these changes, false is returned without
    // asking for the glyphs again.
    if (skinGen == skinGeneration && partsGen == partsGeneration && ratio == pixelRatio && key == fontsKey)
        return ready;
    skinGeneration = skinGen;
    partsGeneration = partsGen;
    pixelRatio = ratio;
    fontsKey = key;
    ready = true;
    ++preparations;
    const GlyphSource& source = sourceOverride() ? sourceOverride() : GlyphSource(defaultGlyph);
    for (int size = 0; size < 2; ++size) {
        const QFont& font = size == 0 ? big : small;
        const QFontMetricsF m(font);
        ascent[size] = m.ascent();
        height[size] = m.ascent() + m.descent();
        double widest = 0.0;
        for (char d = '0'; d <= '9'; ++d)
            widest = std::max(widest, m.horizontalAdvance(QLatin1Char(d)));
        for (int g = 0; g < 12; ++g) {
            const int i = size * 12 + g;
            // One advance for all digits keeps a running readout from shifting sideways as its
            // digits change.
            advances[i] = g < 10 ? widest : m.horizontalAdvance(QLatin1String(kGlyphTexts[g]));
            QPixmap picture;
            const bool ok = source(g, size, font, ratio, picture) && !picture.isNull();
            glyphs[i] = ok ? picture : QPixmap();
            // The slot is checked again after each glyph, so a skin lost during the build leaves
            // ready false; the loop still fills the other entries.
            if (!ok || !lcdDigitsSkinned())
                ready = false;
        }
    }
    return ready;
}

void drawLcdSkinDigits(QPainter& painter, const LcdSkin& skin, const QList<LcdSkin::Run>& runs, double x,
                       double baseline)
{
    const double r = skin.pixelRatio > 0 ? skin.pixelRatio : 1.0;
    // Rounds to whole device pixels: at ratio 1.5, 10.4 becomes 15.6, then 16, then 10.67. Only
    // the drawing position is snapped; x itself stays exact, so rounding errors don't add up along
    // the text.
    auto snap = [r](double v) { return std::round(v * r) / r; };
    for (const LcdSkin::Run& run : runs) {
        const int size = run.size == 0 ? 0 : 1;
        for (const QChar c : run.text) {
            if (c == QLatin1Char(' ')) {
                x += skin.advances[size * 12] / 2.0;
                continue;
            }
            const int g = lcdGlyphIndex(c);
            // A character without a glyph is skipped and takes no width.
            if (g < 0)
                continue;
            const int i = size * 12 + g;
            painter.drawPixmap(QPointF(snap(x), snap(baseline - skin.ascent[size])), skin.glyphs[i]);
            x += skin.advances[i];
        }
    }
}
