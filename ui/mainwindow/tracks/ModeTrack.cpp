/*
 * Draws a two-way switch whose thumb slides between two push buttons supplied from outside.
 * setHalves has to come first, since layout and painting do nothing without both buttons. A mode
 * change marks the active button, lays the halves out again and either jumps or registers a
 * listener whose ticks move `position` from 0 to 1 or back. Painting derives the thumb from that
 * position and the buttons' current geometry, so a resize during a slide is followed too.
 */
#include "ui/mainwindow/tracks/ModeTrack.h"

#include "ui/mainwindow/header/HeaderLook.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Time for the whole way from 0 to 1; a shorter way takes proportionally less.
constexpr double kFullSlideMs = 170.0;

} // namespace

namespace transportmode {

ModeTrack::ModeTrack(QWidget* parent) : QWidget(parent)
{
    slideElapsed = [this] { return slideClock.isValid() ? slideClock.elapsed() : 0; };
}

ModeTrack::~ModeTrack()
{
    // The listener's callback captures this object, so it must not stay registered after it.
    if (listenerId)
        unregisterChangeListener(listenerId);
}

void ModeTrack::setHalves(QPushButton* left, QPushButton* right, int leftWidth, int rightWidth)
{
    leftButton = left;
    rightButton = right;
    // The texts are saved before layoutHalves runs, because that may replace them on the buttons
    // with shortened ones.
    fullTextLeft = left ? left->text() : QString();
    fullTextRight = right ? right->text() : QString();
    if (left)
        left->setAccessibleName(fullTextLeft);
    if (right)
        right->setAccessibleName(fullTextRight);
    // The wider half sets both: widths of 60 and 72 make each half 90.
    preferredLeft = preferredRight = std::max(leftWidth, rightWidth) + 18;
    updateGeometry();
    layoutHalves();
}

int ModeTrack::halfMinimum(const QPushButton* button, const QString& shortText, const QString& fullText) const
{
    if (!button)
        return 34;
    const QString& text = shortText.isEmpty() ? fullText : shortText;
    return std::max(34, button->fontMetrics().horizontalAdvance(text) + 18);
}

QSize ModeTrack::sizeHint() const
{
    return QSize(preferredLeft + preferredRight, height() > 0 ? height() : 30);
}

QSize ModeTrack::minimumSizeHint() const
{
    const int half = halfMinimum(rightButton, shortTextRight, fullTextRight)
        + halfMinimum(leftButton, shortTextLeft, fullTextLeft);
    return QSize(std::max(68, half), height() > 0 ? height() : 30);
}

void ModeTrack::layoutHalves()
{
    if (!leftButton || !rightButton)
        return;
    const int W = width();
    const int H = height();
    int left = 0, right = 0, x0 = 0;
    // Room for both: each half gets its preferred width and the pair is centred. With 90 each and
    // a width of 200, x0 is 10.
    if (W >= preferredLeft + preferredRight) {
        left = preferredLeft;
        right = preferredRight;
        x0 = (W - left - right) / 2;
    } else {
        if (W > 67) {
            const int mL = halfMinimum(leftButton, shortTextLeft, fullTextLeft);
            const int mR = halfMinimum(rightButton, shortTextRight, fullTextRight);
            // Too narrow for both minimums, so the width is shared in their proportion: minimums
            // of 40 and 60 in a width of 80 give 32 and 48. The limits leave each half at least 1
            // pixel.
            if (W < mL + mR) {
                int sum = mL + mR;
                if (sum < 2)
                    sum = 1;
                left = std::max(1, std::min(W * mL / sum, W - 1));
            } else if (rightActive) {
                // The active half is served first, up to its preferred width, and the other keeps
                // at least its minimum. With 90 preferred, a left minimum of 40 and a width of
                // 120, the right gets 80 and the left 40.
                right = std::min(preferredRight, W - mL);
                left = W - right;
            } else {
                left = std::min(preferredLeft, W - mR);
            }
        } else {
            left = W / 2;
        }
        right = std::max(W - left, 0);
        x0 = 0;
    }
    leftButton->setGeometry(x0, 0, left, H);
    rightButton->setGeometry(x0 + left, 0, right, H);

    auto name = [](QPushButton* button, int w, const QString& full, const QString& shortText) {
        const QFontMetrics fm = button->fontMetrics();
        QString text = full;
        // The full text needs 18 pixels of spare room. Otherwise the short text is used, or the
        // full one if there is none, elided only if it does not fit into the width less 2.
        if (fm.horizontalAdvance(full) > (w < 19 ? 0 : w - 18))
            text = fm.elidedText(shortText.isEmpty() ? full : shortText, Qt::ElideRight, w < 3 ? 0 : w - 2);
        if (button->text() != text)
            button->setText(text);
    };
    name(leftButton, left, fullTextLeft, shortTextLeft);
    name(rightButton, right, fullTextRight, shortTextRight);
}

void ModeTrack::setRightActive(bool right)
{
    if (leftButton) {
        // Blocked so that setting the state from code does not set off the handlers of a click.
        const QSignalBlocker block(leftButton);
        leftButton->setChecked(!right);
    }
    if (rightButton) {
        const QSignalBlocker block(rightButton);
        rightButton->setChecked(right);
    }
    if (right != rightActive || !settled) {
        rightActive = right;
        layoutHalves();
        if (isVisible() && uiprefs::current().animatePanels) {
            settled = false;
            slideClock.restart();
            if (!listenerId) {
                startPosition = position;
                listenerId = registerChangeListener(this, [this] { slideTick(); });
            }
        } else {
            // A hidden track or switched-off animation goes straight to the end position and drops
            // a slide still under way.
            position = right ? 1.0 : 0.0;
            settled = true;
            if (listenerId)
                unregisterChangeListener(listenerId);
            listenerId = 0;
        }
    }
    update();
}

void ModeTrack::slideTick()
{
    const double target = rightActive ? 1.0 : 0.0;
    const double d = std::abs(target - startPosition);
    // With the way from 0 to 1, 85 ms give 0.5, and a late tick at 200 ms is held at 1. No
    // distance counts as finished, which also avoids dividing by zero.
    const double p = d == 0.0 ? 1.0 : std::clamp(double(slideElapsed()) / (d * kFullSlideMs), 0.0, 1.0);
    position = startPosition + (target - startPosition) * p;
    if (p >= 1.0) {
        position = target;
        settled = true;
        if (listenerId)
            unregisterChangeListener(listenerId);
        listenerId = 0;
    }
    update();
}

void ModeTrack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutHalves();
}

void ModeTrack::paintEvent(QPaintEvent*)
{
    if (!leftButton || !rightButton)
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF L = leftButton->geometry();
    const QRectF R = rightButton->geometry();
    const double t = std::clamp(position, 0.0, 1.0);
    // Fast at first and slow at the end: halfway in time, s is already 0.875. The width is blended
    // as well, because the halves can differ.
    const double s = 1.0 - std::pow(1.0 - t, 3.0);
    const double x = L.x() + s * (R.x() - L.x());
    const double w = L.width() + s * (R.width() - L.width());
    const double H = height();
    if (lookWord("tray.style") == QLatin1String("recessed")) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::iconOnPlate]);
        p.drawRoundedRect(QRectF(x + 1, 0, w - 2, H), 5, 5);
        return;
    }
    p.setPen(QPen(pal[PaletteRole::buttonBorder], 1));
    p.setBrush(pal[PaletteRole::buttonBg]);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it sharp.
    const QRectF thumb = QRectF(x + 3, 3, w - 6, H - 6).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pal[PaletteRole::accent], 1));
    p.setBrush(pal[PaletteRole::buttonActiveBg]);
    p.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
}

} // namespace transportmode
