/*
 * Creates the shared memory and the two events under names a host can work out, then plays the
 * parent: it queues MIDI, submits a block by raising the request number and waits until the
 * response number matches. create() must succeed first, because state(), midi() and requestBlock()
 * use the block pointer unchecked. Data is written before the release-store that publishes it.
 */
#pragma once
// The parent's side of one instance's block, for driving the host program (in this
// process or a child) without the main program's client.

#include "hosts/common/HostProtocol.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

struct FakeParentBlock
{
    platform::SharedMemory shm;
    platform::SharedEvent request;
    platform::SharedEvent response;
    // Points into the mapping owned by shm, so it is valid only while shm is; null until create()
    // succeeds.
    hostproto::Vst3SharedBlock* b = nullptr;

    bool create(std::uint32_t pid, std::int32_t id, const std::string& token, std::int32_t channels = 2)
    {
        // The other side needs the same pid, id and token to arrive at these names.
        const std::string suffix = hostproto::objectSuffix(pid, id, token);
        shm = platform::SharedMemory::create(hostproto::kVst3ShmPrefix + suffix, hostproto::kVst3BlockBytes);
        request = platform::SharedEvent::create(hostproto::kVst3ReqPrefix + suffix);
        response = platform::SharedEvent::create(hostproto::kVst3RespPrefix + suffix);
        if (!shm.isValid() || !request.isValid() || !response.isValid())
            return false;
        b = static_cast<hostproto::Vst3SharedBlock*>(shm.data());
        hostproto::initBlockHeader(*b, 48000, 512, channels, channels, id);
        return true;
    }

    std::int32_t state() const { return hostproto::loadAcquire(b->header.state); }

    bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void midi(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int32_t offset = 0)
    {
        // The counter runs on without wrapping to the ring size; only the slot index is reduced.
        // The entry is filled before the counter is published, so a reader never sees a
        // half-written one.
        const std::uint32_t w = b->midiWrite;
        b->midiRing[w % hostproto::kRingEntries] = hostproto::MidiRingEntry{status, d1, d2, 0, offset};
        hostproto::storeRelease(b->midiWrite, w + 1);
    }

    /** Sends one block with every input sample = value; true when it was answered
        within timeoutMs. */
    bool requestBlock(std::uint32_t frames, float value, int timeoutMs = 5000)
    {
        // Only the fill is clamped. The header gets frames as passed, so a test can ask for too
        // many without overrunning the input arrays.
        for (int c = 0; c < hostproto::kMaxChannels; ++c)
            std::fill_n(b->input[c], std::min<std::uint32_t>(frames, hostproto::kMaxFrames), value);
        hostproto::storeRelease(b->header.frames, frames);
        const std::uint64_t seq = b->header.requestSeq + 1;
        // Cleared before the request is published; clearing it later could wipe out the signal for
        // this very answer.
        response.reset();
        hostproto::storeRelease(b->header.requestSeq, seq);
        request.set();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (hostproto::loadAcquire(b->header.responseSeq) != seq) {
            // A dead host ends the wait early. The number is read once more because the answer may
            // have arrived since the loop's test.
            if (std::chrono::steady_clock::now() > end || state() == hostproto::kStateDead)
                return hostproto::loadAcquire(b->header.responseSeq) == seq;
            response.wait(5);
        }
        return true;
    }
};

/** The whole text of a file ("" when missing). */
inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
