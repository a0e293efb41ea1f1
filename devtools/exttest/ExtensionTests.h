#pragma once

#include <QStringList>

/** Runs the extension tests that "--test-extension" asks for and returns the
    exit code (0 or more); -1 when the option is absent. [[ gui_thread ]] */
int runExtensionTests(const QStringList& arguments);
