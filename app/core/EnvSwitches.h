#pragma once

// Developer and tuning switches read from the environment once, before main,
// so that every reader sees one value for the whole process.

namespace envswitch {

/** A flag: on when the value exists, fits in `maxChars` characters (0: any
    length) and begins with "1". */
bool parseFlag(const char* value, int maxChars);

/** An integer: unset or empty gives `fallback`; "auto" and "AUTO" give -1;
    anything else its leading decimal integer, or 0 when it has none. */
int parseInteger(const char* value, int fallback);

/** MORVELLAN_IPDBG: note-routing debug lines. [[ any_thread ]] */
bool ipdbg();
/** MORVELLAN_MIX_SPIN_US (default 100; -1 for "auto"): the owner treats negative values as 0. [[ any_thread ]] */
int mixSpinUs();
/** MORVELLAN_MIX_WORKER_BOOST (default 1): non-zero raises mix worker priority. [[ any_thread ]] */
int mixWorkerBoost();
/** MORVELLAN_PERFLOG: the engine's performance diagnostics. [[ any_thread ]] */
bool perfLogEnabled();
/** MORVELLAN_USE_OOP_VST3 exists (with any value). [[ any_thread ]] */
bool useOopVst3Set();
/** MORVELLAN_USE_OOP_VST3 as a flag. [[ any_thread ]] */
bool useOopVst3();

} // namespace envswitch
