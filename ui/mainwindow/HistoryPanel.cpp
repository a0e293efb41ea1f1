/*
 * Shows how far an undo stack has moved and offers a way back to its start. setUndoStack connects
 * the stack's signals to refreshPosition, which reads index and count afresh.
 */
#include "ui/mainwindow/HistoryPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

HistoryPanel::HistoryPanel(QWidget* parent)
    : QWidget(parent)
    , positionLabel(new QLabel(this))
    , revertButton(new QPushButton(QStringLiteral("Revert to Start"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(positionLabel);
    layout->addWidget(revertButton);
    revertButton->setEnabled(false);
    // Index 0 undoes every command, and the resulting indexChanged refreshes the panel.
    connect(revertButton, &QPushButton::clicked, this, [this] {
        if (stack)
            stack->setIndex(0);
    });
}

void HistoryPanel::setUndoStack(QUndoStack* next)
{
    // Without this the old stack would keep triggering refreshes, and setting the same stack twice
    // would double them.
    if (stack)
        disconnect(stack, nullptr, this, nullptr);
    stack = next;
    if (stack) {
        connect(stack, &QUndoStack::indexChanged, this, &HistoryPanel::refreshPosition);
        connect(stack, &QUndoStack::cleanChanged, this, &HistoryPanel::refreshPosition);
    }
    refreshPosition();
}

void HistoryPanel::refreshPosition()
{
    if (!stack)
        return;
    positionLabel->setText(QStringLiteral("%1 / %2").arg(stack->index()).arg(stack->count()));
    revertButton->setEnabled(stack->index() > 0);
}
