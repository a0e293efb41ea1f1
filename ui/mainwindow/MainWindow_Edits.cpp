// Undo steps the main window records for plug-in settings.
#include "ui/mainwindow/MainWindow.h"

#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/PluginStateCommands.h"
#include "ui/plugins/InstanceNames.h"

namespace {

// Turns a change in a plug-in's state bytes into one undo step: the present bytes are compared
// with the baseline kept for the instance, and a command holding both is pushed when they differ.
QString pluginDisplayName(std::int32_t id)
{
    QString name = pluginui::instanceDisplayName(id);
    if (name.isEmpty())
        for (const auto& [instance, text] : morvellan::plugins::InHousePluginHost::instance().instanceList())
            if (instance == id)
                name = QString::fromStdString(text);
    return name.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : name;
}

} // namespace

void MainWindow::commitPluginStateChange(std::int32_t id)
{
    const auto baseline = stateBaselines.find(id);
    // An instance without a baseline has nothing to undo to, so no step is recorded.
    if (baseline == stateBaselines.end())
        return;
    QByteArray after = pluginStateBytes(id);
    if (after == baseline->bytes)
        return;
    undoStack->push(new PluginStateChangeCommand(id, pluginDisplayName(id), baseline->bytes, after));
    // Moves the baseline on, so the next step starts from these bytes.
    baseline->bytes = after;
}
