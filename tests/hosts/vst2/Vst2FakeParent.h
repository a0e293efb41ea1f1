/*
 * Lets a test drive a host process by two routes: text lines over a socket for commands, and a
 * shared block for each instance for audio, parameters and answers. The usual order is start,
 * createBlock, load, because the host finds the block by a name built from this process's id, the
 * instance id and the token, and reports the load in that block. Afterwards submit and waitDone
 * exchange slots by sequence number, while command watches stateAck. Waits on block fields and on
 * the log poll through waitUntil, so a host that hangs ends in false or -1 instead of blocking the
 * test.
 */
#pragma once
// The main program's side of the VST2 host program for tests: starts a host
// program, connects its pipe, creates instance blocks and exchanges slots.

#include "hosts/vst2/Vst2Protocol.h"
#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Tests the condition before the clock, so one that already holds succeeds even with a limit of 0.
// The condition runs about once a millisecond and must bear being repeated.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A file that cannot be opened gives empty text, not an error, so a log can be polled before the
// host has created it.
inline std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Vst2TestBlock
{
    platform::SharedMemory shm;
    platform::SharedEvent request;
    platform::SharedEvent response;
    // Points into shm's mapping and must not be used after this struct is gone.
    hostproto::Vst2SharedBlock* b = nullptr;

    hostproto::Vst2Header& h() { return b->header; }
    std::int32_t state() { return hostproto::loadAcquire(b->header.state); }
    // Slots are reused in a circle: seq and seq + kVst2Slots share one, so the earlier must be
    // finished with before the later is filled.
    hostproto::Vst2Slot& slot(std::uint64_t seq) { return b->slots[seq % hostproto::kVst2Slots]; }

    /** Fills slot seq with a sine (or silence) and submits it. */
    void submit(std::uint64_t seq, std::uint32_t frames, float amplitude = 0.5f,
                const std::vector<hostproto::Vst2SlotEvent>& events = {})
    {
        hostproto::Vst2Slot& s = slot(seq);
        s.frames = frames;
        s.eventCount = static_cast<std::uint32_t>(events.size());
        for (std::size_t i = 0; i < events.size() && i < hostproto::kVst2SlotEvents; ++i)
            s.events[i] = events[i];
        s.tempo = 120;
        // Sequence numbers start at 1. Slot 3 with 512 frames begins at song frame 1024, and the
        // sine below uses the same offset, so it runs on without a jump between slots of equal
        // length.
        s.songFrame = static_cast<double>((seq - 1) * frames);
        s.playing = 1;
        s.ppqPos = -1;
        s.barStartPpq = 0;
        for (int c = 0; c < hostproto::kVst2SlotInputs; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                s.input[c][i] = amplitude * static_cast<float>(std::sin(0.05 * static_cast<double>((seq - 1) * frames + i)));
        // Has to come last: the release store publishes everything written above, and the host may
        // read the slot as soon as it sees the number. The event then wakes it.
        hostproto::storeRelease(s.submitSeq, seq);
        request.set();
    }
    bool waitDone(std::uint64_t seq, int timeoutMs = 10000)
    {
        // Waits for exactly this number, so what an earlier use left in the slot does not count as
        // done.
        return waitUntil([&] { return hostproto::loadAcquire(slot(seq).doneSeq) == seq; }, timeoutMs);
    }
    // Largest absolute sample in one output channel, 0 for silence. Meaningful only after waitDone
    // for the same seq.
    float peak(std::uint64_t seq, int channel)
    {
        float p = 0;
        hostproto::Vst2Slot& s = slot(seq);
        for (std::uint32_t i = 0; i < s.frames; ++i)
            p = std::max(p, std::fabs(s.output[channel][i]));
        return p;
    }
    void pushParameter(std::int32_t index, double value)
    {
        // A plain read is enough because this side alone advances paramWrite. The entry is filled
        // before the counter moves, and there is no check for a full ring, so a test must not push
        // more than kVst2ParamRing entries ahead of the host.
        const std::uint32_t w = b->header.paramWrite;
        b->header.paramRing[w % hostproto::kVst2ParamRing] = hostproto::Vst2ParamEntry{index, 0, value, 0, 0};
        hostproto::storeRelease(b->header.paramWrite, w + 1);
    }
};

class Vst2FakeParent
{
public:
    explicit Vst2FakeParent(std::string hostExe) : m_exe(std::move(hostExe))
    {
        // The token is cut from a unique name and goes into the host's environment, the pipe's
        // name and the names of the shared objects, so parallel runs do not meet.
        const std::string unique = platform::uniqueObjectName("/t");
        m_token = unique.substr(3, 16);
    }
    ~Vst2FakeParent()
    {
        // Closing the pipe is what tells the host to end; terminating is the fallback after 3 s.
        // The blocks are members and are released only after this body, when the host has had its
        // time to stop using them.
        m_pipe.close();
        if (m_child.isValid() && !m_child.waitForExit(3000)) {
            m_child.terminate(0);
            m_child.waitForExit(3000);
        }
    }

    const std::string& token() const { return m_token; }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(::getpid()); }
    platform::ChildProcess& child() { return m_child; }

    /** Starts the host with --host-pid = hostPid (this process when 0) and connects. */
    bool start(std::vector<std::string> extraEnv = {}, bool connect = true, std::int32_t hostPid = 0)
    {
        // Numbers the pipes of all fake parents in this process.
        static std::atomic<int> counter{0};
        m_pipeName = hostproto::hostTempFolder() + hostproto::kVst2PipePrefix + std::to_string(pid()) + "_t"
                     + std::to_string(++counter) + "_" + m_token;
        platform::SpawnOptions options;
        options.environment = std::move(extraEnv);
        options.environment.push_back(std::string(hostproto::kHostTokenEnv) + "=" + m_token);
        // Only the process the host watches changes with hostPid. Pipe and block names always use
        // the real process id.
        const std::string parentPid = std::to_string(hostPid == 0 ? static_cast<std::int32_t>(pid()) : hostPid);
        m_child = platform::ChildProcess::spawn(m_exe,
                                                {"--host-id", "1", "--host-pid", parentPid, "--pipe", m_pipeName,
                                                 "--sample-rate", "44100", "--max-block", "2048"},
                                                options);
        if (!m_child.isValid())
            return false;
        if (!connect)
            return true;
        // The host creates its pipe some time after it starts, so early attempts may fail. 500
        // tries with 10 ms between them allow about 5 s.
        for (int i = 0; i < 500 && !m_pipe.isOpen(); ++i) {
            m_pipe = platform::LocalSocket::connectTo(m_pipeName);
            if (!m_pipe.isOpen())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_pipe.isOpen();
    }

    // blockBytes and headerId change only what the header claims, so a test can offer a block that
    // does not match; the memory itself has the normal size. The default headerId means the same
    // as id.
    Vst2TestBlock* createBlock(std::int32_t id, std::uint32_t blockBytes = hostproto::kVst2BlockBytes,
                               std::int32_t headerId = 0x7FFFFFFF)
    {
        auto blk = std::make_unique<Vst2TestBlock>();
        const std::string suffix = hostproto::objectSuffix(pid(), id, m_token);
        blk->shm = platform::SharedMemory::create(hostproto::kVst2ShmPrefix + suffix, hostproto::kVst2BlockBytes);
        blk->request = platform::SharedEvent::create(hostproto::kVst2ReqPrefix + suffix);
        blk->response = platform::SharedEvent::create(hostproto::kVst2RespPrefix + suffix);
        if (!blk->shm.isValid() || !blk->request.isValid() || !blk->response.isValid())
            return nullptr;
        blk->b = static_cast<hostproto::Vst2SharedBlock*>(blk->shm.data());
        hostproto::initVst2Block(*blk->b, 44100, 2048, 2, 2, headerId == 0x7FFFFFFF ? id : headerId);
        blk->b->header.blockBytes = blockBytes;
        Vst2TestBlock* raw = blk.get();
        // The map owns the block. Creating another with the same id destroys the first, and
        // pointers to it become invalid.
        m_blocks[id] = std::move(blk);
        return raw;
    }

    bool send(const std::string& line)
    {
        const std::string text = line + "\n";
        return m_pipe.sendAll(text.data(), text.size());
    }
    bool sendRaw(const std::string& bytes) { return m_pipe.sendAll(bytes.data(), bytes.size()); }

    /** Sends a command answered by stateAck and waits for the answer; the result or -1. */
    int command(Vst2TestBlock& blk, const std::string& line, int timeoutMs = 10000)
    {
        // Taken before sending, so that a quick answer is still seen as a change.
        const std::uint32_t before = hostproto::loadAcquire(blk.h().stateAck);
        if (!send(line))
            return -1;
        if (!waitUntil([&] { return hostproto::loadAcquire(blk.h().stateAck) != before; }, timeoutMs))
            return -1;
        return hostproto::loadAcquire(blk.h().stateResult);
    }

    bool load(std::int32_t id, const std::string& path, Vst2TestBlock& blk, int timeoutMs = 20000)
    {
        if (!send("LOAD " + std::to_string(id) + " 44100 2048 " + path))
            return false;
        // State 0 means no answer yet, 1 loaded, and other values a failure. The block must
        // therefore be at 0 before the call, or an old status is taken for the answer.
        return waitUntil([&] { return blk.state() != 0; }, timeoutMs) && blk.state() == 1;
    }

    /** Closes the pipe and waits for the host's exit code (-1 when it did not end). */
    int closeAndWait(int timeoutMs = 5000)
    {
        m_pipe.close();
        if (!m_child.waitForExit(timeoutMs))
            return -1;
        return static_cast<int>(m_child.exitCode());
    }

    std::string logText() { return readTextFile(logPath()); }
    std::string logPath()
    {
        return hostproto::hostTempFolder() + "MorvellanVST2Host_" + std::to_string(m_child.pid()) + ".log";
    }
    // Searches the whole log from its start, so a line written before the call matches at once. To
    // wait for a repeat, count the matches instead.
    bool waitLog(const std::string& text, int timeoutMs = 5000)
    {
        return waitUntil([&] { return logText().find(text) != std::string::npos; }, timeoutMs);
    }

private:
    std::string m_exe;
    std::string m_token;
    std::string m_pipeName;
    platform::ChildProcess m_child;
    platform::LocalSocket m_pipe;
    std::map<std::int32_t, std::unique_ptr<Vst2TestBlock>> m_blocks;
};
