#pragma once

// The one-time offer, after opening a project imported from another music
// program, to arrange the window like that program: a card near the top of
// the window with the layout's picture and two buttons. Accepting applies the
// built-in layout and the editing conventions of the same name and offers
// Undo for both.

#include "ui/mainwindow/actions/EditingConventions.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/Prompts.h"

#include <QPointer>
#include <QString>

#include <functional>

class MainWindow;
class QTimer;

/** The offer: the program, the built-in layout's name and a one-line pitch. */
struct LayoutOffer
{
    QString program;
    QString layout;
    QString pitch;
};

/** No layout chosen, no offer seen before, no first-run choice, not the simple workflow. */
bool layoutOfferAllowed(int workflow);

/** One look at whether the window is idle enough to show the offer. */
void layoutOfferTick(MainWindow* window, QTimer* timer, const LayoutOffer& offer);

/** Applies the layout and its conventions; a status link offers Undo. */
void acceptLayoutOffer(QPointer<MainWindow> window, const LayoutOffer& offer);

/** What an Undo of the offer puts back. */
struct LayoutOfferBefore
{
    LayoutIO::State layout;
    EditingConventions conventions;
    QString preset;
};

void undoLayoutOffer(QPointer<MainWindow> window, const LayoutOfferBefore& before);

namespace morvellan::ui {

class LayoutOfferPrompt : public PromptCard
{
public:
    LayoutOfferPrompt(QWidget* parent, const LayoutOffer& offer, std::function<void()> onAccept);
    ~LayoutOfferPrompt() override;

    /** One second of the countdown; it counts only while the window is active
        and the pointer is away. */
    void countDown();

    std::function<void()> acceptAction;
    int countdown = 30;
    QTimer* countdownTimer = nullptr;
    /** Whether the window is active and the pointer over the card; tests replace them. */
    std::function<bool()> windowActive;
    std::function<bool()> pointerOver;
};

} // namespace morvellan::ui
