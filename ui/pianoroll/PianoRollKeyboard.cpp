// The roll's keyboard: keys lit by the key table, octave labels and the
// column of step-lane labels.

#include "ui/pianoroll/PianoRollChildren.h"

#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int kBlackMask = 1354; // C#, D#, F#, G#, A#
constexpr int kPianoKeySlot = 25;

enum KeyPicture { WhiteRest, WhiteLit, BlackRest, BlackLit };

// The worn skin's four key pictures, or false unless all four are ready.
bool keySkinPictures(double ratio, std::array<QPixmap, 4>& out)
{
    if (!skinparts::slotIsSkinned(kPianoKeySlot))
        return false;
    static const std::array<std::pair<const char*, const char*>, 4> kinds {
        { { "white", "rest" }, { "white", "lit" }, { "black", "rest" }, { "black", "lit" } }
    };
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const bool white = k < 2;
        skinparts::Request r;
        r.slot = kPianoKeySlot;
        r.width = white ? 32 : 24;
        r.height = white ? 24 : 12;
        r.ratio = ratio;
        r.setText("kind", kinds[k].first);
        r.setText("state", kinds[k].second);
        r.setNumber("insetLeft", 4);
        r.setNumber("insetTop", 4);
        r.setNumber("insetRight", 4);
        r.setNumber("insetBottom", 4);
        if (!r.render(out[k]))
            return false;
    }
    return true;
}

void slice(QPainter& p, const QPixmap& picture, const QRectF& target)
{
    skinparts::paintNineSlice(p, picture, target, 4, 4, 4, 4);
}

/** The theme's look asks for flat keys ("pianoKeys.style" is "flat"). */
bool flatLook()
{
    for (const LookOption& option : lookOptionTable())
        if (std::strcmp(option.key, "pianoKeys.style") == 0)
            return option.get(currentPalette().look) == 1;
    return false;
}

bool isBlack(int pitch)
{
    return pitch >= 0 && pitch <= 127 && (kBlackMask >> (pitch % 12)) & 1;
}

// Bounds of each white key in semitones within its octave.
bool whiteBounds(int cls, double& lo, double& hi)
{
    static const double bounds[12][2] = { { 0, 1.5 }, { -1, -1 }, { 1.5, 3.5 }, { -1, -1 }, { 3.5, 5.0 }, { 5.0, 6.5 },
                                          { -1, -1 }, { 6.5, 8.5 }, { -1, -1 }, { 8.5, 10.5 }, { -1, -1 }, { 10.5, 12.0 } };
    lo = bounds[cls][0];
    hi = bounds[cls][1];
    return lo >= 0;
}

QBrush gradient(double x0, double y0, double x1, double y1, std::initializer_list<std::pair<double, QColor>> stops)
{
    QLinearGradient g(x0, y0, x1, y1);
    for (const auto& [at, c] : stops)
        g.setColorAt(at, c);
    return QBrush(g);
}

} // namespace

int PianoRollKeyboardWidget::velocityShadeAlpha(int velocity)
{
    return int((1.0 - std::min(1.0, velocity / 127.0 * 0.55 + 0.45)) * 110.0);
}

void PianoRollKeyboardWidget::setLaneLabels(const QHash<int, QString>& labels, const QHash<int, QColor>& colours,
                                            bool lanesOnly)
{
    const bool only = lanesOnly && !labels.isEmpty();
    if (labels == m_labels && colours == m_labelColours && only == m_lanesOnly)
        return;
    m_labels = labels;
    m_labelColours = colours;
    m_lanesOnly = only;
    ++repaints;
    update();
}

void PianoRollKeyboardWidget::paintEvent(QPaintEvent* event)
{
    const double H = m_keyHeight;
    if (H <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect update = event->rect();
    const int a = !m_labels.isEmpty() && width() >= 79 ? width() - 78 : 0;
    const int I = width() - a;
    if (I <= 0)
        return;
    if (a > 0) {
        p.save();
        p.translate(a, 0);
        p.setClipRect(QRect(0, 0, I, height()));
    }
    const bool modelled = !flatKeys && !flatLook();
    const double M = 0.62 * I;
    const double N = std::max(H - 2, 1.0);
    const bool bevels = modelled && H >= 7;
    std::array<QPixmap, 4> skin;
    const QPaintDevice* target = p.paintEngine() && p.paintEngine()->paintDevice() ? p.paintEngine()->paintDevice() : p.device();
    const bool skinned = keySkinPictures(target ? target->devicePixelRatioF() : 1.0, skin);

    const QBrush whiteFill = modelled ? gradient(0, 0, I, 0, { { 0, QColor(240, 244, 249) }, { 0.62, QColor(216, 222, 230) },
                                                                { 0.92, QColor(191, 198, 208) }, { 1, QColor(178, 185, 196) } })
                                      : QBrush(QColor(203, 210, 216));
    const QBrush litWhite = modelled ? gradient(0, 0, I, 0, { { 0, QColor(111, 222, 255) }, { 0.55, QColor(60, 196, 244) },
                                                              { 1, QColor(42, 166, 220) } })
                                     : QBrush(QColor(60, 196, 244));
    const QBrush litBlack = modelled ? gradient(0, 0, M, 0, { { 0, QColor(139, 235, 255) }, { 0.6, QColor(69, 198, 245) },
                                                              { 1, QColor(47, 164, 222) } })
                                     : QBrush(QColor(69, 198, 245));
    const QColor lineColour = modelled ? QColor(150, 157, 168) : QColor(152, 161, 168);
    const QColor borderColour = modelled ? QColor(18, 21, 27) : QColor(20, 25, 29);
    const QColor labelColour = modelled ? QColor(18, 21, 27) : QColor(59, 68, 75);

    const QRect P(0, update.top(), I, update.height());
    const int first = std::max(0, int(P.top() / H));
    const int last = std::min(127, int((P.bottom() + 1) / H) + 1);
    auto endsRun = [](int row) { return (127 - row) % 12 == 0 || (127 - row) % 12 == 5; };
    if (skinned) {
        // Runs of white keys between the lines below the C and F rows: B down to F, E down to C.
        int top = first;
        while (top > 0 && !endsRun(top - 1))
            --top;
        while (top <= last) {
            int end = top;
            while (end < 127 && !endsRun(end))
                ++end;
            slice(p, skin[WhiteRest], QRectF(0, top * H, I, (end + 1 - top) * H));
            top = end + 1;
        }
    } else {
        p.fillRect(P, whiteFill);
    }

    auto whiteRects = [&](int pitch, double y, QRectF& narrow, QRectF& wide) {
        const double y0 = isBlack(pitch + 1) ? y - 1 : y;
        const double y1 = y + H + (isBlack(pitch - 1) ? 1 : 0);
        narrow = QRectF(0, y0, M, y1 - y0);
        double lo = 0, hi = 0;
        whiteBounds(pitch % 12, lo, hi);
        const int octave = pitch / 12;
        wide = QRectF(M, (128 - 12 * octave - hi) * H, I - M, (hi - lo) * H);
    };

    QFont labelFont = font();
    labelFont.setPixelSize(std::clamp(int(H * 0.6), 7, 11));
    for (int r = first; r <= last; ++r) {
        const int pitch = 127 - r;
        const double y = r * H;
        const double level = m_keyLevel[std::size_t(pitch)];
        const QColor shade(0, 0, 0, velocityShadeAlpha(m_velocity[std::size_t(pitch)]));
        auto litPiece = [&](const QPixmap& picture, const QRectF& target) {
            if (level > 0.001) {
                p.setOpacity(level < 0.999 ? level : 1.0);
                slice(p, picture, target);
            }
            p.setOpacity(level);
            p.fillRect(target, shade);
            p.setOpacity(1.0);
        };
        if (skinned && isBlack(pitch)) {
            const QRectF KR(0, y + 1, M, N);
            slice(p, skin[BlackRest], KR);
            if (level > 0)
                litPiece(skin[BlackLit], KR);
        } else if (skinned) {
            if (level > 0)
                litPiece(skin[WhiteLit], QRectF(0, y, I, H));
        } else if (isBlack(pitch)) {
            const QRectF KR(0, y + 1, M, N);
            if (modelled)
                p.fillRect(KR, gradient(0, 0, 0.45 * M, N, { { 0, QColor(56, 63, 75) }, { 0.38, QColor(31, 36, 45) },
                                                              { 1, QColor(10, 12, 17) } }));
            else
                p.fillRect(KR, QColor(20, 25, 29));
            if (level > 0) {
                p.setOpacity(level);
                p.fillRect(KR, litBlack);
                p.fillRect(KR, shade);
                p.setOpacity(1.0);
            }
            if (bevels) {
                p.fillRect(QRectF(0, y + 1, M, 1), QColor(86, 95, 110));
                p.fillRect(QRectF(0, y + N, M, 1), QColor(4, 5, 8));
            }
            if (modelled) {
                p.fillRect(QRectF(M - 1, y + 1, 1, N), QColor(46, 52, 62));
                p.fillRect(QRectF(M, y + 1, 2, N), QColor(0, 0, 0, 58));
                p.fillRect(QRectF(M + 2, y + 1, 2, N), QColor(0, 0, 0, 22));
            }
        } else if (level > 0) {
            QRectF narrow, wide;
            whiteRects(pitch, y, narrow, wide);
            p.setOpacity(level);
            for (const QRectF& part : { narrow, wide }) {
                p.fillRect(part, litWhite);
                p.fillRect(part, shade);
            }
            p.setOpacity(1.0);
        }
        if (pitch % 12 == 0) {
            p.setFont(labelFont);
            p.setPen(labelColour);
            p.drawText(QRectF(6, y, I - 10, H), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("C%1").arg(pitch / 12 - 1));
        }
    }

    for (int r = std::max(first - 1, 0); r <= last; ++r) {
        const int pitch = 127 - r;
        const double y = r * H;
        const int cls = pitch % 12;
        if (cls == 0 || cls == 5) {
            const double ly = std::floor(y + H);
            p.fillRect(QRectF(0, ly, I, 1), lineColour);
            if (bevels)
                p.fillRect(QRectF(0, ly + 1, I, 1), QColor(243, 246, 250));
        } else if (isBlack(pitch) && H >= 6) {
            const double ly = std::floor(y + H / 2);
            p.fillRect(QRectF(M, ly, I - M, 1), lineColour);
            if (bevels)
                p.fillRect(QRectF(M, ly + 1, I - M, 1), QColor(243, 246, 250));
        }
    }

    if (modelled)
        p.fillRect(QRect(I - 2, P.top(), 1, P.height()), QColor(120, 127, 138));
    p.fillRect(QRect(I - 1, P.top(), 1, P.height()), borderColour);

    if (modelled) {
        for (int r = first; r <= last; ++r) {
            const int pitch = 127 - r;
            const double level = m_keyLevel[std::size_t(pitch)];
            if (isBlack(pitch) || level <= 0 || (m_lanesOnly && !m_labels.contains(pitch)))
                continue;
            QRectF narrow, wide;
            whiteRects(pitch, r * H, narrow, wide);
            const QRectF edge(I - 2, narrow.top(), 1, narrow.height());
            p.setOpacity(level);
            p.fillRect(edge, litWhite);
            p.fillRect(edge, QColor(0, 0, 0, velocityShadeAlpha(m_velocity[std::size_t(pitch)])));
            p.setOpacity(1.0);
        }
    }

    if (a > 0) {
        p.restore();
        paintLaneLabels(p, update, a);
    }
}

void PianoRollKeyboardWidget::paintLaneLabels(QPainter& p, const QRect& update, int a)
{
    const QRect column(0, update.top(), a, update.height());
    if (!column.intersects(update))
        return;
    const ThemePalette& pal = currentPalette();
    p.fillRect(column, pal[PaletteRole::panelBg]);
    p.fillRect(QRect(a - 1, column.top(), 1, column.height()), pal[PaletteRole::borderSubtle]);
    const double b = m_keyHeight;
    const int first = std::max(0, int(update.top() / b));
    const int last = std::min(127, int((update.bottom() + 1) / b) + 1);
    QColor sep = pal[PaletteRole::borderSubtle];
    sep.setAlpha(110);
    for (int r = first; r <= last; ++r)
        if ((127 - r) % 12 == 0)
            p.fillRect(QRectF(0, std::floor((r + 1) * b), a - 1, 1), sep);

    const bool text = b >= 9;
    QFont nameFont = p.font();
    QFont noteFont = p.font();
    if (text) {
        nameFont = makeUiFont(std::clamp(int(0.58 * b), 8, 12), 600, true);
        noteFont = makeUiFont(std::clamp(int(0.48 * b), 7, 10), 400, true);
    }
    const int o = b >= 8 ? 1 : 0;
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int r = first; r <= last; ++r) {
        const int pitch = 127 - r;
        const QString label = m_labels.value(pitch);
        if (label.isEmpty())
            continue;
        const QColor given = m_labelColours.value(pitch);
        const QColor chip = given.isValid() ? given : QColor(69, 198, 245);
        const double level = m_keyLevel[std::size_t(pitch)];
        const QRectF CR(3, r * b + o, a - 8, b - 2 * o);
        const double radius = std::min(3.0, CR.height() / 2);
        QColor fill = chip;
        fill.setAlphaF(float(std::clamp(0.34 * level + 0.16, 0.0, 1.0)));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(CR, radius, radius);
        p.setBrush(chip);
        const double stripeRadius = std::min(1.5, radius);
        p.drawRoundedRect(QRectF(CR.left(), CR.top(), std::min(3.0, CR.width()), CR.height()), stripeRadius, stripeRadius);
        if (!text)
            continue;
        const int q = std::clamp(pitch, 0, 127);
        const QString note = QStringLiteral("%1%2").arg(QLatin1String(names[q % 12])).arg(q / 12 - 1);
        const double x0 = CR.left() + 8;
        double space = CR.right() - 4 - x0;
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF noteMetrics(noteFont);
        const double noteWidth = noteMetrics.horizontalAdvance(note);
        if (nameMetrics.horizontalAdvance(label) + x0 + 8 + noteWidth <= CR.right() - 4) {
            p.setFont(noteFont);
            p.setPen(level > 0.45 ? pal[PaletteRole::textStandard] : pal[PaletteRole::textMuted]);
            p.drawText(QRectF(x0, r * b, CR.right() - 4 - x0, b), Qt::AlignRight | Qt::AlignVCenter, note);
            space -= noteWidth + 8;
        }
        p.setFont(nameFont);
        p.setPen(level > 0.45 ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
        const QString shown = nameMetrics.elidedText(label, Qt::ElideRight, std::max(space, 0.0));
        p.drawText(QRectF(x0, r * b, std::max(space, 0.0), b), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}
