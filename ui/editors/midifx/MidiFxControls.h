#pragma once
// The small painted controls of a MIDI effect card's body: a relative value
// bar, a segmented choice and a drop-down picker. A control never changes the
// effect: it reports the user's choice, and the card's sync brings the new
// value back (without any report). [[ gui_thread ]]

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace midifxui {

/** A new key for one drag: the process-wide drag counter + 1. */
std::uint64_t nextDragKey();

/** The shared menu sheet of the panel's add menu and the pickers, as a template. */
QString menuTemplate(const QString& itemPadding);

class ValueBar : public QWidget
{
public:
    ValueBar(double minimum, double maximum, QWidget* parent = nullptr);

    /** Stores and reports (value, key) unless the value is already shown. */
    void setValueFromUser(double value, std::uint64_t mergeKey);
    /** Sync: stores without reporting; repaints only on a change. */
    void showValue(double value);
    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    std::uint64_t gestureKey() const { return m_gestureKey; }
    QString text() const;

    std::function<QString(double)> format;
    std::function<void(double, std::uint64_t)> changed;
    double resetValue = 0.0;
    bool centred = false;
    double origin = 0.0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_minimum;
    double m_maximum;
    double m_value = 0.0;
    double m_pressX = 0.0;
    double m_valueAtPress = 0.0;
    std::uint64_t m_gestureKey = 0;
};

class Segmented : public QWidget
{
public:
    Segmented(const QStringList& labels, QWidget* parent = nullptr);

    QList<QRectF> segmentRects() const;
    /** Sync: -1 selects nothing; repaints only on a change. */
    void setCurrent(int index);
    int current() const { return m_current; }
    const QStringList& labels() const { return m_labels; }

    std::function<void(int)> chosen;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_labels;
    int m_current = -1;
};

class Picker : public QWidget
{
public:
    Picker(const QStringList& items, QWidget* parent = nullptr);

    /** Stores both and repaints; reports nothing. */
    void setCurrent(int index, const QString& fallback);
    int current() const { return m_current; }
    QString text() const;
    const QStringList& items() const { return m_items; }

    std::function<void(int)> chosen;
    /** Seam: runs the menu and returns the chosen index (-1 none); null runs a QMenu. */
    static std::function<int(Picker&, const QStringList& items, int current)>& menuRunner();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_items;
    int m_current = -1;
    QString m_fallback;
};

} // namespace midifxui
