/*
 * Progress of an open reaches the card through a plain function registered as the progress sink;
 * it looks up the current indicator on each call, so a report that finds none does nothing. Both
 * constructors end in install(), which makes the new object current, starts watching application
 * events and pushes the busy cursor. The event filter counts modal windows and takes card and
 * cursor away or brings them back through resume(). The destructor undoes what is still in place.
 */
#include "ui/shared/ProjectOpenIndicator.h"

#include "model/ProjectOpen.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace projectopen {

namespace {
Indicator*& currentIndicator()
{
    static Indicator* indicator = nullptr;
    return indicator;
}

void showOnCurrentCard(const QString& text, double fraction)
{
    Indicator* indicator = Indicator::current();
    Card* card = indicator ? indicator->card() : nullptr;
    if (card) {
        card->setProgress(text, fraction);
        // repaint() paints at once, where update() would wait for the event loop, which may not
        // run while the open keeps this thread busy.
        if (card->isVisible())
            card->repaint();
    }
}
} // namespace

void Card::setProgress(const QString& text, double fraction)
{
    m_text = text;
    // NaN and infinity count as 0, as clamp cannot order NaN. The maximum below keeps the bar from
    // moving back: 0.4 followed by 0.25 stays at 0.4.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_fraction = std::max(m_fraction, f);
}

void Card::paintEvent(QPaintEvent*)
{
    ++m_repaints;
    const ThemePalette& palette = currentPalette();
    const int w = width();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette[PaletteRole::panelBg]);
    p.setPen(QPen(palette[PaletteRole::borderSubtle], 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    QFont title = font();
    title.setPixelSize(14);
    p.setFont(title);
    p.setPen(palette[PaletteRole::textBright]);
    p.drawText(QRect(18, 14, w - 36, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(QStringLiteral("Opening ") + projectName, Qt::ElideMiddle, w - 36));
    QFont status = font();
    status.setPixelSize(12);
    p.setFont(status);
    p.setPen(palette[PaletteRole::textSecondary]);
    p.drawText(QRect(18, 36, w - 36, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(status).elidedText(m_text, Qt::ElideRight, w - 36));

    p.setRenderHint(QPainter::Antialiasing, false);
    QColor track = palette[PaletteRole::accent];
    track.setAlpha(40);
    p.fillRect(QRect(18, height() - 18, w - 36, 3), track);
    p.fillRect(QRect(18, height() - 18, static_cast<int>((w - 36) * m_fraction), 3), palette[PaletteRole::accent]);
}

Indicator::Indicator(Card* card) : m_card(card)
{
    install();
}

void Indicator::install()
{
    currentIndicator() = this;
    setProgressSink(&showOnCurrentCard);
    if (qApp) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
    }
}

bool Indicator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget == m_card.data() || widget->windowModality() == Qt::NonModal)
        return false;
    // Counting lets dialogs nest: with two open, closing one leaves 1 and the card stays away. The
    // hide of a window shown before the filter was installed would take the count below zero,
    // hence the floor.
    m_modalCount += type == QEvent::Show ? 1 : -1;
    if (m_modalCount <= 0)
        m_modalCount = 0;
    if (m_modalCount > 0) {
        if (m_cursorSet) {
            QApplication::restoreOverrideCursor();
            m_cursorSet = false;
        }
        if (m_card)
            m_card->hide();
    } else {
        resume();
    }
    return false;
}

void Indicator::resume()
{
    // Override cursors stack, so pushing only when ours is off keeps one restore enough for each
    // push.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
    }
    if (m_card && !m_suppressed) {
        m_card->show();
        m_card->raise();
        m_card->repaint();
    }
}

Indicator::Indicator(QWidget* owner, const QString& titleOrPath)
    : m_ownsCard(true)
{
    auto* card = new Card(owner);
    const QFileInfo info(titleOrPath);
    card->projectName = titleOrPath;
    // "/songs/Mix.v2.ext" gives "Mix.v2"; a file called ".mix" has an empty base name, so its full
    // name is used.
    if (titleOrPath.contains(QLatin1Char('/')))
        card->projectName = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    card->setAttribute(Qt::WA_OpaquePaintEvent);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setProgress(QStringLiteral("Getting started"), 0.0);
    card->setFixedSize(340, 80);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 340, 80), 10, 10);
    card->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    if (owner)
        card->move((owner->width() - 340) / 2, (owner->height() - 80) / 2);
    card->raise();
    card->show();
    m_card = card;
    install();
}

Indicator::~Indicator()
{
    // A newer indicator may have registered since, and its entry must stay.
    if (currentIndicator() == this)
        currentIndicator() = nullptr;
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
    // The owner widget may have deleted its child card first; the QPointer is null then, which
    // prevents a second delete.
    if (m_ownsCard && m_card)
        delete m_card.data();
}

Indicator* Indicator::current() { return currentIndicator(); }

} // namespace projectopen
