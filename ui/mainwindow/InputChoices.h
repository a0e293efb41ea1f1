#pragma once

// A track's input choice as device channels: 1 to 64 is one mono channel,
// an odd number from 1001 to 1063 a stereo pair; anything that does not fit
// the device falls back to the default input, else to its first channel.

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
