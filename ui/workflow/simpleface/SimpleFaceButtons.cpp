/*
 * Measures and paints three flat buttons without the platform style. Each sizeHint measures text
 * with the same font size and weight that its paintEvent draws with, so a font or margin changed
 * in one must be changed in the other. Colours are looked up on every paint, and hover and press
 * are read from the widget at that moment, so a repaint is enough to show a new state.
 */
#include "ui/workflow/simpleface/SimpleFaceButtons.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace simpleface {

namespace {

QFont uiFont(int px, int weight) { return makeUiFont(px, weight, true); }

QColor role(PaletteRole r) { return currentPalette()[r]; }

bool hovered(const QAbstractButton* b) { return b->underMouse(); }

} // namespace

AccentButton::~AccentButton() = default;

QSize AccentButton::sizeHint() const
{
    // The 40 extra pixels leave 20 on each side of the centred text: a text 80 wide asks for 120.
    return { QFontMetrics(uiFont(14, 600)).horizontalAdvance(text()) + 40, 38 };
}

void AccentButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = role(PaletteRole::accent);
    QColor fill = accent;
    // Pressed is tested before hovered because the pointer is usually over the button during a
    // press; the other order would hide the pressed colour.
    if (isDown())
        fill = mixColorsWithAlpha(accent, QColor(0, 0, 0), 0.12);
    else if (hovered(this))
        fill = mixColorsWithAlpha(accent, role(PaletteRole::textBright), 0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(uiFont(14, 600));
    // The text colour follows the lightness of the final fill, not of the plain accent, so it
    // stays matched to the hover and pressed shades.
    p.setPen(fill.lightnessF() > 0.55 ? QColor(11, 16, 20) : QColor(Qt::white));
    p.drawText(rect(), Qt::AlignCenter, text());
}

PillButton::PillButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Makes Qt repaint when the pointer enters or leaves; paintEvent reads the hover state only
    // when it runs.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(34);
}

PillButton::~PillButton() = default;

QSize PillButton::sizeHint() const
{
    // With an icon, a text 60 wide gives 60 + 30 + 22 = 112. Painting starts the text at 35 and
    // leaves it 112 - 48 = 64, enough to avoid clipping.
    int w = QFontMetrics(uiFont(14, 500)).horizontalAdvance(text()) + 30;
    if (!icon.isEmpty())
        w += 22;
    return { w, height() > 0 ? height() : 34 };
}

void PillButton::setTextMuted(const QString& newText, bool mutedText)
{
    // The icon is not compared, though it affects the width, so set it before the call that should
    // size the button.
    if (newText == text() && mutedText == muted)
        return;
    muted = mutedText;
    setText(newText);
    // Must follow setText, since sizeHint measures the current text.
    setFixedWidth(sizeHint().width());
    updateGeometry();
    // Needed when only the muted flag changes: setText does nothing for an equal text and so asks
    // for no repaint.
    update();
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = hovered(this) || isDown();
    QColor fill = role(lit ? PaletteRole::buttonHover : PaletteRole::buttonBg);
    if (isDown())
        fill = mixColorsWithAlpha(fill, role(PaletteRole::textBright), 0.06);
    p.setPen(QPen(role(lit ? PaletteRole::accent : PaletteRole::buttonBorder), 1));
    p.setBrush(fill);
    // A 1 pixel pen is centred on its path, so the half-pixel inset puts the border exactly on the
    // outermost pixels instead of blurring or cutting it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QRect textRect = rect();
    int align = Qt::AlignCenter;
    if (!icon.isEmpty()) {
        paintIcon(p, QRectF(13, (height() - 16) / 2, 16, 16), icon, 16, role(PaletteRole::accent));
        // The icon covers 13 to 29, so the text begins 6 pixels after it.
        textRect = QRect(35, 0, width() - 13 - 35, height());
        align = Qt::AlignLeft | Qt::AlignVCenter;
    }
    p.setFont(uiFont(14, 500));
    p.setPen(role(muted ? PaletteRole::textMuted : PaletteRole::textBright));
    p.drawText(textRect, align, text());
}

SongButton::~SongButton() = default;

// The wider line decides, with 12 added to the caption for the dot. Title 200 and unsaved caption
// 190 compare as 200 and 202, giving 202 + 38 = 240. From 320 on the width stays at 358, which
// joins up with the formula, and longer text is elided when painted.
int SongButton::widthFor(const QString& title, const QString& caption, bool unsaved)
{
    const int a = QFontMetrics(uiFont(15, 500)).horizontalAdvance(title);
    const int b = QFontMetrics(uiFont(12, 400)).horizontalAdvance(caption) + (unsaved ? 12 : 0);
    const int w = std::max(a, b);
    return w < 320 ? w + 38 : 358;
}

QSize SongButton::sizeHint() const { return { widthFor(title, caption, unsaved), 48 }; }

void SongButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor chevron = role(PaletteRole::textMuted);
    if (hovered(this) || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::buttonHover));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        chevron = role(PaletteRole::textBright);
    }
    // The 26 pixels on the right keep the text clear of the chevron, which starts 22 from the
    // edge.
    const QRect r = rect().adjusted(10, 5, -26, -5);
    const QFont titleFont = uiFont(15, 500);
    p.setFont(titleFont);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(r.left(), r.top() + 2, r.width(), 20), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(title, Qt::ElideMiddle, r.width()));
    const QFont captionFont = uiFont(12, 400);
    const QFontMetrics cm(captionFont);
    // Eliding to 12 pixels less keeps room for the dot to the left of a long caption.
    const QString shown = cm.elidedText(caption, Qt::ElideRight, r.width() - (unsaved ? 12 : 0));
    const QRect box(r.left(), r.top() + 22, r.width(), 16);
    p.setFont(captionFont);
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, shown);
    if (unsaved) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::warning));
        // Placed from the shown text, so it follows an elided caption. QRect::right() is the last
        // pixel inside, hence the + 1. The centre is 8 left of the text and the radius 3, so the
        // dot spans 5 to 11 pixels from it, within the reserved 12.
        p.drawEllipse(QPointF(box.right() + 1 - cm.horizontalAdvance(shown) - 8, box.center().y() + 0.5), 3, 3);
    }
    paintIcon(p, QRectF(width() - 22, (height() - 14) / 2, 14, 14), QStringLiteral("ui.chevronDown"), 14, chevron);
}

} // namespace simpleface
