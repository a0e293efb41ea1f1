#pragma once
// The menu of catalogue effects that can be put on a pattern, grouped by the
// kind of plug-in: in-house effects inline, then one submenu per other kind.
// GUI thread only.

#include <QList>
#include <QString>

#include <functional>

class QMenu;
struct PluginDescriptor;

namespace effectmenu {

/** "Morvellan", "Audio Units", "CLAP", "VST2" (".dll", or ".so" outside a VST3 bundle) or "VST3". */
QString kindLabel(const PluginDescriptor& effect);
/** The kinds in the menu's order. */
const QStringList& kindOrder();
/** Fills menu with the effects by kind; pick runs with the chosen one. "(no effects found)" when none. */
void fillByKind(QMenu* menu, const QList<PluginDescriptor>& effects,
                const std::function<void(const PluginDescriptor&)>& pick);

} // namespace effectmenu
