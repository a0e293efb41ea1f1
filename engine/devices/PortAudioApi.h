#pragma once
// PortAudio bound through a function table: the device layer calls PortAudio
// only through portAudio(), so a scripted table can stand in for the library.
// The ASIO extensions are looked up by name and are null in builds without them.

#include <portaudio.h>

namespace audiodev {

struct PaApi {
    PaError (*initialize)();
    PaError (*terminate)();
    PaDeviceIndex (*getDeviceCount)();
    const PaDeviceInfo* (*getDeviceInfo)(PaDeviceIndex device);
    PaHostApiIndex (*getHostApiCount)();
    const PaHostApiInfo* (*getHostApiInfo)(PaHostApiIndex hostApi);
    PaHostApiIndex (*hostApiTypeIdToHostApiIndex)(PaHostApiTypeId type);
    PaDeviceIndex (*getDefaultOutputDevice)();
    PaError (*openStream)(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                          double sampleRate, unsigned long framesPerBuffer, PaStreamFlags flags,
                          PaStreamCallback* callback, void* userData);
    PaError (*openDefaultStream)(PaStream** stream, int inputChannels, int outputChannels, PaSampleFormat format,
                                 double sampleRate, unsigned long framesPerBuffer, PaStreamCallback* callback,
                                 void* userData);
    PaError (*startStream)(PaStream* stream);
    PaError (*stopStream)(PaStream* stream);
    PaError (*closeStream)(PaStream* stream);
    PaError (*isStreamActive)(PaStream* stream);
    const PaStreamInfo* (*getStreamInfo)(PaStream* stream);
    const char* (*getErrorText)(PaError error);
    void (*sleep)(long milliseconds);
    // ASIO extensions (null when absent).
    PaError (*asioGetAvailableBufferSizes)(PaDeviceIndex device, long* minimum, long* maximum, long* preferred,
                                           long* granularity);
    PaError (*asioGetInputChannelName)(PaDeviceIndex device, int channel, const char** name);
    PaError (*asioShowControlPanel)(PaDeviceIndex device, void* window);
};

/** The table in use. [[ gui_thread ]] */
const PaApi& portAudio();

/** The table bound to the installed PortAudio library. */
const PaApi& systemPortAudio();

/** Replaces the table (tests); null restores the system table. Call while no
    stream is open. [[ gui_thread ]] */
void setPortAudioApi(const PaApi* api);

} // namespace audiodev
