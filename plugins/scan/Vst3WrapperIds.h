#pragma once
// The class ids a VST3 plug-in built from a VST2 one with the common wrapper carries.

#include <QString>
#include <QStringList>

#include <cstdint>

/** For each name (file-name part, ".dll" dropped, trimmed; empty ones skipped):
    "VST", the unique id's four bytes from the most significant, the first nine
    bytes of the name in Latin-1 with A-Z lowered, zero-filled; as 32 upper-case
    hexadecimal digits, each id once, joined with ","; empty for id 0. */
QString vst3WrapperClassIds(std::uint32_t uniqueId, const QStringList& names);
