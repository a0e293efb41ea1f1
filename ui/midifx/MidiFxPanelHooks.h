#pragma once
// What the MIDI-effects panel of the mixer's inserts section is given by the
// main window for one instrument; filled in with the panel itself.

namespace midifxui {

struct Hooks
{
};

} // namespace midifxui
