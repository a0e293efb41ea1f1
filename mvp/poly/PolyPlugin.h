#pragma once
/*
 * mpoly::PolyPlugin: the in-house plug-in object of the MorvPoly synthesizer,
 * the one class of the MorvPoly library.
 *
 * Threads and sharing (no locks anywhere):
 * - The host's audio thread calls process, reset and the note and controller
 *   operations, and is the only thread inside the engine.
 * - setParameter, getState and setState may come from the GUI thread while
 *   process runs: the 73 values are relaxed atomics read whole at each block
 *   start, and setState stores each value once.
 * - The editor posts gestures through a single-producer, single-consumer ring
 *   of 128 events and reads the held-note masks, peaks, scope ring and wheel
 *   readings without locks (a reading may be one block old).
 * - Host events wait in a fixed queue of 256; process sorts them by offset
 *   (stable) and acts on each at its own frame.
 * Nothing on the audio side allocates.
 */

#include "mvp/MvpInterface.h"
#include "mvp/poly/PolyEngine.h"

#include <atomic>
#include <cstdint>

class QWidget;

namespace mpoly {

class PolyEditor;

inline constexpr const char* kClassId = "morvellan.poly";
inline constexpr const char* kDisplayName = "MorvPoly";
inline constexpr const char* kVendor = "Morvellan";
inline constexpr std::uint32_t kStateTag = morvellan::mvp::fourCharTag("MVPY");
inline constexpr std::int32_t kStateBytes = 16 + 8 * kParamCount; // 600
inline constexpr std::int32_t kLatencyFrames = 10;

/** Fills the library's one descriptor (zeroed first). */
void fillDescriptor(morvellan::mvp::MvpDescriptor* out);

struct HostEvent {
    enum Kind : std::int32_t { NoteOn = 0, NoteOff, PitchBend, Modulation, Sustain };
    std::int32_t kind;
    std::int32_t offset;  // frame within the next block
    std::int32_t note;
    float value;
};

struct UiEvent {
    enum Kind : std::uint8_t { Note = 0, PitchWheel, ModWheel, Hold, AllNotesOff };
    std::uint8_t kind;
    std::int32_t note;
    float value;          // note: velocity, or below 0 for a note-off
};

class PolyPlugin final : public morvellan::mvp::IMorvellanPlugin {
public:
    static constexpr int kHostQueueSize = 256;
    static constexpr int kUiRingSize = 128;
    static constexpr int kScopeSize = 4096;
    static constexpr int kMonoPiece = 256;

    explicit PolyPlugin(morvellan::mvp::IMorvellanHost* host);

    void getDescriptor(morvellan::mvp::MvpDescriptor* out) override;
    bool getParameterInfo(std::int32_t index, morvellan::mvp::ParameterInfo* out) override;
    void prepare(double sampleRate, std::int32_t maxBlock) override;
    void reset() override;
    void process(float** in, float** out, std::int32_t frames) override;
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) override;
    bool setState(const std::uint8_t* data, std::int32_t size) override;
    QWidget* createEditor(QWidget* parent) override;
    void editorClosed() override;
    void destroy() override;
    void noteOn(std::int32_t note, float velocity, std::int32_t offset) override;
    void noteOff(std::int32_t note, std::int32_t offset) override;
    void allNotesOff() override;
    void pitchBend(float value, std::int32_t offset) override;
    void controlChange(std::int32_t controller, std::int32_t value, std::int32_t offset) override;
    std::int32_t latency() override { return kLatencyFrames; }

    /** Queues an editor gesture; false (dropped) when the ring is full. [[ gui_thread ]] */
    bool postUiEvent(UiEvent::Kind kind, std::int32_t note, float value);
    /** Gestures posted so far, and the one posted as number n (while still in the ring). */
    std::uint32_t uiEventsPosted() const { return uiWriteCount_.load(std::memory_order_acquire); }
    UiEvent uiEvent(std::uint32_t n) const { return uiEvents_[n % kUiRingSize]; }

    morvellan::mvp::IMorvellanHost* host() const { return host_; }
    double sampleRate() const { return sampleRate_; }
    /** The factory sound the values came from (0..36), or -1. [[ any_thread ]] */
    std::int32_t factorySound() const { return factorySound_.load(std::memory_order_relaxed); }
    void setFactorySound(std::int32_t row) { factorySound_.store(row, std::memory_order_relaxed); }
    int hostEventCount() const { return hostEventCount_; }

    // Readings for the editor [[ any_thread ]]
    bool noteHeld(int note) const;
    float takePeakLeft() { return peakLeft_.exchange(0.f, std::memory_order_relaxed); }
    float takePeakRight() { return peakRight_.exchange(0.f, std::memory_order_relaxed); }
    float bendShown() const { return bendShown_.load(std::memory_order_relaxed); }
    /** Bit i set while voice i sounds, as of the last block. */
    std::uint32_t activeVoices() const { return activeVoices_.load(std::memory_order_relaxed); }
    float modShown() const { return modShown_.load(std::memory_order_relaxed); }
    float scopeSample(int position) const { return scopeRing_[position & (kScopeSize - 1)].load(std::memory_order_relaxed); }
    std::int32_t scopeWrite() const { return scopeWrite_.load(std::memory_order_acquire); }
    void setEditorOpen(bool open) { editorOpen_.store(open, std::memory_order_relaxed); }
    PolyEditor* editor() const { return editor_; }
    /** The editor is being destroyed; forget it when it is the cached one. [[ gui_thread ]] */
    void editorDestroyed(PolyEditor* editor);
    const PolyEngine& engine() const { return engine_; }

private:
    ~PolyPlugin() = default;

    void queue(std::int32_t kind, std::int32_t offset, std::int32_t note, float value);
    void copyParametersToEngine();
    void renderRange(float** out, int from, int to);
    void applyHostEvent(const HostEvent& e);
    void applyUiEvent(const UiEvent& e);
    void setHeld(int note, bool held);
    void clearHeld();

    morvellan::mvp::IMorvellanHost* host_;
    double sampleRate_ = 48000.0;
    std::atomic<float> params_[kParamCount];
    PolyEngine engine_;
    HostEvent hostEvents_[kHostQueueSize] {};
    std::int32_t hostEventCount_ = 0;
    std::atomic<std::int32_t> factorySound_ { 0 };
    UiEvent uiEvents_[kUiRingSize] {};
    std::atomic<std::uint32_t> uiWriteCount_ { 0 };
    std::atomic<std::uint32_t> uiReadCount_ { 0 };
    std::atomic<bool> editorOpen_ { false };
    std::atomic<float> scopeRing_[kScopeSize];
    std::atomic<std::int32_t> scopeWrite_ { 0 };
    std::atomic<float> peakLeft_ { 0.f }, peakRight_ { 0.f };
    std::atomic<float> bendShown_ { 0.f }, modShown_ { 0.f };
    std::atomic<std::uint64_t> heldNotes_[2] {};
    std::atomic<std::uint32_t> activeVoices_ { 0 };
    float scratchRight_[kMonoPiece] {};
    PolyEditor* editor_ = nullptr;
};

} // namespace mpoly
