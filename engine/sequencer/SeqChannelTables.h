#pragma once
// What the sequencer publication tells the engine besides the four snapshots:
// the pattern-mode flag, the channels whose clips play their own samples, the
// time-switched output channels of shared instruments, the channels that
// feed each hosting channel and the pattern effects each instrument's effect
// regions switch. Written on the GUI thread; the flag and the bit
// sets are atomics, the span table sits behind the engine mutex.

#include "engine/instances/PluginId.h"

#include <cstdint>
#include <vector>

namespace engine {

/** While set every mixer channel counts as audible. [[ gui_thread ]] */
void storePatternModeFlag(bool pattern);
bool patternModeFlag(); ///< [[ any_thread ]]

/** Channels 0..127 whose pattern clips play their own sample, and the followed clip's
    channel (-1 when none or 128 or more). [[ gui_thread ]] */
void setSampleChannels(int followedChannel, const int* channels, int count);
bool sampleChannelUsed(int channel); ///< [[ any_thread ]]
int followedSampleChannel();         ///< [[ any_thread ]]

struct PluginChannelSpan {
    double start = 0.0;
    double end = 0.0;
    int channel = 0;
    bool operator==(const PluginChannelSpan&) const = default;
};

/** At most 64 ids with 128 spans each; spans outside channels 0..127 are skipped.
    The table is replaced only when it differs. [[ gui_thread ]] */
void setPluginChannelSpans(const std::int32_t* ids, const int* counts, const double* starts, const double* ends,
                           const int* channels, int count);
/** The spans of one id, empty when it has none. [[ gui_thread ]] */
std::vector<PluginChannelSpan> pluginChannelSpans(std::int32_t id);
/** How many times the span table was replaced. */
std::uint64_t pluginChannelSpanChanges();

/** The channels feeding a hosting channel 0..127 (an empty list clears it). [[ gui_thread ]] */
void setChannelFeeds(int hostChannel, const int* channels, int count);
bool channelFeeds(int hostChannel, int channel); ///< [[ any_thread ]]
std::uint64_t channelFeedChanges();

/** Per instrument, the adopted pattern effects its clips' effect regions switch, in the
    order found, at most 8 each; instruments without any are left out. The table is
    replaced only when it differs. Each chain plays after its instrument (the mixer's
    post-effect chains); an effect's level rows (controller -2) switch it in and out,
    and it is off outside its regions. [[ gui_thread ]] */
void setPatternFxRegionChains(const std::int32_t* instruments, const int* counts, const std::int32_t* effects,
                              int count);
/** One instrument's chain, empty when it has none. [[ gui_thread ]] */
std::vector<std::int32_t> patternFxRegionChain(std::int32_t instrument);
std::uint64_t patternFxRegionChainChanges();

/** The global tuning's cents inside a semitone (its value modulo 100). [[ any_thread ]] */
std::int32_t subSemitoneTuning();
/** False below 1; for in-process VST3 instances their own flag, else true. [[ gui_thread ]] */
bool allowsGlideBends(PluginId id);
/** An in-process VST3 instance's own answer (none set: it takes glides). [[ gui_thread ]] */
void setAcceptsGlideBends(PluginId id, bool accepts);

/** Clears every table (tests, engine stop). */
void resetSeqChannelTables();

} // namespace engine
