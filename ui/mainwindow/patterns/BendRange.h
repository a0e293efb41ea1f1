#pragma once
// Setting a plug-in's own pitch-bend range to match MPE: the known plug-ins
// whose range is one of their parameters, and the undoable change of those
// parameters together with the engine's bend range. [[ gui_thread ]]

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <functional>
#include <optional>

namespace bendrange {

/** A known plug-in: matched by its name in lower-case letters and digits. */
struct KnownPlugin {
    const char* match;
    const char* upName;
    const char* downName; // null: no down parameter
    double upMin, upMax;
    double downMin, downMax;
    int largest;
};
const QList<KnownPlugin>& knownPlugins();

/** One parameter as the plug-in reports it. */
struct Parameter {
    std::int32_t index = 0;
    QString name;
    double normalized = 0.0;
};

/** What the change reads and writes; tests replace single calls. */
struct Calls {
    std::function<QString(std::int32_t id)> title;
    /** The plug-in's parameters; none when they cannot be read. */
    std::function<std::optional<QList<Parameter>>(std::int32_t id)> parameters;
    std::function<bool(std::int32_t id, std::int32_t index, double normalized)> setParameter;
    /** The engine's bend range (48 when unset). */
    std::function<int(std::int32_t id)> engineRange;
    std::function<void(std::int32_t id, bool on, int range)> setMpe;
};
Calls engineCalls();

/** The plug-in's bend parameters: the known row and the indexes of its "up" and "down" parameters. */
struct Description {
    const KnownPlugin* row = nullptr;
    std::int32_t up = -1;
    std::int32_t down = -1;
};
/** None when the name matches no known plug-in or its "up" parameter is missing. */
std::optional<Description> ownBendRangeParams(const QList<Parameter>& parameters, const QString& name);

class OwnBendRangeCommand : public QUndoCommand
{
public:
    OwnBendRangeCommand(const Calls& calls, std::int32_t pluginId, const Description& description, double oldUp,
                        double oldDown, int oldRange, double newUp, double newDown, int newRange,
                        const QString& text);
    void redo() override;
    void undo() override;

private:
    void apply(double up, double down, int range);

    Calls calls;
    std::int32_t pluginId;
    Description description;
    double oldUp, oldDown;
    int oldRange;
    double newUp, newDown;
    int newRange;
};

} // namespace bendrange
