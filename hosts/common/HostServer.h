#pragma once
/*
 * The instance table of a host program's serve mode and the pipe commands both
 * formats answer alike: LOAD, SHOW, HIDE, UNLOAD, SETRATE, SAVESTATE and
 * LOADSTATE. The table parses each line (a malformed one is logged), finds the
 * entry, calls the plug-in under the fault guard and answers through the block
 * (state commands: the status, then the acknowledgement count) and the log. Each
 * format derives its server from HostServer<its entry>, describes itself with a
 * HostServerSetup and supplies the plug-in's load and editor calls.
 *
 * Entry derives from ServedEntry<its block handles, its plug-in> and adds
 * sampleRate and maxBlock; the handles open with open(parent pid, id, token,
 * error), the plug-in has hideEditor, setSampleRate, getState, setState,
 * resumeAudio, unload and the pauseRequest flag. A faulted or half-built entry is
 * never freed: the plug-in may still point into it, and its module stays until
 * the process ends.
 *
 * The member definitions are in HostServerMethods.h, which only the source file
 * that instantiates a server (one per format) includes.
 *
 * Threads: the host's main thread; the crew's workers serve the entries.
 */

#include "hosts/common/HostCrew.h"
#include "hosts/common/ServeMode.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace hostcommon {

/** A host's handles of one instance's block: the mapping and both events. */
template <class Block>
struct BlockHandles
{
    platform::SharedMemory mapping;
    platform::SharedEvent request;
    platform::SharedEvent response;
    Block* view = nullptr;

    /** Takes the checked mapping as the block and opens both events; false when
        either is missing. */
    bool attach(platform::SharedMemory checked, const std::string& requestName, const std::string& responseName,
                std::string* error)
    {
        mapping = std::move(checked);
        view = static_cast<Block*>(mapping.data());
        request = platform::SharedEvent::open(requestName, error);
        response = platform::SharedEvent::open(responseName, error);
        return request.isValid() && response.isValid();
    }

    void close()
    {
        view = nullptr;
        request = platform::SharedEvent();
        response = platform::SharedEvent();
        mapping.close();
    }
};

/** What every served instance has. */
template <class Handles, class Plugin>
struct ServedEntry
{
    std::uint32_t id = 0;
    std::string path;
    Handles block;
    Plugin plugin;
    int crewSlot = -1;
    std::atomic<bool> running{false};
    std::atomic<bool> faulted{false};
    bool loaded = false;
};

/** What a format's server is made with. */
struct HostServerSetup
{
    /** What the crew calls for an entry. */
    HostCrew::ServeFn serve;
    HostCrew::TickFn tick;
    /** The file a state command of an instance goes through. */
    std::string (*stateFile)(std::uint32_t parentPid, std::int32_t id);
    /** Whether commands call a plug-in that did not load (its calls then fail on
        their own); else they leave it alone without a log line. */
    bool callUnloaded;
    /** Logged when a command leaves a faulted plug-in alone; empty: no line. */
    const char* faultedRefusal;
};

template <class Entry>
class HostServer : public PipeServer
{
public:
    ~HostServer() override;
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    /** Handles one command line; other words go to handleOtherCommand. */
    void handlePipeCommand(const std::string& line) override;
    /** Replaces any entry of id with a new one: its block opened, its plug-in
        loaded and, when that worked, served by the crew. */
    void handleLoadCommand(std::uint32_t id, std::uint32_t sampleRate, std::uint32_t maxBlock, const std::string& path);
    void destroyAll() override;
    Entry* find(std::uint32_t id);
    std::size_t size() const { return m_table.size(); }
    /** Replaces crew workers stuck in a plug-in; called from the serving loop. */
    void watchCrew() { m_crew.watch(); }
    const HostCrew& crew() const { return m_crew; }

protected:
    HostServer(std::uint32_t parentPid, std::string token, const HostServerSetup& setup);

    // The format's part. The plug-in calls run under the fault guard.
    virtual bool loadPlugin(Entry& e) = 0;
    virtual bool showPlugin(Entry& e, std::uint64_t window, std::int32_t* width, std::int32_t* height) = 0;
    /** After a fault in setState has marked the entry faulted and raised its pause flag. */
    virtual void afterStateFault(Entry& e) {}
    /** Called before an entry leaves the table; a format that needs it calls
        destroyAll() in its own destructor. */
    virtual void beforeErase(Entry& e) {}
    /** A line whose word the table does not know; ignored without a log line. */
    virtual void handleOtherCommand(const std::string& line) {}

    /** The entry of id; null with the log line "WORD id=N no such instance". */
    Entry* findForCommand(const char* word, std::uint32_t id);
    /** Takes id out of the table: out of the crew (which waits until no worker is
        inside it), unloads a plug-in that loaded and never faulted, closes the block. */
    void eraseInstance(std::uint32_t id);
    std::uint32_t parentPid() const { return m_parentPid; }

    std::unordered_map<std::uint32_t, std::unique_ptr<Entry>> m_table;

private:
    /** Why no command may call e's plug-in: null when one may; an empty text when
        the refusal goes without a log line. */
    const char* refusal(const Entry& e) const;
    void showEditor(Entry& e, std::uint64_t window);
    void setRate(Entry& e, double rate);
    void saveState(Entry& e);
    void loadState(Entry& e);

    std::uint32_t m_parentPid;
    std::string m_token;
    HostCrew m_crew;
    const HostServerSetup m_setup;
};

} // namespace hostcommon
