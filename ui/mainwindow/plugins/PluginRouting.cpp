// Before any Qt header: the shared-memory block has a member named like a Qt keyword.
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "ui/mainwindow/plugins/PluginRouting.h"

#include "engine/graph/PluginBackend.h"
#include "plugins/router/InstanceFacts.h"
#include "plugins/router/ProjectLoads.h"
#include "ui/mainwindow/plugins/PluginOutputTargets.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace pluginrouting {

namespace {

// The default call table, wrapping the engine and the VST2 process. Each entry checks for ids of 0
// or below itself where it reads, so callers get "none" values for them; the two setters rely on
// the caller's check.
EngineCalls backEndCalls()
{
    EngineCalls e;
    e.acceptsSidechain = [](std::int32_t id) { return id > 0 && engine::pluginHasSidechainInput(id); };
    e.sidechainSource = [](std::int32_t id) { return id > 0 ? int(engine::pluginSidechainSource(id)) : -1; };
    e.setSidechainSource = [](std::int32_t id, int track) {
        // Tracks 0 to 127 pass through; anything else is sent as -1, meaning no source.
        engine::setPluginSidechainSource(id, track >= 0 && track < 128 ? track : -1);
    };
    e.outputBusCount = [](std::int32_t id) {
        if (id <= 0)
            return 0;
        // Extra buses are only known for an instance with a VST2 process. Others report 0, which
        // keeps buildOutputsMenu() from adding a submenu.
        auto* process = morvellan::plugins::vst2ProcessOf(id);
        return process ? std::max(0, int(process->extraOutputBuses(id))) : 0;
    };
    e.busName = [](std::int32_t id, int bus) {
        auto* process = id > 0 ? morvellan::plugins::vst2ProcessOf(id) : nullptr;
        return process ? QString::fromStdString(process->outputBusName(id, bus)) : QString();
    };
    e.outputTargets = [](std::int32_t id) {
        std::int32_t buffer[kMaxOutputBuses];
        const int n = id > 0 ? engine::pluginOutputTargets(id, buffer, kMaxOutputBuses) : 0;
        // The clamp keeps the list inside the buffer whatever count comes back; a negative one
        // gives an empty list.
        return QList<int>(buffer, buffer + std::clamp(n, 0, kMaxOutputBuses));
    };
    e.setOutputRoutes = [](std::int32_t id, const QList<int>& targets) { sendPluginOutputTargets(id, targets); };
    return e;
}

// A missing entry and a trailing negative one both mean "not assigned", so {2, -1} and {2} have to
// be brought to the same form before they are compared.
void dropTrailingOff(QList<int>& list)
{
    while (!list.isEmpty() && list.constLast() < 0)
        list.removeLast();
}

QString styleOf(const QMenu* menu) { return menu ? menu->styleSheet() : QString(); }

QMenu* styledSubmenu(QMenu* parent, const QString& title, const QString& style)
{
    QMenu* sub = parent->addMenu(title);
    if (!style.isEmpty())
        sub->setStyleSheet(style);
    return sub;
}

} // namespace

// One table for the whole process, handed out by reference: an entry replaced here takes effect in
// every function below until resetEngineCalls(). Entries may be empty, which is why callers test
// them before use.
EngineCalls& engineCalls()
{
    static EngineCalls calls = backEndCalls();
    return calls;
}

void resetEngineCalls() { engineCalls() = backEndCalls(); }

QString outputBusName(std::int32_t id, int bus)
{
    const EngineCalls& e = engineCalls();
    const QString own = e.busName ? e.busName(id, bus).trimmed() : QString();
    // Bus 0 is the first one after the main output, so without a name of its own it is shown as
    // "Output 2". A name of blanks counts as none.
    return own.isEmpty() ? QStringLiteral("Output %1").arg(bus + 2) : own;
}

QList<int> outputTargetsOf(std::int32_t id)
{
    const EngineCalls& e = engineCalls();
    return id > 0 && e.outputTargets ? e.outputTargets(id) : QList<int>();
}

// Gives -1 both for a plug-in that takes no sidechain and for one without a source, so the result
// can go straight into a commit.
int currentSidechain(std::int32_t id)
{
    const EngineCalls& e = engineCalls();
    if (id <= 0 || !e.acceptsSidechain || !e.acceptsSidechain(id))
        return -1;
    return e.sidechainSource ? e.sidechainSource(id) : -1;
}

// Brings the engine to the given state and sends only what differs, so applying the same state
// twice makes no second engine call. The sidechain is left alone when the plug-in does not accept
// one.
void applyPluginOutputs(std::int32_t id, int sidechain, const QList<int>& targets)
{
    if (id <= 0)
        return;
    const EngineCalls& e = engineCalls();
    if (e.acceptsSidechain && e.acceptsSidechain(id) && e.setSidechainSource
        && (e.sidechainSource ? e.sidechainSource(id) : -1) != sidechain)
        e.setSidechainSource(id, sidechain);
    // Read back from the engine rather than remembered, so changes made elsewhere are taken into
    // account.
    QList<int> present = outputTargetsOf(id);
    QList<int> wanted = targets;
    dropTrailingOff(present);
    dropTrailingOff(wanted);
    if (present == wanted)
        return;
    if (wanted.size() > kMaxOutputBuses)
        wanted.resize(kMaxOutputBuses);
    if (e.setOutputRoutes)
        e.setOutputRoutes(id, wanted);
}

// Track numbers are shown from 1: track 0 named "Drums" reads "1  -  Drums", and without a name
// "Track 1".
QString routingTrackLabel(int track, const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : QStringLiteral("%1  -  %2").arg(track + 1).arg(name);
}

QString newTrackNameForOutput(const QString& pluginName, const QString& busName)
{
    // The two-argument arg() fills both places in one pass, so a "%2" within a plug-in name stays
    // plain text.
    return pluginName.isEmpty() ? busName : QStringLiteral("%1 %2").arg(pluginName, busName);
}

// A commit hook takes over completely: nothing is applied and changed() is not called here.
// Without one the routing goes to the engine directly and changed() follows.
void RoutingMenuHooks::commitRouting(std::int32_t id, int sidechain, const QList<int>& targets,
                                     const QString& text) const
{
    if (commit) {
        commit(id, sidechain, targets, text);
        return;
    }
    applyPluginOutputs(id, sidechain, targets);
    if (changed)
        changed();
}

// Adds nothing when the plug-in takes no sidechain. The check marks show the source at the time
// the menu is built.
void buildSidechainMenu(QMenu* menu, std::int32_t id, const RoutingMenuHooks& hooks)
{
    const EngineCalls& e = engineCalls();
    if (!menu || id <= 0 || !e.acceptsSidechain || !e.acceptsSidechain(id))
        return;
    QMenu* sub = styledSubmenu(menu, QStringLiteral("Sidechain Input"), styleOf(menu));
    const int current = e.sidechainSource ? e.sidechainSource(id) : -1;
    QAction* none = sub->addAction(QStringLiteral("None"));
    none->setCheckable(true);
    none->setChecked(current < 0);
    // The hooks are captured by value because the click comes after this function has returned,
    // and `sub` as context ends the connection with the submenu. The output targets are read at
    // the click, since a commit carries both halves of the routing and must not bring back old
    // targets.
    QObject::connect(none, &QAction::triggered, sub, [id, hooks] {
        hooks.commitRouting(id, -1, outputTargetsOf(id), QStringLiteral("Sidechain Off"));
    });
    sub->addSeparator();
    const int count = hooks.trackCount ? hooks.trackCount() : 0;
    for (int i = 0; i < count; ++i) {
        // A plug-in cannot be offered its own track as source; acceptsTrack, when set, rules out
        // further ones.
        if (i == hooks.ownTrack || (hooks.acceptsTrack && !hooks.acceptsTrack(i)))
            continue;
        const QString label = routingTrackLabel(i, hooks.trackName ? hooks.trackName(i) : QString());
        QAction* entry = sub->addAction(label);
        entry->setCheckable(true);
        entry->setChecked(i == current);
        QObject::connect(entry, &QAction::triggered, sub, [id, i, label, hooks] {
            hooks.commitRouting(id, i, outputTargetsOf(id), QStringLiteral("Sidechain from %1").arg(label));
        });
    }
}

// Adds one submenu per extra output bus, each with "Off", an optional new track and the existing
// tracks, followed by the actions for all buses. Every choice ends in hooks.commitRouting(),
// mostly by way of routeOutput().
void buildOutputsMenu(QMenu* menu, std::int32_t id, const QString& pluginName, const RoutingMenuHooks& hooks)
{
    const EngineCalls& e = engineCalls();
    if (!menu || id <= 0 || !e.outputBusCount)
        return;
    const int n = std::min(e.outputBusCount(id), kMaxOutputBuses);
    if (n <= 0)
        return;
    const QString style = styleOf(menu);
    QMenu* sub = styledSubmenu(menu, QStringLiteral("Outputs"), style);
    const QList<int> targets = outputTargetsOf(id);
    sub->addAction(QStringLiteral("Main  ->  this track"))->setEnabled(false);
    sub->addSeparator();
    const int count = hooks.trackCount ? hooks.trackCount() : 0;
    auto nameOf = [&hooks](int t) { return hooks.trackName ? hooks.trackName(t) : QString(); };
    for (int k = 0; k < n; ++k) {
        // The target list may be shorter than the bus count, because trailing unassigned buses are
        // dropped on sending.
        const int target = k < targets.size() ? targets[k] : -1;
        const QString bus = outputBusName(id, k);
        QString suffix;
        if (target >= 0) {
            const QString name = nameOf(target);
            suffix = QStringLiteral("  ->  %1").arg(name.isEmpty() ? QStringLiteral("Track %1").arg(target + 1) : name);
        }
        QMenu* busMenu = styledSubmenu(sub, bus + suffix, style);
        QAction* off = busMenu->addAction(QStringLiteral("Off (stays inside the plug-in)"));
        off->setCheckable(true);
        off->setChecked(target < 0);
        QObject::connect(off, &QAction::triggered, busMenu, [id, k, hooks] { routeOutput(id, k, -1, hooks); });
        // Entries that create tracks appear only if the hook exists, so the lambdas can call it
        // without another test.
        if (hooks.createTrack) {
            const QString trackName = newTrackNameForOutput(pluginName, bus);
            QObject::connect(busMenu->addAction(QStringLiteral("New Track")), &QAction::triggered, busMenu,
                             [id, k, trackName, hooks] {
                                 const int t = hooks.createTrack(trackName, {});
                                 // A negative result means no track was made, and the bus keeps
                                 // its routing.
                                 if (t >= 0)
                                     routeOutput(id, k, t, hooks);
                             });
        }
        busMenu->addSeparator();
        for (int i = 0; i < count; ++i) {
            if (i == hooks.ownTrack)
                continue;
            QAction* entry = busMenu->addAction(routingTrackLabel(i, nameOf(i)));
            entry->setCheckable(true);
            entry->setChecked(i == target);
            QObject::connect(entry, &QAction::triggered, busMenu, [id, k, i, hooks] { routeOutput(id, k, i, hooks); });
        }
    }
    sub->addSeparator();
    if (hooks.createTrack)
        QObject::connect(sub->addAction(QStringLiteral("Route Every Output to a New Track")), &QAction::triggered, sub,
                         [id, n, pluginName, hooks] { routeEveryOutputToNewTrack(id, n, pluginName, hooks); });
    QAction* allOff = sub->addAction(QStringLiteral("Turn All Outputs Off"));
    allOff->setEnabled(!targets.isEmpty());
    QObject::connect(allOff, &QAction::triggered, sub, [id, hooks] {
        // An empty list stands for every bus unassigned. The sidechain is passed along unchanged,
        // as a commit always sets both.
        hooks.commitRouting(id, currentSidechain(id), {}, QStringLiteral("Turn All Outputs Off"));
    });
}

// Changes one bus and commits the full list, keeping the other buses and the sidechain. The list
// is padded up to the bus first: {4} with bus 2 and target 7 becomes {4, -1, 7}.
void routeOutput(std::int32_t id, int bus, int target, const RoutingMenuHooks& hooks)
{
    if (id <= 0 || bus < 0)
        return;
    QList<int> list = outputTargetsOf(id);
    while (list.size() <= bus)
        list.append(-1);
    list[bus] = target;
    const QString busName = outputBusName(id, bus);
    const QString text = target < 0 ? QStringLiteral("Turn %1 Off").arg(busName) : QStringLiteral("Route %1").arg(busName);
    hooks.commitRouting(id, currentSidechain(id), list, text);
}

// Gives each unassigned bus a new track and commits once, so the routing change is a single step.
// Buses with a target keep it: with n = 3 and {5}, new tracks 8 and 9 lead to {5, 8, 9}.
void routeEveryOutputToNewTrack(std::int32_t id, int n, const QString& pluginName, const RoutingMenuHooks& hooks)
{
    if (id <= 0 || !hooks.createTrack)
        return;
    QList<int> list = outputTargetsOf(id);
    while (list.size() < n)
        list.append(-1);
    // Tracks created in this run are routed only by the commit at the end, so createTrack is told
    // about them through this set.
    QSet<int> taken;
    for (int k = 0; k < n; ++k) {
        if (list[k] >= 0)
            continue;
        const int t = hooks.createTrack(newTrackNameForOutput(pluginName, outputBusName(id, k)), taken);
        // The first failure ends the loop, but the tracks made until then are still routed by the
        // commit below.
        if (t < 0)
            break;
        taken.insert(t);
        list[k] = t;
    }
    hooks.commitRouting(id, currentSidechain(id), list, QStringLiteral("Route Every Output to a New Track"));
}

// Stores the complete routing before and after instead of a difference, so undo and redo do not
// depend on what the engine holds at that moment.
PluginRoutingCommand::PluginRoutingCommand(QObject* window, std::function<void()> changed, std::int32_t id,
                                           int sidechainBefore, int sidechainAfter, QList<int> targetsBefore,
                                           QList<int> targetsAfter, const QString& text)
    : QUndoCommand(text), m_window(window), m_changed(std::move(changed)), m_id(id),
      m_sidechainBefore(sidechainBefore), m_sidechainAfter(sidechainAfter), m_before(std::move(targetsBefore)),
      m_after(std::move(targetsAfter))
{
}

// QUndoStack::push() calls this at once, so pushing the command is what applies the change. If the
// routing is already in place, applyPluginOutputs() finds no difference and only m_changed runs.
void PluginRoutingCommand::redo() { apply(m_sidechainAfter, m_after); }

void PluginRoutingCommand::undo() { apply(m_sidechainBefore, m_before); }

void PluginRoutingCommand::apply(int sidechain, const QList<int>& targets)
{
    // With a null window the command stays on the stack but does nothing, so m_changed is not
    // called either.
    if (!m_window || m_id <= 0)
        return;
    applyPluginOutputs(m_id, sidechain, targets);
    if (m_changed)
        m_changed();
}

} // namespace pluginrouting
