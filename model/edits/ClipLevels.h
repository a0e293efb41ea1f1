#pragma once

#include "model/ClipEdits.h"

#include <QList>

namespace cliplevel {
// Orders, clamps and de-overlaps level ranges in place.
void normaliseLevels(QList<Level>& levels);
} // namespace cliplevel
