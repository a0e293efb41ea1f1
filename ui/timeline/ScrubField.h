#pragma once
// A value field of the clip menu: a label and a value with a unit, changed by
// dragging, by the wheel, or by typing after a click. [[ gui_thread ]]

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace clipmenu {

class ScrubField : public QWidget
{
    Q_OBJECT
public:
    ScrubField(const QString& label, double value, double minimum, double maximum, double step, int decimals,
               const QString& unit, QWidget* parent = nullptr);

    double value() const { return m_value; }
    /** Clamps to the range; notifies when the value changed. */
    void setValue(double value);
    void beginTyping();
    void finishTyping(bool commit);
    QLineEdit* editor() const { return m_editor; }

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QString m_label;
    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 1.0;
    double m_step = 0.1;
    int m_decimals = 1;
    QString m_unit;
    QPointer<QLineEdit> m_editor;
    QPointF m_pressPos;
    double m_pressValue = 0.0;
    bool m_dragged = false;
};

} // namespace clipmenu
