#pragma once
// The project history panel, as far as its position line goes: "%1 / %2"
// (the undo stack's index and its number of commands) and "Revert to Start",
// enabled once there is something to revert. [[ gui_thread ]]

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QUndoStack;

class HistoryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryPanel(QWidget* parent = nullptr);

    /** Follows the stack's index and clean state; null detaches. */
    void setUndoStack(QUndoStack* stack);
    /** The position line and the revert button, from the stack. */
    void refreshPosition();

    QPointer<QUndoStack> stack;
    QLabel* positionLabel = nullptr;
    QPushButton* revertButton = nullptr;
};
