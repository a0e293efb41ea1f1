#pragma once

#include <QString>

/** The recovery folder: Documents/Morvellan/Recovery, or the program's data
    folder joined with "Recovery" without a Documents location; created (with
    missing parents) before it is returned. [[ gui_thread ]] */
QString recoveryFolder();

/** Documents/Morvellan/Songs, where new projects go unless another folder is set. */
QString defaultProjectsFolder();
