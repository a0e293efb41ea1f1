/*
 * Shows the progress of opening a project on a card widget. Creating an Indicator makes it the
 * current one and registers a progress sink, which passes each report to the current indicator's
 * card.
 */
#include "ui/mainwindow/ProjectOpenIndicator.h"

#include "model/ProjectOpen.h"

#include <QPainter>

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
        // repaint draws at once, whereas update would wait for the event loop.
        if (card->isVisible())
            card->repaint();
    }
}
} // namespace

void Card::setProgress(const QString& text, double fraction)
{
    m_text = text;
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The bar never moves back: 0.4 reported after 0.6 leaves it at 0.6, and a non-finite value
    // counts as 0.
    m_fraction = std::max(m_fraction, f);
}

void Card::paintEvent(QPaintEvent*)
{
    ++m_repaints;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.fillRect(QRect(0, height() - 4, static_cast<int>(width() * m_fraction), 4), palette().highlight());
    p.drawText(rect().adjusted(8, 0, -8, -6), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

Indicator::Indicator(Card* card) : m_card(card)
{
    currentIndicator() = this;
    setProgressSink(&showOnCurrentCard);
}

Indicator::~Indicator()
{
    // A newer indicator may have taken over, and its registration must survive. With none current,
    // the sink does nothing.
    if (currentIndicator() == this)
        currentIndicator() = nullptr;
}

Indicator* Indicator::current() { return currentIndicator(); }

} // namespace projectopen
