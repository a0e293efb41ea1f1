/*
 * Stands in for Lua in the skin tests and keeps a log of what the runtime asked of it. Creating a
 * FakeHost makes it the script host and destroying it leaves none, so it must exist before a Look
 * with a script is worn. Starting adds an id to running, stopping takes it out, and a part is
 * built just for an id in that list.
 */
#pragma once

// A script host that answers from a table instead of running Lua.

#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/PackageServices.h"

#include <functional>

namespace skintest {

struct FakeHost : skinparts::ScriptHost
{
    bool startOk = true;
    QString startMessage = "scripting is switched off";
    QStringList partNames;
    bool recording = false;
    QStringList running;
    QStringList stopped;
    int builds = 0;
    // Fills the list for one call; the default draws one clear.
    std::function<skinparts::PartResult(const skinparts::PartCall&, Scripts::Panels::DrawList&)> build =
        [](const skinparts::PartCall&, Scripts::Panels::DrawList& list) {
            Scripts::Panels::DrawCommand c;
            c.colour = 0x204060FF;
            list.append(c);
            return skinparts::PartResult { true, false, {} };
        };

    FakeHost() { skinparts::setScriptHost(this); }
    ~FakeHost() override { skinparts::setScriptHost(nullptr); }

    bool startSkinScript(const Packages::Package& package, QString& message) override
    {
        if (!startOk) {
            message = startMessage;
            return false;
        }
        running.append(package.id);
        return true;
    }
    void stopSkinScript(const QString& id) override
    {
        // Recorded even for an id that is not running, so a needless stop is visible to a test.
        stopped.append(id);
        running.removeAll(id);
    }
    bool hasSkinScript(const QString& id) const override { return running.contains(id); }
    QStringList registeredSlots(const QString&) const override { return partNames; }
    bool panelDrawRecording() const override { return recording; }
    skinparts::PartResult buildSkinPart(const QString& id, const skinparts::PartCall& call,
                                        Scripts::Panels::DrawList& out) override
    {
        // Counted before the check, so a refused call also shows up in builds.
        ++builds;
        out.clear();
        if (!running.contains(id))
            return { false, false, "its skin script is not running" };
        return build(call, out);
    }
};

} // namespace skintest
