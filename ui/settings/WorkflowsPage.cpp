/*
 * Draws the picture cards for choosing a workflow and builds the settings page that offers three
 * of them. The pointer entering or leaving a card starts an animation that moves one value, hover,
 * between 0 and 1; each step repaints, and the painting takes its lift, shadow and colours from
 * that value. On the page an exclusive button group keeps one card checked, and a card that
 * becomes checked saves and activates the workflow of its index. The initial check is set before
 * the signals are connected, so building the page saves nothing.
 */
#include "ui/settings/WorkflowsPage.h"

#include "app/core/WorkflowState.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace workflowcards {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

QColor withAlpha(QColor c, double alpha)
{
    // setAlphaF takes 0 to 1, so a computed alpha outside that range is pulled back first.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

Card::Card(const QString& picturePath, const QString& title, const QString& subtitle, const QString& body,
           const QString& badge, QWidget* parent)
    : QAbstractButton(parent)
    , m_picturePath(picturePath)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_body(body)
    , m_badge(badge)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the Tab key and not from a click, so picking a card with the mouse doesn't
    // bring up the dotted focus ring.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumWidth(200);
    m_animation.setDuration(160);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hover = value.toDouble();
        update();
    });
}

Card::~Card() = default;

// Repeats the measures of paintEvent, so the two must change together. The 94 is 16 for the outer
// margins, 62 from the picture's bottom to the body text and 16 below the text. A width of 270
// gives a card 254 wide, text 222 wide and a picture round(158.75) = 159 high, so the result is
// 253 plus the wrapped body's height, rounded up so that the last line fits.
int Card::heightForWidth(int width) const
{
    const double b = width - 16;
    const double textWidth = std::max(b - 32, 40.0);
    const QFontMetricsF metrics(makeUiFont(12, 400, true));
    const double bodyHeight =
        metrics.boundingRect(QRectF(0, 0, textWidth, 4000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_body).height();
    const double pictureHeight = std::round(b / 1.6);
    return int(std::ceil(pictureHeight + bodyHeight + 94));
}

QSize Card::sizeHint() const
{
    return QSize(270, heightForWidth(270));
}

QSize Card::minimumSizeHint() const
{
    return QSize(200, heightForWidth(200));
}

// Starts from the present hover value and not from 0 or 1, so a pointer that leaves halfway
// through the rise turns the movement round without a jump.
void Card::animateHoverTo(double target)
{
    m_animation.stop();
    m_animation.setStartValue(hover);
    m_animation.setEndValue(target);
    m_animation.start();
}

void Card::enterEvent(QEnterEvent* event)
{
    animateHoverTo(1.0);
    QAbstractButton::enterEvent(event);
}

void Card::leaveEvent(QEvent* event)
{
    animateHoverTo(0.0);
    QAbstractButton::leaveEvent(event);
}

// The animation has to stop before the reset, or its next step would overwrite the 0. A card shown
// again then starts at rest, even if it was hidden under the pointer.
void Card::hideEvent(QHideEvent* event)
{
    m_animation.stop();
    hover = 0.0;
    QAbstractButton::hideEvent(event);
}

QPixmap Card::picture(const QSizeF& size)
{
    const qreal dpr = devicePixelRatioF();
    // The cache is measured in device pixels: an area of 254 by 159 at a ratio of 1.5 needs 381 by
    // 239. Moving to a screen with another ratio changes this size and so reloads the picture.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (m_cache.isNull() || m_cacheSize != pixels) {
        const QImage image(m_picturePath);
        // A picture that can't be loaded becomes a plain fill, which is cached like a real one, so
        // the file isn't tried again at every repaint.
        if (image.isNull()) {
            m_cache = QPixmap(pixels);
            m_cache.fill(role(PaletteRole::workspaceBg));
        } else {
            // The image is scaled until it covers the whole area and then cropped from its top
            // left corner, so any excess is lost at the right or the bottom. A 400 by 200 image
            // for a 320 by 200 area loses its right 80 columns.
            const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_cache = QPixmap::fromImage(scaled.copy(0, 0, pixels.width(), pixels.height()));
        }
        m_cache.setDevicePixelRatio(dpr);
        m_cacheSize = pixels;
    }
    return m_cache;
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double h = hover;
    const bool light = role(PaletteRole::panelBg).lightnessF() > 0.5;
    const bool on = isChecked();

    // The margin of 8 leaves room for the shadow and glow. Hover moves the top and bottom edges
    // alike, from 8 and -8 to 6 and -10, so the card rises by 2 and keeps its height.
    const QRectF r = QRectF(rect()).adjusted(8, 8 - 2 * h, -8, -8 - 2 * h);
    p.setPen(Qt::NoPen);

    const double f = light ? 0.04 : 0.1;
    const double g = light ? 0.06 : 0.16;
    // The shadow is six stacked rounds, the widest and faintest first. On a dark theme at rest the
    // alpha goes from int(0.16 * 255 / 6) = 6 to 40 for the innermost. Adding 2 * h cancels the
    // card's rise, so the shadow stays in place while the card lifts off it.
    for (int n = 6; n >= 1; --n) {
        p.setBrush(QColor(0, 0, 0, int((f * h + g) * 255 / n)));
        p.drawRoundedRect(r.adjusted(-0.8 * n, 2 - 0.3 * n + 2 * h, 0.8 * n, 2 + 1.1 * n + 2 * h), 12 + 0.6 * n,
                          12 + 0.6 * n);
    }
    if (on) {
        for (int n = 4; n >= 1; --n) {
            p.setBrush(withAlpha(role(PaletteRole::accent), 0.14 / n));
            p.drawRoundedRect(r.adjusted(-1.5 * n, -1.5 * n, 1.5 * n, 1.5 * n), 12 + n, 12 + n);
        }
    }

    const QColor top = mixColors(role(PaletteRole::panelBgAlt), role(PaletteRole::surfaceRaised), 0.45 + 0.25 * h);
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, top);
    body.setColorAt(1, on ? mixColors(top, role(PaletteRole::accent), light ? 0.1 : 0.12) : mixColors(top, role(PaletteRole::panelBg), 0.35));
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, body);

    // Must round the same way as heightForWidth, since the text is placed from this rectangle's
    // bottom.
    const QRectF area(r.left(), r.top(), r.width(), std::round(r.width() / 1.6));
    p.save();
    // The clip cuts the picture's corners to the card's rounding. The restore below lifts it again
    // before the border is stroked.
    p.setClipPath(shape);
    p.drawPixmap(area.topLeft(), picture(area.size()));
    QLinearGradient fade(QPointF(0, area.bottom() - 34), QPointF(0, area.bottom()));
    // The fade begins with the same colour at alpha 0, so only the opacity changes on the way down
    // and the picture runs into the card's ground without a visible edge.
    fade.setColorAt(0, withAlpha(top, 0));
    fade.setColorAt(1, top);
    p.fillRect(QRectF(area.left(), area.bottom() - 34, area.width(), 34.5), fade);
    // Cards not in use lie under a veil of 22 percent, which thins out with hover: 11 percent at
    // 0.5, none at 1.
    if (!on)
        p.fillRect(area, withAlpha(role(PaletteRole::panelBg), (1 - h) * 0.22));
    p.restore();

    p.setBrush(Qt::NoBrush);
    if (on) {
        p.setPen(QPen(role(PaletteRole::accent), 2));
        // The inset is half the pen's width, here and in the other branch, so the stroke stays
        // inside the card's outline.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
    } else {
        p.setPen(QPen(withAlpha(mixColors(role(PaletteRole::borderSubtle), role(PaletteRole::border), h), 0.9), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(role(PaletteRole::accentBright), 0.8), 1, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(4, 4, -4, -4), 8, 8);
    }

    if (on) {
        const QFont badgeFont = makeUiFont(11, 600, true);
        // The 32 added to the text's width is 23 on the left for the tick, 8 on the right and 1 to
        // spare.
        const double width = QFontMetricsF(badgeFont).horizontalAdvance(m_badge) + 32;
        const QRectF badge(r.right() - 10 - width, r.top() + 10, width, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawRoundedRect(badge.translated(0, 1.5), 11, 11);
        p.setBrush(role(PaletteRole::accent));
        p.drawRoundedRect(badge, 11, 11);
        QPen tick(role(PaletteRole::textOnAccent), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const double cy = badge.center().y();
        const QPointF points[] = {{badge.left() + 10, cy + 0.5}, {badge.left() + 13, cy + 3.5}, {badge.left() + 18.5, cy - 3}};
        p.drawPolyline(points, 3);
        p.setFont(badgeFont);
        p.drawText(badge.adjusted(23, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, m_badge);
    }

    const double x = r.left() + 16;
    const double w = r.width() - 32;
    const double y0 = area.bottom();
    p.setFont(makeUiFont(17, 600, true));
    p.setPen(role(on || h > 0.5 ? PaletteRole::textBright : PaletteRole::textStandard));
    p.drawText(QRectF(x, y0 + 14, w, 22), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setFont(makeUiFont(12, 500, true));
    p.setPen(role(on ? PaletteRole::accentBright : PaletteRole::textSecondary));
    p.drawText(QRectF(x, y0 + 36, w, 18), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
    p.setFont(makeUiFont(12, 400, true));
    p.setPen(role(on ? PaletteRole::textSecondary : PaletteRole::textMuted));
    // On a card squeezed below its wanted height the space left could turn negative, so it stops
    // at 0.
    p.drawText(QRectF(x, y0 + 62, w, std::max(0.0, r.bottom() - (y0 + 62))), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               m_body);
}

} // namespace workflowcards

QWidget* SettingsDialog::buildWorkflowsPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(
        page, tr("Workflows"),
        tr("A workflow is how clips, instruments and tracks work together. Switching takes effect at once and changes "
           "nothing in your songs: a song made in one plays the same in the other."));

    const QString badge = tr("In use");
    // The position in this array is the workflow's number: it is compared with active() and passed
    // to saveAndActivate, so the order can't change on its own.
    workflowcards::Card* cards[] = {
        new workflowcards::Card(
            QStringLiteral(":/branding/workflows/morvellan.jpg"), tr("Morvellan"), tr("Patterns"),
            tr("A pattern is music you can place on any track as many times as you like: change it once and every copy "
               "changes with it. Pattern mode plays one pattern on its own."),
            badge),
        new workflowcards::Card(
            QStringLiteral(":/branding/workflows/linear.jpg"), tr("Linear"), tr("Tracks, the way most DAWs work"),
            tr("Each track plays one instrument and its clips play that instrument. A copied clip is a clip of its own, "
               "so changing it leaves the others alone. A track's instrument and effects show along the bottom, beside "
               "its notes."),
            badge),
        new workflowcards::Card(QStringLiteral(":/branding/workflows/simple.jpg"), tr("Simple"),
                                tr("Linear, with less on screen"),
                                tr("One bar on top, your tracks, and the selected track's notes, sound and effects along "
                                   "the bottom. A song made here opens the same in Linear."),
                                badge),
    };
    auto* group = new QButtonGroup(page);
    group->setExclusive(true);
    for (auto* card : cards)
        group->addButton(card);
    const int running = workflow::active();
    // Any running value other than 1 or 2 falls back to the first card, which keeps the index
    // inside the array.
    cards[running == 1 || running == 2 ? running : 0]->setChecked(true);
    for (int k = 0; k < 3; ++k) {
        connect(cards[k], &QAbstractButton::toggled, page, [k](bool checked) {
            // One change of choice makes two cards emit toggled, the one switched off and the one
            // switched on; only the latter may save.
            if (checked)
                workflow::saveAndActivate(k);
        });
        // A click on the card in use toggles nothing; after a run with a
        // workflow of its own that click still saves the choice.
        connect(cards[k], &QAbstractButton::clicked, page, [k](bool checked) {
            if (checked && workflow::runOverride())
                workflow::saveAndActivate(k);
        });
    }

    auto* row = new QWidget(page);
    row->setObjectName(QStringLiteral("Row"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 4, 0, 0);
    box->setSpacing(4);
    // Equal stretch gives the cards equal widths. The layout also gives them their parent, as they
    // were made without one and the button group doesn't own them.
    for (auto* card : cards)
        box->addWidget(card, 1);
    layout->addWidget(row);
    if (workflow::runOverride())
        layout->addWidget(makeHint(tr("This run was started with a workflow of its own. Picking one here saves it.")));
    layout->addStretch(1);
    return page;
}
