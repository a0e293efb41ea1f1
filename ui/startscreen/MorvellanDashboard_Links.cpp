// The start screen's Open a Link dialog.
#include "ui/startscreen/MorvellanDashboard.h"

#include "services/collab/Links.h"
#include "services/collab/ServiceAddress.h"
#include "ui/theme/InputSheet.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>

// Asks for a shared project link and passes the project id found in it to the openSharedProject
// callback. links::projectIdFromText() judges the text twice: first the clipboard, which fills the
// field only if it holds an id, then whatever the user accepted. Text without an id brings a
// warning and ends the dialog, and with no callback set a good id leads to nothing.
void MorvellanDashboard::openLinkDialog()
{
    const QString clip = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
    const QString start = links::projectIdFromText(clip).isEmpty() ? QString() : clip;
    uisheet::detail::InputSheet sheet(this, QCoreApplication::translate("StartScreen", "Open a Link"),
                                      QCoreApplication::translate("StartScreen", "Paste the link someone sent you:"),
                                      SheetIconKind::Edit);
    auto* edit = new QLineEdit(start);
    edit->setEchoMode(QLineEdit::Normal);
    edit->setInputMethodHints(Qt::ImhNone);
    // Selected in full, so typing or pasting replaces the suggested link.
    edit->selectAll();
    sheet.addEditor(edit);
    if (sheet.exec() != QDialog::Accepted)
        return;
    const QString id = links::projectIdFromText(edit->text());
    if (id.isEmpty()) {
        QMessageBox::warning(this, QCoreApplication::translate("StartScreen", "Open a Link"),
                             QCoreApplication::translate("StartScreen", "That is not a Morvellan project link. It looks like %1")
                                 .arg(collab::shareLinkUrl(QStringLiteral("..."))),
                             QMessageBox::Ok);
        return;
    }
    if (openSharedProject)
        openSharedProject(id);
}
