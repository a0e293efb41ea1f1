#pragma once

// The "Third-Party Licenses" dialog.

#include <QDialog>
#include <QString>

namespace thirdparty {

class Dialog : public QDialog
{
public:
    Dialog(QWidget* parent, const QString& initialEntry);
};

} // namespace thirdparty
