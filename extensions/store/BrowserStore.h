#pragma once
// Fills the browser's extension hooks: the panel's store with its four
// callbacks, the Get Extensions shelf, the script states of the Extensions
// level and the theme export. Called once at start-up. [[ gui_thread ]]

namespace extstore {

void placeInBrowser();

} // namespace extstore
