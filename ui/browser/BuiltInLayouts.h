#pragma once

// The built-in window layouts the browser and the settings offer: the
// default arrangement and five arrangements after other music programs.

#include "ui/theme/LayoutIO.h"

#include <QList>

/** The six built-in layouts, in offer order; built once. */
const QList<LayoutIO::NamedLayout>& builtInLayoutPresets();
