#pragma once
// The ".mvinst" instrument file: a JSON document naming sample files in its own
// folder (or below it) with their key and velocity ranges, read into a stock
// sampler state. The program only reads these files.

#include "model/SamplerState.h"

#include <QString>

/** Reads an instrument file into `state` (left untouched on failure). `name`
    receives the instrument's name on success; `message` the reason on failure,
    or the missing-samples warning on a partial success. A sample whose real
    location (links resolved) lies outside the instrument's folder refuses the
    whole file before anything of it is read. [[ gui_thread ]] */
bool readInstrumentFile(const QString& path, SamplerState& state, QString* name = nullptr, QString* message = nullptr);
