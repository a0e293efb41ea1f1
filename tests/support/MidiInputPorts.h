#pragma once

// Finding a test client's port among the MIDI inputs.

#include "engine/devices/MidiIo.h"

#include <cstring>

namespace testsupport {

/** Scans the input ports; the index of the one named `rawName` ("client:port"), or -1. */
inline int inputPortNamed(const char* rawName)
{
    midiio::scanInputPorts();
    int index = -1;
    for (int i = 0; i < midiio::inputPortCount(); ++i) {
        char name[128];
        midiio::inputPortRawName(i, name, sizeof name);
        if (std::strcmp(name, rawName) == 0)
            index = i;
    }
    return index;
}

} // namespace testsupport
