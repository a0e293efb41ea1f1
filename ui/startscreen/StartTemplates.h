#pragma once
// The user's templates: project files in Documents/Morvellan/Templates (or a
// sub-folder holding a project of its own name), read into start-card offers;
// and the start-up clean-up of the program's private Temp folder.
// [[ gui_thread ]]

#include "model/ProjectState.h"
#include "ui/startscreen/StartCards.h"

#include <QList>
#include <QString>

namespace startpage {

/** Documents + "Morvellan/Templates"; it need not exist. */
QString templatesFolder();

/** The offer of one template file; an empty id when it is no readable
    template. Fills `state` when given. */
StartEntry readUserTemplate(const QString& path, morvellan::ProjectState* state = nullptr);

/** The "*.morvellan" files of the folder by name, then its sub-folders holding
    a project of their own name; unreadable ones left out. States appended in
    the same order when `states` is given. */
QList<StartEntry> listUserTemplates(QList<morvellan::ProjectState>* states = nullptr);

/** Makes the folder and opens it in the file manager. */
void openTemplatesFolder();

/** Removes the plain files directly inside each sub-folder of `folder` that
    are older than max(1, days) days; returns how many went. */
int cleanTempFolder(const QString& folder, int days);
/** The same on the program's private Temp folder. */
int cleanTempFolder(int days);

} // namespace startpage
