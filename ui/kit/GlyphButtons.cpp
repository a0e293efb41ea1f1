/*
 * Paints two kinds of icon button in palette colours. An ordinary QAbstractButton is taken over by
 * install, which attaches a Painter as an event filter that does all the painting; PageButton
 * keeps Qt's own painting, feeds it tinted icons and draws only a plate beneath. Painter reads the
 * palette at each paint, whereas PageButton holds coloured pixmaps that renderIcons must rebuild
 * after a palette change.
 */
#include "ui/kit/GlyphButtons.h"

#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace

namespace glyphbutton {

Painter::Painter(QAbstractButton* b, const QString& g, int s, std::uint8_t t, bool checked)
    : QObject(b)
    , button(b)
    , glyph(g)
    , size(s)
    , tint(t)
    , showChecked(checked)
{
}

Painter::~Painter() = default;

bool Painter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != button || event->type() != QEvent::Paint)
        return false;
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = button->isEnabled();
    const bool pressed = button->isDown();
    // A button held down from the keyboard has no pointer over it, yet still gets the hover look.
    const bool hovered = button->underMouse() || pressed;
    QColor plate, ink;
    // The order of the tests is the precedence: disabled beats all else, a danger hover beats
    // checked, and checked beats a plain hover.
    if (!enabled) {
        ink = role(PaletteRole::iconInkDisabled);
    } else if (tint == Danger && hovered) {
        plate = role(PaletteRole::danger);
        plate.setAlpha(40);
        ink = role(PaletteRole::danger);
    } else if (showChecked && button->isCheckable() && button->isChecked()) {
        plate = role(PaletteRole::iconOnPlate);
        ink = role(PaletteRole::iconOnInk);
    } else if (hovered) {
        plate = role(PaletteRole::iconHoverPlate);
        ink = role(PaletteRole::iconInkHover);
    } else {
        ink = role(PaletteRole::iconInk);
    }
    // A plate that no branch set is an invalid QColor, so disabled and resting buttons get no
    // background.
    if (plate.isValid()) {
        if (pressed)
            plate = mixColorsWithAlpha(plate, role(PaletteRole::textBright), 0.08);
        const QRectF r = QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A 10 by 10 button gives 9 / 2 = 4.5; a 24 by 24 one is held at 6.
        const double radius = std::min(std::min(r.width(), r.height()) / 2, 6.0);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(r, radius, radius);
    }
    paintIcon(p, QRectF(button->rect()), glyph, size, ink);
    // Returning true ends the event here, so the button's own paintEvent does not run and draw
    // over the glyph.
    return true;
}

void install(QAbstractButton* button, const QString& glyph, int size, std::uint8_t tint, bool showChecked)
{
    if (!button)
        return;
    button->setText(QString());
    button->setAttribute(Qt::WA_Hover);
    // The button is the painter's QObject parent, so the painter is deleted along with it.
    auto* painter = new Painter(button, glyph, size, tint, showChecked);
    button->installEventFilter(painter);
    button->setProperty("glyphButton", QVariant::fromValue(static_cast<QObject*>(painter)));
    button->update();
}

} // namespace glyphbutton

namespace pagebutton {

PageButton::PageButton(QWidget* parent)
    : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

PageButton::~PageButton() = default;

void PageButton::renderIcons()
{
    // The pixmaps keep the path, size and colours of this moment; a change to one of them needs
    // another call.
    const auto renderer = cachedSvgRenderer(svgPath);
    const int px = iconSize().width();
    auto make = [&](const QColor& colour) {
        QIcon icon;
        for (double ratio : {1.0, 2.0}) {
            const QPixmap pixmap = renderTintedSvg(renderer.get(), px, ratio, colour);
            if (!pixmap.isNull())
                icon.addPixmap(pixmap);
        }
        return icon;
    };
    normalIcon = make(role(PaletteRole::iconInk));
    hoverIcon = make(role(PaletteRole::iconInkHover));
    activeIcon = make(role(PaletteRole::iconOnInk));
    hovered = underMouse();
    applyIconRule();
}

void PageButton::applyIconRule()
{
    // With another icon set an active button keeps its normal or hover icon, and only the plate
    // can mark it.
    if (active && theme::lookTestHolds(u"icons.set=line"))
        setIcon(activeIcon);
    else
        setIcon(hovered ? hoverIcon : normalIcon);
}

void PageButton::setActive(bool on)
{
    active = on;
    applyIconRule();
    update();
}

void PageButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    applyIconRule();
    QWidget::enterEvent(event);
}

void PageButton::leaveEvent(QEvent* event)
{
    hovered = false;
    applyIconRule();
    QWidget::leaveEvent(event);
}

void PageButton::hideEvent(QHideEvent* event)
{
    // Keeps the button from coming back with the hover look when it is shown again away from the
    // pointer.
    hovered = false;
    applyIconRule();
    QWidget::hideEvent(event);
}

void PageButton::changeEvent(QEvent* event)
{
    if ((event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        && !iconName.isEmpty())
        renderIcons();
    QAbstractButton::changeEvent(event);
}

void PageButton::paintEvent(QPaintEvent* event)
{
    QColor plate;
    if (active && activePlate)
        plate = role(PaletteRole::iconOnPlate);
    else if (hovered && hoverPlate)
        plate = role(PaletteRole::iconHoverPlate);
    // The painter lives in this block so that it is closed before the base class opens its own on
    // the same widget, and the icon then lands on top of the plate.
    if (plate.isValid()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    QPushButton::paintEvent(event);
}

} // namespace pagebutton
