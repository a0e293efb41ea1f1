#pragma once
// The panel of the "Project History" window: every step of the window's undo
// stack in an undo view (row 0 the opened project), "Revert to Start" and the
// position line "%1 / %2". [[ gui_thread ]]

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QUndoStack;
class QUndoView;

class HistoryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryPanel(QWidget* parent = nullptr);
    HistoryPanel(QUndoStack* stack, QWidget* parent);

    /** Follows the stack's index and clean state; null detaches. */
    void setUndoStack(QUndoStack* stack);
    /** The position line and the revert button, from the stack. */
    void refreshPosition();
    void refresh() { refreshPosition(); }
    /** 24 px high, the kit's action look or the plain button look. */
    static void styleRevertButton(QPushButton* button);

    QPointer<QUndoStack> stack;
    QLabel* titleLabel = nullptr;
    QUndoView* view = nullptr;
    QLabel* positionLabel = nullptr;
    QPushButton* revertButton = nullptr;
};
