#pragma once
/*
 * The in-house plug-in interface: everything that crosses the boundary between
 * an in-house plug-in library (".mvp") and the main program.
 *
 * - Records have a fixed layout; their sizes and offsets are checked below and
 *   must never change without a new interface version.
 * - IMorvellanPlugin and IMorvellanHost are used only through their tables of
 *   virtual operations. Neither has a virtual destructor (it would add slots):
 *   the host ends a plug-in with destroy(), never with delete.
 * - Both libraries are built with the same compiler and the same Qt, which is
 *   what makes passing QWidget pointers across safe.
 *
 * Threads: see each operation. The audio thread calls process,
 * processSidechain, the note operations, setParameter and sidechainChannel;
 * the GUI thread everything else, possibly while process runs.
 */

#include <cstddef>
#include <cstdint>

class QWidget;

namespace morvellan::mvp {

/** Interface version; both sides refuse any other. */
inline constexpr std::int32_t kAbiVersion = 6;

/** A four-character tag as a 32-bit value whose bytes in memory spell it
    (first character in the lowest byte). */
constexpr std::uint32_t fourCharTag(const char (&tag)[5])
{
    return std::uint32_t(std::uint8_t(tag[0])) | (std::uint32_t(std::uint8_t(tag[1])) << 8)
        | (std::uint32_t(std::uint8_t(tag[2])) << 16) | (std::uint32_t(std::uint8_t(tag[3])) << 24);
}

/** The tag bootstrapMorvellanPlugin expects. */
inline constexpr std::uint32_t kBootstrapTag = fourCharTag("MVP1");

/** One plug-in class a library offers (208 bytes). */
struct MvpDescriptor {
    char id[64];              // class id, e.g. "morvellan.dynamiceq"
    char name[64];            // display name
    char vendor[64];          // vendor name
    std::int32_t kind;        // 1 instrument; anything else an effect
    std::int32_t fixedValue;  // always 100, never read
    std::int32_t paramCount;  // number of parameter rows
    std::int32_t reserved;    // zero
};

/** One parameter row (84 bytes). Values are plain values in [min, max]. */
struct ParameterInfo {
    std::int32_t id;          // the id setParameter, state rows and mvpParamId use
    char name[48];            // display name
    char unit[16];            // "Hz", "dB", "ms" or empty
    float min;                // lowest plain value
    float max;                // highest plain value
    float defaultValue;       // value after reset
    std::int32_t stepped;     // non-zero: whole steps only
};

/** Transport of the current block (32 bytes). */
struct MvpTransport {
    double sampleRate;        // Hz
    double tempo;             // BPM
    double position;          // first frame of the block on the timeline
    std::int32_t playing;     // 0 or 1
    std::int32_t reserved;    // 0
};

/** Name and colour of a piano-roll key (72 bytes). */
struct MvpKeyName {
    char name[64];            // zero-terminated; the host forces the last byte to 0
    std::uint32_t colour;     // 0xRRGGBB in the low 24 bits
    std::uint8_t flags;       // bit 0: colour is valid
    std::uint8_t padding[3];
};

/** Musical position filled by the host service mvpHostMusicalPosition (24 bytes). */
struct MvpMusicalPosition {
    double beats;             // quarter notes from the start of the timeline
    double barStart;          // beat at which the current bar begins
    std::int32_t numerator;   // time signature
    std::int32_t denominator;
};

/** Project key filled by the host service mvpHostProjectKey (12 bytes). */
struct MvpProjectKey {
    std::int32_t root;        // pitch class 0..11, 0 = C
    std::int32_t scaleMask;   // bit i: root + i (mod 12) is in the scale; 0 = no key
    std::int32_t serial;      // grows by one at every key change
};

static_assert(sizeof(MvpDescriptor) == 208);
static_assert(offsetof(MvpDescriptor, id) == 0 && offsetof(MvpDescriptor, name) == 64);
static_assert(offsetof(MvpDescriptor, vendor) == 128 && offsetof(MvpDescriptor, kind) == 192);
static_assert(offsetof(MvpDescriptor, fixedValue) == 196 && offsetof(MvpDescriptor, paramCount) == 200);
static_assert(offsetof(MvpDescriptor, reserved) == 204);
static_assert(sizeof(ParameterInfo) == 84);
static_assert(offsetof(ParameterInfo, name) == 4 && offsetof(ParameterInfo, unit) == 52);
static_assert(offsetof(ParameterInfo, min) == 68 && offsetof(ParameterInfo, max) == 72);
static_assert(offsetof(ParameterInfo, defaultValue) == 76 && offsetof(ParameterInfo, stepped) == 80);
static_assert(sizeof(MvpTransport) == 32);
static_assert(offsetof(MvpTransport, tempo) == 8 && offsetof(MvpTransport, position) == 16);
static_assert(offsetof(MvpTransport, playing) == 24 && offsetof(MvpTransport, reserved) == 28);
static_assert(sizeof(MvpKeyName) == 72);
static_assert(offsetof(MvpKeyName, colour) == 64 && offsetof(MvpKeyName, flags) == 68);
static_assert(sizeof(MvpMusicalPosition) == 24);
static_assert(offsetof(MvpMusicalPosition, barStart) == 8 && offsetof(MvpMusicalPosition, numerator) == 16);
static_assert(offsetof(MvpMusicalPosition, denominator) == 20);
static_assert(sizeof(MvpProjectKey) == 12);
static_assert(offsetof(MvpProjectKey, scaleMask) == 4 && offsetof(MvpProjectKey, serial) == 8);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

/** The host object a plug-in receives at bootstrap. [[ any_thread ]] for every slot. */
struct IMorvellanHost {
    /* 0 */ virtual std::int32_t abiVersion() = 0;
    /* 1 */ virtual void getTransport(MvpTransport* out) = 0;
    /** The user changed a parameter in the plug-in's editor. */
    /* 2 */ virtual void parameterTouched(std::int32_t id, float value) = 0;
    /* 3 */ virtual void reserved() = 0;
    /** Opaque accent colour as 0xAARRGGBB. */
    /* 4 */ virtual std::uint32_t accentColour() = 0;

protected:
    ~IMorvellanHost() = default;
};

/** One plug-in instance. Slots 0..11 are pure, 12..20 have defaults. */
struct IMorvellanPlugin {
    /* 0 */ virtual void getDescriptor(MvpDescriptor* out) = 0;
    /* 1 */ virtual bool getParameterInfo(std::int32_t index, ParameterInfo* out) = 0;
    /** Called after creation and at every sample-rate change, maxBlock 2048. [[ gui_thread ]] */
    /* 2 */ virtual void prepare(double sampleRate, std::int32_t maxBlock) = 0;
    /* 3 */ virtual void reset() = 0;
    /** in[1] may be null (mono); in and out may alias; frames 1..2048. [[ audio_thread ]] */
    /* 4 */ virtual void process(float** in, float** out, std::int32_t frames) = 0;
    /** Plain value. [[ any_thread ]] */
    /* 5 */ virtual void setParameter(std::int32_t id, float value) = 0;
    /* 6 */ virtual float getParameter(std::int32_t id) = 0;
    /** Full size on every call; fills the buffer only when it is large enough. [[ gui_thread ]] */
    /* 7 */ virtual std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) = 0;
    /* 8 */ virtual bool setState(const std::uint8_t* data, std::int32_t size) = 0;
    /** Creates the editor once under parent; null: no editor. [[ gui_thread ]] */
    /* 9 */ virtual QWidget* createEditor(QWidget* parent) = 0;
    /** The host closed or deleted the editor; forget it. [[ gui_thread ]] */
    /* 10 */ virtual void editorClosed() = 0;
    /** Deletes the editor (if held) and the plug-in itself. [[ gui_thread ]] */
    /* 11 */ virtual void destroy() = 0;
    /* 12 */ virtual void noteOn(std::int32_t note, float velocity, std::int32_t frameOffset) {}
    /* 13 */ virtual void noteOff(std::int32_t note, std::int32_t frameOffset) {}
    /* 14 */ virtual void allNotesOff() {}
    /** value = (14-bit bend - 8192) / 4096. */
    /* 15 */ virtual void pitchBend(float value, std::int32_t frameOffset) {}
    /* 16 */ virtual void controlChange(std::int32_t controller, std::int32_t value, std::int32_t frameOffset) {}
    /** Mixer channel 0..127 wanted as side-chain input, or -1. */
    /* 17 */ virtual std::int32_t sidechainChannel() { return -1; }
    /* 18 */ virtual void processSidechain(float** in, float** out, float** sidechain, std::int32_t frames)
    {
        process(in, out, frames);
    }
    /* 19 */ virtual std::int32_t latency() { return 0; }
    /* 20 */ virtual bool keyName(std::int32_t key, MvpKeyName* out) { return false; }

protected:
    ~IMorvellanPlugin() = default;
};

/** Receiver of per-note expressions returned by the optional export
    mvpNoteExpressionFor. type: 0 pitch, 1 pressure, 2 timbre. */
struct IMvpNoteExpression {
    virtual void noteExpression(std::int32_t note, std::int32_t type, float value, std::int32_t frameOffset) = 0;

protected:
    ~IMvpNoteExpression() = default;
};

// The exports of a library, looked up by these names.
using MvpAbiVersionFn = std::int32_t (*)();
using MvpQueryDescriptorsFn = std::int32_t (*)(MvpDescriptor* out, std::int32_t capacity);
using MvpBootstrapFn = IMorvellanPlugin* (*)(IMorvellanHost* host, const char* id, std::uint32_t tag);
using MvpNoteExpressionForFn = IMvpNoteExpression* (*)(IMorvellanPlugin* plugin);

inline constexpr const char* kExportAbiVersion = "mvpAbiVersion";
inline constexpr const char* kExportQueryDescriptors = "mvpQueryDescriptors";
inline constexpr const char* kExportBootstrap = "bootstrapMorvellanPlugin";
inline constexpr const char* kExportNoteExpressionFor = "mvpNoteExpressionFor";

} // namespace morvellan::mvp

/** Marks the exports of an in-house plug-in library. */
#define MVP_EXPORT extern "C" __attribute__((visibility("default")))
