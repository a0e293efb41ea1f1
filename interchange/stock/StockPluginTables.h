#pragma once
// The stock devices' category words and look-ups in tables of in-house
// parameter rows (84 bytes each: id, name[48], unit[16], min, max, default, stepped).

#include <QString>

#include <cstdint>

namespace stockplugins {

/** The category word of a stock id ("morvellan.comp" gives "dynamics"), compared
    exactly; empty for any other id. [[ any_thread ]] */
QString categoryForId(const QString& id);

} // namespace stockplugins

/** What a parameter-row look-up fills. */
struct ParamRowFacts {
    QString name;
    double minimum = 0.0;
    double maximum = 1.0;
    bool stepped = false;
    bool found = false;
};

/** Fills the facts from the first row whose id is `wanted`; nothing happens for a
    count of 0 or less or when no row matches. `rows` holds count rows of 84 bytes. */
void findParamRowFirst(std::int32_t wanted, ParamRowFacts& facts, const void* rows, int count);

/** The same, but the last matching row wins. */
void findParamRowLast(std::int32_t wanted, ParamRowFacts& facts, const void* rows, int count);
