#pragma once
// The question before the first save of a received project: are saves sent
// back to the person who sent it? [[ gui_thread ]]

#include <QString>

class QDialog;
class QWidget;

namespace collabui {

/** The dialog (not run): title "Send your changes back to %1?", the hint, the
    ticked check box "Send back to %1 when I save", Cancel and "Save". */
QDialog* newSendBackDialog(QWidget* parent, const QString& projectName, const QString& other);
/** Runs the dialog: -1 cancelled, 1 Save with the box ticked, 0 without. */
int askSendBack(QWidget* parent, const QString& projectName, const QString& other);

} // namespace collabui
