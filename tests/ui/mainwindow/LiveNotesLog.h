#pragma once
// The window's live routing written down as text: every instrument counts as
// loaded, a new pattern plays `instrument`, and the notes it gets land in the
// log as "on <id> <note> <velocity>" and "off <id> <note>".

#include "ui/mainwindow/MainWindow.h"

#include <cstdint>
#include <string>
#include <vector>

inline void logLiveNotes(MainWindow& w, std::vector<std::string>& log, std::int32_t instrument)
{
    w.liveMidi.calls.noteOn = [&log](std::int32_t id, int note, int velocity) {
        log.push_back("on " + std::to_string(id) + " " + std::to_string(note) + " " + std::to_string(velocity));
        return true;
    };
    w.liveMidi.calls.noteOff = [&log](std::int32_t id, int note) {
        log.push_back("off " + std::to_string(id) + " " + std::to_string(note));
        return true;
    };
    w.liveMidi.calls.isPluginLoaded = [](std::int32_t) { return true; };
    w.liveMidi.newPatternInstrumentId = [instrument] { return instrument; };
    w.activeWorkflow = [] { return 0; };
}
