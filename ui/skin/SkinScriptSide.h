#pragma once

// What the skin needs of the script host: the recorded drawing of a part, the
// scripting console, and the calls that start a Look's skin script and build
// one part with it. The host itself lives in a later layer and installs itself
// here; without it no skin script runs and console lines stay in this record.
// GUI thread only.

#include "ui/skin/SkinRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace Packages {
struct Package;
}

namespace Scripts::Panels {

/** One recorded drawing call. */
struct DrawCommand
{
    std::uint8_t kind = 0;   // 0 clear ... 10 antialias
    std::uint8_t filled = 0; // fill or outline; the switch of kind 10
    std::uint8_t flags = 0;  // text: 1 centre, 2 right, 16 bold; gradient: 1 left to right
    std::uint32_t colour = 0; // 0xRRGGBBAA
    float x = 0, y = 0, w = 0, h = 0;
    float radius = 0;        // corner radius; a text's point size
    float lineWidth = 0;
    std::int32_t textOffset = -1;
    std::int32_t textLength = 0;
    std::int32_t pointOffset = -1;
    std::int32_t pointCount = 0;
    std::uint32_t colour2 = 0;
};

/** A recorded drawing: commands with their text and point pools. */
struct DrawList
{
    static constexpr int kMaxCommands = 20000;
    static constexpr int kMaxText = 0x40000;
    static constexpr int kMaxPoints = 200000; // coordinates

    std::vector<DrawCommand> commands;
    QByteArray text;
    std::vector<float> points;
    bool overflowed = false;

    void clear();
    /** Appends a command unless the list is full (then only the overflow flag). */
    bool append(const DrawCommand& command);
};

} // namespace Scripts::Panels

namespace skinparts {

/** One line of the scripting console. */
struct ConsoleEntry
{
    QString source;
    int level = 0; // 0 info, 1 warning, 2 error
    QString message;
    qint64 timeMs = 0;
};

/** The scripting console: the newest 2000 entries and a listener. */
struct Console
{
    QList<ConsoleEntry> entries;
    std::function<void(const ConsoleEntry&)> listener;
};
Console& console();
/** Appends an entry, keeps the newest 2000 and tells the listener. Never fails. */
void appendConsole(const QString& source, int level, const QString& message);

/** A part request as the script host sees it. */
struct PartCall
{
    QByteArray slotName;
    int width = 0;
    int height = 0;
    double ratio = 1.0;
    QList<Fact> facts;
};

struct PartResult
{
    bool ok = false;
    bool budgetExceeded = false;
    QString message;
};

/** The script host's side of the skin. */
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    /** Starts (or restarts) the package's skin script; false with the reason. */
    virtual bool startSkinScript(const Packages::Package& package, QString& message) = 0;
    virtual void stopSkinScript(const QString& packageId) = 0;
    virtual bool hasSkinScript(const QString& packageId) const = 0;
    /** The slot names the package's skin script registered, in order. */
    virtual QStringList registeredSlots(const QString& packageId) const = 0;
    /** A script panel's draw is recording commands now. */
    virtual bool panelDrawRecording() const = 0;
    /** Runs the slot's part function; fills `out` (emptied first). */
    virtual PartResult buildSkinPart(const QString& packageId, const PartCall& call,
                                     Scripts::Panels::DrawList& out) = 0;
};

/** The installed host, or null. */
ScriptHost* scriptHost();
void setScriptHost(ScriptHost* host);

/** True for "0", "off", "false" or "no", trimmed, in any case. */
bool envValueIsOff(const QByteArray& value);

/** False when MORVELLAN_EXTENSIONS switches scripting off for this session (read once). */
bool scriptingEnabled();

} // namespace skinparts
