#pragma once

#include <mutex>

namespace engine {

/** The engine control mutex: serialises every producer of the transport ring,
    the tempo-map and clip-list publications and the retire list. The audio
    thread never takes it. */
std::mutex& controlMutex();

} // namespace engine
