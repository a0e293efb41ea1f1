#pragma once
// While plug-in windows take no input, an X11 input-only window lies over each
// shown plug-in container window, so that clicks never reach an editor window
// of another program inside it. Nothing is made off X11. [[ gui_thread ]]

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <cstdint>

class PluginContainerWindow;

class PluginWindowInputShield : public QObject
{
public:
    /** The process's shield; it reads the input blocker's flag. */
    static PluginWindowInputShield& instance();

    /** Lays shields over the shown containers while the flag holds, takes
        them away otherwise; while any lie, looks again every 50 ms. */
    void sync();
    /** The shield window over the container, 0 when none. */
    std::uint32_t shieldOf(const PluginContainerWindow* container) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PluginWindowInputShield();
    struct Shield
    {
        QPointer<PluginContainerWindow> container;
        std::uint32_t window = 0;
        QSize size;
    };
    void place(Shield& s);
    void remove(PluginContainerWindow* container);
    void removeAll();

    QHash<PluginContainerWindow*, Shield> m_shields;
    QTimer m_tick;
};
