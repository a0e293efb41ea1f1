// The toast: one floating message label over the bottom centre of the window,
// fading out after its time, optionally carrying a clickable action.
#include "ui/mainwindow/MainWindow.h"

#include "plugins/vst3/Vst3Logs.h"
#include "ui/theme/ThemePalette.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <utility>

namespace {


QString toastTemplate()
{
    const QString classic = QStringLiteral(
        "QLabel { background: ${panelBgAlt}; color: ${textBright};  border: 1px solid ${accent}; "
        "border-radius: ${radius.popup|6px}; padding: 10px 16px; font-size: 12px; }");
    // The classic style is used alone when the kit is disabled, and otherwise goes along as the
    // second choice of the switch.
    if (kitStyleDisabled())
        return classic;
    return popupsKitSwitch(kit::toast(QStringLiteral("QLabel"), QStringLiteral("padding: 10px 16px; font-size: 12px;")),
                           classic);
}

} // namespace

/** Whether the load-timing log is on: the file MORVELLAN_LOAD_TIMING names could be opened. */
bool stopwatchLoggingEnabled() { return vst3host::loadTimingEnabled(); }

qint64 MainWindow::toastNow() const
{
    // toastHoldUntil is measured on this clock, in milliseconds, so comparisons with it must use
    // toastNow and not the system time.
    return toastClock ? toastClock() : QDateTime::currentMSecsSinceEpoch();
}

void MainWindow::firePendingToast()
{
    // Cleared first, because showToast schedules a new wait only while the flag is off; otherwise
    // a message held back again would get no timer.
    pendingToastScheduled = false;
    if (toastNow() < toastHoldUntil) {
        // A newer action toast holds on: wait for its end.
        showToast(pendingToastText, pendingToastMs);
        return;
    }
    // The hold ends before the message is shown, and the text is taken out of its slot, so it
    // appears once and is not queued again.
    toastHoldUntil = 0;
    const QString text = std::exchange(pendingToastText, QString());
    if (!text.isEmpty())
        showToast(text, pendingToastMs);
}

void MainWindow::showToast(const QString& message, int milliseconds)
{
    if (message.isEmpty())
        return;
    const qint64 now = toastNow();
    if (now < toastHoldUntil) {
        // Held back for an action toast; the latest one waits for the end.
        pendingToastText = message;
        pendingToastMs = milliseconds;
        if (!pendingToastScheduled) {
            pendingToastScheduled = true;
            // The extra 50 ms let the timer land after the hold: with the end at 8000 and now at
            // 3000 it waits 5050 ms. Later messages replace the text but share this timer.
            QTimer::singleShot(int(toastHoldUntil - now + 50), this, [this] {
                if (pendingToastScheduled)
                    firePendingToast();
            });
        }
        return;
    }
    if (stopwatchLoggingEnabled())
        vst3host::loadTimingMark("UI: message shown: " + message.left(100).toStdString());
    lastToast = message;
    // A new message drops the previous action, so a click on it cannot run what belonged to the
    // old text. showTopStatus therefore sets its action after this call.
    toastAction = nullptr;
    // Below 120 pixels nothing is shown. One retry follows on the next turn, and it goes ahead if
    // the window has become wide enough, so this cannot loop.
    if (width() <= 119) {
        QPointer<MainWindow> self(this);
        QTimer::singleShot(0, this, [self, message, milliseconds] {
            if (self && self->width() >= 120)
                self->showToast(message, milliseconds);
        });
        return;
    }
    if (!toastLabel) {
        toastLabel = new QLabel(this);
        toastLabel->setObjectName(QStringLiteral("Toast"));
        toastLabel->setAlignment(Qt::AlignCenter);
        toastLabel->setWordWrap(true);
        toastLabel->setCursor(Qt::PointingHandCursor);
        toastLabel->installEventFilter(this);
        applyThemeTemplate(toastLabel, toastTemplate());
        toastOpacity = new QGraphicsOpacityEffect(toastLabel);
        toastOpacity->setOpacity(1.0);
        // The effect stays off while the toast is fully opaque, so the label paints directly; the
        // fade switches it on.
        toastOpacity->setEnabled(false);
        toastLabel->setGraphicsEffect(toastOpacity);
    }
    // Undoes the rich text a previous showTopStatus may have set, so markup in a message appears
    // as written.
    toastLabel->setTextFormat(Qt::PlainText);
    toastLabel->setText(message);
    placeToast();
    // A fade still running belongs to the old message and would hide the new one at its end.
    if (toastFade) {
        toastFade->stop();
        toastFade->deleteLater();
        toastFade = nullptr;
    }
    toastOpacity->setOpacity(1.0);
    toastOpacity->setEnabled(false);
    toastLabel->show();
    toastLabel->raise();
    if (!toastHideTimer) {
        toastHideTimer = new QTimer(this);
        toastHideTimer->setSingleShot(true);
        connect(toastHideTimer, &QTimer::timeout, this, &MainWindow::fadeOutToast);
    }
    // Restarts a running timer, so the new message gets its full time, at least one second.
    toastHideTimer->start(std::max(milliseconds, 1000));
}

void MainWindow::placeToast()
{
    if (!toastLabel)
        return;
    toastLabel->adjustSize();
    const int n = int(toastLabel->text().size());
    const int preferred = toastLabel->sizeHint().width();
    const int available = width() - 40;
    const int base = n <= 120 ? 240 : 560;
    // Text of up to 120 characters gets at least 240 pixels and longer text 560, limited by a
    // margin of 20 on each side. In a window 1000 wide, 200 characters with a preferred width of
    // 400 get 560 and start at x 220.
    const int w = std::min(available, std::max(base, preferred));
    int h = toastLabel->heightForWidth(w);
    // A label that gives no height for the width falls back to its size hint.
    if (h < 1)
        h = toastLabel->sizeHint().height();
    toastLabel->setGeometry((width() - w) / 2, height() - h - 48, w, h);
}

void MainWindow::fadeOutToast()
{
    if (!toastLabel || !toastLabel->isVisible())
        return;
    if (toastFade) {
        toastFade->stop();
        toastFade->deleteLater();
        toastFade = nullptr;
    }
    if (!toastOpacity) {
        toastLabel->hide();
        return;
    }
    toastOpacity->setEnabled(true);
    auto* fade = new QPropertyAnimation(toastOpacity, "opacity", this);
    fade->setProperty("morvellanNaturalMs", 180);
    // With panel animation off the duration is 0, and the same path hides the label without a
    // visible fade.
    fade->setDuration(uiprefs::current().animatePanels ? 180 : 0);
    fade->setStartValue(toastOpacity->opacity());
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QPropertyAnimation::finished, this, [this, fade] {
        // A fade that has been replaced must not hide the toast that came after it.
        if (toastFade != fade)
            return;
        toastLabel->hide();
        toastOpacity->setOpacity(1.0);
        toastOpacity->setEnabled(false);
        toastFade = nullptr;
    });
    // Stored before the start, because a fade of 0 ms can finish inside start, and the handler
    // above ignores a fade that is not the stored one.
    toastFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::showTopStatus(const QString& text, const QString& detail, std::function<void()> action,
                               int milliseconds)
{
    // Ends an earlier hold, so this message appears at once instead of waiting behind it.
    toastHoldUntil = 0;
    showToast(text, milliseconds);
    if (!toastLabel || detail.isEmpty() || !action)
        return;
    // Set after showToast, which would otherwise queue this very message. A toast of 10 seconds or
    // more keeps ordinary messages back for its first 8 seconds.
    if (milliseconds >= 10000)
        toastHoldUntil = toastNow() + 8000;
    toastLabel->setTextFormat(Qt::RichText);
    // Both texts are escaped because the label now reads HTML.
    toastLabel->setText(QStringLiteral("%1 &middot; <span style=\"color:%2;\">%3</span>")
                            .arg(text.toHtmlEscaped(), currentPalette()[PaletteRole::accent].name(),
                                 detail.toHtmlEscaped()));
    // The detail made the text longer, so size and position are worked out again.
    placeToast();
    toastAction = std::move(action);
}

void MainWindow::flashEditBadge()
{
    if (m_topHeaderBar)
        m_topHeaderBar->flashMenuTitle(QStringLiteral("EDIT"));
}
