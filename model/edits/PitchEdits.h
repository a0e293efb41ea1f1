#pragma once

#include "model/ClipEdits.h"

#include <QList>

namespace pitchedit {
// Orders, clamps and de-overlaps pitch edits in place.
void normaliseEdits(QList<Edit>& edits);
} // namespace pitchedit
