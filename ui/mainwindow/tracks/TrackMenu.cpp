/*
 * Turns a filled TrackMenuModel into a ready context menu and sets the add-track button's state.
 * Each action copies the callback and values it needs, so the model may go away once the menu is
 * built, and later changes to it don't reach an open menu. Most callbacks run directly from the
 * action, while duplicate, delete and freeze are posted to the event loop through later(). An
 * empty callback leaves its entry in place but without effect.
 */
#include "ui/mainwindow/tracks/TrackMenu.h"

#include "app/core/WorkflowState.h"

#include "ui/theme/control_kit.h"
#include "ui/timeline/TrackTree.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <bit>

namespace {

// Used here only for the tooltip's number; whether a track can be added is decided by the caller's
// canAdd, so the two must agree.
constexpr int kTrackLimit = 128;

QMenu* styledMenu(QWidget* parent, const QString& title = {})
{
    auto* menu = new QMenu(title, parent);
    menu->setStyleSheet(uikit::menuStyleSheet());
    return menu;
}

/** Runs `f` on the next turn of the event loop while the menu's parent lives. */
void later(QObject* context, std::function<void()> f)
{
    if (!f)
        return;
    // The context is the timer's receiver: if it is destroyed before the timer fires, f is
    // dropped.
    QTimer::singleShot(0, context, std::move(f));
}

} // namespace

int trackMenuInputCount(const TrackMenuModel& m)
{
    return std::min(64, m.ownInputInUse ? m.ownInputChannels : m.deviceInputChannels);
}

QString autoInputLabel(const TrackMenuModel& m)
{
    if (m.autoPick < 0)
        return QStringLiteral("Auto");
    const TrackMenuModel::InputChoice* chosen = nullptr;
    for (const TrackMenuModel::InputChoice& c : m.inputChoices)
        if (c.value == m.autoPick)
            chosen = &c;
    const int shown = trackMenuInputCount(m);
    // Shifting a 64-bit value by 64 is undefined, so the full mask is a separate case. With 4
    // inputs shown the mask is 0b1111; a loopback mask of 0b1100 then leaves 4 - 2 = 2 ordinary
    // inputs, and a pick of the first two reads "using both".
    const unsigned long long shownMask = shown >= 64 ? ~0ull : ((1ull << shown) - 1);
    const int ordinary = shown - std::popcount(m.loopbackMask & shownMask);
    if (chosen && chosen->firstTwo && ordinary <= 2)
        return QStringLiteral("Auto (using both)");
    // A pick that is not among the listed choices is shown as its bare number.
    return QStringLiteral("Auto (using %1)").arg(chosen ? chosen->label : QString::number(m.autoPick));
}

void addGroupingActions(QMenu* menu, const TrackMenuModel& m)
{
    if (!menu || m.track < 0)
        return;
    menu->addSeparator();
    // The text after the tab is only displayed in the shortcut column; it binds no key, so the
    // real shortcut has to exist elsewhere.
    if (m.selectedCount >= 2)
        QObject::connect(menu->addAction(QStringLiteral("Group Tracks\tCtrl+G")), &QAction::triggered, menu,
                         [f = m.group] { if (f) f(); });
    if (m.parent >= 0)
        QObject::connect(menu->addAction(QStringLiteral("Remove from Folder")), &QAction::triggered, menu,
                         [f = m.removeFromFolder] { if (f) f(); });
    // A VCA can become an audio track and other kinds can become a VCA, but a folder gets neither
    // entry.
    if (m.kind == TrackTree::Vca) {
        QObject::connect(menu->addAction(QStringLiteral("Convert to Audio Track")), &QAction::triggered, menu,
                         [f = m.setKind] { if (f) f(TrackTree::Track); });
    } else if (m.kind != TrackTree::Folder) {
        QAction* convert = menu->addAction(QStringLiteral("Convert to VCA"));
        if (m.hasClips) {
            convert->setEnabled(false);
            convert->setToolTip(QStringLiteral("A VCA carries no audio; move or delete this track's clips first"));
            // QMenu hides action tooltips by default, so without this the reason for the disabled
            // entry would not appear.
            menu->setToolTipsVisible(true);
        }
        QObject::connect(convert, &QAction::triggered, menu, [f = m.setKind] { if (f) f(TrackTree::Vca); });
    }
    if (!m.vcas.isEmpty() && m.kind != TrackTree::Vca) {
        QMenu* sub = styledMenu(menu, QStringLiteral("VCA Assignment"));
        menu->addMenu(sub);
        for (const TrackMenuModel::VcaEntry& v : m.vcas) {
            QAction* a = sub->addAction(v.name.isEmpty() ? QStringLiteral("VCA %1").arg(v.index + 1) : v.name);
            a->setCheckable(true);
            // Set before toggled is connected; the other way round, building the menu would report
            // each existing membership as a new edit.
            a->setChecked(v.member);
            QObject::connect(a, &QAction::toggled, sub, [f = m.setVcaMember, vca = v.index](bool on) {
                if (f)
                    f(vca, on);
            });
        }
    }
}

QMenu* buildTrackMenu(const TrackMenuModel& m, QWidget* parent)
{
    QMenu* menu = styledMenu(parent);
    const bool vca = m.kind == TrackTree::Vca;
    if (workflow::linearOrSimple(m.workflow) && !vca) {
        QAction* chain = menu->addAction(QStringLiteral("Show Instrument and Effects"));
        QFont font = chain->font();
        font.setWeight(QFont::DemiBold);
        chain->setFont(font);
        QObject::connect(chain, &QAction::triggered, menu, [f = m.openChain] { if (f) f(); });
        menu->addSeparator();
    }
    if (m.addAutomationEntries) {
        m.addAutomationEntries(menu);
        menu->addSeparator();
    }

    // An empty list and a single track both give "Track"; three give "3 Tracks", as in "Delete 3
    // Tracks".
    const QString label = m.tracks.size() < 2 ? QStringLiteral("Track") : QStringLiteral("%1 Tracks").arg(m.tracks.size());
    // Posted edits are tied to the parent, so they still run if the menu is gone by then. Without
    // a parent the menu itself is the context, and deleting it early cancels them.
    QObject* context = parent ? static_cast<QObject*>(parent) : menu;
    // The track list is copied while the menu is built, so the edit acts on those tracks even if
    // the selection changes meanwhile.
    QObject::connect(menu->addAction(QStringLiteral("Duplicate %1").arg(label)), &QAction::triggered, menu,
                     [context, f = m.duplicate, t = m.tracks] { later(context, [f, t] { if (f) f(t); }); });
    QObject::connect(menu->addAction(QStringLiteral("Delete %1").arg(label)), &QAction::triggered, menu,
                     [context, f = m.remove, t = m.tracks] { later(context, [f, t] { if (f) f(t); }); });
    menu->addSeparator();
    if (!vca) {
        QObject::connect(menu->addAction(QStringLiteral("Find a Plug-in for This Track...")), &QAction::triggered, menu,
                         [f = m.findPlugin] { if (f) f(); });
        menu->addSeparator();
    }

    // The recording input.
    QMenu* input = styledMenu(menu, QStringLiteral("Input"));
    QAction* inputAction = menu->addMenu(input);
    // The window's own stream makes the submenu usable at any channel count, while a device with a
    // single input leaves nothing to choose.
    const bool inputUsable = m.ownInputInUse || (m.hasAudioInput && m.deviceInputChannels >= 2);
    if (!inputUsable) {
        inputAction->setEnabled(false);
        inputAction->setToolTip(QStringLiteral("Needs an input device with two or more inputs"));
        menu->setToolTipsVisible(true);
    }
    // Action groups are exclusive by default, so checking one input unchecks the previous one.
    auto* inputs = new QActionGroup(input);
    auto addInput = [&](int value, const QString& text) {
        QAction* a = input->addAction(text);
        a->setCheckable(true);
        a->setChecked(value == m.inputChoice);
        inputs->addAction(a);
        // triggered fires for a user's click but not for setChecked, so marking the current choice
        // calls nothing.
        QObject::connect(a, &QAction::triggered, input, [f = m.setInput, value] { if (f) f(value); });
    };
    // Value 0 stands for Auto and comes first; the model's own choices follow in their given
    // order.
    addInput(0, autoInputLabel(m));
    const bool manyInputs = trackMenuInputCount(m) > 2;
    bool pairSeen = false;
    for (const TrackMenuModel::InputChoice& c : m.inputChoices) {
        // One separator goes before the first pair and no further ones follow, so the split is
        // clean only if the single inputs are listed first. With two inputs or fewer it is left
        // out.
        if (c.stereoPair && !pairSeen) {
            pairSeen = true;
            if (manyInputs)
                input->addSeparator();
        }
        addInput(c.value, c.detail.isEmpty() ? c.label : c.label + QStringLiteral("  (") + c.detail + QLatin1Char(')'));
    }

    // Hearing the input.
    QMenu* hear = styledMenu(menu, QStringLiteral("Hear the Input"));
    menu->addMenu(hear);
    const char* const modes[] = { "Don't Hear the Input", "Hear It as It Comes In", "Hear It Through the Track's Effects" };
    // The position in modes is the value compared with m.monitoring and passed to setMonitoring,
    // so reordering the texts would change what they do.
    for (int mode = 0; mode < 3; ++mode) {
        QAction* a = hear->addAction(QString::fromLatin1(modes[mode]));
        a->setCheckable(true);
        a->setChecked(mode == m.monitoring);
        a->setEnabled(m.hasAudioInput);
        QObject::connect(a, &QAction::triggered, hear, [f = m.setMonitoring, mode] { if (f) f(mode); });
    }
    if (!m.hasAudioInput) {
        hear->addSeparator();
        hear->addAction(QStringLiteral("No audio input on the active device"))->setEnabled(false);
    }

    menu->addSeparator();
    QAction* freeze = menu->addAction(m.frozen ? QStringLiteral("Unfreeze Track") : QStringLiteral("Freeze Track"));
    // The blocker applies only to freezing; a frozen track can be unfrozen whatever the blocker
    // says.
    if (!m.frozen && !m.freezeBlocker.isEmpty()) {
        freeze->setEnabled(false);
        freeze->setToolTip(m.freezeBlocker);
        menu->setToolTipsVisible(true);
    }
    // The target state is fixed when the menu is built, so the posted call sets what the entry's
    // text promised instead of flipping the state at that time.
    QObject::connect(freeze, &QAction::triggered, menu, [context, f = m.setFrozen, on = !m.frozen] {
        later(context, [f, on] { if (f) f(on); });
    });

    addGroupingActions(menu, m);
    // Runs after the built-in entries, so extensions add theirs at the bottom.
    if (m.addExtensionEntries)
        m.addExtensionEntries(menu);
    return menu;
}

void updateAddTrackButton(QPushButton* button, bool canAdd)
{
    if (!button)
        return;
    button->setEnabled(canAdd);
    button->setToolTip(canAdd ? QStringLiteral("Add a new track / mixer channel")
                              : QStringLiteral("Track limit reached (%1)").arg(kTrackLimit));
}
