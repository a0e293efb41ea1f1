#pragma once

// The header's reading of the current look options.

#include <QString>

/** The current look's choice for the look option `key`, as its word; empty when the key is unknown. */
QString lookWord(const char* key);
