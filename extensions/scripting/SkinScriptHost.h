#pragma once

// The script host's skin side: each Look's skin/skin.lua runs in a Lua 5.4
// state of its own (64 MB, no files, modules or OS access), registers part
// functions with morvellan.skin.part, and has them called under an
// instruction and time budget to record drawing commands. GUI thread only.

#include "extensions/scripting/ScriptHost.h"
#include "extensions/panels/PanelRegistry.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/PackageServices.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Scripts {

class Host : public skinparts::ScriptHost, public Extensions
{
public:
    /** The process-wide host, made on first use. */
    static Host& instance();
    /** Makes the instance the skin runtime's script host and the window's
        extension host, with the window's project bridge. */
    static void install();

    Host();
    ~Host() override;

    /** One line on the scripting console (0 info, 1 warning, 2 error); the
        text keeps at most 64 KiB. The sink sees every entry once. */
    void appendConsole(const QString& source, int level, const QString& message);
    QList<ConsoleEntry> consoleEntries() const;
    void clearConsole();
    using ConsoleSink = std::function<void(const QString& packageId, int level, const QString& text)>;
    /** Replaces the sink unless the callback is empty. */
    void setConsoleSink(ConsoleSink sink);

    // --- extension scripts ---
    LoadResult loadExtension(const Packages::Package& package);
    bool isLoaded(const QString& id) const;
    /** Plain (case-sensitive) order. */
    QStringList loadedIds() const;
    QString loadError(const QString& id) const;
    /** n, or 10,000,000 when n <= 0; for extensions loaded afterwards. */
    void setDefaultBudget(qint64 n);
    qint64 defaultBudget() const { return defaultBudget_; }
    void storeMidiGrants(const QString& id, const QStringList& devices);
    /** Folders an extension may reach through files.read and files.write. */
    void storeFolderGrants(const QString& id, const QStringList& folders);
    bool invokeAction(const QString& id, const QString& actionId, const QVariantMap& args);
    LoadResult runChunk(const QString& id, const QByteArray& code, const QByteArray& chunkName);
    /** Stops the extension now, or once its running call returns. */
    void unloadExtension(const QString& id);
    void runPendingUnloads();
    void unloadAll();
    void silenceGrantedOutputs(const QString& id);
    void refreshGlobalSwitches();
    bool midiRouting() const { return midiRouting_; }
    /** Nested hook dispatches running now. */
    int hookDepth = 0;
    /** Calls into script states running now, across all states. */
    int callDepth() const { return callDepth_; }
    static constexpr int kMaxCallDepth = 16;
    static constexpr long long kCommandBudget = 10000000;
    static constexpr long long kHookBudget = 200000;

    /** Starts or restarts the Look's skin/skin.lua in a state of its own. */
    LoadResult loadSkinScript(const Packages::Package& package);
    bool startSkinScript(const Packages::Package& package, QString& message) override;
    void stopSkinScript(const QString& packageId) override;
    bool hasSkinScript(const QString& packageId) const override;
    QStringList registeredSlots(const QString& packageId) const override;
    bool panelDrawRecording() const override;
    skinparts::PartResult buildSkinPart(const QString& packageId, const skinparts::PartCall& call,
                                        Scripts::Panels::DrawList& out) override;

    /** Budgets, kept here so tests can see them. */
    static constexpr long long kTopInstructions = 10000000;
    static constexpr int kTopMs = 250;
    static constexpr long long kPartInstructions = 500000;
    static constexpr int kPartMs = 25;
    static constexpr long long kHookEvery = 10000;
    static constexpr std::size_t kMemory = 64u * 1024u * 1024u;
    /** A part's time budget in ms; tests that check other limits raise it. */
    int partMs = kPartMs;

    struct SkinScript;

    // --- extension panels ---
    static constexpr long long kDrawBudget = 500000;
    static constexpr long long kInputBudget = 200000;
    /** Runs the panel's draw handler of one layer into its list (nothing when
        it cannot be drawn now). */
    void drawPanel(const QString& panelId, int width, int height, double ratio, double seconds, bool staticLayer);
    /** Hands the event to the panel's input handler; true when it took it. */
    bool panelInput(const QString& panelId, const Panels::InputEvent& event);

    // Events. `setHookMask` stands in for listeners outside the scripts (tests):
    // the kinds it names are kept in `hookCalls` as they are sent.
    struct HookCall {
        int kind = 0;
        QString name;
        QVariantMap payload;
    };
    uint32_t hookMask() const override { return hookMask_ | extensionMask_; }
    void setHookMask(uint32_t mask);
    /** Runs the handlers of every loaded extension for the kind (0..17). */
    void runHook(int kind, const QVariantMap& payload) override;
    QList<HookCall> hookCalls;
    static constexpr int kMaxHookDepth = 8;
    bool nestedReported = false;
    std::array<quint64, 18> hookFireCounts {};
    /** Dispatches one handler list; false with the failure text. */
    bool runHandlerList(Extension& r, int kind, const QVariantMap& payload, QString& error);

    /** Mappings first (triggered after the scan), then "notePlayed". */
    void routeMidi(int status, int channel, int data1, int data2) override;

    void setProjectBridge(ProjectBridge* bridge) override { bridge_ = bridge; }
    ProjectBridge* projectBridge() const { return bridge_; }

    // Menu entries of extensions, in registration order.
    struct MenuItem {
        int id = 0;
        QString owner;
        QString menu; // "clip", "track", "mixer" or "pianoRoll"
        QString actionId;
        QString title;
        QString only; // "", "audio" or "pattern"
    };
    QList<MenuItem> menuItems;
    int nextMenuId = 1;
    QList<MenuEntry> menuEntriesFor(const QString& menu, const QString& clipKind) const override;
    /** An entry without an owner (an empty clip kind fits every clip). */
    void addMenuEntry(const QString& menu, const QString& clipKind, const MenuEntry& entry);
    void clearMenuEntries() { menuItems.clear(); }

private:
    static void defaultConsoleSink(const QString& packageId, int level, const QString& text);
    Extension* record(const QString& id) const;
    /** Runs the function and arguments on top of the record's stack under the
        budget frame rule and the nesting limit. */
    bool callInto(Extension& r, qint64 budget, int args, QString& error);
    LoadResult runSource(Extension& r, const QByteArray& code, const QByteArray& chunkName);
    void removeRegistrations(const QString& id);
    void silence(const Extension& r);
    void moveLegacyState(const QString& id);

    std::map<QString, std::unique_ptr<Extension>> extensions_;
    /** Replaced while busy: freed once idle, never called again. */
    std::vector<std::unique_ptr<Extension>> retired_;
    QHash<QString, QString> loadErrors_;
    QHash<QString, QStringList> folderGrants_;
    QHash<QString, QStringList> midiOutGrants_;
    ConsoleSink consoleSink_ = defaultConsoleSink;
    qint64 defaultBudget_ = kCommandBudget;
    int callDepth_ = 0;
    uint32_t extensionMask_ = 0;
    bool midiRouting_ = false;
    QHash<QString, std::shared_ptr<SkinScript>> skinScripts_;
    uint32_t hookMask_ = 0;
    ProjectBridge* bridge_ = nullptr;
};

/** Starts one package's scripts with its MIDI grants from the settings. */
LoadResult activatePackageScripts(const Packages::Package& package, bool openMidiOutputFirst);

} // namespace Scripts
