/*
 * Keeps the library panel's hooks in function-local statics, handed out by reference so one layer
 * fills what another calls.
 */
#include "ui/browser/library/LibraryTab.h"

namespace librarytab {

std::function<QWidget*(QWidget* parent)>& factory()
{
    static std::function<QWidget*(QWidget*)> make;
    return make;
}

std::function<void(QWidget* panel)>& redrawer()
{
    static std::function<void(QWidget*)> redraw;
    return redraw;
}

Calls& calls()
{
    static Calls c;
    return c;
}

} // namespace librarytab
