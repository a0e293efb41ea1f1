#pragma once

#include <string>

namespace testsupport {

/** Makes a private temporary folder and points HOME, the XDG folders and
    MORVELLAN_SETTINGS_DIR into it, so a test never touches the user's files.
    Called by the test main before anything else; the folder goes at exit. */
void enterSandbox();

/** The sandbox folder (no trailing slash). */
const std::string& sandboxDir();

/** Path of the folder that holds the test data files (tests/data). */
std::string dataDir();

} // namespace testsupport
