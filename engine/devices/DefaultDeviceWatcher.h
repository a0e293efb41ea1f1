#pragma once
// Follows the system's default playback and recording devices. The sound
// server reports changes on its own thread; the watcher only records them
// in flags and a timestamp, and the GUI thread polls them. It never touches
// PortAudio or the device stream.

#include <cstdint>
#include <string>

namespace audiodev {

/** A default-device change taken by the GUI thread. */
struct DefaultDeviceChange {
    bool renderChanged = false;
    bool captureChanged = false;
    std::string renderName;
    std::string renderName2;   // always empty
    std::string captureName;
};

/** Data flows and roles of the notifications. */
inline constexpr int kRenderFlow = 0;
inline constexpr int kCaptureFlow = 1;
inline constexpr int kConsoleRole = 0;

/** The notification side: called on the sound server's thread. Only stores. */
class DefaultDeviceWatcher {
public:
    static DefaultDeviceWatcher& instance();
    /** Only the console role counts: render sets the render flag, capture the capture flag. */
    void onDefaultDeviceChanged(int flow, int role);
    /** A device appeared or went: both flags and the time. */
    void onDeviceAdded();
    void onDeviceRemoved();
    /** A device changed state: the time only. */
    void onDeviceStateChanged();
    void onPropertyValueChanged() {}
};

/** Where the endpoint notifications and names come from. */
struct EndpointSource {
    /** Connects and starts sending notifications; false when no sound server runs. */
    bool (*start)() = nullptr;
    /** The friendly name of the default endpoint of a flow, empty when unknown. [[ gui_thread ]] */
    std::string (*defaultName)(int flow) = nullptr;
};

/** The sound server's source (PulseAudio or PipeWire's PulseAudio service). */
const EndpointSource& pulseEndpointSource();
/** Replaces the source (tests); null restores the sound server's. Before registering. */
void setEndpointSource(const EndpointSource* source);

/** Starts the source once per process; without a sound server names stay empty. [[ gui_thread ]] */
void registerDefaultDeviceWatcher();
/** Takes both flags; true when a change with a readable name was taken. [[ gui_thread ]] */
bool takeDefaultDeviceChange(DefaultDeviceChange* change);
/** The default endpoint's friendly name (UTF-8), empty when unavailable. [[ gui_thread ]] */
std::string defaultEndpointInfo(int flow);
/** Steady-clock ns of the last endpoint event, 0 before the first. [[ any_thread ]] */
std::uint64_t lastEndpointEventTime();

} // namespace audiodev
