#pragma once

// The strip of dock panels in the window's central column (a header of
// chips and a Pop out button over one panel widget, sliding open and closed,
// or popped out into its own "Extension Panels" window), and the small host
// that the other placements use for one panel. GUI thread only.

#include "extensions/panels/ScriptPanelWidget.h"

#include <QBoxLayout>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace ScriptPanelView {

/** Sets a chip's style sheet from the current palette. */
void styleChip(QPushButton* button, bool active);

class ScriptPanelDock : public QWidget
{
public:
    explicit ScriptPanelDock(QWidget* parent = nullptr);
    ~ScriptPanelDock() override;

    void applyTheme();
    void setPoppedOut(bool popped);
    /** Rebuilds the chips when forced or when the registry changed; keeps the selection on a dock panel. */
    void rebuildChips(bool force);
    void highlightChips();
    /** Slides the dock in. */
    void open();
    /** Slides the dock out, or docks it back when popped out, or opens it. */
    void toggle();
    void selectPanel(const QString& id);

    ScriptPanelWidget* widget = nullptr;
    QWidget* header = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QPushButton* popButton = nullptr;
    QList<QPushButton*> chips;
    QVariantAnimation* heightAnimation = nullptr;
    QTimer ticker;
    QPointer<QWidget> popWindow;
    QPointer<QWidget> homeParent;
    QPointer<QBoxLayout> homeLayout;
    int homeIndex = -1;
    bool opened = false;
    bool poppedOut = false;
    int naturalHeight = 260;
    int lastChange = -1;

private:
    void animateHeight(int from, int to);
    void bindTo(const QString& id);
};

/** One panel widget bound to one panel, ticked from the window's change listeners while visible. */
class PanelHost : public QWidget
{
public:
    PanelHost(const QString& panelId, QWidget* parent = nullptr);

    ScriptPanelWidget* widget = nullptr;
};

} // namespace ScriptPanelView
