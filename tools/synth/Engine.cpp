/*
 * Turns note events into stereo audio by giving each note a slot and mixing the active voices. A
 * slot and the voice with the same index belong together: the slot decides what may be reused, the
 * voice makes the sound, and render writes the voice's level back or frees the slot. Nothing is
 * heard until prepare has fetched a wavetable bank. Tables still being built are asked for again
 * at the start of each render. The engine takes no locks of its own, so calls that change notes or
 * tables must not overlap with render.
 */
#include "tools/synth/Engine.h"

#include "tools/wavetables/Generators.h"

#include <algorithm>
#include <cstring>

namespace mvsynth {

Engine::Engine()
    : m_voicesStorage(new Voice[kMaxVoices])
    , m_voices(m_voicesStorage.get())
    , m_scratch(std::make_unique<VoiceScratch>())
{
    for (int i = 0; i < kMaxVoices; ++i)
        m_voices[i].init(m_sampleRate, i + 1);
    m_lfos.init(m_sampleRate, 0);
}

void Engine::resetSlots()
{
    for (VoiceSlot& s : m_slots)
        s = VoiceSlot{};
    m_startCounter = 1;
}

// On failure the bank is left empty, so render gives silence, while slots and voice counts keep
// their earlier values. On success every note is dropped, held ones included.
bool Engine::prepare(double sampleRate, int voices)
{
    m_sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    voices = std::clamp(voices, 1, kMaxVoices);
    m_bank = WavetableBank::forRate(m_sampleRate);
    if (!m_bank)
        return false;
    m_voiceCount = voices;
    // m_polyphony keeps the requested number, so a limit cut by a small voice count comes back
    // later: a request of 8 gives 4 with 4 voices and 8 again after preparing 16.
    m_polyphonyLimit = std::max(1, std::min(voices, m_polyphony));
    resetSlots();
    m_lastVoice = -1;
    m_heldCount = 0;
    for (int i = 0; i < kMaxVoices; ++i) {
        m_voices[i].init(m_sampleRate, i + 1);
        m_voices[i].reset();
    }
    m_lfos.init(m_sampleRate, 0);
    m_inputsStart = m_inputsEnd = ModInputs{};
    m_inputsStarted = false;
    // Cleared so that chooseTable cannot carry on with a table chosen from the previous bank.
    m_settings.tableA = m_settings.tableB = nullptr;
    ensureTables();
    return true;
}

// Lowering the limit only narrows where new notes may go; voices above it keep sounding until they
// end.
void Engine::setPolyphony(int polyphony)
{
    m_polyphony = std::max(1, polyphony);
    m_polyphonyLimit = std::max(1, std::min(m_voiceCount, m_polyphony));
}

// Keeps the pointer without copying, so the table must outlive its use here. It is heard only
// while the slot's table index is 5.
void Engine::setUserTable(int slot, const Wavetable* table)
{
    if (slot < 0 || slot > 1)
        return;
    m_userTables[slot] = table;
    selectTables(m_tableIndexA, m_tableIndexB);
}

// Picks the table to play now without waiting for one to be built. A missing table is requested
// and m_tablesPending set, so render tries again; a user table is not carried over to another
// index, and the fallback plays instead.
const Wavetable* Engine::chooseTable(int index, int slot, const Wavetable* current)
{
    const Wavetable* fallback = m_bank->published(3);
    if (index == 5) {
        const Wavetable* user = m_userTables[slot];
        return user && user->levelCount > 0 ? user : fallback;
    }
    if (const Wavetable* t = m_bank->published(index))
        return t;
    const GeneratorRow* row = generatorRow(index);
    if (row && !row->generator)
        return fallback; // not generated here: nothing to wait for
    m_bank->request(index);
    m_tablesPending = true;
    const bool wasUser = current && (current == m_userTables[0] || current == m_userTables[1]);
    // Keep what was playing while the builder works; an oscillator with nothing yet plays "Saw".
    return (wasUser || !current) ? fallback : current;
}

// Before a bank exists the indices are stored as given and clamped later through prepare. After
// that, 60 becomes 3 and -2 becomes 0.
void Engine::selectTables(int indexA, int indexB)
{
    auto clampIndex = [](int i) { return i > 56 ? 3 : (i <= 0 ? 0 : i); };
    if (!m_bank) {
        m_tableIndexA = indexA;
        m_tableIndexB = indexB;
        return;
    }
    m_tableIndexA = clampIndex(indexA);
    m_tableIndexB = clampIndex(indexB);
    // Cleared before both choices, since either one may set it again.
    m_tablesPending = false;
    m_settings.tableA = chooseTable(m_tableIndexA, 0, m_settings.tableA);
    m_settings.tableB = chooseTable(m_tableIndexB, 1, m_settings.tableB);
}

void Engine::ensureTables()
{
    if (!m_bank)
        return;
    auto clampIndex = [](int i) { return i > 56 ? 3 : (i <= 0 ? 0 : i); };
    m_bank->tableOrFallback(clampIndex(m_tableIndexA));
    m_bank->tableOrFallback(clampIndex(m_tableIndexB));
    selectTables(m_tableIndexA, m_tableIndexB);
}

int Engine::activeVoices() const
{
    int n = 0;
    for (int i = 0; i < m_voiceCount; ++i)
        n += m_slots[i].active ? 1 : 0;
    return n;
}

// Looks within the polyphony limit for, in order, the latest releasing voice of the same note, a
// free slot, the quietest releasing voice and the oldest voice. With releasing levels of 0.4 and
// 0.1 the second is taken, even if a held note is older.
int Engine::allocateVoice(int note, int velocity, Allocation& how)
{
    const int limit = m_polyphonyLimit;
    int chosen = -1;
    how = Allocation::Fresh;
    for (int i = 0; i < limit; ++i) {
        const VoiceSlot& s = m_slots[i];
        if (s.active && s.releasing && s.note == note && (chosen < 0 || s.startOrder > m_slots[chosen].startOrder))
            chosen = i;
    }
    if (chosen >= 0)
        how = Allocation::Reused;
    if (chosen < 0)
        for (int i = 0; i < limit; ++i)
            if (!m_slots[i].active) {
                chosen = i;
                break;
            }
    if (chosen < 0) {
        for (int i = 0; i < limit; ++i)
            if (m_slots[i].releasing && (chosen < 0 || m_slots[i].level < m_slots[chosen].level))
                chosen = i;
        if (chosen < 0)
            for (int i = 0; i < limit; ++i)
                if (chosen < 0 || m_slots[i].startOrder < m_slots[chosen].startOrder)
                    chosen = i;
        how = Allocation::Stolen;
    }
    if (chosen < 0)
        return -1;
    VoiceSlot& s = m_slots[chosen];
    s.active = true;
    s.releasing = false;
    s.note = note;
    s.velocity = velocity;
    s.startOrder = m_startCounter++;
    // Counts as loud until render stores the real level, so a note released before then is not
    // stolen ahead of quieter tails.
    s.level = 1.0f;
    return chosen;
}

// Closes the gaps in place and keeps the order, so the last entry stays the most recent key.
void Engine::removeHeld(int note)
{
    int w = 0;
    for (int i = 0; i < m_heldCount; ++i)
        if (m_held[i].note != note)
            m_held[w++] = m_held[i];
    m_heldCount = w;
}

void Engine::noteOn(int note, int velocity)
{
    if (velocity < 1) {
        noteOff(note);
        return;
    }
    // Counted before allocation, because the new note's own slot would otherwise look like a key
    // already held.
    int heldVoices = 0;
    for (int i = 0; i < m_voiceCount; ++i)
        heldVoices += (m_slots[i].active && !m_slots[i].releasing) ? 1 : 0;
    // Removing the note first moves a repeated key to the end of the list instead of storing it
    // twice. When the list is full, the oldest key is forgotten.
    removeHeld(note);
    if (m_heldCount == kHeldNotes) {
        std::memmove(m_held, m_held + 1, sizeof(Held) * (kHeldNotes - 1));
        --m_heldCount;
    }
    m_held[m_heldCount++] = { note, velocity };

    bool glide = false;
    float source = 0.0f;
    if (m_glideMs > 0.0f && m_lastVoice >= 0 && !(m_legatoGlide && heldVoices < 1)) {
        glide = true;
        // Read before the voice is given its new note, which may be the same voice. Adding the
        // offset starts from the pitch reached so far: note 60 with offset -3.5 gives 56.5.
        source = float(m_voices[m_lastVoice].note) + m_voices[m_lastVoice].glideOffset;
    }
    Allocation how;
    const int v = allocateVoice(note, velocity, how);
    if (v < 0)
        return;
    if (m_polyphonyLimit == 1 && m_legatoGlide && heldVoices > 0)
        m_voices[v].legatoTo(note);
    else
        m_voices[v].noteOn(note, velocity, how != Allocation::Fresh, m_modSettings);
    if (glide)
        m_voices[v].startGlide(source, m_glideMs);
    m_lastVoice = v;
}

void Engine::noteOff(int note)
{
    removeHeld(note);
    // With one voice, releasing the sounding key returns to the latest key still held: hold 60,
    // press 64, release 64, and 60 plays again. A limit of 1 leaves allocateVoice only slot 0, so
    // its result is not needed.
    if (m_polyphonyLimit == 1 && m_heldCount > 0 && m_slots[0].active && !m_slots[0].releasing
        && m_slots[0].note == note) {
        const Held next = m_held[m_heldCount - 1];
        const float from = float(m_voices[0].note) + m_voices[0].glideOffset;
        Allocation how;
        allocateVoice(next.note, next.velocity, how);
        m_voices[0].legatoTo(next.note);
        m_voices[0].startGlide(from, m_glideMs);
        m_lastVoice = 0;
        return;
    }
    // One release ends one voice, the oldest still held on this note. The search covers all
    // prepared voices, so those above a lowered limit can be released too.
    int oldest = -1;
    for (int i = 0; i < m_voiceCount; ++i) {
        const VoiceSlot& s = m_slots[i];
        if (s.active && !s.releasing && s.note == note && (oldest < 0 || s.startOrder < m_slots[oldest].startOrder))
            oldest = i;
    }
    if (oldest < 0)
        return;
    m_slots[oldest].releasing = true;
    for (int i = 0; i < m_voiceCount; ++i) {
        const VoiceSlot& s = m_slots[i];
        if (s.active && s.releasing && s.note == note && m_voices[i].note == note)
            m_voices[i].noteOff();
    }
}

void Engine::render(float* left, float* right, int n)
{
    if (n <= 0)
        return;
    std::memset(left, 0, sizeof(float) * std::size_t(n));
    std::memset(right, 0, sizeof(float) * std::size_t(n));
    if (!m_bank)
        return;
    if (m_tablesPending)
        selectTables(m_tableIndexA, m_tableIndexB);
    VoiceScratch& scratch = *m_scratch;
    // Modulation is updated once per sub-block, so 300 samples run as 128, 128 and 44.
    for (int offset = 0; offset < n; offset += kSubBlock) {
        const int len = std::min(kSubBlock, n - offset);
        m_lfos.step(m_modSettings, len);
        const float wheel = std::clamp(m_wheelInput, 0.0f, 1.0f);
        const float at = std::clamp(m_aftertouchInput, 0.0f, 1.0f);
        // Each sub-block starts where the last one ended, so a controller jump is spread over it.
        // The first one after prepare starts at the current value instead of moving up from zero.
        if (m_inputsStarted) {
            m_inputsStart.wheel = m_inputsEnd.wheel;
            m_inputsStart.aftertouch = m_inputsEnd.aftertouch;
        } else {
            m_inputsStart.wheel = wheel;
            m_inputsStart.aftertouch = at;
            m_inputsStarted = true;
        }
        m_inputsEnd.wheel = wheel;
        m_inputsEnd.aftertouch = at;
        m_inputsStart.lfo1 = m_lfos.startValue[0];
        m_inputsStart.lfo2 = m_lfos.startValue[1];
        m_inputsEnd.lfo1 = m_lfos.endValue[0];
        m_inputsEnd.lfo2 = m_lfos.endValue[1];
        for (int i = 0; i < m_voiceCount; ++i)
            if (m_slots[i].active)
                m_voices[i].render(left + offset, right + offset, len, m_settings, m_modSettings, m_lfos,
                    m_inputsStart, m_inputsEnd, scratch);
    }
    // Slots are freed only after the whole buffer, once their voice reports idle; the stored level
    // guides the next steal.
    for (int i = 0; i < m_voiceCount; ++i) {
        VoiceSlot& s = m_slots[i];
        if (!s.active)
            continue;
        if (!m_voices[i].idle()) {
            s.level = m_voices[i].ampLevel;
        } else {
            s = VoiceSlot{};
        }
    }
}

} // namespace mvsynth
