/*
 * Carries out the cancel and copy-link buttons and the receive-by-link step, which hands over to a
 * replaceable hook and otherwise gives an empty path.
 */
#include "services/collab/CollabDialogSteps.h"

#include "services/collab/CollabClient.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>

namespace collabui {

void cancelReceive(QDialog* dialog, collab::Client* client)
{
    // Work stops before the dialog closes, so no reply handler is left to run against a closed
    // dialog.
    if (client)
        client->cancelAll();
    if (dialog)
        dialog->reject();
}

void copyLink(QPushButton* button, const QString& link)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
    if (button)
        button->setText(QStringLiteral("Copied"));
}

QString receiveFromLink(QWidget* parent, const QString& id)
{
    if (receiveFromLinkOverride())
        return receiveFromLinkOverride()(parent, id);
    return {};
}

std::function<QString(QWidget*, const QString&)>& receiveFromLinkOverride()
{
    static std::function<QString(QWidget*, const QString&)> hook;
    return hook;
}

} // namespace collabui
