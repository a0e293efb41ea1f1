/*
 * Hands out one shared, initially empty function by reference, to be set or called.
 */
#include "ui/mainwindow/layout/SidebarNews.h"

namespace sidebarnews {

std::function<QWidget*(QWidget* parent)>& factory()
{
    static std::function<QWidget*(QWidget*)> make;
    return make;
}

} // namespace sidebarnews
