/*
 * Gives the time from an installed replacement function if there is one, otherwise from
 * steady_clock cut to whole microseconds: 1234567 ns becomes 1.234 ms.
 */
#include "mvp/poly/editor/EditorClock.h"

#include <chrono>

namespace mpoly {

namespace {
std::function<double()>& override()
{
    static std::function<double()> clock;
    return clock;
}
} // namespace

double nowMs()
{
    if (override())
        return override()();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    return double(us) / 1000.0;
}

void setEditorClock(std::function<double()> clock)
{
    override() = std::move(clock);
}

} // namespace mpoly
