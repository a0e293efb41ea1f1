#include "extensions/packages/LicencesDialog.h"

namespace thirdparty {

Dialog::Dialog(QWidget* parent, const QString& initialEntry)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Third-Party Licenses"));
    setProperty("initialEntry", initialEntry);
    resize(640, 480);
}

} // namespace thirdparty
