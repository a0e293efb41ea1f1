// In-house editors that open in a floating window of their own, and whether a
// plug-in's editor may be attached to its tab now.

#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/plugins/controller/AutoEditorMenus.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/StockPluginEditorHost.h"

#include <QPointer>

namespace {

/** In-house uids whose editor always floats. */
const QStringList& floatingEditorUids()
{
    static const QStringList uids { QStringLiteral("morvellan.meter") };
    return uids;
}

} // namespace

// The in-house test comes first because classId is asked of the in-house host. The uid must match
// exactly, case included.
bool PluginController::opensFloating(std::int32_t id) const
{
    if (id <= 0 || !engine::isInHousePluginId(id))
        return false;
    const QString uid = QString::fromStdString(morvellan::plugins::InHousePluginHost::instance().classId(id));
    return floatingEditorUids().contains(uid, Qt::CaseSensitive);
}

void PluginController::openFloatingEditor(std::int32_t id, const QString& title)
{
    // One floating window per instance: an open one is raised, and a null pointer leads on to
    // making a new one.
    if (QWidget* open = floatingEditors.value(id).data()) {
        open->show();
        open->raise();
        return;
    }
    auto* editor = new StockPluginEditorHost(id, title, host ? host->hostWidget() : nullptr, true);
    // Closing destroys the widget, and its destroyed signal then runs forgetFloatingEditor, which
    // clears the entry for the next opening.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connectParameterAutomationMenu(*editor, host);
    QPointer<PluginController> self(this);
    // The geometry is kept by the controller because the editor does not outlive its closing.
    editor->floatingGeometry = [self, id](const QRect& r) {
        if (self)
            self->floatingGeometry.insert(id, r);
    };
    connect(editor, &QObject::destroyed, this, [this, id] { forgetFloatingEditor(id); });
    floatingEditors.insert(id, editor);
    // Only the position is restored, not the size.
    if (const QRect r = floatingGeometry.value(id); r.isValid())
        editor->move(r.topLeft());
    editor->show();
    editor->raise();
}

void PluginController::forgetFloatingEditor(std::int32_t id)
{
    floatingEditors.remove(id);
    activeSignature.clear();
    emit pluginsButtonStateChanged();
}

// A faulted instance passes, so the attach step can report the fault. Otherwise an out-of-process
// instance must exist, and no saved state may still be waiting for it.
bool PluginController::editorCanAttach(std::int32_t id) const
{
    if (faulted(id))
        return true;
    if (engine::isOutOfProcessPlugin(id) && !engine::pluginExists(id))
        return false;
    for (const PendingState& p : pendingStates)
        if (p.pluginId == id)
            return false;
    return true;
}
