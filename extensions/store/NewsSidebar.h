#pragma once

namespace newsfeed {

/** Lets every main window built from now on place a news panel in its right sidebar. */
void placeInSidebars();

} // namespace newsfeed
