/*
 * Builds the small themed widgets of the window's shell. Colours are read from the current palette
 * at paint time, while the tool window hands style templates to applyThemeTemplate once, in its
 * constructor. The two splitter classes exist to create their own handle type. The widgets share
 * no state with each other: each event handler updates its own fields (hover, press, drag offset,
 * animation value), and the paint or placement code reads them back. Handlers call the Qt base
 * class unless they have accepted the event themselves, so normal button, splitter and window
 * behaviour still runs.
 */
#include "ui/mainwindow/layout/ShellWidgets.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSizeGrip>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

// Mixes two colours channel by channel, rounding to the nearest integer: a red of 100 against 200
// at t = 0.25 gives 125. The alpha of both inputs is dropped, so the result is opaque. Keep t
// within 0 to 1, or a channel can leave the 0 to 255 range.
QColor blend(const QColor& a, const QColor& b, double t)
{
    auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

} // namespace

// ---- Splitters ----

GripSplitterHandle::GripSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
    // Without this attribute Qt sends no HoverEnter or HoverLeave, and event() would never set
    // `hovered`.
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Drag to resize"));
}

// Only records state for paintEvent(). Each event still goes on to the base class, which does the
// actual dragging of the splitter.
bool GripSplitterHandle::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter: hovered = true; update(); break;
    case QEvent::HoverLeave: hovered = false; update(); break;
    case QEvent::MouseButtonPress: pressed = true; update(); break;
    case QEvent::MouseButtonRelease: pressed = false; update(); break;
    default: break;
    }
    return QSplitterHandle::event(event);
}

void GripSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), role(PaletteRole::panelBgAlt));
    QColor line = role(PaletteRole::border);
    line.setAlpha(200);
    p.fillRect(QRect(0, 0, width(), 1), line);
    p.setPen(Qt::NoPen);
    // `pressed` counts as well as `hovered`, so the accent colour stays while a drag carries the
    // pointer off the handle.
    p.setBrush(pressed || hovered ? role(PaletteRole::accent) : role(PaletteRole::textMuted));
    const int y = height() / 2 - 1;
    for (int i = -1; i <= 1; ++i)
        p.drawRoundedRect(QRectF(width() / 2 - 7 + 12 * i, y, 14, 2), 1, 1);
}

QSplitterHandle* GripSplitter::createHandle() { return new GripSplitterHandle(orientation(), this); }

// The base class must run first: it decides whether the handle is in Qt's thin mode, shown by
// WA_MouseNoMask, and sets the mask from the contents rectangle. An empty mask() means the widget
// is not masked at all, so a one-pixel region is set instead. Because of WA_MouseNoMask the mouse
// ignores that mask and can still grab the whole handle.
void SeamSplitterHandle::resizeEvent(QResizeEvent* event)
{
    QSplitterHandle::resizeEvent(event);
    if (testAttribute(Qt::WA_MouseNoMask) && mask().isEmpty() && width() > 0 && height() > 0)
        setMask(QRegion(0, 0, 1, 1));
}

QSplitterHandle* SeamSplitter::createHandle() { return new SeamSplitterHandle(orientation(), this); }

// ---- Add-track footer ----

AddTrackFooterButton::AddTrackFooterButton(QWidget* parent)
    : QPushButton(QStringLiteral("+ Add Track"), parent)
{
    setObjectName(QStringLiteral("AddTrackButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Promises Qt that paintEvent() covers every pixel, so nothing is erased beforehand. The
    // full-rectangle fill at the start of paintEvent() keeps that promise, including the corners
    // outside the rounded shape.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hoverAnimation = new QVariantAnimation(this);
    hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // While the animation runs, this is what moves `hoverValue`; paintEvent() only reads it.
    connect(hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverValue = v.toDouble();
        update();
    });
}

// Starts from the current value, not from the far end, so reversing halfway does not jump. The
// time shrinks with the distance left: leaving at hoverValue 0.5 with 170 ms per unit takes 85 ms.
// With panel animation turned off the value is set at once.
void AddTrackFooterButton::animateHover(double target, int msPerUnit)
{
    hoverAnimation->stop();
    if (!uiprefs::current().animatePanels) {
        hoverValue = target;
        update();
        return;
    }
    // At least 1 ms, also when the value is already at the target and the distance is zero.
    const int ms = std::max(1, static_cast<int>(std::lround(msPerUnit * std::abs(target - hoverValue))));
    hoverAnimation->setDuration(ms);
    hoverAnimation->setStartValue(hoverValue);
    hoverAnimation->setEndValue(target);
    hoverAnimation->start();
}

void AddTrackFooterButton::enterEvent(QEnterEvent* event)
{
    animateHover(1.0, 110);
    QPushButton::enterEvent(event);
}

void AddTrackFooterButton::leaveEvent(QEvent* event)
{
    animateHover(0.0, 170);
    QPushButton::leaveEvent(event);
}

// A button hidden under the pointer should not come back highlighted, so the animation is stopped
// before the value is reset; a running one would overwrite the zero.
void AddTrackFooterButton::hideEvent(QHideEvent* event)
{
    hoverAnimation->stop();
    hoverValue = 0.0;
    QPushButton::hideEvent(event);
}

void AddTrackFooterButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A disabled button is drawn at rest even if hoverValue is still above zero.
    const double t = isEnabled() ? hoverValue : 0.0;
    p.fillRect(rect(), role(PaletteRole::workspaceBg));
    p.setRenderHint(QPainter::Antialiasing);
    const float token = currentPalette().shape[shapeTokenIndex(u"radius.control")];
    // A negative token means the theme gives no radius and 6 is used. Zero is a valid value and
    // gives square corners.
    const double radius = token >= 0 ? token : 6.0;
    const bool kitLook = !kitStyleDisabled() && theme::lookTestHolds(u"controls.style=kit");
    QFont font = makeUiFont(12, 500, false);
    p.setFont(font);
    QRectF textRect = rect();
    QColor ink;
    // The plain look has a dashed outline and shows a press by moving the text down one pixel. The
    // other look has no outline and shows a press through the fill colour.
    if (!kitLook) {
        QPen pen(blend(role(PaletteRole::border), role(PaletteRole::accent), t), 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(blend(role(PaletteRole::surfaceRaised), role(PaletteRole::hoverBg), t));
        // The half-pixel inset centres the 1 px pen on whole pixels; on the bare rectangle half of
        // the line would be clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        ink = isEnabled() ? blend(role(PaletteRole::textSecondary), role(PaletteRole::accent), t)
                          : role(PaletteRole::textMuted);
        if (isDown())
            textRect.translate(0, 1);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? role(PaletteRole::buttonPressed)
                            : blend(role(PaletteRole::buttonBg), role(PaletteRole::buttonHover), t));
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        ink = isEnabled() ? blend(role(PaletteRole::textStandard), role(PaletteRole::textBright), t)
                          : role(PaletteRole::textMuted);
    }
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignCenter, text());
}

// ---- Tool window ----

DawToolWindow::DawToolWindow(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DawToolWindow"));
    setWindowTitle(title);
    // On macOS tool windows disappear when the application loses focus; this attribute keeps the
    // window visible.
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    // controlsKitSwitch receives two variants of each style here and below, so a change meant for
    // both looks has to be made in both strings.
    applyThemeTemplate(this, controlsKitSwitch(
        QStringLiteral("#DawToolWindow { background: ${panelBg}; border: 1px solid ${popupEdge}; }")
            + expandSkinMarkup("panel.frame", QStringLiteral("#DawToolWindow"), QString(), QStringLiteral("1,1,1,1"),
                               { { QString(), QStringLiteral("rest") } }, QStringLiteral("kind=toolWindow"), QString(),
                               QString()),
        QStringLiteral("#DawToolWindow { background: ${panelBg}; border: 1px solid ${border}; }")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("DawToolTitleBar"));
    titleBar->setFixedHeight(26);
    // Makes the plain QWidget paint the background given by its style sheet.
    titleBar->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(titleBar, controlsKitSwitch(
        QStringLiteral("#DawToolTitleBar { background: ${titleBarBg}; border-bottom: 1px solid ${borderSubtle}; }"),
        QStringLiteral("#DawToolTitleBar { background: ${panelBgAlt}; border-bottom: 1px solid ${border}; }")));
    auto* row = new QHBoxLayout(titleBar);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);
    titleLabel = new QLabel(title, titleBar);
    applyThemeTemplate(titleLabel, controlsKitSwitch(
        QStringLiteral("color: ${textBright}; background: transparent; font-size: 12px; font-weight: 500;"),
        QStringLiteral("color: ${textBright}; background: transparent; font-size: 11px; font-weight: bold;")));
    row->addWidget(titleLabel, 1);

    auto* close = new QToolButton(titleBar);
    close->setObjectName(QStringLiteral("DawToolClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setFixedSize(22, 20);
    glyphbutton::install(close, QStringLiteral("ui.close"), 16, glyphbutton::Normal, false);
    const QString quietExtra = QStringLiteral("font-size: 11px; padding: 0px;");
    // The two-argument arg() fills each %1 with the selector and %2 with the extra rules in a
    // single pass. It applies to the first literal only, not to the skin markup appended after it.
    applyThemeTemplate(close, controlsKitSwitch(
        QStringLiteral("%1 { background-color: transparent; color: ${textSecondary}; border: ${border.width|1px} solid "
                       "transparent; border-radius: ${radius.control|5px}; %2 }%1:hover { background-color: "
                       "${buttonBg}; border-color: ${buttonBg}; color: ${textBright}; }%1:pressed { background-color: "
                       "${buttonHover}; border-color: ${buttonHover}; }%1:disabled { color: ${textMuted}; }")
                .arg(QStringLiteral("QToolButton"), quietExtra)
            + kit::skinStates("control.quiet", QStringLiteral("QToolButton"), QString(), quietExtra),
        QStringLiteral("QToolButton { border: none; border-radius: 3px; background: transparent;  color: "
                       "${textSecondary}; font-size: 11px; font-weight: bold; }QToolButton:hover { background: "
                       "${hoverBg}; color: ${textBright}; }")));
    // close() hides the window without deleting it, since WA_DeleteOnClose is not set here; the
    // same object can be shown again.
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    row->addWidget(close);
    layout->addWidget(titleBar);

    content = new QWidget(this);
    content->setObjectName(QStringLiteral("DawToolContent"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addWidget(content, 1);
}

// Turning it off before it was ever on creates nothing, and later switches reuse the one grip.
// `resizable` must be set before placeSizeGrip(), which returns early while it is false.
void DawToolWindow::setResizable(bool on)
{
    if (on && !sizeGrip) {
        sizeGrip = new QSizeGrip(this);
        sizeGrip->setFixedSize(14, 14);
    }
    if (sizeGrip)
        sizeGrip->setVisible(on);
    resizable = on;
    placeSizeGrip();
}

// The grip belongs to no layout, so it is placed by hand here and again on each resize. In a 300 x
// 200 window the 14 px grip goes to (284, 184), two pixels from both edges. raise() keeps it above
// the content that fills the same corner.
void DawToolWindow::placeSizeGrip()
{
    if (!resizable || !sizeGrip)
        return;
    sizeGrip->move(width() - sizeGrip->width() - 2, height() - sizeGrip->height() - 2);
    sizeGrip->raise();
}

void DawToolWindow::mousePressEvent(QMouseEvent* event)
{
    // The title bar is a direct child, so its geometry is already in this window's coordinates.
    // Presses on the bar or its label reach this handler because those widgets ignore them; the
    // close button takes its own.
    if (event->button() == Qt::LeftButton && titleBar && titleBar->geometry().contains(event->position().toPoint())) {
        dragging = true;
        // Remembers where the window was gripped, in global coordinates. Gripped at (410, 305)
        // with the window at (400, 300), the offset is (10, 5); moving the pointer to (510, 405)
        // then puts the window at (500, 400).
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DawToolWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The button state is checked too, so a release that never arrived does not leave the window
    // stuck to the pointer.
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DawToolWindow::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void DawToolWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSizeGrip();
}

// ---- New-pattern strip button ----

PatternNewStripButton::PatternNewStripButton(QWidget* parent)
    : QPushButton(QStringLiteral("New Pattern"), parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The parent is looked up by object name on each call, so the hint follows the button when it is
// moved.
QSize PatternNewStripButton::sizeHint() const
{
    if (parentWidget() && parentWidget()->objectName() == QLatin1String("PatternsHeaderZone"))
        return { 160, 32 };
    return QPushButton::sizeHint();
}

bool PatternNewStripButton::event(QEvent* event)
{
    switch (event->type()) {
    // Sent after the move, so parentWidget() is already the new parent. The zone must carry its
    // object name by then, or the button keeps the Preferred policy.
    case QEvent::ParentChange: {
        const bool inHeader = parentWidget() && parentWidget()->objectName() == QLatin1String("PatternsHeaderZone");
        setSizePolicy(inHeader ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        break;
    }
    case QEvent::Enter:
    case QEvent::Leave: update(); break;
    default: break;
    }
    return QPushButton::event(event);
}
