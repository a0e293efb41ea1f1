#include "ui/timeline/ScrubField.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace clipmenu {

ScrubField::ScrubField(const QString& label, double value, double minimum, double maximum, double step, int decimals,
                       const QString& unit, QWidget* parent)
    : QWidget(parent), m_label(label), m_min(std::min(minimum, maximum)), m_max(std::max(minimum, maximum)),
      m_step(step), m_decimals(decimals), m_unit(unit)
{
    m_value = std::clamp(value, m_min, m_max);
    setMinimumSize(140, 24);
    setCursor(Qt::SizeHorCursor);
}

void ScrubField::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, m_min, m_max);
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit valueChanged(m_value);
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
    m_editor = nullptr;
    if (commit) {
        QString text = edit->text().trimmed();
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
    edit->deleteLater();
    update();
}

void ScrubField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ThemePalette& pal = currentPalette();
    p.fillRect(rect(), pal[PaletteRole::fieldBg]);
    p.setPen(pal[PaletteRole::textSecondary]);
    p.drawText(rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (!m_editor) {
        p.setPen(pal[PaletteRole::textActive]);
        const QString shown = QString::number(m_value, 'f', m_decimals) + (m_unit.isEmpty() ? QString() : QLatin1Char(' ') + m_unit);
        p.drawText(rect().adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, shown);
    }
}

void ScrubField::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position();
    m_pressValue = m_value;
    m_dragged = false;
}

void ScrubField::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double dx = event->position().x() - m_pressPos.x();
    if (!m_dragged && std::abs(dx) < 3)
        return;
    m_dragged = true;
    setValue(m_pressValue + std::round(dx / 4.0) * m_step);
}

void ScrubField::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragged)
        beginTyping();
    m_dragged = false;
}

void ScrubField::wheelEvent(QWheelEvent* event)
{
    const int n = event->angleDelta().y() / 120;
    if (n != 0)
        setValue(m_value + n * m_step);
    event->accept();
}

} // namespace clipmenu
