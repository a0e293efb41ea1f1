#include "ui/browser/library/LibraryTab.h"

namespace librarytab {

std::function<QWidget*(QWidget* parent)>& factory()
{
    static std::function<QWidget*(QWidget*)> make;
    return make;
}

} // namespace librarytab
