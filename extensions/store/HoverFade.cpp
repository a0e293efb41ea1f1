#include "extensions/store/HoverFade.h"

#include "ui/theme/UiPrefs.h"

#include <algorithm>

namespace soundpacks {

HoverFade::HoverFade(QWidget* owner, double* amount)
    : m_owner(owner)
    , m_amount(amount)
{
}

void HoverFade::setTarget(double target)
{
    m_target = target;
    if (!m_owner || !m_amount)
        return;
    if (!uiprefs::current().animatePanels) {
        *m_amount = target;
        m_owner->update();
        return;
    }
    if (!m_timer) {
        m_timer = new QTimer(m_owner);
        m_timer->setInterval(16);
        QObject::connect(m_timer, &QTimer::timeout, m_owner, [this] { step(); });
    }
    if (!m_timer->isActive()) {
        m_clock.start();
        m_timer->start();
    }
}

void HoverFade::step()
{
    if (!m_owner || !m_amount)
        return;
    const double ms = std::min<qint64>(m_clock.restart(), 60);
    double& a = *m_amount;
    if (a < m_target)
        a = std::min(m_target, a + ms / 110.0);
    else
        a = std::max(m_target, a - ms / 170.0);
    m_owner->update();
    if (a == m_target)
        m_timer->stop();
}

} // namespace soundpacks
