#pragma once
// Plug-in preset containers: VST2 program and bank files ("CcnK"), the plain
// parameter-list state ("MPF0"), the VST2-in-VST3 wrapper state ("VstW"),
// VST3 preset files, and the identifiers read from VST3 class ids and Audio
// Unit property lists. Pure functions; a failed read gives false or empty.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace pluginstate {

/** A VST2 program or bank file's state: a chunk ("program", "bank") or an MPF0 parameter list ("parameters"). */
bool readFxp(const QByteArray& file, QByteArray& state, QString& kind);

/** A VST2 file holding state: an MPF0 state as a program of parameters, anything else as a bank chunk. */
QByteArray writeFxFile(const QByteArray& state, std::int64_t uniqueId, const QString& programName);

/** The state that a VST3 wrapper of a VST2 plug-in takes for that plug-in's chunk. */
QByteArray wrapVst2Bank(std::int32_t uniqueId, const QByteArray& chunk);

/** A .vstpreset file of the two states; an empty state is left out of the list. */
QByteArray writeVstPreset(const QString& classId, const QByteArray& component, const QByteArray& controller);

/** "type:subtype:manufacturer" of an Audio Unit property list, or empty. */
QString audioUnitId(const QByteArray& plist);

/** The integer under key in a property list's text. */
bool plistInteger(const QString& text, const QString& key, std::int64_t& value);

/** The uint32 stored little-endian at offset; four bytes must be there. */
std::uint32_t readLe32(const QByteArray& bytes, qsizetype offset);

} // namespace pluginstate

/** A VST2 unique id from a decimal number or a VST3 class id that wraps one; 0 otherwise. */
std::int32_t vst2IdFromText(const QString& text);
