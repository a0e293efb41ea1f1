#pragma once
// A track's recording input. The choice code names it: 0 Auto (the route the
// input watch detects), 1 to 64 one mono channel, an odd number from 1001 to
// 1063 a stereo pair; anything else is invalid. A code becomes a concrete
// route on the current device, a label every input UI shows and a one-byte
// route code for the device layer. The input UIs read the live levels
// through a Feed of callables. [[ gui_thread ]]

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace recinput {

/** A resolved input: first channel 0-based; no route is first -1, count 0. */
struct Route
{
    int first = -1;
    int count = 0;
    bool valid() const { return first >= 0 && count > 0; }
    bool operator==(const Route&) const = default;
};

/** True for 0 (Auto), 1..64 and the odd codes 1001..1063. */
bool isValidChoice(int code);
/** The route named by a code; no route for Auto and invalid codes. */
Route choiceToInput(int code);
/** The code naming a route (0 for no route). */
int routeToChoice(Route route);
/** First channel × 2, plus 1 for a mono route: what the device layer stores. */
int routeCode(Route route);
/** True when the route is valid and lies within the first `channels` channels. */
bool routeFits(Route route, int channels);

} // namespace recinput

/** The route a track really uses: its code when it fits, else the auto route
    when that fits, else input 1 (below 2 channels) or inputs 1 and 2. */
recinput::Route resolveInputRoute(int code, recinput::Route autoRoute, int channels);
/** "Input 3", "Stereo" (pair on 0 with at most 2 real inputs) or "Inputs 3 + 4". */
QString routingChoiceLabel(recinput::Route route, int realCount);
/** The short text of a header's input chip: "Auto", "Input 3", "Stereo" or "In 3+4". */
QString inputChipLabel(int code, recinput::Route autoRoute, int channels, int realCount);
/** True when the lower-cased name names a loopback or mix source. */
bool looksLikeLoopback(const QString& name);
/** The settings key of the input choice remembered for an interface. */
QString inputChoiceKey(const QString& deviceLabel);
/** The largest of the values (from 0) and the index of its first occurrence; -1 when none is above 0. */
float loudestChannel(const float* values, int count, int* index);
/** The length in pixels of a level bar spanning -60..0 dBFS; at least 1 above -60 dB, 0 at or below 0.001. */
int levelToPixels(float peak, int width);

namespace recinputui {

/** One entry of a choice list. */
struct InputChoice
{
    QString label;
    QString detail; // a channel name, or empty
    int code = 0;
    int firstChannel = 0;
    int kind = 1;   // 1 mono, 2 stereo pair
};

/** What an input UI reads whenever it repaints; each callable may be empty. */
struct Feed
{
    std::function<int()> channelCount;          // at most 64; 2 when empty
    std::function<const float*()> peaks;        // 64 held linear peaks
    std::function<recinput::Route()> autoRoute;
    std::function<QString(int channel)> channelName;
    std::function<bool(int channel)> isLoopback;
    std::function<int()> realInputCount;        // the channel count when empty
};

/** The feed's channel count capped at 64, or 2 without one. */
int feedChannels(const Feed& feed);
/** The feed's real input count, or `channels` without one. */
int feedRealCount(const Feed& feed, int channels);

/** Mono inputs in channel order, then the pairs; loopback channels only with showAll. */
QList<InputChoice> inputChoices(const Feed& feed, bool showAll);

} // namespace recinputui

// The older channel pair form, used by the header meters.
struct InputChannels
{
    int first = 0;
    bool stereo = false;
    bool operator==(const InputChannels&) const = default;
};

/** The channels of `choice` on a device with `channels` inputs, falling back
    to `defaultChoice` when that fits, else to channel 0 (stereo from 2 inputs). */
InputChannels decodeInputChoice(int choice, int channels, int defaultChoice);

/** The channels as left and right, both capped at 63. */
void inputChannelPair(const InputChannels& in, int& left, int& right);
