/*
 * Offers, after an import, to arrange the window like the program the project came from. A pending
 * offer polls on a timer until the window is quiet, then a prompt card appears that dismisses
 * itself after a countdown. Accepting takes a snapshot of layout, editing conventions and preset
 * before applying the built-in layout, and the status message's Undo hands that snapshot back. The
 * settings remember that the offer was shown, and the later callbacks hold the window through a
 * QPointer because it may be gone when they run.
 */
#include "ui/mainwindow/layout/LayoutOffer.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/mainwindow/audio/AudioPrompts.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/theme/LayoutPictures.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("LayoutOffer", text);
}

} // namespace

// Each condition can veto the offer alone. Absent settings read as false or empty, so a fresh
// profile is allowed unless the workflow is 2.
bool layoutOfferAllowed(int workflow)
{
    auto settings = app::openSettings();
    return !settings->value(settingskey::layoutImportOfferShown, false).toBool()
        && !settings->value(settingskey::layoutFirstRunShown, false).toBool()
        && settings->value(settingskey::layoutBuiltIn).toString().isEmpty()
        && settings->value(settingskey::activeLayout).toString().isEmpty() && workflow != 2;
}

bool MainWindow::isBusyLoading() const
{
    return loadingProject || busyApplying || applyingProject || overlayWaiting;
}

void MainWindow::offerLayoutAfterImport(const QString& program, const QString& layout, const QString& pitch)
{
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    // The pending flag keeps a second import from starting another timer while the first offer
    // still waits.
    if (layoutOfferPending || !layoutOfferAllowed(workflow))
        return;
    layoutOfferPending = true;
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("layoutOfferWait"));
    timer->setInterval(400);
    const LayoutOffer offer { program, layout, pitch };
    // The lambda owns a copy of the offer, and that copy lives as long as the timer's connection.
    connect(timer, &QTimer::timeout, this, [this, timer, offer] { layoutOfferTick(this, timer, offer); });
    timer->start();
}

// An early return before the timer is stopped means "try again at the next tick", 400 ms later.
void layoutOfferTick(MainWindow* window, QTimer* timer, const LayoutOffer& offer)
{
    if (!window->isVisible() || QApplication::activeModalWidget())
        return;
    // The other prompt cards of the window: the audio device's and the tempo's.
    for (const QFrame* card : window->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        const bool prompt = dynamic_cast<const morvellan::ui::AudioDevicePrompt*>(card)
            || dynamic_cast<const morvellan::ui::TempoFollowPrompt*>(card);
        // A dismissed card can still be a child of the window, so its presence alone does not hold
        // the offer back.
        if (prompt && !static_cast<const morvellan::ui::PromptCard*>(card)->isDismissed())
            return;
    }
    if (window->isBusyLoading() || window->recordingAudio || window->midiRecording)
        return;
    timer->stop();
    // Deletion has to be deferred: `offer` refers to the copy inside the timer's lambda and is
    // still used below.
    timer->deleteLater();
    window->layoutOfferPending = false;
    // Asked again because the settings or the workflow may have changed during the wait; the offer
    // is then dropped without being marked as shown.
    if (!layoutOfferAllowed(window->activeWorkflow ? window->activeWorkflow() : 0))
        return;
    // Stored before the card appears, so the offer counts as shown whether it is accepted,
    // declined or left to run out.
    app::openSettings()->setValue(settingskey::layoutImportOfferShown, true);
    QPointer<MainWindow> guard(window);
    new morvellan::ui::LayoutOfferPrompt(window, offer, [guard, offer] { acceptLayoutOffer(guard, offer); });
}

void acceptLayoutOffer(QPointer<MainWindow> window, const LayoutOffer& offer)
{
    if (!window)
        return;
    // The snapshot must be complete before the calls below, which overwrite both the window's
    // state and the stored choices.
    LayoutOfferBefore before;
    before.layout = window->captureLayout();
    before.layout.hasHeaderLayout = false; // an undo keeps the toolbar as the settings hold it
    before.conventions = EditingConventionsHost::loadEditingConventions();
    before.preset = app::openSettings()->value(settingskey::conventionsPreset).toString();
    setActiveBuiltInLayout(offer.layout);
    // The built-in layout takes over, so the id of an active saved layout is cleared.
    Packages::setActiveLayoutId(QString());
    window->applyBuiltInLayout(offer.layout);
    applyConventionsPreset(window, offer.layout);
    window->showTopStatus(tr("Arranged like %1").arg(offer.program), tr("Undo"),
                          [window, before] { undoLayoutOffer(window, before); }, 12000);
}

void undoLayoutOffer(QPointer<MainWindow> window, const LayoutOfferBefore& before)
{
    if (!window)
        return;
    // Empty is what layoutOfferAllowed demanded before the card was shown. The mark that the offer
    // was shown stays set, so an undo does not bring the card back.
    setActiveBuiltInLayout(QString());
    window->applyLayout(before.layout);
    window->applyEditingControls(before.conventions);
    // The conventions are both applied to the running window and saved, so the undo also holds
    // after a restart.
    EditingConventionsHost::saveEditingConventions(before.conventions);
    setConventionsPreset(before.preset);
}

namespace morvellan::ui {

LayoutOfferPrompt::LayoutOfferPrompt(QWidget* parent, const LayoutOffer& offer, std::function<void()> onAccept)
    : PromptCard(parent, QStringLiteral("LayoutOfferPrompt"))
    , acceptAction(std::move(onAccept))
{
    applyThemeTemplate(this, promptCardTemplate(QStringLiteral("LayoutOfferPrompt"))
                                 + QStringLiteral("#LayoutOfferPrompt QWidget#Picture { background: transparent; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 16, 14);
    row->setSpacing(16);
    // A layout name that is not found leaves out the picture; the card then has only its text and
    // buttons.
    if (const std::optional<LayoutIO::NamedLayout> layout = findBuiltInLayout(offer.layout)) {
        auto* picture = new LayoutOfferPicture(layout->state, this);
        picture->setObjectName(QStringLiteral("Picture"));
        picture->setFixedSize(168, 96);
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = new QLabel(tr("Coming from %1? Morvellan can be arranged like it.").arg(offer.program), this);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    column->addWidget(title);
    auto* sub = new QLabel(offer.pitch + QLatin1Char('\n') + tr("You can change it any time in Settings."), this);
    sub->setObjectName(QStringLiteral("Sub"));
    column->addWidget(sub);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* keep = addButton(buttons, tr("Keep it as it is"), false);
    QPushButton* arrange = addButton(buttons, tr("Arrange it like %1").arg(offer.program), true);
    // Clicking a button leaves the keyboard focus where the user was working.
    for (QPushButton* b : { keep, arrange })
        b->setFocusPolicy(Qt::NoFocus);
    connect(keep, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(arrange, &QPushButton::clicked, this, [this] { accept(acceptAction); });
    column->addLayout(buttons);
    row->addLayout(column);

    // Both checks must be set before the countdown starts, as countDown() calls them without
    // testing for an empty function.
    windowActive = [this] { return window()->isActiveWindow(); };
    pointerOver = [this] { return rect().contains(mapFromGlobal(QCursor::pos())); };
    present();
    countdownTimer = new QTimer(this);
    countdownTimer->setInterval(1000);
    connect(countdownTimer, &QTimer::timeout, this, [this] { countDown(); });
    countdownTimer->start();
}

LayoutOfferPrompt::~LayoutOfferPrompt() = default;

void LayoutOfferPrompt::countDown()
{
    // The countdown pauses while the window is inactive or the pointer rests on the card, and goes
    // on from the same value afterwards. Ticks after a dismissal do nothing.
    if (isDismissed() || !windowActive() || pointerOver())
        return;
    if (--countdown <= 0)
        dismiss();
}

} // namespace morvellan::ui
