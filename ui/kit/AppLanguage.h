#pragma once

// The interface language chosen at start-up.

#include <QString>

/** A copy of the interface language code ("en" until start-up stores one). */
QString activeAppLanguage();

/** The process-wide code itself, for start-up to store into. */
QString& activeAppLanguageStore();
