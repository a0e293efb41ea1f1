#pragma once
// The picture kept with a version: the main view rendered into the user's
// private temporary folder. [[ gui_thread ]]

#include <QString>

class MainWindow;

/** Renders the main view into "morvellan-version-shot-<pid>.png" in the private
    temporary folder and returns that path; the project's cached thumbnail
    (when there is one) if the view cannot be rendered or saved. */
QString captureVersionPicture(MainWindow& window, const QString& projectPath);

/** Removes a picture made by captureVersionPicture once it is kept; a project
    thumbnail is left alone. */
void dropVersionPicture(const QString& picture);
