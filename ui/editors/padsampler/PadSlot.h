#pragma once
// One pad of the pad sampler as the panel holds it, its engine parameter
// block, the pad colours, the decoded-file cache of pad loads and the
// translation to and from the project's pad kit. [[ gui_thread ]]

#include "engine/pads/PadSampler.h"
#include "model/PadKitState.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

/** The 13 fields a pad hands to the engine, in this order. */
struct PadParams {
    float gain = 1.0f;      // linear, engine 0..4
    float pan = 0.0f;       // -1..1
    float pitch = 0.0f;     // semitones, -24..24
    float attack = 0.0f;    // ms, 0..2000
    float release = 8.0f;   // ms, 0..5000
    float velAmt = 1.0f;    // 0..1
    float start = 0.0f;     // fraction of the sample or slice
    std::int32_t choke = 0; // 0 none, 1..8
    std::int32_t note = 36;
    std::int32_t mode = 0;  // 0 one-shot, 1 gate
    std::int32_t muted = 0;
    std::int32_t reverse = 0;
    std::int32_t outChannel = -1; // -1 direct, else mixer track index

    engine::PadParams toEngine() const;
    bool operator==(const PadParams&) const = default;
};
static_assert(sizeof(PadParams) == 13 * 4);

struct PadSlot {
    QString name;
    QString filePath;
    bool loaded = false;
    std::int64_t sliceStart = 0;
    std::int64_t sliceEnd = 0;  // 0 and 0: the whole file
    QColor accent;              // invalid until given one
    bool customAccent = false;
    double sourceSeconds = 0.0;
    std::int32_t drumClass = -1;
    PadParams params;

    PadSlot() = default;
    bool operator==(const PadSlot&) const = default;
};

inline constexpr int kPadSlotCount = 16;

/** The load colour of pad i among n visible pads from the theme's accent. */
QColor padLoadColour(const QColor& base, int pad, int visiblePads);
/** The grid colour of row r (0 top) among rows. */
QColor padGridColour(const QColor& base, int row, int rows);

/** One decoded file of the pad loads' two-entry cache. */
struct DecodedPadFile {
    QString path;
    std::vector<float> samples; // interleaved
    int channels = 1;
    int sampleRate = 44100;
    bool valid = false;
};
/** The file from the cache or freshly decoded; null when it cannot be decoded or has no samples.
    The pointer stays valid until its entry is replaced. */
const DecodedPadFile* decodedForPad(const QString& path);
/** Empties the cache (tests). */
void clearDecodedPadFiles();
/** How many files the cache decoded so far (tests). */
int decodedPadFileCount();

/** The project's pad kit from the slots and back. */
morvellan::PadKitState padKitStateFromSlots(const QList<PadSlot>& list, int layout);
QList<PadSlot> padSlotsFromKitState(const morvellan::PadKitState& kit);
