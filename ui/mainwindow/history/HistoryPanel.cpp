/*
 * Shows an undo stack as a list with a position line and a button that goes back to its start. The
 * constructor builds the widgets and then hands the stack to setUndoStack, which is also the way
 * to switch stacks later. From then on the stack's signals drive the position line and the button,
 * and the undo view follows the stack by itself. The stack is held by a guarded pointer and is not
 * owned here.
 */
#include "ui/mainwindow/history/HistoryPanel.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

namespace {

// The selected rule comes after the hover rule. Both match a hovered selected row with equal
// weight and the later one wins, so the selection keeps its colour under the mouse.
const char* const kViewKit =
    "QListView { background-color: ${panelBg}; border: none; outline: none;            color: ${textStandard}; "
    "padding: 4px 2px; }QListView::item { padding: 5px 10px; margin: 1px 4px; border-radius: ${radius.chip|3px}; }"
    "QListView::item:hover { background-color: ${buttonBg}; }QListView::item:selected { background-color: "
    "${buttonActiveBg}; color: ${buttonActiveText}; }";
// Here hover comes last, so a selected row takes the hover background while the mouse is over it.
const char* const kViewPlain =
    "QListView { background-color: ${panelBg}; border: none; outline: none;            color: ${textStandard}; "
    "padding: 4px 2px; }QListView::item { padding: 5px 10px; margin: 1px 4px; border-radius: 4px; }"
    "QListView::item:selected { background-color: ${selectionBg}; color: ${textActive}; }"
    "QListView::item:hover { background-color: ${hoverBg}; }";
const char* const kButtonPlain =
    "QPushButton { background: ${buttonBg}; color: ${textStandard};              border: 1px solid ${buttonBorder}; "
    "border-radius: 4px; padding: 2px 12px; }QPushButton:hover   { background: ${buttonHover}; }"
    "QPushButton:pressed { background: ${buttonPressed}; }QPushButton:disabled{ color: ${textMuted}; "
    "border-color: ${borderSubtle}; }";

} // namespace

HistoryPanel::HistoryPanel(QWidget* parent)
    : HistoryPanel(nullptr, parent)
{
}

// The child widgets are made in the initialiser list, in the order the header declares them, so
// the body can style and connect them at once.
HistoryPanel::HistoryPanel(QUndoStack* undoStack, QWidget* parent)
    : QWidget(parent)
    , titleLabel(new QLabel(QStringLiteral("Project History"), this))
    , view(new QUndoView(this))
    , positionLabel(new QLabel(this))
    , revertButton(new QPushButton(QStringLiteral("Revert to Start"), this))
{
    setObjectName(QStringLiteral("HistoryPanel"));
    // The id selector keeps the background on the panel itself; a bare rule would reach its child
    // widgets too.
    applyThemeTemplate(this, QStringLiteral("#HistoryPanel { background: ${panelBg}; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleLabel->setFont(makeUiFont(12, 400, false));
    titleLabel->setFixedHeight(24);
    applyThemeTemplate(titleLabel, controlsKitSwitch(
        QStringLiteral("color: ${textSecondary}; background: ${panelBg}; border: none; border-bottom: 1px solid "
                       "${borderSubtle}; padding-left: 10px;"),
        QStringLiteral("color: ${textSecondary}; background: ${panelBgAlt}; border: none; border-bottom: 1px solid "
                       "${accentDim}; padding-left: 10px;")));
    layout->addWidget(titleLabel);

    // The undo view's first row stands for the state before any step, index 0, and shows this
    // text.
    view->setEmptyLabel(QStringLiteral("Project opened"));
    // A null icon leaves the row of the saved state without a mark.
    view->setCleanIcon(QIcon());
    view->setAlternatingRowColors(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Neither the list nor the button takes the focus, so a click here leaves the keyboard where
    // it was.
    view->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(view, controlsKitSwitch(QLatin1String(kViewKit), QLatin1String(kViewPlain)));
    layout->addWidget(view, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    applyThemeTemplate(line, QStringLiteral("color: ${borderSubtle};"));
    layout->addWidget(line);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 6, 8, 6);
    footer->setSpacing(6);
    revertButton->setCursor(Qt::PointingHandCursor);
    revertButton->setFocusPolicy(Qt::NoFocus);
    revertButton->setToolTip(QStringLiteral("Step the whole history back to how the project was when it was opened.\n"
                                            "Still undoable - the steps stay in the list and can be redone."));
    styleRevertButton(revertButton);
    footer->addWidget(revertButton);
    footer->addStretch(1);
    applyThemeTemplate(positionLabel, QStringLiteral("color: ${textMuted}; background: transparent;"));
    footer->addWidget(positionLabel);
    layout->addLayout(footer);

    // The stack is read at the click, so the button follows a later switch, and the guarded
    // pointer is null once the stack is destroyed. Setting index 0 undoes the applied steps one by
    // one but keeps them for redo; the stack's signal then refreshes the position line.
    connect(revertButton, &QPushButton::clicked, this, [this] {
        if (stack)
            stack->setIndex(0);
    });
    // The first stack takes the same path as a later one, which makes the connections and fills
    // the position line.
    setUndoStack(undoStack);
}

void HistoryPanel::styleRevertButton(QPushButton* button)
{
    // Static and tolerant of null, so it can style a button that belongs to another widget.
    if (!button)
        return;
    button->setFixedHeight(24);
    applyThemeTemplate(button, controlsKitSwitch(kit::action(QStringLiteral("QPushButton"),
                                                             QStringLiteral("padding: 2px 12px;"), QString()),
                                                 QLatin1String(kButtonPlain)));
}

void HistoryPanel::setUndoStack(QUndoStack* next)
{
    // The old stack must be let go first: its signals would still refresh this panel, and setting
    // the same stack twice would connect it twice.
    if (stack)
        disconnect(stack, nullptr, this, nullptr);
    stack = next;
    view->setStack(next);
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
    // The index counts the applied steps, so "3 / 7" means three applied and four that can be
    // redone. At 0 there is nothing to revert.
    positionLabel->setText(QStringLiteral("%1 / %2").arg(stack->index()).arg(stack->count()));
    revertButton->setEnabled(stack->index() > 0);
}
