#pragma once
// The top-level window that hosts a plug-in's editor. Only what the main
// window's covering panels need so far: the window's instance. [[ gui_thread ]]

#include <QWidget>

#include <cstdint>

class PluginContainerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PluginContainerWindow(std::int32_t instanceId = 0, QWidget* parent = nullptr)
        : QWidget(parent, Qt::Window), pluginId(instanceId)
    {
    }

    std::int32_t pluginId = 0;
};
