/*
 * Gathers the PortAudio entry points into one table of function pointers and hands out the table
 * in force. portAudio returns the table given to setPortAudioApi, or the system table when that
 * pointer is null. The pointer is a plain global without locking, so a swap must not overlap calls
 * to portAudio.
 */
#include "engine/devices/PortAudioApi.h"

#include <dlfcn.h>

namespace audiodev {
namespace {

template <typename F>
F lookUp(const char* name)
{
    // Searches the symbols already loaded into the process, so no link-time reference to the ASIO
    // functions is needed; a missing name gives null.
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

PaApi makeSystemTable()
{
    PaApi api {};
    api.initialize = &Pa_Initialize;
    api.terminate = &Pa_Terminate;
    api.getDeviceCount = &Pa_GetDeviceCount;
    api.getDeviceInfo = &Pa_GetDeviceInfo;
    api.getHostApiCount = &Pa_GetHostApiCount;
    api.getHostApiInfo = &Pa_GetHostApiInfo;
    api.hostApiTypeIdToHostApiIndex = &Pa_HostApiTypeIdToHostApiIndex;
    api.getDefaultOutputDevice = &Pa_GetDefaultOutputDevice;
    api.openStream = &Pa_OpenStream;
    api.openDefaultStream = &Pa_OpenDefaultStream;
    api.startStream = &Pa_StartStream;
    api.stopStream = &Pa_StopStream;
    api.closeStream = &Pa_CloseStream;
    api.isStreamActive = &Pa_IsStreamActive;
    api.getStreamInfo = &Pa_GetStreamInfo;
    api.getErrorText = &Pa_GetErrorText;
    api.sleep = &Pa_Sleep;
    api.asioGetAvailableBufferSizes = lookUp<decltype(api.asioGetAvailableBufferSizes)>("PaAsio_GetAvailableBufferSizes");
    api.asioGetInputChannelName = lookUp<decltype(api.asioGetInputChannelName)>("PaAsio_GetInputChannelName");
    api.asioShowControlPanel = lookUp<decltype(api.asioShowControlPanel)>("PaAsio_ShowControlPanel");
    return api;
}

const PaApi* g_current = nullptr;

} // namespace

const PaApi& systemPortAudio()
{
    static const PaApi table = makeSystemTable();
    return table;
}

const PaApi& portAudio() { return g_current ? *g_current : systemPortAudio(); }

// Keeps only the address, so the table must outlive its use.
void setPortAudioApi(const PaApi* api) { g_current = api; }

} // namespace audiodev
