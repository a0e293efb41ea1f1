#pragma once
// A value field of the clip menu: a label and a value with a unit, changed by
// dragging, by the wheel, or by typing after a click. [[ gui_thread ]]

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace clipmenu {

class ScrubField : public QWidget
{
    Q_OBJECT
public:
    ScrubField(const QString& label, double value, double minimum, double maximum, double step, int decimals,
               const QString& unit, QWidget* parent = nullptr);
    /** The clip menu's field: a reset value, a step per pixel dragged and one per wheel notch. */
    ScrubField(QWidget* parent, const QString& label, double value, double minimum, double maximum,
               double defaultValue, double dragStep, double wheelStep, int decimals, const QString& unit);

    std::function<void(double)> onChange;
    std::function<void(bool)> onHover;

    double value() const { return m_value; }
    /** Clamps to the range and rounds to the decimals; notifies when the value changed. */
    void setValue(double value);
    void beginTyping();
    void finishTyping(bool commit);
    QLineEdit* editor() const { return m_editor; }
    bool hovered() const { return m_hovered; }
    /** The value in the field's own words: "+1.5 dB". */
    QString valueText() const;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_label;
    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 1.0;
    double m_default = 0.0;
    double m_dragStep = 0.1;
    double m_wheelStep = 0.1;
    int m_decimals = 1;
    QString m_unit;
    QPointer<QLineEdit> m_editor;
    double m_pressX = 0.0;
    double m_pressValue = 0.0;
    bool m_pressed = false;
    bool m_dragged = false;
    bool m_hovered = false;
};

} // namespace clipmenu
