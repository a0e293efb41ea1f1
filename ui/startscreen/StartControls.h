#pragma once
// The start screen's small controls: the hover border that fades in around a
// widget, the round glyph buttons of the app bar, the wide titles and the
// tempo box; and the opacity fade that brings a page in. Every animation here
// follows the interface's timing rule: its natural length sits in the
// property "morvellanNaturalMs" and it runs 0 ms while panel animation is
// off. [[ gui_thread ]]

#include <QColor>
#include <QDoubleSpinBox>
#include <QFont>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace startpage {

/** A hover-fade record: the widget to repaint, its animation (made on first
    use) and the progress 0..1. */
struct HoverFade
{
    QWidget* owner = nullptr;
    QVariantAnimation* animation = nullptr;
    double progress = 0.0;
    double target = 0.0; // where the running animation goes
};

/** Moves the record towards 1 (hovered) or 0 over 120 ms (in) or 180 ms (out)
    times the distance left; at once while panel animation is off. */
void animate(HoverFade& fade, bool hovered);

/** A transparent overlay over `target` that draws a 1-pixel rounded outline
    in the colour, its alpha times the hover progress. */
class HoverBorderFade : public QWidget
{
public:
    HoverBorderFade(QWidget* target, double radius, std::function<QColor()> colour, bool hideWhileFocused);

    bool eventFilter(QObject* watched, QEvent* event) override;
    double progress() const { return hover.progress; }
    /** The corner radius drawn at the overlay's current size. */
    double drawnRadius() const;

    QPointer<QWidget> target;
    double radius = 0.0;
    std::function<QColor()> colour; // accent when empty
    bool hideWhileFocused = false;
    HoverFade hover;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** A round app-bar button drawing a gear (kind 0, turns 90 degrees on hover)
    or an info glyph (kind 1, glows on hover). */
class GlyphButton : public QToolButton
{
public:
    GlyphButton(int kind, int glyphSize, QWidget* parent);

    QSize sizeHint() const override;
    int kind() const { return m_kind; }
    double glow() const { return m_glow; }
    double angle() const { return m_angle; }
    QVariantAnimation* animation() const { return m_animation; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void moveTowards(double target);

    int m_kind = 0;
    int m_glyphSize = 30;
    double m_glow = 0.0;
    double m_angle = 0.0;
    QVariantAnimation* m_animation = nullptr;
};

/** A title in the wide display face, drawn in textBright. */
class WideTitle : public QWidget
{
public:
    WideTitle(const QString& text, int pixelSize, QWidget* parent);

    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
};

/** The tempo box: fixed notation without trailing zeros ("99.25", "120"). */
class TempoSpinBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double value) const override;
};

/** Fades the widget's opacity effect from 0 to 1 over 250 ms (out-cubic; 0 ms
    while panel animation is off), then runs `done`; a widget without an
    opacity effect gets one. */
void fadeInWidget(QWidget* widget, std::function<void()> done = {});

} // namespace startpage
