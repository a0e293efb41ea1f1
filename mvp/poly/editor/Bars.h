/*
 * Declares the widgets of the editor's two strips and the icon painters their buttons can carry. A
 * BarButton does not know the editor: what a click does reaches it as a callback, and its looks
 * come in through setters. The bars hold the PolyEditor pointer and hand out their buttons by
 * name. The scope and the meter borrow a PolyPlugin for the length of one call and keep what they
 * show in their own members.
 */
#pragma once
/*
 * The editor's bars: BarButton (owner-drawn push button with an optional
 * line icon, a 120 ms hover fade and an active look), TopBar (the playing
 * sound, stepping, A/B compare, Random, Save, Init), BottomBar (octave, Hold,
 * Fixed velocity, Bend, Panic, voice count) with ScopeView and MeterView.
 * GUI thread.
 */

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QTimer;

namespace mpoly {

class PolyEditor;
class PolyPlugin;

using IconPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

namespace icons {
// These functions have the signature of IconPainter, so a name can be passed as a button's icon
// without a wrapper.
void leftChevron(QPainter&, const QRectF&, const QColor&);
void rightChevron(QPainter&, const QRectF&, const QColor&);
void list(QPainter&, const QRectF&, const QColor&);
void die(QPainter&, const QRectF&, const QColor&);
void save(QPainter&, const QRectF&, const QColor&);
void reset(QPainter&, const QRectF&, const QColor&);
void stop(QPainter&, const QRectF&, const QColor&);
void cross(QPainter&, const QRectF&, const QColor&);
void expand(QPainter&, const QRectF&, const QColor&);
void collapse(QPainter&, const QRectF&, const QColor&);
} // namespace icons

class BarButton final : public QWidget {
public:
    // The default icon is an empty function, which means no icon; it has to be tested before a
    // call, because calling an empty std::function throws.
    BarButton(QWidget* parent, QString text, std::function<void()> action, IconPainter icon = {});

    QString text() const { return text_; }
    void setText(const QString& text);
    void setActive(bool active);
    bool isActive() const { return active_; }
    // Only stores the colour, while setIcon also asks for a repaint, so a visible button takes the
    // new accent at its next paint.
    void setAccent(const QColor& c) { accent_ = c; }
    void setSecondaryAction(std::function<void(QPoint)> action) { secondary_ = std::move(action); }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void setIcon(IconPainter icon)
    {
        icon_ = std::move(icon);
        update();
    }
    /** Normal and hovered fill, border and text, and the corner radius. */
    void setColours(QColor fill, QColor fillHover, QColor border, QColor borderHover, QColor text, QColor textHover,
                    double radius);
    int preferredWidth() const;
    double hoverAmount() const { return hover_; }
    void hoverStep();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHoverTarget(double target);

    QString text_;
    std::function<void()> action_;
    std::function<void(QPoint)> secondary_;
    IconPainter icon_;
    QTimer* timer_;
    double hover_ = 0, hoverTarget_ = 0, lastStep_ = 0;
    QColor accent_ { 0xf0, 0xa6, 0xcc };
    // Both default fills have the same RGB (0x24, 0x1e, 0x28 is 36, 30, 40) and differ only in
    // opacity, 150 against 255.
    QColor fill_ { 36, 30, 40, 150 }, fillHover_ { 0x24, 0x1e, 0x28 };
    // borderHover_ starts as an invalid QColor, so isValid() is false until setColours supplies
    // one.
    QColor border_ { 0x3a, 0x32, 0x40 }, borderHover_;
    QColor textColour_ { 0x9e, 0x94, 0xa6 }, textHover_ { 0xee, 0xe8, 0xf0 };
    double radius_ = 7;
    bool active_ = false;
    bool pressed_ = false;
};

class TopBar final : public QWidget {
public:
    explicit TopBar(PolyEditor* editor);
    void layoutButtons();
    BarButton* button(const QString& name) const;
    QRect nameArea() const { return nameArea_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    PolyEditor* editor_;
    // The pointers are plain, so the vector does not delete the widgets.
    std::vector<std::pair<QString, BarButton*>> buttons_;
    // A default QRect contains no point, so a hit test before the first layout finds nothing.
    QRect nameArea_;
};

class ScopeView final : public QWidget {
public:
    explicit ScopeView(QWidget* parent);
    void capture(PolyPlugin& plugin);
    // Refers to the view's own buffer; copy it to keep the values past the next capture.
    const std::vector<float>& samples() const { return samples_; }
    float gain() const { return gain_; }
    bool idle() const { return idle_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<float> samples_;
    // -1 cannot be an index, so the start state differs from a real position of 0.
    int lastWrite_ = -1;
    double lastCapture_ = 0;
    bool idle_ = true;
    float gain_ = 1.f;
};

// The update(PolyPlugin&) declared here hides QWidget's update overloads, so a plain repaint
// request inside this class must be written QWidget::update().
class MeterView final : public QWidget {
public:
    explicit MeterView(QWidget* parent);
    /** Takes the plug-in's peaks and lets the display fall. */
    void update(PolyPlugin& plugin);
    // The channel must be 0 or 1, the bounds of shown_.
    float shown(int channel) const { return shown_[channel]; }
    /** Lit segments (of 24) for a level in dB. */
    static int litSegments(float db);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // These are levels in dB, so silence is a large negative number and not 0.
    float shown_[2] = { -90.f, -90.f };
    double lastUpdate_ = 0;
};

class BottomBar final : public QWidget {
public:
    explicit BottomBar(PolyEditor* editor);
    void layoutButtons();
    void refreshMeters();
    BarButton* button(const QString& name) const;
    ScopeView* scope() const { return scope_; }
    MeterView* meter() const { return meter_; }
    int voiceCount() const { return voices_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    PolyEditor* editor_;
    std::vector<std::pair<QString, BarButton*>> buttons_;
    ScopeView* scope_;
    MeterView* meter_;
    QRect keysLabel_, range_, voicesLabel_, voiceCount_, outputLabel_;
    int voices_ = 0;
};

} // namespace mpoly
