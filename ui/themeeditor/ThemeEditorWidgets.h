#pragma once

// The theme editor's small painted widgets. Each paints in the current
// palette and reports user actions through callbacks; none changes the
// theme by itself. GUI thread only.

#include "ui/theme/ThemePalette.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace themeeditor {

/** A seed slider whose track shows what the seed does. */
class GradientSlider : public QWidget
{
public:
    explicit GradientSlider(QWidget* parent = nullptr);
    /** Clamps to 0..1 and repaints on a change; never calls the callback. */
    void setValue(double v);
    /** Sets the value under x and reports it. */
    void dragTo(double x, bool final);
    QRectF trackRect() const;

    std::function<QList<QColor>()> gradientSource;
    std::function<void(double value, bool final)> onValue;
    double homeValue = 0.5;
    bool plain = false;
    double value = 0.5;
    bool dragging = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** A row of segments, one of them current. */
class Segmented : public QWidget
{
public:
    Segmented(const QStringList& labels, QWidget* parent = nullptr);
    void layoutSegments();
    int segmentAt(QPoint point) const;

    std::function<void(int index)> onChange;
    QStringList labels;
    QByteArray visible;
    QList<QRect> segments;
    int current = 0;
    int hovered = -1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** A thumbnail of a starting point, painted from its own palette. */
class PresetChip : public QWidget
{
public:
    PresetChip(const QString& name, const ThemePalette& palette, QWidget* parent = nullptr);

    std::function<void()> onClick;
    QString name;
    ThemePalette palette;
    bool selected = false;
    bool hovered = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** The readability line: a tick, or the first problem with a "Show it" button. */
class ReadLine : public QWidget
{
public:
    explicit ReadLine(QWidget* parent = nullptr);
    QRect buttonRect() const { return QRect(width() - 78, 6, 70, height() - 12); }

    std::function<void()> onClick;
    QString text;
    bool buttonHovered = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** The row that shows and hides the colour list. */
class ToggleRow : public QWidget
{
public:
    explicit ToggleRow(QWidget* parent = nullptr);

    std::function<void()> onClick;
    bool open = false;
    bool hovered = false;
    QString summary;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** One colour role of the list: swatch, label, description and status. */
class ColourRow : public QWidget
{
public:
    explicit ColourRow(QWidget* parent = nullptr);
    QRect arrowRect() const { return QRect(width() - 30, 4, 24, height() - 8); }
    QString restingToolTip() const;

    std::function<void()> onClick, onReset, onEnter, onLeave;
    std::function<QColor()> colour;
    const char* key = "";
    int slot = 0;
    QString label;
    QString description;
    bool changed = false;
    bool lit = false;
    bool hovered = false;
    bool arrowHovered = false;
    bool flagged = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace themeeditor
