// Default-device watcher: notifications recorded as flags and a time, taken by the GUI thread.

#include "engine/devices/DefaultDeviceWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using audiodev::DefaultDeviceChange;
using audiodev::DefaultDeviceWatcher;

namespace {

bool g_serverRuns = true;
std::string g_render = "Nordlys Box Analog Stereo";
std::string g_capture = "Nordlys Box Mic";

bool fakeStart() { return g_serverRuns; }
std::string fakeName(int flow) { return flow == audiodev::kRenderFlow ? g_render : g_capture; }
const audiodev::EndpointSource kFake { &fakeStart, &fakeName };

} // namespace

TEST(DefaultDeviceWatcher, ConsoleDefaultChangesAndDeviceEvents)
{
    audiodev::setEndpointSource(&kFake);
    audiodev::registerDefaultDeviceWatcher();
    DefaultDeviceWatcher& w = DefaultDeviceWatcher::instance();
    DefaultDeviceChange change;
    change.renderName = "untouched";
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));
    EXPECT_EQ(change.renderName, "untouched");
    EXPECT_EQ(audiodev::lastEndpointEventTime(), 0u);

    // Other roles leave the flags clear.
    w.onDefaultDeviceChanged(audiodev::kRenderFlow, 1);
    w.onDefaultDeviceChanged(audiodev::kCaptureFlow, 2);
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));

    w.onDefaultDeviceChanged(audiodev::kRenderFlow, audiodev::kConsoleRole);
    ASSERT_TRUE(audiodev::takeDefaultDeviceChange(&change));
    EXPECT_TRUE(change.renderChanged);
    EXPECT_FALSE(change.captureChanged);
    EXPECT_EQ(change.renderName, g_render);
    EXPECT_EQ(change.captureName, "");
    EXPECT_EQ(audiodev::lastEndpointEventTime(), 0u);   // a default change records no time
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));

    // Plugging a device in sets both flags and the time.
    w.onDeviceAdded();
    const std::uint64_t added = audiodev::lastEndpointEventTime();
    EXPECT_GT(added, 0u);
    ASSERT_TRUE(audiodev::takeDefaultDeviceChange(&change));
    EXPECT_TRUE(change.renderChanged);
    EXPECT_TRUE(change.captureChanged);
    EXPECT_EQ(change.captureName, g_capture);
    EXPECT_EQ(change.renderName2, "");

    // A state change moves the time only.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    w.onDeviceStateChanged();
    EXPECT_GT(audiodev::lastEndpointEventTime(), added);
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));

    // An unreadable name consumes the flag and reports no change.
    g_render.clear();
    w.onDefaultDeviceChanged(audiodev::kRenderFlow, audiodev::kConsoleRole);
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));
    g_render = "back";
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));
}

TEST(DefaultDeviceWatcher, WithoutSoundServerEventsAreConsumedAsNoChange)
{
    g_serverRuns = false;
    audiodev::setEndpointSource(&kFake);
    audiodev::registerDefaultDeviceWatcher();
    DefaultDeviceWatcher::instance().onDeviceRemoved();
    DefaultDeviceChange change;
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));
    EXPECT_EQ(audiodev::defaultEndpointInfo(audiodev::kRenderFlow), "");
    EXPECT_GT(audiodev::lastEndpointEventTime(), 0u);
}

TEST(DefaultDeviceWatcher, SoundServerSourceRegistersWithinItsBound)
{
    // No sound server runs here: the registration gives up without blocking for long.
    const auto start = std::chrono::steady_clock::now();
    audiodev::registerDefaultDeviceWatcher();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    audiodev::registerDefaultDeviceWatcher();   // once per process
    DefaultDeviceChange change;
    EXPECT_FALSE(audiodev::takeDefaultDeviceChange(&change));
}
