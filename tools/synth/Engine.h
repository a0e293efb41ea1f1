#pragma once
// The polyphonic built-in wavetable synthesizer: up to 32 voices, slot allocation
// and stealing, mono legato with glide, and the choice of the two wavetables.

#include "tools/synth/Modulation.h"
#include "tools/synth/Voice.h"
#include "tools/wavetables/WavetableBank.h"

#include <cstdint>
#include <memory>

namespace mvsynth {

struct VoiceSlot {
    bool active = false;
    bool releasing = false;
    std::int32_t note = -1;
    std::int32_t velocity = 0;
    std::int64_t startOrder = 0;
    float level = 0.0f;
};

class Engine
{
public:
    static constexpr int kMaxVoices = 32;
    static constexpr int kSubBlock = 128;
    static constexpr int kHeldNotes = 16;

    Engine();

    /** Takes the bank of the rate; false when there is none (render then gives silence). */
    bool prepare(double sampleRate, int voices);
    void setUserTable(int slot, const Wavetable* table);
    void selectTables(int indexA, int indexB);
    /** Builds missing tables on the calling thread (with fallback), then reselects. */
    void ensureTables();
    void noteOn(int note, int velocity);
    void noteOff(int note);
    /** Overwrites n samples of both channels. Allocates nothing. [[ audio_thread ]] */
    void render(float* left, float* right, int n);

    EngineSettings& settings() { return m_settings; }
    const EngineSettings& settings() const { return m_settings; }
    ModSettings& modSettings() { return m_modSettings; }
    void setGlide(float ms) { m_glideMs = ms > 0.0f ? ms : 0.0f; }
    void setLegatoGlide(bool on) { m_legatoGlide = on; }
    /** The voice limit: max(1, polyphony) and at most the prepared voices. */
    void setPolyphony(int polyphony);
    void setWheel(float v) { m_wheelInput = v; }
    void setAftertouch(float v) { m_aftertouchInput = v; }

    int voiceCount() const { return m_voiceCount; }
    int polyphonyLimit() const { return m_polyphonyLimit; }
    int tableIndexA() const { return m_tableIndexA; }
    int tableIndexB() const { return m_tableIndexB; }
    bool tablesPending() const { return m_tablesPending; }
    int heldCount() const { return m_heldCount; }
    int heldNote(int i) const { return m_held[i].note; }
    const VoiceSlot& slot(int i) const { return m_slots[i]; }
    const Voice& voice(int i) const { return m_voices[i]; }
    int activeVoices() const;
    const std::shared_ptr<WavetableBank>& bank() const { return m_bank; }

private:
    struct Held {
        std::int32_t note;
        std::int32_t velocity;
    };
    enum class Allocation { Fresh, Reused, Stolen };

    int allocateVoice(int note, int velocity, Allocation& how);
    void resetSlots();
    void removeHeld(int note);
    const Wavetable* chooseTable(int index, int slot, const Wavetable* current);

    std::shared_ptr<WavetableBank> m_bank;
    VoiceSlot m_slots[64];
    int m_voiceCount = 1;
    int m_polyphonyLimit = 1;
    std::int64_t m_startCounter = 1;
    std::unique_ptr<Voice[]> m_voicesStorage;
    Voice* m_voices = nullptr;
    std::unique_ptr<VoiceScratch> m_scratch;
    EngineSettings m_settings;
    ModSettings m_modSettings;
    LfoPair m_lfos;
    float m_wheelInput = 0.0f;
    float m_aftertouchInput = 0.0f;
    ModInputs m_inputsStart, m_inputsEnd;
    bool m_inputsStarted = false;
    double m_sampleRate = 48000.0;
    int m_tableIndexA = 3;
    int m_tableIndexB = 3;
    const Wavetable* m_userTables[2] = { nullptr, nullptr };
    bool m_tablesPending = false;
    float m_glideMs = 0.0f;
    bool m_legatoGlide = false;
    int m_polyphony = 32;
    int m_lastVoice = -1;
    Held m_held[kHeldNotes] = {};
    int m_heldCount = 0;
};

} // namespace mvsynth
