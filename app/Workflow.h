#pragma once

// The workflow in force: 0 the default ("morvellan"), 1 linear ("linear",
// also "standard"), 2 simple ("simple"). Chosen once at start-up.

#include "app/core/WorkflowState.h"

#include <QString>
#include <QStringList>

namespace workflow {

/** Trimmed, lower-cased name to number; false (and `number` untouched) for
    any other text, the empty text included. */
bool parseName(const QString& name, int& number);

/** Sets the number and the run-override flag from "--workflow", then
    MORVELLAN_WORKFLOW, then the saved workflow/active. [[ gui_thread ]] */
void readActive(const QStringList& arguments);

} // namespace workflow
