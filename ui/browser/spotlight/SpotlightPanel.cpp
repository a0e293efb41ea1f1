// The overlay's panel: its picture and painting, the search row with the
// destination pill, the hint strip, the key hints, the layout of its children,
// the mouse on the panel and the opening and closing fades.
#include "ui/browser/spotlight/SpotlightOverlay.h"

#include "ui/kit/UiMotion.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace spotlight {

namespace {

// Asks for the current palette on each call, so a colour can only go stale in m_panelPixmap, which
// paintEvent() keys by theme.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// step() asks this on each frame, so turning the setting off during a fade ends the fade on its
// next frame.
bool animating()
{
    return uiprefs::current().animatePanels;
}

// Both measured by destinationPillRect() and drawn by paintDestinationPill(), so the pill's width
// follows any change of the wording.
const QString kAddsTo = QStringLiteral("Adds to");

} // namespace

QRect Overlay::panelRect() const
{
    // Leaves 40 px free at each side until the size cap applies; the clamp gives an empty panel,
    // not a negative one, in an overlay narrower than 80 px.
    const int w = std::max(0, std::min(width() - 80, 1220));
    const int h = std::max(0, std::min(height() - 80, 740));
    const int x = (width() - w) / 2;
    const int m = (height() - h) / 2;
    // Large overlays hold the panel 20 px above the middle, but never higher than 40 px from the
    // top. At a height of 1000, h is 740, m is 130 and the top is 110; at 820, m is 40 and the top
    // stays 40. The two cases meet at m = 60.
    return QRect(x, m <= 60 ? 40 : m - 20, w, h);
}

QRect Overlay::panelHaloRect() const
{
    // The 24 px are the shadow margin of paintPanelPixmap(). Snapshots and the place of the fade
    // cover's panel picture both use this rectangle, so they must agree on it.
    return panelRect().adjusted(-24, -24, 24, 24).intersected(rect());
}

QRectF Overlay::hintRect() const
{
    const QRectF p = QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Sits just below the 64 px search row and its dividing line. The height of 30 is the same
    // amount by which relayout() moves the children down when a hint is set.
    return QRectF(p.left() + 1, p.top() + 65, p.width() - 2, 30);
}

QRectF Overlay::destinationPillRect() const
{
    const QFontMetricsF fm(makeUiFont(12, 400, true));
    const QRect p = panelRect();
    // The width of the pill, despite its name. paintDestinationPill() spends 14 px before the
    // label and 20 px between label and destination, 34 in all; the rest is 26 px on the right
    // with the chevron or 10 px without. Change these numbers in both places together.
    const double x = (pillInteractive() ? 60 : 44) + fm.horizontalAdvance(kAddsTo)
                     + fm.horizontalAdvance(destinationText());
    return QRectF(p.right() - 18 - x, p.top() + 17, x, 30);
}

QList<KeyHint> Overlay::keyHints() const
{
    const QString enter = QStringLiteral("\u21B5");
    QList<KeyHint> hints;
    if (m_queryTyped)
        hints = { { { enter }, QStringLiteral("Add") },
                  { { QStringLiteral("Shift"), enter }, QStringLiteral("Add on a new track") },
                  { { QStringLiteral("Tab") }, QStringLiteral("Favourite") },
                  { { QStringLiteral("Esc") }, QStringLiteral("Close") } };
    else
        hints = { { { QStringLiteral("Type") }, QStringLiteral("Search") },
                  { { QStringLiteral("\u2190"), QStringLiteral("\u2192"), QStringLiteral("\u2191"),
                      QStringLiteral("\u2193") },
                    QStringLiteral("Browse the pictures") },
                  { { enter }, QStringLiteral("Add") },
                  { { QStringLiteral("Shift"), enter }, QStringLiteral("New track") },
                  { { QStringLiteral("Esc") }, QStringLiteral("Close") } };
    // Inserting before the last element keeps Esc at the end, which holds as both lists above
    // finish with it.
    if (m_hooks.rescan)
        hints.insert(hints.size() - 1, { { QStringLiteral("F5") }, QStringLiteral("Rescan") });
    // Hints are dropped by their "Shift" key cap, so any hint using that cap counts as a new-track
    // hint here.
    if (!m_hooks.offersNewTrack)
        hints.erase(std::remove_if(hints.begin(), hints.end(),
                                   [](const KeyHint& h) { return h.keys.contains(QStringLiteral("Shift")); }),
                    hints.end());
    return hints;
}

QPixmap Overlay::paintPanelPixmap(const QSize& panel, double dpr)
{
    const int w = panel.width();
    const int h = panel.height();
    // Sized in device pixels and rounded up, so a fractional scale cuts nothing off: 1268 logical
    // pixels at 1.25 give 1585.
    QPixmap pm(QSize(int(std::ceil((w + 48) * dpr)), int(std::ceil((h + 48) * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp.
    // paintEvent() insets its own rectangle in the same way so that its parts line up with this
    // picture.
    const QRectF r = QRectF(24, 24, w, h).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::NoBrush);
    // The shadow is eight rings, each 2 px wide and 2 px further out, so they touch without
    // overlapping. Alpha falls from 20 to 6, and the 4 px shift down makes it heavier below. The
    // last ring reaches about 21 px under the panel, inside the 24 px margin.
    for (int i = 1; i <= 8; ++i) {
        const int a = 2 * i;
        p.setPen(QPen(QColor(0, 0, 0, 22 - a), 2));
        p.drawRoundedRect(r.adjusted(-2 * i, 4 - a, a, a + 4), a + 14, a + 14);
    }
    p.setPen(QPen(role(PaletteRole::border), 1));
    p.setBrush(role(PaletteRole::panelBg));
    p.drawRoundedRect(r, 14, 14);
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.drawLine(QPointF(r.left(), r.top() + 64), QPointF(r.right(), r.top() + 64));
    const QRectF footer(r.left(), r.bottom() - 46, r.width(), 46);
    QPainterPath shape;
    shape.addRoundedRect(footer, 14, 14);
    QPainterPath square;
    // Covers the footer's upper 32 px, so the union has square top corners and only the bottom
    // ones follow the panel's rounding.
    square.addRect(footer.adjusted(0, 0, 0, -14));
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::panelBgAlt));
    p.drawPath(shape.united(square));
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.drawLine(footer.topLeft(), footer.topRight());
    return pm;
}

void Overlay::paintDestinationPill(QPainter& p, const QRectF& r) const
{
    const bool interactive = pillInteractive();
    p.setPen(Qt::NoPen);
    p.setBrush(spotlight::mixColors(role(PaletteRole::workspaceBg), role(PaletteRole::accent), m_pillHover ? 0.3 : 0.16));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QFont font = makeUiFont(12, 400, true);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(r.left() + 14, r.top(), 80, r.height()), Qt::AlignLeft | Qt::AlignVCenter, kAddsTo);
    const double b = fm.horizontalAdvance(kAddsTo);
    // A missing hook and a hook that returns an invalid colour both end in the accent colour.
    QColor dot = m_hooks.destinationColor ? m_hooks.destinationColor() : QColor();
    if (!dot.isValid())
        dot = role(PaletteRole::accent);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPointF(r.left() + 14 + b + 11, r.center().y()), 3.5, 3.5);
    const double textLeft = r.left() + 14 + b + 20;
    // The text box stops 16 px before the edge, though the text itself ends 26 px before it, as
    // destinationPillRect() measured it. The chevron starts at 19.5 px and so stays 6.5 px clear
    // of the text.
    const double textRight = interactive ? r.right() - 16 : r.right();
    p.setPen(role(PaletteRole::textActive));
    p.drawText(QRectF(textLeft, r.top(), std::max(0.0, textRight - textLeft), r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, destinationText());
    if (!interactive)
        return;
    const double cy = r.center().y();
    QPen pen(role(m_pillHover ? PaletteRole::textActive : PaletteRole::textSecondary), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF chevron[] = { { r.right() - 19.5, cy - 1.3 }, { r.right() - 16, cy + 2.3 }, { r.right() - 12.5, cy - 1.3 } };
    p.drawPolyline(chevron, 3);
}

void Overlay::paintKeyHints(QPainter& p, const QRectF& f) const
{
    const QFont capFont = makeUiFont(11, 500, true);
    const QFont labelFont = makeUiFont(12, 400, true);
    const QFontMetricsF capMetrics(capFont);
    const QFontMetricsF labelMetrics(labelFont);
    double x = f.left() + 20;
    const double cy = f.center().y();
    for (const KeyHint& hint : keyHints()) {
        for (const QString& cap : hint.keys) {
            // The minimum of 22 equals the cap's height, so a single narrow character gets a
            // square cap.
            const double w = std::max(capMetrics.horizontalAdvance(cap) + 12, 22.0);
            const QRectF r(x, cy - 11, w, 22);
            p.setPen(QPen(role(PaletteRole::border), 1));
            p.setBrush(role(PaletteRole::surfaceRaised));
            p.drawRoundedRect(r, 5, 5);
            p.setFont(capFont);
            p.setPen(role(PaletteRole::textStandard));
            p.drawText(r, Qt::AlignCenter, cap);
            x += w + 4;
        }
        p.setFont(labelFont);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(x + 4, cy - 10, 400, 20), Qt::AlignLeft | Qt::AlignVCenter, hint.label);
        // The label was drawn 4 px to the right of x, so adding 28 leaves 24 px between its end
        // and the next hint.
        x += labelMetrics.horizontalAdvance(hint.label) + 28;
    }
}

void Overlay::paintEvent(QPaintEvent* event)
{
    QElapsedTimer clock;
    clock.start();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    // A snapshot must stay transparent around the panel and its shadow, so the dimming of the
    // whole overlay is left out of it.
    if (!m_snapshotting)
        p.fillRect(exposed, QColor(4, 7, 9, 150));
    const QRect panel = panelRect();
    // The picture has the panel's size and the theme's colours baked in, so a change of either
    // must rebuild it; otherwise repaints reuse it.
    const QString key = QString::number(panel.width()) + QLatin1Char('x') + QString::number(panel.height()) + themeKey();
    if (m_panelPixmap.isNull() || key != m_panelKey) {
        m_panelPixmap = paintPanelPixmap(panel.size(), devicePixelRatioF());
        m_panelKey = key;
    }
    p.drawPixmap(panel.topLeft() - QPoint(24, 24), m_panelPixmap);

    const QRectF P = QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF S(P.left(), P.top(), P.width(), 64);
    // Eases out: a glow of 0.5 already gives 0.875. The same value tints the lens and sets the
    // accent line's opacity and length, so the three move together.
    const double g = 1 - std::pow(1 - m_searchGlow, 3);
    const QPointF c(P.left() + 30, S.center().y() - 1);
    QPen lens(spotlight::mixColors(role(m_field->text().isEmpty() ? PaletteRole::textMuted : PaletteRole::textSecondary),
                        role(PaletteRole::accent), g),
              1.6);
    lens.setCapStyle(Qt::RoundCap);
    p.setPen(lens);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 6.5, 6.5);
    p.drawLine(c + QPointF(4.8, 4.8), c + QPointF(9.5, 9.5));
    if (g > 0) {
        QColor line = role(PaletteRole::accent);
        line.setAlphaF(std::clamp(0.85 * g, 0.0, 1.0));
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        // QRect::right() is the last pixel inside the field, so one is added to reach its outer
        // edge.
        const double fieldRight = m_field->geometry().right() + 1;
        p.drawRoundedRect(QRectF(P.left() + 18, S.bottom() - 2, (fieldRight - P.left() - 18) * g, 2), 1, 1);
    }
    paintDestinationPill(p, destinationPillRect());

    const QRectF hint = hintRect();
    if (!m_hint.isEmpty() && exposed.intersects(hint.toAlignedRect())) {
        p.fillRect(hint, role(PaletteRole::panelBgAlt));
        p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
        p.drawLine(hint.bottomLeft(), hint.bottomRight());
        const QFont font = makeUiFont(12, 400, true);
        p.setFont(font);
        const double advance = QFontMetricsF(font).horizontalAdvance(m_hint);
        // Centres dot and text as one group: 7 px of dot, 7 px of gap, then the text. With an
        // advance of 186 the group is 200 wide and starts 100 px left of the centre.
        const double start = hint.center().x() - (advance + 14) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::accent));
        p.drawEllipse(QPointF(start + 3.5, hint.center().y()), 3.5, 3.5);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(start + 14, hint.top(), advance + 2, hint.height()), Qt::AlignLeft | Qt::AlignVCenter, m_hint);
    }
    const QRectF footer(P.left(), P.bottom() - 46, P.width(), 46);
    if (exposed.intersects(footer.toAlignedRect()))
        paintKeyHints(p, footer);

    // Measures this widget's own painting, including a rebuild of the panel picture, but not that
    // of its children. Frames rendered for panelSnapshot() are counted as well.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ++stats.count;
    stats.totalMs += ms;
    stats.longestMs = std::max(stats.longestMs, ms);
    // Widened before multiplying so that the product is computed in 64 bits.
    stats.area += qint64(exposed.width()) * exposed.height();
}

// Places the children for the current mode, hint and destination text. It must run again when any
// of these changes, since the field's width depends on the pill and the rows below depend on the
// hint.
void Overlay::relayout()
{
    const QRect p = panelRect();
    const QRectF pill = destinationPillRect();
    // The field ends 14 px before the pill; the clamp covers a panel too narrow to hold both.
    m_field->setGeometry(p.left() + 50, p.top() + 12, std::max(0, int(pill.left()) - p.left() - 64), 40);
    const int e = p.top() + (m_hint.isEmpty() ? 0 : 30);
    m_options->setGeometry(p.left() + 1, e + 65, std::max(0, p.width() - 2), 50);
    // Browsing needs 50 px more for the options bar, while the results take over that space once a
    // query is typed.
    const int m = m_queryTyped ? e : e + 50;
    const int o = m + 65;
    // The 111 px are the 65 px search row and the 46 px footer. For a panel 740 high at y = 110,
    // bottom is 849, m is 160 and o is 225, so the column is 578 high and ends at 803, right at
    // the footer's line.
    const int column = std::max(0, p.bottom() - m - 111);
    m_rail->setGeometry(p.left() + 1, o, 220, column);
    m_grid->setGeometry(p.left() + 221, o, std::max(0, p.width() - 222), column);
    m_results->setGeometry(p.left() + 1, e + 65, std::max(0, p.width() - 2), std::max(0, p.bottom() - e - 111));
    m_options->setVisible(!m_queryTyped);
    m_rail->setVisible(!m_queryTyped);
    m_grid->setVisible(!m_queryTyped);
    m_results->setVisible(m_queryTyped);
    if (m_destinationHint) {
        const QFont titleFont = makeUiFont(13, 600, true);
        const QFont bodyFont = makeUiFont(12, 400, true);
        // The body wraps at 272 px, which leaves 14 px on each side of the 300 px card; its height
        // has to be measured at that same width.
        const double body = QFontMetricsF(bodyFont)
                                .boundingRect(QRectF(0, 0, 272, 400), Qt::TextWordWrap, m_destinationHint->body)
                                .height();
        const double line = QFontMetricsF(titleFont).height();
        // Aligns the card with the pill's right end, but keeps it at least 8 px inside the panel's
        // left edge. The arrow position is relative to the card, so it still points at the pill's
        // middle after such a shift.
        const int x = std::max(p.left() + 8, int(pill.right()) - 300);
        m_destinationHint->setGeometry(x, int(pill.bottom()) + 4, 300, int(std::ceil(body + line + 34)));
        m_destinationHint->arrowX = pill.center().x() - x;
        m_destinationHint->update();
        m_destinationHint->raise();
    }
}

void Overlay::updateSearchRow()
{
    const QRect p = panelRect();
    // Limits the repaint to the row with lens, accent line and pill, as step() calls this on each
    // frame of the glow.
    update(QRect(p.left(), p.top(), p.width(), 65));
}

QPixmap Overlay::panelSnapshot()
{
    const QRect halo = panelHaloRect();
    const double dpr = devicePixelRatioF();
    QPixmap pm(QSize(int(std::ceil(halo.width() * dpr)), int(std::ceil(halo.height() * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    m_snapshotting = true;
    // Rendering only the halo region puts its top left corner at the pixmap's origin, which is why
    // callers place the picture at panelHaloRect().topLeft(). The window background is not
    // requested, so the pixmap keeps its transparency. The flag is needed only during this
    // synchronous call.
    render(&pm, QPoint(), QRegion(halo), QWidget::DrawChildren);
    m_snapshotting = false;
    return pm;
}

void Overlay::present()
{
    QWidget* parent = parentWidget();
    if (parent) {
        setGeometry(parent->rect());
        if (m_cover)
            m_cover->deleteLater();
        m_cover = new FadeCover(parent);
        // Grabbed before show(), so that the picture behind the fade does not already contain the
        // panel.
        m_cover->background = parent->grab();
        m_opening = true;
        m_openingSnapshot = false;
    }
    // Called directly because a hidden widget gets its resize event only when shown, and none
    // comes if the geometry is unchanged.
    relayout();
    show();
    raise();
    if (m_cover) {
        m_cover->show();
        m_cover->raise();
    }
    if (m_destinationHint) {
        m_destinationHint->show();
        m_destinationHint->raise();
    }
    m_field->setFocus(Qt::OtherFocusReason);
    m_pulse->kick();
}

void Overlay::stopOpeningFade()
{
    m_opening = false;
    m_openingSnapshot = false;
    if (m_cover) {
        // deleteLater() acts only once control is back in the event loop, so the cover is hidden
        // now to reveal the live panel, and the pointer is cleared so that no later check finds
        // it.
        m_cover->hide();
        m_cover->deleteLater();
        m_cover = nullptr;
    }
}

void Overlay::dismiss(std::function<void()> afterAction)
{
    // Only the first call counts; the after-action of a later one is dropped.
    if (m_closing || m_finished)
        return;
    m_closing = true;
    m_pending = std::move(afterAction);
    QWidget* parent = parentWidget();
    if (parent)
        parent->removeEventFilter(this);
    m_closeStartOpacity = 1;
    // The opening fade is still running and has its picture, so the same cover fades back from
    // where it stands. Dismissed at opacity 0.6, it goes from 0.6 to 0 instead of jumping to 1
    // first.
    if (m_opening && m_cover && m_openingSnapshot) {
        m_opening = false;
        m_openingSnapshot = false;
        m_closeStartOpacity = m_cover->opacity;
    } else {
        if (m_opening)
            stopOpeningFade();
        if (parent && isVisible()) {
            const QRect halo = panelHaloRect();
            // The order matters: the panel is pictured while still shown, then hidden, and only
            // then is the parent grabbed, so the background lacks the panel.
            const QPixmap shot = panelSnapshot();
            hide();
            m_cover = new FadeCover(parent);
            m_cover->background = parent->grab();
            m_cover->panel = shot;
            m_cover->panelAt = halo.topLeft();
            m_cover->opacity = 1;
            m_cover->show();
            m_cover->raise();
        }
    }
    // From here on clicks go to what lies beneath, even while the fade is still visible.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_closingClock.start();
    m_pulse->kick();
}

bool Overlay::step(double dt)
{
    const bool animate = animating();
    if (m_closing) {
        if (m_finished)
            return false;
        // Progress comes from the clock and not from dt, so slow frames do not stretch the fade.
        // At 55 ms a is 0.5, the opacity is 0.75 of its start and the drop is 1.5. Without
        // animation the first frame finishes; without a cover the time still runs before finish().
        const double a = animate ? std::clamp(double(m_closingClock.elapsed()) / 110.0, 0.0, 1.0) : 1.0;
        if (m_cover) {
            m_cover->opacity = (1 - a * a) * m_closeStartOpacity;
            m_cover->drop = 6 * a * a;
            m_cover->update();
        }
        if (a >= 1) {
            finish();
            return false;
        }
        return true;
    }
    bool running = false;
    if (m_opening) {
        // The guarded pointer turns null if the cover is destroyed elsewhere, and the opening then
        // simply ends.
        if (!m_cover) {
            stopOpeningFade();
        } else {
            // The picture is taken on the first frame and the clock starts after it, so the time
            // spent on the snapshot does not eat into the 140 ms.
            if (!m_openingSnapshot) {
                m_cover->panel = panelSnapshot();
                m_cover->panelAt = panelHaloRect().topLeft();
                m_openingSnapshot = true;
                m_openingClock.start();
            }
            const double a = animate ? std::clamp(double(m_openingClock.elapsed()) / 140.0, 0.0, 1.0) : 1.0;
            // Fast at first, then settling: at 70 ms a is 0.5, the opacity is 0.875 and 1.25 px of
            // the 10 px drop remain.
            const double e = 1 - std::pow(1 - a, 3);
            m_cover->opacity = e;
            m_cover->drop = 10 * (1 - e);
            m_cover->update();
            if (a >= 1)
                stopOpeningFade();
            else
                running = true;
        }
    }
    const double target = m_queryTyped ? 1.0 : 0.0;
    // The exact comparison relies on approach() returning the target itself in the end; until then
    // step() reports movement. With animation off, 10.0 stands in for the frame time so that one
    // call spans far more than a frame.
    if (m_searchGlow != target) {
        m_searchGlow = uikit::approach(m_searchGlow, target, animate ? dt : 10.0, 0.05, 0.01);
        updateSearchRow();
        running = running || m_searchGlow != target;
    }
    return running;
}

void Overlay::resizeEvent(QResizeEvent*)
{
    m_panelPixmap = QPixmap();
    relayout();
}

void Overlay::mousePressEvent(QMouseEvent* event)
{
    if (m_closing)
        return;
    const QPointF at = event->position();
    // Tests the panel without its halo, so a press on the shadow closes the overlay too, with any
    // mouse button.
    if (!panelRect().contains(at.toPoint())) {
        dismiss();
        return;
    }
    if (pillInteractive() && event->button() == Qt::LeftButton && destinationPillRect().contains(at))
        showDestinationMenu();
}

void Overlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!pillInteractive())
        return;
    const bool hover = destinationPillRect().contains(event->position());
    // Only entering or leaving the pill repaints the row; moves that stay on one side cost nothing
    // more.
    if (hover == m_pillHover)
        return;
    m_pillHover = hover;
    if (hover)
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
    updateSearchRow();
}

void Overlay::leaveEvent(QEvent*)
{
    m_pillHover = false;
    unsetCursor();
    updateSearchRow();
}

} // namespace spotlight
