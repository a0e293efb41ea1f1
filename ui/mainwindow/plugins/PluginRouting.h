#pragma once
// A plug-in's sidechain input and extra output buses: the "Sidechain Input"
// and "Outputs" submenus, the undo step of a routing change, and bringing the
// engine in line with a wanted routing. [[ gui_thread ]]

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <functional>

class QMenu;

namespace pluginrouting {

/** What the routing reads of and asks of the back ends. Bound to the real back
    ends; tests put a stand-in in its place. */
struct EngineCalls {
    std::function<bool(std::int32_t)> acceptsSidechain;
    std::function<int(std::int32_t)> sidechainSource;
    std::function<void(std::int32_t, int)> setSidechainSource;
    std::function<int(std::int32_t)> outputBusCount;
    /** The bus's own name as the plug-in gives it; may be empty. */
    std::function<QString(std::int32_t, int)> busName;
    std::function<QList<int>(std::int32_t)> outputTargets;
    /** Receives the list without trailing negative entries, at most 31 long. */
    std::function<void(std::int32_t, const QList<int>&)> setOutputRoutes;
};
EngineCalls& engineCalls();
/** Binds every call to the back ends again. */
void resetEngineCalls();

inline constexpr int kMaxOutputBuses = 31;

/** The bus's own name trimmed, or "Output %1" with bus + 2. */
QString outputBusName(std::int32_t id, int bus);
/** The engine's present targets, one per extra bus (negative: off). */
QList<int> outputTargetsOf(std::int32_t id);
/** The current source when the plug-in takes a sidechain, else -1. */
int currentSidechain(std::int32_t id);
/** Calls the engine only for what differs: the sidechain source, and the
    targets once trailing negative entries are dropped from both lists. */
void applyPluginOutputs(std::int32_t id, int sidechain, const QList<int>& targets);

/** "Track %1" (1-based) without a name, else "%1  -  %2". */
QString routingTrackLabel(int track, const QString& name);
/** "%1 %2" with the plug-in and bus names, the bus name alone without a plug-in name. */
QString newTrackNameForOutput(const QString& pluginName, const QString& busName);

/** The callbacks the menus call; copied into every action. */
struct RoutingMenuHooks {
    std::function<int()> trackCount;
    std::function<QString(int)> trackName;
    /** Used by the sidechain list only; unset accepts every track. */
    std::function<bool(int)> acceptsTrack;
    int ownTrack = -1;
    /** A track for a bus, outside the excluded ones; -1 when none can be made. */
    std::function<int(const QString& name, const QSet<int>& excluded)> createTrack;
    std::function<void()> changed;
    std::function<void(std::int32_t id, int sidechain, const QList<int>& targets, const QString& text)> commit;

    /** Through commit when set; else applied at once and then changed. */
    void commitRouting(std::int32_t id, int sidechain, const QList<int>& targets, const QString& text) const;
};

void buildSidechainMenu(QMenu* menu, std::int32_t id, const RoutingMenuHooks& hooks);
void buildOutputsMenu(QMenu* menu, std::int32_t id, const QString& pluginName, const RoutingMenuHooks& hooks);
/** Bus k to a track (negative: off), "Route %1" / "Turn %1 Off". */
void routeOutput(std::int32_t id, int bus, int target, const RoutingMenuHooks& hooks);
/** Every bus below n without a target gets a new track; stops at the first track that cannot be made. */
void routeEveryOutputToNewTrack(std::int32_t id, int n, const QString& pluginName, const RoutingMenuHooks& hooks);

/** One routing change; pushing it applies it (its first redo runs). */
class PluginRoutingCommand : public QUndoCommand
{
public:
    PluginRoutingCommand(QObject* window, std::function<void()> changed, std::int32_t id, int sidechainBefore,
                         int sidechainAfter, QList<int> targetsBefore, QList<int> targetsAfter, const QString& text);
    void redo() override;
    void undo() override;

private:
    void apply(int sidechain, const QList<int>& targets);
    QPointer<QObject> m_window;
    std::function<void()> m_changed;
    std::int32_t m_id = 0;
    int m_sidechainBefore = -1;
    int m_sidechainAfter = -1;
    QList<int> m_before;
    QList<int> m_after;
};

} // namespace pluginrouting
