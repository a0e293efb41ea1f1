/*
 * Draws a horizontal slider and turns mouse input into tuning values from 0 to 1 for a
 * ClipPitchView. A press grabs the handle or chooses a value, moves update it, and the release
 * sends the last value again with the flag set to true. While pressed, the slider shows its own
 * value; otherwise it reads the view's. Without a view or notes it is dimmed and ignores presses.
 */
#include "ui/editors/clipeditor/TuneSlider.h"

#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

bool hasNotes(const QPointer<ClipPitchView>& view)
{
    return view && !view->notes.empty();
}

} // namespace

TuneSlider::TuneSlider(ClipPitchView* v, QWidget* parent)
    : QWidget(parent)
    , view(v)
{
    setMinimumWidth(230);
    setMaximumWidth(440);
    setFixedHeight(32);
    setObjectName(QStringLiteral("TuneSlider"));
    setStyleSheet(QStringLiteral("#TuneSlider { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Tunes the selected notes, or the whole clip when none is selected"));
}

TuneSlider::~TuneSlider() = default;

double TuneSlider::xForValue(double v) const
{
    // The track is inset 30 px on both sides: at width 230 it spans 170 px, so 0.5 lies at x 115.
    return 30.0 + (width() - 60.0) * v;
}

double TuneSlider::valueForX(double x) const
{
    const double v = std::clamp((x - 30.0) / std::max(1.0, width() - 60.0), 0.0, 1.0);
    // At width 230 the snap reaches 0.025 * 170 = 4.25 px to either side of the middle.
    return std::fabs(v - 0.5) <= 0.025 ? 0.5 : v;
}

double TuneSlider::shownValue(bool* mixed) const
{
    if (mixed)
        *mixed = false;
    if (pressed)
        return value;
    return hasNotes(view) ? view->tuneAmount(mixed) : 0.0;
}

void TuneSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !hasNotes(view))
        return;
    pressed = true;
    changed = false;
    stopClicked = false;
    grabOffset = 0.0;
    const double x = e->position().x();
    double chosen;
    if (e->position().y() < 18.0) {
        stopClicked = true;
        const double f = x / std::max(1, width());
        // Goes by the fraction of the full width, not of the track: at width 400, x 90 gives 0.225
        // and so picks 0.0.
        chosen = f < 0.25 ? 0.0 : (f > 0.75 ? 1.0 : 0.5);
    } else {
        const double shown = view->tuneAmount();
        // Near the handle the press just grabs it: the offset keeps it from jumping to the
        // pointer, and changed stays false, so a release without a drag applies nothing.
        if (std::fabs(x - xForValue(shown)) <= 10.0) {
            value = shown;
            grabOffset = x - xForValue(shown);
            update();
            return;
        }
        chosen = valueForX(x);
    }
    value = chosen;
    changed = true;
    view->applyTuneValue(value, false);
    update();
}

void TuneSlider::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed || stopClicked || !hasNotes(view))
        return;
    const double v = valueForX(e->position().x() - grabOffset);
    // Skips repeats, as when the pointer moves on past an end or within the snap zone.
    if (v == value)
        return;
    value = v;
    changed = true;
    view->applyTuneValue(value, false);
    update();
}

void TuneSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressed = false;
    // The view may be destroyed during a drag, which leaves the QPointer null.
    if (changed && view)
        view->applyTuneValue(value, true);
    changed = false;
    update();
}

void TuneSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!hasNotes(view))
        p.setOpacity(0.45);
    bool mixed = false;
    const double v = shownValue(&mixed);
    const int w = width();
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::sliderGroove));
    p.drawRoundedRect(QRectF(30, 8, w - 60, 4), 2, 2);
    p.setBrush(role(PaletteRole::sliderFill));
    p.drawRoundedRect(QRectF(30, 8, xForValue(v) - 30, 4), 2, 2);
    p.fillRect(QRectF(std::floor((w - 60) / 2.0 + 30), 4, 1, 12), role(PaletteRole::border));
    const QColor bright = role(PaletteRole::textBright), panel = role(PaletteRole::panelBg);
    p.setPen(QPen(mixed ? bright : panel, 1.5));
    p.setBrush(mixed ? panel : bright);
    p.drawEllipse(QPointF(xForValue(v), 10), 7, 7);
    p.setFont(makeUiFont(10, 500, true));
    const struct { double at; const char* name; } stops[] = { { 0.0, "As sung" }, { 0.5, "In tune" }, { 1.0, "Straight" } };
    for (const auto& s : stops) {
        // Slightly wider than the 0.025 snap, so a value close to a stop still lights its label; a
        // mixed state lights none.
        const bool lit = !mixed && std::fabs(v - s.at) <= 0.03;
        p.setPen(role(lit ? PaletteRole::textBright : PaletteRole::textMuted));
        p.drawText(QRectF(xForValue(s.at) - 30, 19, 60, 13), Qt::AlignCenter, QString::fromLatin1(s.name));
    }
}
