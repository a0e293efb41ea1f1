#pragma once

// The transport display's skin cache: the worn skin's pictures of the twelve
// readout glyphs (digits, "." and ":") at the big and the small size, and the
// runs of text each readout shows. Glyphs are rebuilt only when the skin's
// generations, the pixel ratio or the fonts change.

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;

struct LcdSkin
{
    struct Run
    {
        QString text;
        int size = 0; // 0 big, 1 small
    };

    /** Renders one glyph picture; the default asks the skin's `lcd.digits` slot. */
    using GlyphSource = std::function<bool(int glyph, int size, const QFont& font, double ratio, QPixmap& out)>;

    bool ready = false;
    std::int64_t skinGeneration = -1;
    std::int64_t partsGeneration = -1;
    double pixelRatio = 0.0;
    QString fontsKey;
    std::array<QPixmap, 24> glyphs;
    std::array<double, 24> advances {};
    std::array<double, 2> ascent {};
    std::array<double, 2> height {};
    QList<Run> tempoRuns;
    QList<Run> timeRuns;
    int preparations = 0; // times the 24 glyphs were asked for

    /** Makes the glyph pictures ready; true when all 24 are. */
    bool prepare(const QFont& big, const QFont& small, double ratio);

    /** For tests: the skinned check and the glyph pictures come from here. */
    static std::function<bool()>& skinnedOverride();
    static GlyphSource& sourceOverride();
};

/** The glyph index of a character: 0-9 digits, 10 ".", 11 ":", -1 otherwise. */
int lcdGlyphIndex(QChar c);

/** Draws a readout's runs from the skin's glyphs, starting at x on the baseline. */
void drawLcdSkinDigits(QPainter& painter, const LcdSkin& skin, const QList<LcdSkin::Run>& runs, double x,
                       double baseline);

/** Whether the `lcd.digits` or `lcd.well` slot is skinned (or the test override says so). */
bool lcdDigitsSkinned();
bool lcdWellSkinned();
