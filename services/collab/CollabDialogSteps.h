#pragma once

// Two button steps of the collaboration dialogs.

#include <QString>

class QDialog;
class QPushButton;

namespace collab { class Client; }

namespace collabui {

/** "Cancel" of the "Open a Shared Project" dialog: cancels the client's work
    and closes the dialog as cancelled. [[ gui_thread ]] */
void cancelReceive(QDialog* dialog, collab::Client* client);

/** "Copy Link" of the "Collaboration Link" dialog: the link goes to the
    clipboard and the button reads "Copied". [[ gui_thread ]] */
void copyLink(QPushButton* button, const QString& link);

} // namespace collabui
