#pragma once
// Settings tests that open MIDI ports: a scripted back end made on first use,
// and the ports closed again before the next test.

#include "SettingsFixtures.h"

#include "../../engine/midi/FakeMidi.h"
#include "engine/devices/MidiIo.h"

#include <QTest>

#include <memory>

namespace settingstest {

class MidiSettingsTest : public SettingsTest
{
protected:
    /** The scripted MIDI back end, in place until the ports are closed. */
    miditest::FakeMidi& fakeMidi()
    {
        if (!fake)
            fake = std::make_unique<miditest::FakeMidi>();
        return *fake;
    }

    /** Lets the input thread stop, closes the ports and drops the back end. */
    void closeMidi()
    {
        QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000);
        midiio::closeInputs();
        fake.reset();
    }

    std::unique_ptr<miditest::FakeMidi> fake;
};

} // namespace settingstest
