/*
 * Draws and edits one bounded number. Press, move and release tell a scrub from a click: three
 * pixels of travel start a drag, less opens a line edit, and a double click restores the default.
 * Dragging, wheel, typing and reset all end in setValue, which clamps, rounds and then calls
 * onChange before emitting valueChanged. m_editor is set only while typing, and the painted value
 * is left out for that time.
 */
#include "ui/timeline/ScrubField.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QEnterEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace clipmenu {

// This form takes 0 as its reset value, clamped into the range (20 for a range of 20 to 200), and
// one step for both drag and wheel.
ScrubField::ScrubField(const QString& label, double value, double minimum, double maximum, double step, int decimals,
                       const QString& unit, QWidget* parent)
    : ScrubField(parent, label, value, minimum, maximum, 0.0, step, step, decimals, unit)
{
    // The other constructor fixed the height at 28; this lowers the minimum to 24 and leaves the
    // maximum at 28.
    setMinimumSize(140, 24);
}

ScrubField::ScrubField(QWidget* parent, const QString& label, double value, double minimum, double maximum,
                       double defaultValue, double dragStep, double wheelStep, int decimals, const QString& unit)
    : QWidget(parent), m_label(label), m_min(std::min(minimum, maximum)), m_max(std::max(minimum, maximum)),
      m_dragStep(dragStep), m_wheelStep(wheelStep), m_decimals(std::max(0, decimals)), m_unit(unit)
{
    // std::clamp needs its low bound first, which is why the initialisers reorder swapped limits.
    // The starting value is clamped but not rounded, and no one is notified.
    m_value = std::clamp(value, m_min, m_max);
    m_default = std::clamp(defaultValue, m_min, m_max);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::SizeHorCursor);
}

void ScrubField::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, m_min, m_max);
    const double scale = std::pow(10.0, m_decimals);
    value = std::round(value * scale) / scale; // half away from zero
    // Compared after rounding, so a drag that stays within the same displayed decimal sends no
    // notification.
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (onChange)
        onChange(m_value);
    emit valueChanged(m_value);
}

QString ScrubField::valueText() const
{
    QString text = QString::number(m_value, 'f', m_decimals);
    if (m_value > 0.0)
        text.prepend(QLatin1Char('+'));
    if (!m_unit.isEmpty())
        text += QLatin1Char(' ') + m_unit;
    return text;
}

void ScrubField::beginTyping()
{
    if (m_editor)
        return;
    auto* edit = new QLineEdit(this);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setFont(makeUiFont(11, 500, false));
    edit->setText(QString::number(m_value, 'f', m_decimals));
    edit->setStyleSheet(expandThemeTemplate(QStringLiteral(
        "QLineEdit { background: transparent; color: ${textActive}; border: none; selection-background-color: ${accent}; }")));
    edit->setGeometry(width() / 2, 2, width() / 2 - 8, height() - 4);
    connect(edit, &QLineEdit::returnPressed, this, [this] { finishTyping(true); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { finishTyping(true); });
    m_editor = edit;
    edit->selectAll();
    edit->show();
    edit->setFocus();
    update();
}

void ScrubField::finishTyping(bool commit)
{
    if (!m_editor)
        return;
    QLineEdit* edit = m_editor;
    // Cleared before anything else: Enter raises both returnPressed and editingFinished, and
    // hiding a focused edit can raise the latter again. Those repeat calls then return at the
    // check above.
    m_editor = nullptr;
    if (commit) {
        QString text = edit->text().trimmed();
        // Accepts the text valueText() produces: with the unit dB, "+1.5 dB" is reduced to "1.5".
        // Input that is no number leaves the value alone.
        if (!m_unit.isEmpty() && text.endsWith(m_unit, Qt::CaseInsensitive))
            text.chop(m_unit.size());
        text.remove(QLatin1Char('+'));
        text = text.trimmed();
        bool ok = false;
        const double typed = text.toDouble(&ok);
        if (ok)
            setValue(typed);
    }
    edit->hide();
    // Deleted later because this may be running inside one of the edit's own signals.
    edit->deleteLater();
    update();
}

void ScrubField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette& pal = currentPalette();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, pal[PaletteRole::workspaceBg]);
    const double span = m_max - m_min;
    auto xOf = [&](double v) { return span > 0.0 ? r.left() + r.width() * (v - m_min) / span : r.left(); };
    // The bar spans from the default to the value, whichever is further left. It is at least 1.5
    // pixels wide, so a field at its default still shows a mark.
    double a = xOf(m_default);
    double b = xOf(m_value);
    if (a > b)
        std::swap(a, b);
    if (b - a < 1.5)
        b = a + 1.5;
    QColor bar = pal[PaletteRole::accent];
    bar.setAlpha(m_hovered ? 46 : 30);
    p.save();
    p.setClipPath(path);
    p.fillRect(QRectF(a, r.top(), b - a, r.height()), bar);
    p.restore();
    p.setPen(QPen(m_hovered ? pal[PaletteRole::borderActive] : pal[PaletteRole::border], 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QRectF inner = r.adjusted(10, 0, -10, 0);
    p.setFont(makeUiFont(11, 500, false));
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (!m_editor) {
        p.setPen(pal[PaletteRole::textStandard]);
        p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, valueText());
    }
}

void ScrubField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // Global position and starting value stay fixed for the whole drag. Each move is computed from
    // them, so the rounding in setValue does not build up.
    m_pressX = event->globalPosition().x();
    m_pressValue = m_value;
    m_dragged = false;
}

void ScrubField::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const double dx = event->globalPosition().x() - m_pressX;
    // Once m_dragged is set the threshold no longer applies, so coming back to the start does not
    // turn the drag into a click.
    if (!m_dragged && std::abs(dx) < 3)
        return;
    m_dragged = true;
    const double f = event->modifiers() & Qt::ShiftModifier ? 0.1 : 1.0;
    // With a drag step of 0.1, 20 pixels add 2.0, or 0.2 with Shift. Pressing Shift midway
    // rescales the whole travel, not just the rest.
    setValue(m_pressValue + dx * m_dragStep * f);
}

void ScrubField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!m_dragged)
        beginTyping();
    m_dragged = false;
}

// The first click's release has already opened the editor, so it is discarded here without
// committing. With m_pressed false, the second release does not open it again.
void ScrubField::mouseDoubleClickEvent(QMouseEvent*)
{
    if (m_editor) {
        QLineEdit* edit = m_editor;
        m_editor = nullptr;
        edit->hide();
        edit->deleteLater();
    }
    m_pressed = false;
    update();
    setValue(m_default);
}

void ScrubField::wheelEvent(QWheelEvent* event)
{
    // Integer division drops partial notches: 120 gives 1, -240 gives -2 and 60 gives 0.
    const int n = event->angleDelta().y() / 120;
    if (n != 0)
        setValue(m_value + n * m_wheelStep);
    event->accept();
}

void ScrubField::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
    if (onHover)
        onHover(true);
}

void ScrubField::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
    if (onHover)
        onHover(false);
}

} // namespace clipmenu
