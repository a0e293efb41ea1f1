/*
 * Turns an input number into zero-based device channels and then into a left and right pair. The
 * choice and the default pass through the same test in turn.
 */
#include "ui/mainwindow/InputChoices.h"

#include <algorithm>
#include <optional>

namespace {

std::optional<InputChannels> fitting(int choice, int channels)
{
    if (choice >= 1 && choice <= 64 && choice - 1 < channels)
        return InputChannels { choice - 1, false };
    // 1003 gives channels 2 and 3, so it needs four inputs; with three it does not fit.
    if (choice >= 1001 && choice <= 1063 && (choice - 1001) % 2 == 0 && choice - 1001 + 1 < channels)
        return InputChannels { choice - 1001, true };
    return std::nullopt;
}

} // namespace

InputChannels decodeInputChoice(int choice, int channels, int defaultChoice)
{
    if (const auto in = fitting(choice, channels))
        return *in;
    if (const auto in = fitting(defaultChoice, channels))
        return *in;
    return InputChannels { 0, channels >= 2 };
}

void inputChannelPair(const InputChannels& in, int& left, int& right)
{
    left = std::min(in.first, 63);
    right = std::min(in.stereo ? in.first + 1 : in.first, 63);
}
