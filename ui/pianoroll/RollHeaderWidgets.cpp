#include "ui/pianoroll/RollHeaderWidgets.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

FnEventFilter::FnEventFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> f)
    : QObject(parent), fn(std::move(f))
{
}

bool FnEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    return fn ? fn(watched, event) : false;
}

// ---- capture button ----

RollCaptureButton::RollCaptureButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(30, 26);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    pollTimer.setInterval(250);
    QObject::connect(&pollTimer, &QTimer::timeout, this, [this] { poll(); });
}

void RollCaptureButton::poll()
{
    const bool open = windowOpen ? windowOpen() : false;
    const bool fresh = hasNew ? hasNew() : false;
    if (open == isWindowOpen && fresh == isNew)
        return;
    isWindowOpen = open;
    isNew = fresh;
    ++repaints;
    update();
}

void RollCaptureButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    pollTimer.start();
}

void RollCaptureButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    pollTimer.stop();
}

void RollCaptureButton::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(underMouse() || isWindowOpen ? pal[PaletteRole::accent] : pal[PaletteRole::borderSubtle], 1));
    p.setBrush(isWindowOpen ? pal[PaletteRole::buttonActiveBg] : pal[PaletteRole::buttonBg]);
    p.drawRoundedRect(r, 5, 5);
    // A small record ring; filled while something new waits.
    const QPointF c = r.center();
    p.setPen(QPen(pal[PaletteRole::textSecondary], 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 6, 6);
    if (isNew) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::danger]);
        p.drawEllipse(c, 3.5, 3.5);
    }
}

// ---- instrument window and options buttons ----

RollEditorButton::RollEditorButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
}

void RollEditorButton::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hot = isEnabled() && underMouse();
    p.setPen(QPen(hot ? pal[PaletteRole::accent] : pal[PaletteRole::borderSubtle], 1));
    p.setBrush(pal[PaletteRole::buttonBg]);
    p.drawRoundedRect(r, 5, 5);
    // A small window.
    const QColor ink = isEnabled() ? pal[PaletteRole::textSecondary] : pal[PaletteRole::textMuted];
    const QRectF w = QRectF(0, 0, 12, 10).translated(r.center() - QPointF(6, 5));
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(w, 1.5, 1.5);
    p.drawLine(QPointF(w.left(), w.top() + 3), QPointF(w.right(), w.top() + 3));
}

RollOptionsButton::RollOptionsButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("\u2026"));
}

// ---- instrument delegate ----

RollInstrumentDelegate::RollInstrumentDelegate(QAbstractItemDelegate* in, QObject* combo)
    : QAbstractItemDelegate(combo), inner(in), box(combo)
{
    if (inner)
        inner->setParent(this);
}

// ---- track chooser ----

void TrackBox::showPopup()
{
    if (beforePopup)
        beforePopup();
    QComboBox::showPopup();
}
