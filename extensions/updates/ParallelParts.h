#pragma once
// Splitting one piece of work into parts that run side by side: the caller
// runs part 0 itself while threads of their own run the others. Any thread;
// the threads are made per call, so this is for work of many milliseconds.

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

namespace parallelparts {

/** How many parts `amount` is split into: one per `perPart`, at least one, at
    most `most` and the machine's cores. */
inline unsigned partsFor(qsizetype amount, qsizetype perPart, unsigned most)
{
    return unsigned(std::clamp<qsizetype>(amount / perPart, 1, std::max(1u, std::min(most, std::thread::hardware_concurrency()))));
}

/** Calls part(i) for each i below `parts`, all at once, and returns when every
    call has returned. */
template <typename Part>
void runParts(unsigned parts, const Part& part)
{
    std::vector<std::thread> helpers;
    helpers.reserve(parts > 0 ? parts - 1 : 0);
    for (unsigned i = 1; i < parts; ++i)
        helpers.emplace_back(part, i);
    if (parts > 0)
        part(0u);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace parallelparts
