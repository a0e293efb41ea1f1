#pragma once

// Two button steps of the collaboration dialogs.

#include <QString>

#include <functional>

class QDialog;
class QWidget;
class QPushButton;

namespace collab { class Client; }

namespace collabui {

/** "Cancel" of the "Open a Shared Project" dialog: cancels the client's work
    and closes the dialog as cancelled. [[ gui_thread ]] */
void cancelReceive(QDialog* dialog, collab::Client* client);

/** "Copy Link" of the "Collaboration Link" dialog: the link goes to the
    clipboard and the button reads "Copied". [[ gui_thread ]] */
void copyLink(QPushButton* button, const QString& link);

/** The "Open a Shared Project" step for a link's id: the local project to
    open, or empty when declined or failed. Receiving comes with the
    collaboration client; until then nothing is received. [[ gui_thread ]] */
QString receiveFromLink(QWidget* parent, const QString& id);
/** Replaces receiveFromLink when set (tests). */
std::function<QString(QWidget* parent, const QString& id)>& receiveFromLinkOverride();

} // namespace collabui
