#include "ui/midifx/MidiFxPanel.h"

namespace midifxui {

Panel::Panel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MidiFxPanel"));
}

void Panel::setContext(std::int32_t pluginId, const Hooks& hooks)
{
    ++m_contextCalls;
    m_pluginId = pluginId;
    m_hooks = hooks;
    rebuild();
}

void Panel::rebuild()
{
    setFixedHeight(0); // no cards yet
}

} // namespace midifxui
