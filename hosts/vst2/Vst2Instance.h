#pragma once
/*
 * One VST2 plug-in inside the VST2 host program: its module and effect record, the
 * host callback it is given, the turning of one request slot into events, time
 * information, parameter changes and a process call, its state and its sample
 * rate.
 *
 * Threads: process() runs on the instance's audio thread, everything else on the
 * thread that owns the instance (the serving loop's main thread). The pause
 * protocol (pauseRequest / inProcess, both sequentially consistent) keeps
 * reconfiguration and processing apart. vst2HostCallback may be called on any
 * thread the plug-in uses.
 */

#include "hosts/vst2/Vst2Interface.h"
#include "hosts/vst2/Vst2Protocol.h"
#include "platform/DynamicLibrary.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace morvellan::vst2host {

class Vst2Instance
{
public:
    static constexpr int kMaxEvents = 512;

    Vst2Instance() = default;
    Vst2Instance(const Vst2Instance&) = delete;
    Vst2Instance& operator=(const Vst2Instance&) = delete;

    /** Loads the module at path, calls its entry point and starts the plug-in.
        sampleRate 0 means 44100, maxBlock 0 means 2048. */
    bool load(const std::string& path, std::int32_t sampleRate, std::int32_t maxBlock,
              hostproto::Vst2SharedBlock* block);
    /** Closes the editor, ends the plug-in and releases the module. */
    void unload();
    /** Processes one slot. [[ audio_thread ]] */
    void process(hostproto::Vst2SharedBlock& block, hostproto::Vst2Slot& slot);
    bool setSampleRate(double rate);
    bool getState(std::vector<std::uint8_t>& out);
    bool setState(const std::uint8_t* bytes, std::size_t count);
    /** The parameter list text: "%.6f\t%s\n" per parameter. False without an effect. */
    bool buildParameterList(std::string& out);
    void updateLatency();
    /** Opens the editor in a container made inside the X11 window parent; its size
        in *width, *height (Vst2Editor.cpp). */
    bool showEditor(std::uint64_t parent, std::int32_t* width, std::int32_t* height);
    void hideEditor();
    /** The editor's container window, 0 while no editor is open. */
    std::uint64_t container() const { return m_container; }
    /** effEditIdle and effIdle while the editor is open. */
    void idle();

    vst2::AEffect* effect() const { return m_effect; }
    bool editorOpen() const { return m_editorOpen != 0; }
    std::int32_t sampleRate() const { return m_sampleRate; }
    std::int32_t maxBlock() const { return m_maxBlock; }

    /** The audioMaster callback handed to the entry point. */
    static vst2::VstIntPtr vst2HostCallback(vst2::AEffect* effect, std::int32_t opcode, std::int32_t index,
                                            vst2::VstIntPtr value, void* ptr, float opt);
    /** The time information for the current transport fields (audioMasterGetTime). */
    vst2::VstTimeInfo* fillTimeInfo();

    // Transport fields, set from each slot (tests set them directly).
    double tempo = 120.0;
    double ppqPosition = -1.0;
    double barStartPpq = 0.0;
    double samplePosition = 0.0;
    std::uint8_t playing = 0;
    std::uint8_t playingReported = 0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;

    std::atomic<std::uint8_t> pauseRequest{0};
    std::atomic<std::uint8_t> inProcess{0};
    /** Lets the audio thread call the plug-in again (a fault skips a call's own resume). */
    void resumeAudio() { pauseRequest.exchange(0); }

private:
    void writeIoCounts();
    void pause();
    vst2::VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f);

    platform::DynamicLibrary m_module;
    vst2::AEffect* m_effect = nullptr;
    hostproto::Vst2SharedBlock* m_block = nullptr;
    std::atomic<std::uint8_t> m_suppressAutomation{0};
    std::atomic<std::int32_t> m_reportedLatency{-1}; ///< written by both threads
    std::uint8_t m_editorOpen = 0;
    std::uint64_t m_container = 0;
    std::string m_path;
    std::int32_t m_editorWidth = 0;
    std::int32_t m_editorHeight = 0;
    std::int32_t m_sampleRate = 44100;
    std::int32_t m_maxBlock = 2048;
    vst2::VstTimeInfo m_timeInfo{};
    vst2::VstEventsN<kMaxEvents> m_events{};
    vst2::VstMidiEvent m_midi[kMaxEvents]{};
};

/** The exported entry point of a loaded module: "VSTPluginMain", "main" or "MAIN". */
vst2::EntryProc findEntryPoint(platform::DynamicLibrary& module);

} // namespace morvellan::vst2host
