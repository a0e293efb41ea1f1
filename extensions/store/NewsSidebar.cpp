/*
 * Registers a factory that builds a NewsPanel under whatever parent widget it is given.
 */
#include "extensions/store/NewsSidebar.h"

#include "extensions/store/NewsPanel.h"
#include "ui/mainwindow/layout/SidebarNews.h"

namespace newsfeed {

void placeInSidebars()
{
    sidebarnews::factory() = [](QWidget* parent) -> QWidget* { return new NewsPanel(parent); };
}

} // namespace newsfeed
