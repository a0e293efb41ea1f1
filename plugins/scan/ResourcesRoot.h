#pragma once
// The application's resource folder. [[ any_thread ]]

#include <QString>

/** The program folder when it holds "icons-on-dark", else the first folder
    above it that holds it (directly or in "resources"); the program folder when
    none does. Computed once. */
QString resourcesRoot();
