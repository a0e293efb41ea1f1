#pragma once
// An insert card of the mixer inspector: drag grip, slot number, power,
// name, mix amount, editor and remove buttons of one slot.

#include "ui/mixer/MixerStripState.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;

class InsertCardWidget : public QWidget
{
    Q_OBJECT
public:
    InsertCardWidget(const MixerInsert& slot, QWidget* parent = nullptr);

    /** Gives the card its slot and index: number, shown name, tool tip, bypass, id, mix button. */
    void applyInsert(const MixerInsert& slot, int index);
    void setSlot(const MixerInsert& slot, int index) { applyInsert(slot, index); }
    /** Re-applies the card's template for its bypass and drag states. */
    void restyle();
    void setBypassed(bool on);
    void setDragging(bool on);
    /** The mix button's text from the instance's mix: "%1%" below 0.9995, else hidden. */
    void refreshMixButton();
    void updateMixButton() { refreshMixButton(); }
    /** The big knob over the card for the plug-in's wet/dry mix (none without a plug-in). */
    void openMixKnob();
    /** The context menu's entries for the slot: rack, plug-in or empty form. */
    void buildMenu(QMenu& menu);
    void elideName();
    /** The shown name of a slot; a rack adds its chain and effect counts. */
    static QString shownName(const MixerInsert& slot);

    QString name;
    bool bypassed = false;
    bool dragging = false;
    std::int32_t pluginId = 0;
    int slotIndex = -1;
    bool holdsRack = false;
    QLabel* nameLabel = nullptr;
    QLabel* slotLabel = nullptr;
    QWidget* grip = nullptr;
    QAbstractButton* power = nullptr;
    QPushButton* mixButton = nullptr;
    QAbstractButton* editorButton = nullptr;
    QAbstractButton* removeButton = nullptr;
    bool& isRack = holdsRack;
    bool& lifted = dragging;
    /** Fills the "Create Automation" submenu; may throw. */
    std::function<void(QMenu*, int)> automationMenuHook;
    /** Whether the plug-in's extra entries and automation are offered (empty: yes). */
    std::function<bool(int)> pluginMenusAllowed;
    std::function<void(QMenu*, int)> pluginMenuHook;
    std::function<void(QMenu*, int)> slotMenuHook;
    /** The instance's mix (engine::pluginMix when empty). */
    std::function<float(std::int32_t)> mixOf;

signals:
    void bypassToggled(bool bypassed);
    void openEditorRequested();
    void moveUpRequested();
    void moveDownRequested();
    void removeRequested();
    void renameRequested();
    void mixEdited();
    void addEffectRequested();
    void dragReleasedAt(int globalY);
    void dragMovedTo(int globalY);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_shown;
};
