#pragma once
// The MIDI effects panel of an instrument, shown at the top of the mixer's
// inserts section. For now it only keeps what it was given: the plug-in id
// and its hooks; the cards come with the MIDI effects themselves.

#include "ui/midifx/MidiFxPanelHooks.h"

#include <QWidget>

#include <cstdint>

namespace midifxui {

class Panel : public QWidget
{
public:
    explicit Panel(QWidget* parent = nullptr);

    /** The instrument (0 empties the panel) and its hooks; rebuilds. */
    void setContext(std::int32_t pluginId, const Hooks& hooks);
    void rebuild();

    std::int32_t pluginId() const { return m_pluginId; }
    int contextCalls() const { return m_contextCalls; }

private:
    std::int32_t m_pluginId = 0;
    Hooks m_hooks;
    int m_contextCalls = 0;
};

} // namespace midifxui
