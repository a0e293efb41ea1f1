#pragma once

// The skin slot catalogue: the 31 pieces of the interface a skin may draw,
// each with its size, the facts a request for it carries (in request order)
// and the texts that document it. Fixed; built once.

#include <QByteArray>

#include <vector>

namespace skinparts {

struct FactDoc
{
    const char* name;
    const char* type;   // "string", "number" or "boolean"
    const char* values;
    const char* meaning;
};

struct SlotDoc
{
    int index;            // the slot number
    const char* name;
    const char* size;
    const char* picture;  // what the picture must hold
    const char* host;     // what the host does with it
    const char* hostDrawing; // the host's own drawing it replaces
    std::vector<FactDoc> facts;
};

/** The 31 rows, index = slot number. */
const std::vector<SlotDoc>& slotCatalogue();

/** The slot's fact of exactly that name, or null (also for a slot outside 0 to 30). */
const FactDoc* slotFact(int slot, const QByteArray& name);

/** A colour fact: type "number" with the values text "0xRRGGBB". */
bool isColourFact(const FactDoc& fact);

} // namespace skinparts
