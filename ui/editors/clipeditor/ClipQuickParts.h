#pragma once
// The strip of clip cards the quick clip window is built from, in the small
// form this build has; its full painting comes with the clip editor. The
// window's compact controls are ClipEditControls. [[ gui_thread ]]

#include <QList>
#include <QWidget>

#include <functional>

/** One card per clip; reports the current and the activated card by clip id. */
class ClipCardStrip : public QWidget
{
public:
    explicit ClipCardStrip(QWidget* parent = nullptr);

    std::function<void(int clipId)> onCurrentChanged;
    std::function<void(int clipId)> onActivated;

    QList<int> cards;
    int current = -1;

    void setCards(const QList<int>& clipIds);
    /** Makes the card current (reported when it changes). */
    void setCurrent(int clipId);
    /** Activates the card as a double-click on it does. */
    void activate(int clipId);
};
