/*
 * Paints and drives the small custom widgets of the clip editor: an on/off switch, the waveform or
 * notes switch, a popup sheet listing gestures, and a scroll bar tied to the waveform canvas. The
 * sheet is measured once in its constructor from a list of rows and painted later with the same
 * spacing, so the two passes have to agree. The scroll bar holds no position of its own here: it
 * reads length, span and start from the bound canvas, writes changes back to it, and syncs again
 * on the canvas's viewChanged signal. Free functions at the end build pieces for the control
 * strip, menus and polyline drawing.
 */
#include "ui/editors/clipeditor/ClipEditorWidgets.h"

#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QAction>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Looks the colour up in the current palette at each call, so a repaint after a theme change uses
// the new colours without anything cached to refresh.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace

// ---- SwitchButton ----

SwitchButton::SwitchButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(30, 16);
    setCursor(Qt::PointingHandCursor);
    // Without focus on click, toggling the switch leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QSize SwitchButton::sizeHint() const
{
    return QSize(30, 16);
}

// The knob's colour depends on underMouse(), so entering and leaving each have to ask for a
// repaint.
void SwitchButton::enterEvent(QEnterEvent* e)
{
    update();
    QAbstractButton::enterEvent(e);
}

void SwitchButton::leaveEvent(QEvent* e)
{
    update();
    QAbstractButton::leaveEvent(e);
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    QColor fill = role(on ? PaletteRole::accentDim : PaletteRole::buttonBg);
    QColor outline = role(on ? PaletteRole::accentDim : PaletteRole::buttonBorder);
    // A disabled switch keeps its on or off colours but draws the track at alpha 110 of 255; the
    // knob stays opaque and loses its hover colour.
    if (!isEnabled()) {
        fill.setAlpha(110);
        outline.setAlpha(110);
    }
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The knob keeps a 2.5 px margin on each side: at 30 by 16 its diameter is 11, and its left
    // edge sits at 2.5 when off and at 30 - 2.5 - 11 = 16.5 when on.
    const double d = height() - 5.0;
    const double x = on ? width() - 2.5 - d : 2.5;
    const bool hover = underMouse() && isEnabled();
    const QColor knob = hover ? role(on ? PaletteRole::textActive : PaletteRole::textSecondary)
                              : role(on ? PaletteRole::textBright : PaletteRole::textMuted);
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(QRectF(x, 2.5, d, d));
}

// ---- ClipViewSwitch ----

ClipViewSwitch::ClipViewSwitch(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(70, 24);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Waveform, or the clip's notes (tune them, or drag one up or down)"));
}

// Picks the half under the pointer instead of toggling: at a width of 70, x from 35 up means
// notes. A press on the half already shown does nothing, so onChanged runs only for a real change.
void ClipViewSwitch::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const bool want = e->position().x() >= width() / 2.0;
    if (want == notes)
        return;
    // The state is stored before the callback runs, so code called from onChanged already sees the
    // new value.
    notes = want;
    update();
    if (onChanged)
        onChanged(notes);
}

void ClipViewSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette& pal = currentPalette();
    // A negative radius in the palette means none is set, and 6 is used; zero is kept and gives
    // square corners.
    const double r = pal.shape[0] >= 0.0f ? pal.shape[0] : 6.0;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(role(PaletteRole::buttonBorder), 1));
    p.setBrush(role(PaletteRole::buttonBg));
    p.drawRoundedRect(box, r, r);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    const QRectF half = notes ? QRectF(inner.center().x(), inner.top(), inner.width() / 2, inner.height())
                              : QRectF(inner.left(), inner.top(), inner.width() / 2, inner.height());
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::buttonActiveBg));
    // The highlight lies one pixel inside the box, so its radius is one less; the clamp stops a
    // radius below 1 from turning negative.
    p.drawRoundedRect(half, std::max(0.0, r - 1), std::max(0.0, r - 1));
    static const QPointF kWave[] = { { 0, 0 }, { 2, 0 }, { 3, -4 }, { 5, 4 }, { 7, -6 }, { 9, 6 }, { 11, -3 }, { 13, 3 }, { 14, 0 }, { 18, 0 } };
    QPolygonF wave;
    // The points are drawn around y = 0; the shift puts them at x 8 to 26 and y 6 to 18, centred
    // on the 24 px height and inside the left half.
    for (const QPointF& pt : kWave)
        wave << pt + QPointF(8, 12);
    QPen pen(role(notes ? PaletteRole::textMuted : PaletteRole::accentBright), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(wave);
    p.setPen(Qt::NoPen);
    p.setBrush(role(notes ? PaletteRole::accentBright : PaletteRole::textMuted));
    p.drawRoundedRect(QRectF(43, 13, 6, 3), 1.5, 1.5);
    p.drawRoundedRect(QRectF(50, 8, 5, 3), 1.5, 1.5);
    p.drawRoundedRect(QRectF(56, 11, 5, 3), 1.5, 1.5);
}

// ---- help rows ----

std::vector<ControlRow> waveformControlRows()
{
    std::vector<ControlRow> rows;
    for (const auto& r : ClipWaveformCanvas::waveformGestureHelp())
        rows.push_back({ r.keys, r.meaning, r.isSection });
    return rows;
}

// This list is written by hand, unlike the waveform one, so its wording has to be updated whenever
// a gesture of the notes view changes.
std::vector<ControlRow> pitchViewControlRows()
{
    const auto row = [](const char* k, const char* m) { return ControlRow { QString::fromUtf8(k), QString::fromUtf8(m), false }; };
    const auto heading = [](const char* k) { return ControlRow { QString::fromUtf8(k), QString(), true }; };
    return {
        heading("Tune"),
        row("Double-click a note", "Put it in tune; again puts it back as sung"),
        row("The slider", "Tune the selected notes, or the whole clip if none is selected"),
        row("Drag a note's dot down", "Take its wobble out; up gives it back"),
        heading("Choose notes"),
        row("Click, or drag across", "Select one note, or several"),
        row("Ctrl + click, Ctrl + A", "Add or remove a note; select them all"),
        row("Delete", "Put the selected notes back as sung"),
        heading("Move notes"),
        row("Drag a note up or down", "Move it by semitones (you hear it while you hold it)"),
        row("Alt while dragging", "Move it by cents"),
        row("Up / Down", "Move the selected notes a semitone"),
        heading("Look around"),
        row("Bar on the right edge", "Drag to move the pitch range, drag its ends for more or fewer rows"),
        row("Wheel over the key names", "Scroll up or down in pitch"),
        row("Ctrl + wheel there", "Taller or shorter rows"),
        row("Double-click the key names", "Fit the sung notes again"),
    };
}

// ---- ClipControlsSheet ----

ClipControlsSheet::ClipControlsSheet(std::vector<ControlRow> list, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , rows(std::move(list))
{
    // Closing the sheet deletes it, and that deletion is the signal showControlsSheet() uses to
    // release its button.
    setAttribute(Qt::WA_DeleteOnClose);
    // The press that closes the popup is not passed on to the widget below. Otherwise a click on
    // the button that opened the sheet would close it and at once open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("ClipControlsSheet"));
    const QFontMetricsF keyFont(makeUiFont(11, 500, true));
    const QFontMetricsF meaningFont(makeUiFont(11, 400, true));
    const QFontMetricsF headingFont(makeUiFont(12, 600, true));
    // h starts as the 14 px top margin and follows the y of paintEvent() row by row; a change to
    // spacing in one must be made in the other.
    double widestKey = 0.0, meaning = 0.0, h = 14.0;
    for (const ControlRow& r : rows) {
        if (r.heading) {
            // A heading takes 6 px below it and, unless it is the first row, 10 px above. With a
            // font height of 15 the first heading moves h from 14 to 35, and a later one adds 31.
            h += headingFont.height() + (h < 15.0 ? 6.0 : 16.0);
            continue;
        }
        widestKey = std::max(widestKey, keyFont.horizontalAdvance(r.gesture));
        meaning = std::max(meaning, meaningFont.horizontalAdvance(r.meaning));
        h += 26.0;
    }
    keyWidth = int(std::ceil(widestKey)) + 16;
    // Descriptions get at most 460 px; longer ones are elided when painted. The 42 px are the 28
    // px before the description column and 14 px at its right.
    setFixedSize(keyWidth + int(std::ceil(std::min(meaning, 460.0))) + 42, int(std::ceil(h + 14.0)));
}

ClipControlsSheet::~ClipControlsSheet() = default;

void ClipControlsSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), role(PaletteRole::panelBgAlt));
    p.setPen(QPen(role(PaletteRole::border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QFont keyFont = makeUiFont(11, 500, true);
    const QFont meaningFont = makeUiFont(11, 400, true);
    const QFont headingFont = makeUiFont(12, 600, true);
    const double headingH = QFontMetricsF(headingFont).height();
    // Undoes the constructor's width sum, which leaves the description column: the widest meaning,
    // or 460 if that is smaller.
    const double descWidth = width() - keyWidth - 42;
    double y = 14.0;
    for (const ControlRow& r : rows) {
        if (r.heading) {
            // Only the first row sits at y = 14, so a heading there gets no extra gap, matching
            // the h < 15 test in the constructor.
            const double at = y > 14.0 ? y + 10.0 : y;
            p.setFont(headingFont);
            p.setPen(role(PaletteRole::textBright));
            p.drawText(QRectF(14, at, width() - 28, headingH), Qt::AlignLeft | Qt::AlignVCenter, r.gesture);
            y = at + headingH + 6.0;
            continue;
        }
        p.setFont(keyFont);
        const double chipW = QFontMetricsF(keyFont).horizontalAdvance(r.gesture) + 15.0;
        const QRectF chip(14.5, y + 2.5, chipW, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::buttonBg));
        p.drawRoundedRect(chip, 4, 4);
        p.setPen(role(PaletteRole::textStandard));
        p.drawText(chip, Qt::AlignCenter, r.gesture);
        p.setFont(meaningFont);
        p.setPen(role(PaletteRole::textSecondary));
        const QString text = QFontMetricsF(meaningFont).elidedText(r.meaning, Qt::ElideRight, descWidth);
        p.drawText(QRectF(keyWidth + 28, y, descWidth, 25), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += 26.0;
    }
}

// Places the sheet 4 px below the button with right edges aligned, and above the button if it
// would pass the bottom of the area. For a button at y 900, 24 high, a 400 px sheet and an area
// ending at 1040, y = 928 would reach 1328, so it becomes 900 - 4 - 400 = 496. An invalid area
// skips both the flip and the clamping.
QPoint controlsSheetPosition(const QRect& button, const QSize& sheet, const QRect& area)
{
    int x = button.left() + button.width() - sheet.width();
    int y = button.top() + button.height() + 4;
    if (area.isValid()) {
        // Edges are computed as start plus size because QRect::right() and bottom() give one pixel
        // less.
        const int bottom = area.top() + area.height();
        const int right = area.left() + area.width();
        if (y + sheet.height() > bottom)
            y = button.top() - 4 - sheet.height();
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow; a sheet larger than the area is aligned to its left or top edge.
        x = std::clamp(x, area.left(), std::max(area.left(), right - sheet.width()));
        y = std::clamp(y, area.top(), std::max(area.top(), bottom - sheet.height()));
    }
    return QPoint(x, y);
}

// Opens the sheet and keeps the button checked for as long as it exists. The returned sheet
// deletes itself on closing, so a caller must not hold the plain pointer beyond that. Without a
// button the sheet is shown but not positioned.
ClipControlsSheet* showControlsSheet(QWidget* panel, QAbstractButton* button, bool pitchMode)
{
    auto* sheet = new ClipControlsSheet(pitchMode ? pitchViewControlRows() : waveformControlRows(), panel);
    if (button) {
        button->setChecked(true);
        QPointer<QAbstractButton> guard(button);
        // With the button as context, the connection ends if the button is destroyed before the
        // sheet.
        QObject::connect(sheet, &QObject::destroyed, button, [guard] {
            if (guard)
                guard->setChecked(false);
        });
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        QScreen* screen = button->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // The size is already final before show(), since the constructor fixes it from the rows.
        sheet->move(controlsSheetPosition(global, sheet->size(), area));
    }
    sheet->show();
    return sheet;
}

// ---- ClipEditorScrollBar ----

ClipEditorScrollBar::ClipEditorScrollBar(QWidget* parent)
    : ScrollExtendBar(parent)
{
    setFixedHeight(22);
}

// Binds the bar to another canvas, or to none with null. The old canvas is disconnected first so
// that its view changes no longer move this bar, and the final sync shows the new state at once.
void ClipEditorScrollBar::setCanvas(ClipWaveformCanvas* canvas)
{
    if (boundCanvas)
        QObject::disconnect(boundCanvas, nullptr, this, nullptr);
    boundCanvas = canvas;
    if (canvas)
        QObject::connect(canvas, &ClipWaveformCanvas::viewChanged, this, &ScrollExtendBar::syncFromView);
    syncFromView();
}

bool ClipEditorScrollBar::hasView() const
{
    return boundCanvas && boundCanvas->length > 0.0;
}

double ClipEditorScrollBar::contentLength() const
{
    return boundCanvas ? boundCanvas->length : 0.0;
}

double ClipEditorScrollBar::visibleSpan() const
{
    return boundCanvas ? boundCanvas->visibleSpan() : 0.0;
}

double ClipEditorScrollBar::scrollPosition() const
{
    return boundCanvas ? boundCanvas->viewStart : 0.0;
}

void ClipEditorScrollBar::applyScroll(double start)
{
    if (boundCanvas)
        boundCanvas->setViewStart(start);
}

// Turns a visible span into a zoom factor: a length of 60 with a span of 15 gives zoom 4. The
// start is set after the zoom so that it applies to the new span. Spans near zero are ignored, as
// the division would blow up.
void ClipEditorScrollBar::applyView(double span, double start)
{
    if (!boundCanvas || span <= 1e-9)
        return;
    boundCanvas->setZoom(boundCanvas->length / span);
    boundCanvas->setViewStart(start);
}

// The shortest span is the one that applyView() turns into a zoom of 500000; the longest, below,
// is the whole length, or zoom 1.
double ClipEditorScrollBar::minVisibleSpan() const
{
    return boundCanvas ? boundCanvas->length / 500000.0 : 0.0;
}

double ClipEditorScrollBar::maxVisibleSpan() const
{
    return boundCanvas ? boundCanvas->length : 0.0;
}

// ---- strip pieces and helpers ----

QWidget* makeControlRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ClipCtlRow"));
    return row;
}

QLabel* makeControlHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("ClipCtlHeading"));
    label->setFont(makeUiFont(12, 500, true));
    return label;
}

QFrame* makeControlDivider(QWidget* strip, bool vertical)
{
    auto* line = new QFrame(strip);
    line->setObjectName(QStringLiteral("ClipCtlDivider"));
    line->setFrameShape(QFrame::NoFrame);
    if (vertical) {
        line->setFixedWidth(1);
        // The line is fixed at one pixel across and stretches along its length with the layout.
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    return line;
}

// Adds a menu entry that passes its own text to run when triggered. An empty shortcutText leaves
// the entry without a shortcut, and an empty run is tolerated.
QAction* addShortcutAction(QMenu* menu, const QString& text, const QString& shortcutText,
                           std::function<void(const QString&)> run)
{
    QAction* action = menu->addAction(text);
    if (!shortcutText.isEmpty()) {
        action->setShortcut(QKeySequence::fromString(shortcutText, QKeySequence::PortableText));
        // Widget context limits the key to the menu itself, so the entry displays the shortcut
        // without claiming it across the window.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    QObject::connect(action, &QAction::triggered, menu, [run = std::move(run), text] {
        if (run)
            run(text);
    });
    return action;
}

// Draws the points gathered so far as one line and empties the polygon for the next stretch. A
// lone point is dropped without drawing, as it makes no line.
void flushPolyline(QPolygonF& polygon, QPainter& painter)
{
    if (polygon.size() >= 2)
        painter.drawPolyline(polygon);
    polygon.resize(0); // keeps the capacity
}
