/*
 * Builds the context menu of a plug-in tab and the pitch menu of the active plug-in, along with
 * the texts they show and the parser for typed pitches. The window itself carries out little:
 * optional callbacks fill submenus, answer state queries and receive the choices, and entries
 * whose callback is unset are left out. Handlers keep the plug-in id instead of the tab index,
 * since tabs can move or close while a menu is open.
 */
#include "ui/plugins/PluginTabMenu.h"

#include "ui/kit/BigKnob.h"
#include "ui/kit/TransportKnob.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace pluginui {

QString pluginMenuStyleSheet()
{
    const QString plain = QStringLiteral(
        "QMenu{background:${panelBg};color:${textStandard};border:1px solid ${border};padding:6px;}"
        "QMenu::item{padding:6px 26px 6px 18px;border-radius:5px;margin:1px 4px;}"
        "QMenu::item:selected{background:${accent};color:${textOnAccent};}"
        "QMenu::separator{height:1px;background:${border};margin:5px 10px;}");
    // The ${...} placeholders stay in the text until this expansion, which runs after the choice
    // between the kit's sheet and the plain one.
    return expandThemeTemplate(popupsKitSwitch(kit::menu(), plain));
}

QString pitchKnobText(double semitones, int bendRange)
{
    // A plus sign is added for positive values; negative numbers bring their own minus, and zero
    // has no sign.
    return QStringLiteral("Pitch %1%2 st   (bend range +/-%3, right-click to change)")
        .arg(semitones > 0 ? QStringLiteral("+") : QString())
        .arg(semitones, 0, 'f', 2)
        .arg(bendRange);
}

QString pitchEntryText(double semitones)
{
    // Rounding to whole cents comes first, so the zero test and the choice of unit work on
    // integers: 0.004 reads "0 cents", 0.5 "+50 cents", 1.5 "+1.50 semitones" and -2 "-2
    // semitones".
    const long long k = std::llround(semitones * 100.0);
    if (k == 0)
        return QStringLiteral("0 cents");
    const QString sign = k < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const long long m = std::llabs(k);
    if (m >= 100) {
        const QString amount = m % 100 == 0 ? QString::number(m / 100) : QString::number(double(m) / 100.0, 'f', 2);
        return QStringLiteral("%1%2 semitones").arg(sign, amount);
    }
    return QStringLiteral("%1%2 cents").arg(sign).arg(m);
}

bool parsePitchText(const QString& text, double& semitones)
{
    double number = 0.0;
    if (!parseLeadingNumber(text, number))
        return false;
    const QString lower = text.toLower();
    const bool cents = lower.contains(QLatin1String("cent")) || lower.contains(QLatin1String("ct"));
    const bool semis = lower.contains(QLatin1String("st")) || lower.contains(QLatin1String("semi"));
    // A cent unit wins over a semitone unit. A bare number counts as semitones up to 24 and as
    // cents above that, so "12" is 12 semitones, "50" is 0.5 and "50 st" stays 50. The result is
    // not clamped here, and the output is left alone when no number is found.
    if (cents || (!semis && std::fabs(number) > 24.0))
        number /= 100.0;
    semitones = number;
    return true;
}

const QList<int>& bendRanges()
{
    static const QList<int> ranges {1, 2, 3, 4, 7, 12, 24};
    return ranges;
}

const QList<int>& mpeRanges()
{
    static const QList<int> ranges {12, 24, 48, 96};
    return ranges;
}

QString bendRangeText(int n)
{
    return QStringLiteral("+/- %1 semitone%2%3")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("s"))
        .arg(n == 2 ? QStringLiteral("  (MIDI default)") : QString());
}

QString mpeRangeText(int m)
{
    // No singular form is needed, as the smallest range offered by mpeRanges is 12.
    return QStringLiteral("+/- %1 semitones%2").arg(m).arg(m == 48 ? QStringLiteral("  (MPE default)") : QString());
}

} // namespace pluginui

QMenu* PluginContainerWindow::buildTabMenu(int index)
{
    // Callers must expect null, both for an index out of range and for a tab that is still
    // pending.
    if (index < 0 || index >= tabs.size())
        return nullptr;
    const TabEntry entry = tabs[index];
    if (entry.pending)
        return nullptr;
    const int id = entry.pluginId;
    const QString sheet = pluginui::pluginMenuStyleSheet();
    // The window is the menu's parent, so Qt deletes the menu along with it if nothing deletes it
    // sooner.
    auto* menu = new QMenu(this);
    menu->setStyleSheet(sheet);
    menu->setToolTipsVisible(true);
    QPointer<PluginContainerWindow> self(this);
    menu->addAction(QStringLiteral("Rename Tab..."), this, [this, id] {
        // The index is looked up again at click time; if the plug-in has lost its tab by then, the
        // click does nothing.
        const int i = indexOfPlugin(id);
        if (i >= 0)
            renameTab(i);
    });
    menu->addSeparator();
    if (trackMenuFiller) {
        QMenu* sub = menu->addMenu(QStringLiteral("Assign to Track"));
        sub->setStyleSheet(sheet);
        trackMenuFiller(id, sub);
    }
    if (automationMenuFiller) {
        QMenu* sub = menu->addMenu(QStringLiteral("Create Automation"));
        sub->setStyleSheet(sheet);
        automationMenuFiller(id, sub);
    }
    // The filler runs up to three times, and its last argument tells it where it is: 0 after the
    // submenus, 1 after the separate-process entry, 2 below Close Tab.
    if (pluginMenuFiller)
        pluginMenuFiller(id, menu, 0);
    bool separated = false;
    if (separateProcessToggled) {
        menu->addSeparator();
        separated = true;
        QAction* item = menu->addAction(QStringLiteral("Run in a separate process"));
        item->setCheckable(true);
        // Without a query callback the entry starts unticked.
        item->setChecked(separateProcessQuery && separateProcessQuery(id));
        connect(item, &QAction::triggered, this, [this, id](bool on) {
            if (separateProcessToggled)
                separateProcessToggled(id, on);
        });
    }
    if (pluginMenuFiller) {
        // Adds the separator only if the process entry did not, so that both kinds of entry share
        // one group.
        if (!separated)
            menu->addSeparator();
        pluginMenuFiller(id, menu, 1);
    }
    menu->addSeparator();
    QAction* close = menu->addAction(QStringLiteral("Close Tab"));
    close->setToolTip(QStringLiteral("Hides this window; the plug-in keeps playing"));
    connect(close, &QAction::triggered, this, [this, id] {
        const int i = indexOfPlugin(id);
        if (i >= 0)
            closeTabAt(i);
    });
    if (pluginMenuFiller)
        pluginMenuFiller(id, menu, 2);
    return menu;
}

void PluginContainerWindow::renameTab(int index)
{
    if (index < 0 || index >= tabs.size())
        return;
    // A copy is taken because the dialog below runs its own event loop, during which the tab list
    // may change. The result is applied by plug-in id for the same reason.
    const TabEntry entry = tabs[index];
    const QString start = entry.customName.isEmpty() ? entry.title : entry.customName;
    QString answer;
    // When set, this callback replaces the dialog; returning false cancels the rename.
    if (askTabName) {
        if (!askTabName(start, answer))
            return;
    } else {
        uisheet::detail::InputSheet sheet(this, QStringLiteral("Rename Tab"), QStringLiteral("Tab name:"),
                                          SheetIconKind::Edit);
        auto* edit = new QLineEdit(start);
        edit->setEchoMode(QLineEdit::Normal);
        edit->setInputMethodHints(Qt::ImhNone);
        edit->selectAll();
        sheet.addEditor(edit);
        if (sheet.exec() != QDialog::Accepted)
            return;
        answer = edit->text();
    }
    const QString trimmed = answer.trimmed();
    // Typing the tab's own title stores an empty custom name, just as clearing the field does. An
    // empty custom name makes the next rename start from the title again.
    const QString custom = trimmed == entry.title ? QString() : trimmed;
    // The name is set on the tab before the listener hears of it.
    setTabCustomName(entry.pluginId, custom);
    if (tabRenamed)
        tabRenamed(entry.pluginId, custom);
}

void PluginContainerWindow::openPitchMenu(const QPoint& globalPos)
{
    const int id = activePluginId();
    // The menu needs an active plug-in, a receiver for the range and the knob that serves as its
    // parent.
    if (id <= 0 || !bendRangeChanged || !m_pitchKnob)
        return;
    const QString tip = QStringLiteral("This must match the pitch bend range set in the plugin itself. Slide notes "
                                       "glide up to this far, and the Pitch knob's cents use it too.");
    QMenu menu(m_pitchKnob);
    menu.setToolTipsVisible(true);
    // These two disabled entries act as a heading and carry the same tooltip as the ranges.
    for (const char* text : {"Pitch bend range of this plugin", "Set the same range inside the plugin"}) {
        QAction* a = menu.addAction(QString::fromLatin1(text));
        a->setEnabled(false);
        a->setToolTip(tip);
    }
    menu.addSeparator();
    for (int n : pluginui::bendRanges()) {
        QAction* a = menu.addAction(pluginui::bendRangeText(n));
        a->setCheckable(true);
        a->setChecked(n == bendRange);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [this, id, n] {
            // The window's own value changes first, so a listener that reads it sees the new
            // range. The id is the one that was active when the menu opened.
            bendRange = n;
            if (bendRangeChanged)
                bendRangeChanged(id, n);
        });
    }
    bool mpeOn = false;
    int mpeRange = 48;
    // The MPE part appears only if both callbacks exist and the query succeeds; the query can
    // replace the defaults of off and 48.
    if (mpeQuery && mpeChanged && mpeQuery(id, mpeOn, mpeRange)) {
        const QString mpeTip = QStringLiteral(
            "Sends each note on its own MIDI channel, with that note's own pitch bend, pressure and slide, so notes "
            "can bend separately. Switch MPE on inside the plugin too, with the same bend range.");
        menu.addSeparator();
        QAction* on = menu.addAction(QStringLiteral("Play each note's own bend, pressure and slide (MPE)"));
        on->setCheckable(true);
        on->setChecked(mpeOn);
        on->setToolTip(mpeTip);
        // Switching MPE on or off passes along the range read when the menu opened, so the toggle
        // does not alter it.
        connect(on, &QAction::triggered, this, [this, id, mpeRange](bool checked) {
            if (mpeChanged)
                mpeChanged(id, checked, mpeRange);
        });
        QMenu* sub = menu.addMenu(QStringLiteral("MPE bend range"));
        sub->setEnabled(mpeOn);
        sub->setToolTipsVisible(true);
        // A current range outside the list, such as 36, gets a ticked, disabled entry of its own;
        // otherwise no entry would show which range is active.
        if (mpeOn && !pluginui::mpeRanges().contains(mpeRange)) {
            QAction* own = sub->addAction(QStringLiteral("+/- %1 semitones  (set in the plug-in)").arg(mpeRange));
            own->setCheckable(true);
            own->setChecked(true);
            own->setEnabled(false);
        }
        for (int m : pluginui::mpeRanges()) {
            QAction* a = sub->addAction(pluginui::mpeRangeText(m));
            a->setCheckable(true);
            a->setChecked(m == mpeRange);
            a->setToolTip(mpeTip);
            connect(a, &QAction::triggered, this, [this, id, m] {
                // Passing true keeps MPE on, which matches the submenu being enabled only in that
                // state.
                if (mpeChanged)
                    mpeChanged(id, true, m);
            });
        }
    }
    // When set, this callback receives the finished menu in place of showing it. The menu lives on
    // the stack, so the pointer must not be kept after the callback returns.
    if (pitchMenuShown) {
        pitchMenuShown(&menu);
        return;
    }
    menu.exec(globalPos);
}
