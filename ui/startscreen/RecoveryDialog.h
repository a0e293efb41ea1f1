#pragma once
// The Recover Unsaved Work dialog: one session as a card, several as rows
// with tick boxes; Recover picks one, Not Now leaves everything, the discard
// link deletes the ticked autosaves after a warning. [[ gui_thread ]]

#include "model/SessionFolder.h"

#include <QDialog>
#include <QList>

class QPushButton;

namespace recovery {

namespace prompt { class SessionRow; class SessionCard; }

class RecoveryDialog : public QDialog
{
public:
    /** Exit code after a partial discard: show again with `remaining`. */
    static constexpr int kShowAgain = 2;

    RecoveryDialog(QWidget* parent, const QList<Candidate>& candidates);

    void selectRow(int index);
    void updateDiscardLink();
    void discardChosen();
    void recoverSelected();
    QList<int> tickedRows() const;

    QList<Candidate> candidates;
    QList<prompt::SessionRow*> rows;
    prompt::SessionCard* card = nullptr;
    QPushButton* discardLink = nullptr;
    QPushButton* notNowButton = nullptr;
    QPushButton* recoverButton = nullptr;
    int selectedIndex = 0;
    Candidate chosen;
    QList<Candidate> remaining;
};

/** Scans the recovery area and runs the dialog until a session is chosen or
    nothing is left; an empty candidate when nothing is to be recovered. */
Candidate askToRecover(QWidget* parent);
/** The same for a given list (no scan). */
Candidate askToRecover(QWidget* parent, QList<Candidate> list);

} // namespace recovery

/** A dialog push button: the text and object name, a pointing hand, no
    keyboard focus, at least minHeight px high (34 on the start-up dialogs). */
QPushButton* dialogButton(QWidget* parent, const QString& text, const QString& objectName, int minHeight = 34);
