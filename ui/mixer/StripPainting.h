#pragma once
// The detailed strip look's painters: body and name plate in the track's
// tones, the information lines with the effect pill, and the role words.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

class QPainter;

namespace stripview {

struct StripLook
{
    int number = 0;
    QString name;
    QColor colour;
    bool master = false;
    bool selected = false;
    bool hovered = false;
    bool muted = false;
    bool dropTarget = false;
    bool inUse = true;
    int role = 0;
    double vcaOffsetDb = 0.0;
    QString sourceText;
    int sendCount = 0;
    int effectCount = 0;
    QString outputText;
    bool clipLatched = false;
};

struct Fonts
{
    QFont f1, f2, f3, f4;
    QFontMetrics m2, m3, m1;
};
const Fonts& fonts();

/** The strip body's fill (what lies under the meter and the peak readout). */
QColor bodyColour(const StripLook& look);
void paintStrip(QPainter& p, const QRect& strip, const StripLook& look, const QRect& exposed);
void paintInfoLines(QPainter& p, const QRect& area, const StripLook& look);
void paintFxPill(QPainter& p, const QRect& area, const StripLook& look);
/** "Group" for 1, "VCA" for 2, else empty. */
QString roleLabel(int role);
/** The text colour of the name plate (exposed for the painting tests). */
QColor plateColour(const StripLook& look, QColor* text = nullptr);

} // namespace stripview
