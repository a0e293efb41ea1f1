// Saves of a received project: the question whether they go back to its
// sender, and the send after each good save.
#include "ui/mainwindow/MainWindow.h"

#include "services/collab/CollabRecords.h"
#include "ui/mainwindow/project/SaveCollab.h"
#include "ui/mainwindow/header/TopHeaderBar.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Both lookups below ask for this role, so only records in which this side is the editor count.
const QString kEditorRole = QStringLiteral("editor");

// A name of only spaces counts as missing and gives the general wording.
QString whoOf(const QString& other)
{
    const QString who = other.trimmed();
    return who.isEmpty() ? QStringLiteral("your collaborator") : who;
}

// The object name lets a style sheet pick the label out; the parent owns the label.
QLabel* wrapped(QWidget* parent, const QString& text, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

namespace collabui {

// Builds the question without showing it. The caller owns the dialog, and the widgets go with it.
// The result is read by the caller: accepted or rejected, plus the state of the box named
// "SendBackBox".
QDialog* newSendBackDialog(QWidget* parent, const QString& projectName, const QString& other)
{
    const QString who = whoOf(other);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Save"));
    dialog->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(10);
    layout->addWidget(wrapped(dialog, QStringLiteral("Send your changes back to %1?").arg(who), "Title"));
    layout->addWidget(wrapped(dialog,
                              QStringLiteral("%1 came from %2. Saving always keeps it on this computer. Morvellan can "
                                             "also send each save back, so they can hear it next to theirs.")
                                  .arg(projectName, who),
                              "Hint"));
    auto* box = new QCheckBox(QStringLiteral("Send back to %1 when I save").arg(who), dialog);
    box->setObjectName(QStringLiteral("SendBackBox"));
    // Ticked at first, so pressing Save without touching it agrees to sending.
    box->setChecked(true);
    layout->addWidget(box);
    layout->addWidget(wrapped(dialog,
                              QStringLiteral("Only what changed is uploaded. You can change this in MORVELLAN > Collaborate."),
                              "Hint"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* save = new QPushButton(QStringLiteral("Save"), dialog);
    save->setObjectName(QStringLiteral("Primary"));
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    // The row was made without a parent; adding it here hands it to the dialog's layout.
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

// Returns -1 when cancelled, 0 for saving only here and 1 for sending back too. The box is found
// by its object name, which must match the one set in newSendBackDialog; if it is not found the
// answer is 0.
int askSendBack(QWidget* parent, const QString& projectName, const QString& other)
{
    std::unique_ptr<QDialog> dialog(newSendBackDialog(parent, projectName, other));
    if (dialog->exec() != QDialog::Accepted)
        return -1;
    const auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("SendBackBox"));
    return box && box->isChecked() ? 1 : 0;
}

} // namespace collabui

// Returns false only when the user cancels, which stops the save. A sendBack of -1 means not asked
// yet; once 0 or 1 is stored, later saves of this project pass without the question. Headless
// runs, files without an editor record and records no longer live pass as well.
bool MainWindow::confirmCollabSave()
{
    if (headless || headlessRender)
        return true;
    collab::ShareRecord record;
    if (!collab::findRecordByPath(currentProjectPath, kEditorRole, &record) || record.sendBack != -1 || !record.live())
        return true;
    // Reads the member directly, since topHeaderBar() would create a bar that is not there yet.
    QString name = m_topHeaderBar ? m_topHeaderBar->projectTitle() : QString();
    if (name.isEmpty())
        name = record.name;
    const int answer = askSendBackQuestion ? askSendBackQuestion(name, record.other)
                                           : collabui::askSendBack(this, name, record.other);
    if (answer < 0)
        return false;
    // Stored before the project is written, so the answer stays even if that write fails.
    record.sendBack = answer > 0 ? 1 : 0;
    collab::storeRecord(record);
    return true;
}

// Runs after a good save and sends only if the stored answer is 1 and the record is still live.
void MainWindow::sendSaveToCollaborator()
{
    if (headless || headlessRender)
        return;
    collab::ShareRecord record;
    if (!collab::findRecordByPath(currentProjectPath, kEditorRole, &record) || record.sendBack != 1 || !record.live())
        return;
    collab::SendBackCalls& calls = collab::sendBackCalls();
    // Nothing is queued: this save is skipped, and its changes go out with the next save that
    // finds no send running.
    if (calls.running && calls.running()) {
        flashStatus(QStringLiteral("Saved. The last save is still being sent; this one goes with the next save."));
        return;
    }
    // After the save has returned.
    QTimer::singleShot(0, this, [id = record.id, file = currentProjectPath] {
        if (collab::sendBackCalls().send)
            collab::sendBackCalls().send(id, file);
    });
}
