// How the versions overlay answers the mouse, the wheel and the keyboard.
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include "ui/mainwindow/versions/ComparePanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace projectversions {

// Codes are 10 and 11 for the bottom buttons, 12 and 13 for the links, 1 for Now, 2 and 3 for the
// older and newer arrow, 4 for the rail, 5 for its Now end, 20 to 22 for the confirmation and 1000
// + i for a card. The first match wins, so the order of the tests is their priority.
int VersionsOverlay::hitTest(const QPointF& p) const
{
    if (confirmOpen) {
        if (confirmButtonRect(1).contains(p))
            return 20;
        if (confirmButtonRect(0).contains(p))
            return 21;
        // The box itself gets its own code so that a press on it is ignored, while a press
        // outside, code 0, closes it.
        return confirmBoxRect().contains(p) ? 22 : 0;
    }
    const bool comparing = compareIndex >= 0;
    const bool hasCards = !cards.empty();
    if (bottomButtonRect(0).contains(p))
        return 10;
    if ((comparing || hasCards) && bottomButtonRect(1).contains(p))
        return 11;
    if (comparing) {
        for (int link = 0; link < 2; ++link)
            if (linkRect(link).contains(p))
                return 12 + link;
        return comparePictureRect(1).contains(p) ? 1 : 0;
    }
    if (nowHeaderRect.united(nowPictureRect).adjusted(-4, -8, 4, 22).contains(p))
        return 1;
    if (hasCards) {
        if (QRectF(railX - 90, railBottom - 12, 104, 24).contains(p))
            return 5;
        // The oldest card has the highest index and the topmost tick. The Now end was tested
        // before this, so it wins where the two areas meet.
        const double top = railTickY(int(cards.size()) - 1) - 8;
        const double bottom = railTickY(0) + 8;
        if (QRectF(railX - 90, top, 104, bottom - top).contains(p))
            return 4;
        const int current = int(std::round(target));
        // The arrow at either end of the stack cannot be hit, matching its pale look in
        // paintArrows.
        if (current != int(cards.size()) - 1 && QRectF(arrowsX - 18, frontCentreY - 66, 36, 36).contains(p))
            return 2;
        if (current > 0 && QRectF(arrowsX - 18, frontCentreY + 30, 36, 36).contains(p))
            return 3;
        // Walks from the front card backwards, so the first hit is the card lying on top. A card
        // more than half scrolled away is passed over: at scroll 2.6 card 2 sits at -0.6 and is
        // skipped, and the search begins with card 3.
        for (int i = std::max(0, int(std::floor(scroll))); i < int(cards.size()) && i - scroll <= 8; ++i) {
            if (i - scroll < -0.5)
                continue;
            if (slotGeometry(i - scroll).rect.contains(p))
                return 1000 + i;
        }
    }
    return 0;
}

// The tests run from the most to the least urgent state: closing, flight, confirmation, compare
// view, stack. Each handles the press fully and returns, so later ones can assume the earlier
// states are off.
void VersionsOverlay::mousePressEvent(QMouseEvent* event)
{
    if (finishing)
        return;
    // A press during the flight calls it back and does nothing else. Its follow-up is dropped too,
    // or it would belong to a closing that was called off.
    if (flyGoal == 1) {
        flyGoal = 0;
        afterClose = nullptr;
        animating = true;
        return;
    }
    const QPointF p = event->position();
    const int h = hitTest(p);
    if (confirmOpen) {
        if (h == 20) {
            acceptConfirm();
        } else if (h != 22) {
            confirmOpen = false;
            hover = 0;
            animating = true;
            update();
        }
        return;
    }
    // The other mouse buttons step back out of the compare view.
    if (event->button() != Qt::LeftButton) {
        closeCompare();
        return;
    }
    if (h == 10) {
        flyTo(-2);
        return;
    }
    if (h == 11) {
        const int card = cardInQuestion();
        if (card < 0)
            return;
        confirmIndex = card;
        confirmOpen = true;
        hover = 0;
        animating = true;
        update();
        return;
    }
    if (compareIndex >= 0) {
        if (h == 12) {
            closeCompare();
            return;
        }
        if (h == 13) {
            // Copied by value, because the callback must not depend on cards or compareIndex still
            // being the same when it is called.
            const Entry entry = cards[compareIndex].entry;
            afterClose = [this, entry] {
                if (showChanges)
                    showChanges(entry);
            };
            flyTo(-2);
            return;
        }
        const int code = compareHitTest(p);
        // Handled before the engine check, since asking for the comparison needs no engine yet.
        if (code == 1) {
            hearRequested = true;
            if (hearDifference)
                hearDifference(cards[compareIndex].entry);
            update();
            return;
        }
        if (engine) {
            if (code == 2) {
                engine->togglePlay();
                return;
            }
            if (code == 3) {
                // From here on moves keep seeking, even off the strip, until the release.
                scrubbing = true;
                engine->seek(timeAtStripX(p.x()));
                return;
            }
            if (code == 4) {
                engine->matchLoudness = !engine->matchLoudness;
                engine->applyLoudnessMatch();
                if (engine->changed)
                    engine->changed();
                return;
            }
            if (code >= 100) {
                const int row = code - 100;
                const auto& a = engine->analysis;
                const int index = row < a.displayOrder.size() ? a.displayOrder[row] : row;
                // Starts half a second early so the ear has a lead-in. A region at 0.2 starts at
                // 0, not at a negative time.
                if (index >= 0 && index < a.regions.size())
                    engine->seek(std::max(a.regions[index].start - 0.5, 0.0));
                return;
            }
        }
        const bool ready = engine && engine->state == versionab::CompareState::Ready;
        // Picture 0 is the old version but side 1, and picture 1 is Now but side 0. This has to
        // come before the test for code 1 below, because the same picture leads back to the
        // project while no comparison is ready.
        if (ready && comparePictureRect(0).contains(p)) {
            engine->selectSide(1);
            return;
        }
        if (ready && comparePictureRect(1).contains(p)) {
            engine->selectSide(0);
            return;
        }
        if (h == 1) {
            flyTo(-2);
            return;
        }
        // A miss inside the panel or a click on the old picture does nothing; only a click clearly
        // outside leaves the view.
        if (!lowerPanelRect().contains(p) && !comparePictureRect(0).contains(p))
            closeCompare();
        return;
    }
    if (h == 1 || h == 5) {
        flyTo(-2);
    } else if (h == 2) {
        setTarget(std::round(target) + 1, true);
    } else if (h == 3) {
        setTarget(std::round(target) - 1, true);
    } else if (h == 4) {
        railDragging = true;
        setTarget(railIndexAt(p.y()), true);
    } else if (h >= 1000) {
        const int i = h - 1000;
        // Only the front card opens, and only once it has nearly settled. Otherwise the click
        // brings the card forward, so one that is still sliding past is not opened by accident.
        if (i == int(std::round(target)) && std::abs(scroll - target) < 0.35)
            openCompare(i);
        else
            setTarget(i, true);
    }
}

// An ongoing drag takes the move for itself and skips the hover work.
void VersionsOverlay::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (scrubbing && engine) {
        engine->seek(timeAtStripX(p.x()));
        return;
    }
    if (railDragging) {
        setTarget(railIndexAt(p.y()), true);
        railHoverY = p.y();
        update();
        return;
    }
    const int h = hitTest(p);
    const int code = compareIndex >= 0 && !confirmOpen ? compareHitTest(p) : 0;
    const double railY = h == 4 ? p.y() : -1.0;
    // Repaints only on a real change. On the rail the height counts as well, since the bubble
    // follows the pointer.
    if (h != hover || code != compareHover || railY != railHoverY) {
        hover = h;
        compareHover = code;
        railHoverY = railY;
        animating = true;
        update();
    }
    setCursor(h != 0 || code != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void VersionsOverlay::mouseReleaseEvent(QMouseEvent*)
{
    scrubbing = false;
    railDragging = false;
}

void VersionsOverlay::leaveEvent(QEvent*)
{
    hover = 0;
    compareHover = 0;
    railHoverY = -1.0;
    animating = true;
    update();
}

void VersionsOverlay::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing scrolls, so the wheel does not reach whatever lies under the
    // overlay.
    event->accept();
    if (compareIndex >= 0 || confirmOpen || flyGoal == 1 || cards.empty())
        return;
    // Touchpads report pixels and move the stack smoothly, 70 pixels to a card.
    if (!event->pixelDelta().isNull()) {
        setTarget(target + event->pixelDelta().y() / 70.0, false);
        sincePixelScroll = 0.0;
        return;
    }
    // One notch is 120 units. Finer wheels send less, and the rest is carried over: four events of
    // 30 add up to one card. Truncation rounds towards zero, so both directions need the same
    // travel.
    wheelRemainder += event->angleDelta().y() / 120.0;
    const double whole = std::trunc(wheelRemainder);
    if (whole != 0) {
        wheelRemainder -= whole;
        setTarget(std::round(target) + whole, true);
    }
}

void VersionsOverlay::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (finishing)
        return;
    // Any key except Escape calls the flight back; Escape lets it go on, so pressing it twice does
    // not undo the closing.
    if (flyGoal == 1) {
        if (key != Qt::Key_Escape) {
            flyGoal = 0;
            afterClose = nullptr;
            animating = true;
        }
        return;
    }
    if (confirmOpen) {
        if (key == Qt::Key_Escape) {
            confirmOpen = false;
            hover = 0;
            animating = true;
            update();
        } else if (enter) {
            acceptConfirm();
        }
        return;
    }
    if (compareIndex >= 0) {
        if (key == Qt::Key_Escape)
            closeCompare();
        else
            QWidget::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Escape:
        flyTo(-2);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        // Higher indexes lie further back in time, so left and up go to older versions.
        setTarget(std::round(target) + 1, true);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        setTarget(std::round(target) - 1, true);
        return;
    case Qt::Key_Home:
        setTarget(0, true);
        return;
    case Qt::Key_End:
        setTarget(double(cards.size()) - 1, true);
        return;
    default:
        break;
    }
    if (enter && !cards.empty()) {
        openCompare(int(std::round(target)));
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace projectversions
