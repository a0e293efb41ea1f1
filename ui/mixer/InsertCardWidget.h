#pragma once
// An insert card of the mixer inspector: its name, slot, grip and power
// switch, as far as its styling goes.

#include <QFrame>

class QCheckBox;
class QLabel;

class InsertCardWidget : public QFrame
{
public:
    InsertCardWidget(const QString& name, int slot, QWidget* parent = nullptr);

    /** Re-applies the card's template for its bypass and drag states. */
    void restyle();
    void setBypassed(bool on);
    void setDragging(bool on);

    bool bypassed = false;
    bool dragging = false;
    QLabel* nameLabel = nullptr;
    QLabel* slotLabel = nullptr;
    QLabel* grip = nullptr;
    QCheckBox* power = nullptr;
};
