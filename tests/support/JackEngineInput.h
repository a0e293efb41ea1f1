#pragma once

// Starts a private JACK server with capture ports and the engine's device
// stream on it, for tests that record from the server's inputs.

#include "../engine/devices/JackServer.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"

#include <string>

namespace testsupport {

enum class JackInput { Running, ServerFailed, NoInput };

/** Starts server (256-frame periods, captureChannels inputs, the watchdog) and the engine
    on it at 256 frames. NoInput when the stream opened without input: the engine and the
    server are stopped again. ServerFailed leaves the reason in *why. */
inline JackInput startEngineOnJackInput(devtest::JackServer& server, int watchdogSeconds, int captureChannels,
                                        std::string* why)
{
    if (!server.start(why, watchdogSeconds, 256, captureChannels))
        return JackInput::ServerFailed;
    audiodev::setPreferredBlockSize(256);
    audiodev::startEngine();
    if (!audiodev::hasAudioInput()) {
        audiodev::stopEngine();
        server.stop();
        return JackInput::NoInput;
    }
    return JackInput::Running;
}

} // namespace testsupport
