#pragma once
// The painted track header laid out as a pure function of its state and size:
// which parts exist, where each goes and how the texts are shortened. Also the
// header fonts, the level text and the painters of the input and listen chips.
// [[ gui_thread ]] (fonts)

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

namespace trackhdr {

/** Part kinds: 1..12 are hit, 13..16 only drawn, 0 none. */
enum partKind : int {
    NoPart = 0, Swatch = 1, Name = 2, Mute = 3, Solo = 4, Arm = 5, Fx = 6, FolderChevron = 7,
    AutomationChevron = 8, Volume = 9, Meter = 10, InputChip = 11, ListenChip = 12, Number = 13,
    Plays = 14, LaneLabel = 15, MeterFrame = 16, PartCount = 17
};

/** The header fonts, made once: A 11/400, B 13/500, C 11/400, D 11/500, E 10/500. */
struct Fonts
{
    QFont a, b, c, d, e;
    QFontMetrics ma, mb, mc, me;
};
const Fonts& fonts();

} // namespace trackhdr

struct TrackHeaderLayoutInput
{
    int W = 0, H = 0;
    int number = 1;
    QString name, plays;
    QColor colour;
    int depth = 0;
    int laneKind = 0; // 0 ordinary, 1 group, 2 VCA, 3 take lane
    bool selected = false, muted = false, soloed = false, armed = false, frozen = false;
    bool hasChannel = true, hasInserts = false;
    bool isFolder = false, folderCollapsed = false;
    bool automationToggle = false, automationCollapsed = false;
    QString inputLabel;
    int listenMode = -1;
    bool listenPlate = false;
    bool simpleFace = false;
    QPixmap picture;
    QString pictureKey;
};

struct TrackHeaderParts
{
    std::array<QRect, trackhdr::PartCount> rect {};
    QPoint meterOrigin { 0, 0 };
    int channels = 2;
    int columnWidth = 4;
    int gap = 1;
    int columnHeight = 0;
    int sliderTravel = 0;
    QString nameText, playsText, inputText;
    QRect pictureRect;

    const QRect& operator[](int kind) const { return rect[std::size_t(kind)]; }
    bool has(int kind) const { return rect[std::size_t(kind)].isValid(); }
    bool operator==(const TrackHeaderParts&) const = default;
};

/** "Group", "VCA", "Take" for kinds 1..3, else empty. */
QString laneKindLabel(int laneKind);
/** The two-line layout (the one-line one for the simple face). */
TrackHeaderParts layoutTrackHeader(const TrackHeaderLayoutInput& in);
/** The one-line layout of the simple face. */
TrackHeaderParts layoutSimpleTrackHeader(const TrackHeaderLayoutInput& in);

/** "-inf dB" at or below 0.0001, else the level to one decimal: "+6.0 dB", "0.0 dB". */
QString levelText(float gain);
/** 0 at or below -60 dB (or 1e-6), 1 at +6 dB, linear in dB between. */
double meterFillFromLinear(double gain);

void paintInputChip(QPainter& p, const QRect& rect, const QString& text, bool hovered);
void paintListenChip(QPainter& p, const QRect& rect, int listenMode, bool hovered, bool plate);
void paintHeadphonesGlyph(QPainter& p, const QRectF& rect, const QColor& colour);
