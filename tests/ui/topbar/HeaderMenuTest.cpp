// The top bar and its menu row: the title in the centre, the right area, the
// 45 signals in order, every entry found by its data raising its signal (also
// under a translation), disabled and action-run entries, key bindings, menu
// switching by hover, flashes, the update entry, the two menu sheets, the
// animations and the bar and button pictures.
#include "ui/topbar/TopHeaderBar.h"

#include "TopbarTestSupport.h"
#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"
#include "ui/topbar/HoverButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMetaMethod>
#include <QPropertyAnimation>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// Finds the option by key and writes the choice into the look of the current palette; an unknown
// key changes nothing. The palette is shared by the whole process, so tests set the look before
// building their widgets and put it back to 0 at the end.
void setLook(const char* key, int choice)
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, key) == 0)
            option.set(currentPalette().look, choice);
}

// Searches depth first by the action's data, not its text, so an entry is found under a
// translation or after a rename. The match is exact: "Check for Updates" and "Check for
// Updates..." are two different entries. An action is compared before its submenu is entered, and
// the first match wins.
QAction* findEntry(QMenu* menu, const QString& data)
{
    for (QAction* a : menu->actions()) {
        if (a->data().toString() == data)
            return a;
        if (a->menu())
            if (QAction* inner = findEntry(a->menu(), data))
                return inner;
    }
    return nullptr;
}

// Goes through the menus in bar order, so data used in two menus would give the entry of the
// earlier one. The result is null when no menu has it.
QAction* findAnywhere(const TopHeaderBar& bar, const QString& data)
{
    for (QMenu* m : bar.menus)
        if (QAction* a = findEntry(m, data))
            return a;
    return nullptr;
}

/** Every bar signal fired since the spy started, by name. */
struct SignalLog : QObject
{
    explicit SignalLog(TopHeaderBar* bar)
    {
        const QMetaObject* mo = bar->metaObject();
        // Starting at methodOffset leaves out the signals inherited from QWidget and QObject, so
        // the log holds what the bar itself declares.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            // The "2" is the prefix that the SIGNAL macro puts before a signature; QSignalSpy
            // needs it to accept the string as a signal.
            auto* spy = new QSignalSpy(bar, QByteArray("2") + m.methodSignature());
            spies.append({ QString::fromLatin1(m.name()), spy });
        }
    }
    ~SignalLog() override
    {
        for (auto& s : spies)
            delete s.second;
    }
    // The names come in declaration order, not in the order of firing, and a signal fired twice is
    // listed twice. Comparing with a list of one name therefore also catches a double emission and
    // a second signal raised alongside.
    QStringList fired() const
    {
        QStringList out;
        for (const auto& s : spies)
            for (int i = 0; i < s.second->count(); ++i)
                out << s.first;
        return out;
    }
    // Empties the records but keeps the spies connected, so one log serves a whole run of
    // triggers.
    void clear()
    {
        for (auto& s : spies)
            s.second->clear();
    }
    // Owns the spies; the destructor deletes them.
    QList<QPair<QString, QSignalSpy*>> spies;
};

// Pairs the data of an entry with the signal it must raise. Several entries share one signal, such
// as "Audio" and "MIDI" with addTrackRequested. The log compares names and not arguments, so this
// table does not tell those two apart.
const struct
{
    const char* data;
    const char* signal;
} kEntries[] = {
    { "About", "aboutRequested" },
    { "Preferences", "settingsClicked" },
    { "Extensions", "customizeRequested" },
    { "Plugins", "pluginsRequested" },
    { "Themes", "themesRequested" },
    { "Check for Updates", "checkForUpdatesRequested" },
    { "New Project", "newProjectRequested" },
    { "Open", "openProjectRequested" },
    { "Save", "saveProjectRequested" },
    { "Save As", "saveProjectAsRequested" },
    { "Last Save", "revertToLastSaveRequested" },
    { "Browse All Versions...", "toggleProjectVersionsRequested" },
    { "Save as Template...", "saveAsTemplateRequested" },
    { "Send for Editing...", "sendForEditingRequested" },
    { "MIDI File...", "importMidiRequested" },
    { "Audio File...", "importAudioRequested" },
    { "Export...", "exportRequested" },
    { "Undo", "undoRequested" },
    { "Redo", "redoRequested" },
    { "Cut", "cutRequested" },
    { "Copy", "copyRequested" },
    { "Paste", "pasteRequested" },
    { "Duplicate", "duplicateRequested" },
    { "Delete", "deleteRequested" },
    { "Extension Panels", "toggleExtensionPanelsRequested" },
    { "Get Extensions...", "getExtensionsRequested" },
    { "Customize...", "customizeRequested" },
    { "Project Versions...", "toggleProjectVersionsRequested" },
    { "Use Classic Clips", "toggleSolidClipsRequested" },
    { "Play Notes From Computer Keyboard", "toggleTypingKeyboardRequested" },
    { "Audio", "addTrackRequested" },
    { "MIDI", "addTrackRequested" },
    { "Duplicate Track", "duplicateTrackRequested" },
    { "Delete Track", "deleteTrackRequested" },
    { "Group Tracks", "groupTracksRequested" },
    { "Add VCA", "addVcaRequested" },
    { "Find a Plug-in...", "findPluginRequested" },
    { "Check for Updates...", "checkForUpdatesRequested" },
    { "Morvellan Website", "websiteRequested" },
    { "Third-Party Licenses", "thirdPartyLicensesRequested" },
    { "Tutorial: First Sound", "firstSoundTutorialRequested" },
    { "Shortcuts Cheat Sheet", "shortcutsCheatSheetRequested" },
    { "Report a Bug", "reportBugRequested" },
};

/** Every text of the "TopHeaderBar" context comes back in brackets. */
class Pseudo : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string means no translation here, so Qt goes on to the other translators or the
        // source text.
        if (qstrcmp(context, "TopHeaderBar") != 0)
            return QString();
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }
    // QTranslator counts as empty while no file is loaded, and installing an empty one is reported
    // as a failure, so this class has to say that it has content.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(HeaderBar, titleStaysCentredAndOnlyALeftPressAsksForVersions)
{
    topbartest::loadInter();
    TopHeaderBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("TopHeaderBar"));
    EXPECT_EQ(bar.projectTitle(), QStringLiteral("New Project"));
    EXPECT_EQ(bar.titleLabel->toolTip(), QStringLiteral("Recent versions of this project"));
    EXPECT_EQ(bar.homeButton->toolTip(), QStringLiteral("Home"));
    EXPECT_EQ(bar.settingsButton->toolTip(), QStringLiteral("Settings"));
    bar.resize(1280, 44);
    bar.show();
    EXPECT_EQ(bar.height(), 44);
    // The second title is wide enough to reach over the menu row. The centre must still be placed
    // from its own size hint alone: with a hint 200 wide, x is (1280 - 200) / 2 = 540, whatever
    // stands to its left.
    for (const QString& title : { QStringLiteral("Untitled"),
                                  QStringLiteral("A very long project title that runs over the menu row and more") }) {
        bar.setProjectTitle(title);
        const QSize hint = bar.center->sizeHint();
        EXPECT_EQ(bar.center->geometry(), QRect((1280 - hint.width()) / 2, (44 - hint.height()) / 2, hint.width(), hint.height()));
    }
    bar.resize(900, 44);
    EXPECT_EQ(bar.center->x(), (900 - bar.center->width()) / 2) << "placed again on every resize";

    QSignalSpy clicked(&bar, &TopHeaderBar::projectNameClicked);
    QTest::mouseClick(bar.titleLabel, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(bar.titleLabel, Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    // The signal carries the title's rectangle in screen coordinates, so a receiver can place a
    // popup against it without knowing the bar.
    EXPECT_EQ(clicked.at(0).at(0).toRect(), QRect(bar.titleLabel->mapToGlobal(QPoint(0, 0)), bar.titleLabel->size()));

    QSignalSpy home(&bar, &TopHeaderBar::homeClicked);
    QSignalSpy settings(&bar, &TopHeaderBar::settingsClicked);
    QTest::mouseClick(bar.homeButton, Qt::LeftButton);
    QTest::mouseClick(bar.settingsButton, Qt::LeftButton);
    EXPECT_EQ(home.count(), 1);
    EXPECT_EQ(settings.count(), 1);
}

TEST(HeaderBar, rightWidgetGoesInOnceAndTheMenuRowComesBack)
{
    TopHeaderBar bar;
    QLabel status(QStringLiteral("status"));
    bar.insertRightWidget(&status);
    // The second insert must change nothing. The layout then holds four items: the label, a 10
    // pixel spacer and the two buttons. A repeated insert that added another spacer would show in
    // the count.
    bar.insertRightWidget(&status);
    auto* layout = static_cast<QHBoxLayout*>(bar.titleRow()->layout());
    ASSERT_EQ(layout->count(), 4);
    EXPECT_EQ(layout->itemAt(0)->widget(), &status);
    EXPECT_EQ(layout->itemAt(1)->spacerItem()->sizeHint().width(), 10);
    EXPECT_EQ(layout->itemAt(2)->widget(), bar.homeButton);
    EXPECT_EQ(layout->itemAt(3)->widget(), bar.settingsButton);
    EXPECT_EQ(layout->spacing(), 4);
    // The label lives on the stack, and inserting it made it a child inside the bar. Detaching it
    // ends that ownership, so the bar cannot delete it.
    status.setParent(nullptr);

    QWidget elsewhere;
    QWidget* row = bar.menuRow();
    bar.restoreMenuRow();
    EXPECT_EQ(row->parentWidget(), &bar) << "a no-op while in place";
    // Changing the parent also takes the row out of the bar's layout. Restoring has to undo both,
    // which is why the parent and the layout index are checked; index 0 puts the row first again.
    row->setParent(&elsewhere);
    bar.restoreMenuRow();
    EXPECT_EQ(row->parentWidget(), &bar);
    EXPECT_EQ(bar.layout()->indexOf(row), 0);
}

TEST(HeaderMenus, titlesAndTheFortyFiveSignalsInOrder)
{
    TopHeaderBar bar;
    QStringList keys;
    for (MenuLabelButton* b : bar.menuButtons)
        keys << b->key;
    EXPECT_EQ(keys, QStringList({ "MORVELLAN", "FILE", "EDIT", "VIEW", "TRACK", "HELP" }));
    EXPECT_EQ(bar.menuButton(QStringLiteral("HELP")), bar.menuButtons.last());
    // An unknown key gives null, not a default title.
    EXPECT_EQ(bar.menuButton(QStringLiteral("NOPE")), nullptr);

    const QStringList expected = {
        "homeClicked", "settingsClicked", "undoRequested", "redoRequested", "cutRequested", "copyRequested",
        "pasteRequested", "duplicateRequested", "deleteRequested", "aboutRequested", "pluginsRequested",
        "themesRequested", "reportBugRequested", "firstSoundTutorialRequested", "shortcutsCheatSheetRequested",
        "checkForUpdatesRequested", "thirdPartyLicensesRequested", "websiteRequested", "helpMenuAboutToShow",
        "newProjectRequested", "openProjectRequested", "saveProjectRequested", "saveProjectAsRequested",
        "saveAsTemplateRequested", "sendForEditingRequested", "importMidiRequested", "importAudioRequested",
        "exportRequested", "exportFlpRequested", "exportDawProjectRequested", "addTrackRequested",
        "groupTracksRequested", "addVcaRequested", "deleteTrackRequested", "duplicateTrackRequested",
        "findPluginRequested", "toggleExtensionPanelsRequested", "customizeRequested", "toggleProjectDiffRequested",
        "toggleProjectVersionsRequested", "getExtensionsRequested", "revertToLastSaveRequested", "projectNameClicked",
        "toggleTypingKeyboardRequested", "toggleSolidClipsRequested",
    };
    QStringList declared;
    const QMetaObject* mo = bar.metaObject();
    // The meta object lists signals in the order of their declaration, so moving one in the header
    // fails this test as adding or removing one does. A signal with a default argument would add
    // an entry for the shorter form and change the count too.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(mo->method(i).name());
    EXPECT_EQ(declared.size(), 45);
    EXPECT_EQ(declared, expected);
}

TEST(HeaderMenus, everyEntryRaisesItsSignalAlsoWhenTranslated)
{
    for (bool translated : { false, true }) {
        // Declared before the bar so that it outlives it, and installed before the bar is built,
        // so that texts looked up during construction already come back in brackets.
        Pseudo pseudo;
        if (translated)
            QCoreApplication::installTranslator(&pseudo);
        TopHeaderBar bar;
        SignalLog log(&bar);
        for (const auto& row : kEntries) {
            QAction* a = findAnywhere(bar, QLatin1String(row.data));
            ASSERT_NE(a, nullptr) << row.data;
            EXPECT_TRUE(a->isEnabled()) << row.data;
            // The entry was found by its data, so a text without a bracket means that the string
            // was not passed through translation in the "TopHeaderBar" context.
            if (translated)
                EXPECT_TRUE(a->text().startsWith(QLatin1Char('['))) << row.data << " shows " << a->text().toStdString();
            // Drops what earlier entries raised, so the comparison below sees this trigger alone.
            log.clear();
            a->trigger();
            EXPECT_EQ(log.fired(), QStringList { QLatin1String(row.signal) }) << row.data;
        }
        EXPECT_EQ(bar.menuButtons.first()->label, QStringLiteral("MORVELLAN")) << "the product name is not translated";
        EXPECT_FALSE(findAnywhere(bar, QStringLiteral("Documentation"))->isEnabled());
        // The dots are added after translation: "Export" becomes "[Export]" and then
        // "[Export]...". Translating the dots along with the word would give "[Export...]".
        EXPECT_EQ(findAnywhere(bar, QStringLiteral("Export..."))->text(),
                  (translated ? QStringLiteral("[Export]") : QStringLiteral("Export")) + QStringLiteral("..."));
        if (translated)
            QCoreApplication::removeTranslator(&pseudo);
    }
}

TEST(HeaderMenus, entriesWithoutASignalRunTheirActionOrWaitForIt)
{
    TopHeaderBar bar;
    QStringList ran;
    // These four ids get a handler that notes its id in ran. The handler holds ran by reference
    // and the id pointer by value; the pointer stays valid because it points to a string literal.
    for (const char* id : { "view.mixer", "view.pianoRoll", "view.browser", "edit.split" }) {
        Actions::Action action;
        action.id = QString::fromLatin1(id);
        action.provider = QStringLiteral("test");
        action.handler = [&ran, id](const QVariantMap&) {
            ran << QString::fromLatin1(id);
            return true;
        };
        Actions::registerAction(action);
    }
    const struct
    {
        const char* data;
        const char* ran; // null: disabled, nothing registered
    } rows[] = {
        { "Toggle Mixer", "view.mixer" },   { "Toggle Piano Roll", "view.pianoRoll" },
        { "Toggle Browser", "view.browser" }, { "Split Clip", "edit.split" },
        { "Quantize", nullptr },            { "Rename", nullptr },
        { "Fullscreen", nullptr },
    };
    // The enabled state follows the registry each time a menu opens.
    for (QMenu* m : bar.menus)
        emit m->aboutToShow();
    for (const auto& row : rows) {
        QAction* a = findAnywhere(bar, QLatin1String(row.data));
        ASSERT_NE(a, nullptr) << row.data;
        EXPECT_EQ(a->isEnabled(), row.ran != nullptr) << row.data;
        ran.clear();
        // QAction ignores a trigger while it is disabled, so the rows without an action must leave
        // the list empty.
        a->trigger();
        EXPECT_EQ(ran, row.ran ? QStringList { QLatin1String(row.ran) } : QStringList()) << row.data;
    }
    // The registry outlives this test, and the handlers refer to the local list. Left registered,
    // they would write to a list that no longer exists and would also enable these entries in
    // later tests.
    for (const char* id : { "view.mixer", "view.pianoRoll", "view.browser", "edit.split" })
        Actions::unregisterAction(QString::fromLatin1(id));

    // Quit closes the window the bar sits in, through its close handler.
    QMainWindow window;
    // The window takes ownership of this bar, so it is not deleted here.
    auto* inWindow = new TopHeaderBar(&window);
    window.setMenuWidget(inWindow);
    window.show();
    ASSERT_TRUE(window.isVisible());
    findAnywhere(*inWindow, QStringLiteral("Quit"))->trigger();
    EXPECT_FALSE(window.isVisible());
}

TEST(HeaderMenus, shortcutsFollowTheBindingsAsWidgetShortcuts)
{
    TopHeaderBar bar;
    QAction* undo = findAnywhere(bar, QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    // With this context Qt fires the shortcut only while the widget holding the action has the
    // focus. The menu can therefore show the key without the bar claiming it for the whole window.
    EXPECT_EQ(undo->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(undo->shortcut(), QKeySequence(Shortcuts::bindingFor(QStringLiteral("edit.undo")), QKeySequence::PortableText));
    EXPECT_FALSE(undo->shortcut().isEmpty());
    // A stored binding replaces the default, but the action takes it over only when applyShortcuts
    // runs. The key is removed again below because the settings outlast the test.
    QSettings().setValue(Shortcuts::settingsKey(QStringLiteral("edit.undo")), QStringLiteral("Ctrl+Alt+U"));
    bar.applyShortcuts();
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+U"), QKeySequence::PortableText));
    QSettings().remove(Shortcuts::settingsKey(QStringLiteral("edit.undo")));
    bar.applyShortcuts();
    // An id the catalogue does not know gives no shortcut.
    bar.shortcutBindings.append({ QStringLiteral("no.such.action"), findAnywhere(bar, QStringLiteral("Quit")) });
    // Gives Quit a shortcut first, so that the empty result below proves it was cleared and not
    // merely absent from the start.
    findAnywhere(bar, QStringLiteral("Quit"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    bar.applyShortcuts();
    EXPECT_TRUE(findAnywhere(bar, QStringLiteral("Quit"))->shortcut().isEmpty());
}

TEST(HeaderMenus, textsOfTheUpdateClipStyleAndTypingEntries)
{
    TopHeaderBar bar;
    // The visibility of an action does not depend on its menu being open, so it can be checked on
    // a bar that was never shown. The two update entries take turns: one is hidden when the other
    // is visible.
    EXPECT_FALSE(bar.updateEntryAction->isVisible());
    EXPECT_TRUE(bar.checkUpdatesAction->isVisible());
    QMenu* help = bar.menus.last();
    // The update entry keeps the first place in the help menu even while it is hidden.
    EXPECT_EQ(help->actions().first(), bar.updateEntryAction);
    bar.setUpdateAvailable(true);
    EXPECT_TRUE(bar.updateEntryAction->isVisible());
    EXPECT_FALSE(bar.checkUpdatesAction->isVisible());
    QSignalSpy updates(&bar, &TopHeaderBar::checkForUpdatesRequested);
    bar.updateEntryAction->trigger();
    EXPECT_EQ(updates.count(), 1);
    bar.setUpdateAvailable(false);
    EXPECT_TRUE(bar.checkUpdatesAction->isVisible());

    // The flag is the present state and the text names what a click would do, so false, for
    // classic clips, offers "Use Solid Clips". The typing entry below works the same way.
    bar.setClipStyleAction(false);
    EXPECT_EQ(bar.clipStyleAction->text(), QStringLiteral("Use Solid Clips"));
    bar.setClipStyleAction(true);
    EXPECT_EQ(bar.clipStyleAction->text(), QStringLiteral("Use Classic Clips"));
    bar.setTypingKeyboardAction(true);
    EXPECT_EQ(bar.typingKeyboardAction->text(), QStringLiteral("Stop Playing Notes From Computer Keyboard"));
    bar.setTypingKeyboardAction(false);
    EXPECT_EQ(bar.typingKeyboardAction->text(), QStringLiteral("Play Notes From Computer Keyboard"));
    QSignalSpy clips(&bar, &TopHeaderBar::toggleSolidClipsRequested);
    bar.clipStyleAction->trigger();
    EXPECT_EQ(clips.count(), 1) << "renamed entries keep their wiring";
}

TEST(HeaderMenus, hoverSwitchesTheOpenMenuAndTheTitlesLightAccordingly)
{
    // Without animation hoverT jumps to its end value, so it can be compared exactly with 0 and 1.
    // The preference is shared by the process and is set back at the end.
    uiprefs::current().animatePanels = false;
    TopHeaderBar bar;
    bar.resize(1280, 44);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    MenuLabelButton* file = bar.menuButton(QStringLiteral("FILE"));
    MenuLabelButton* edit = bar.menuButton(QStringLiteral("EDIT"));
    QTest::mouseClick(file, Qt::LeftButton);
    ASSERT_TRUE(file->menu->isVisible());
    EXPECT_EQ(bar.openMenuButton, file);
    EXPECT_DOUBLE_EQ(file->hoverT, 1.0);

    // The local point lies in the menu of FILE and the global point over the EDIT title. The event
    // goes to the menu because an open popup receives the mouse moves; that EDIT opens shows that
    // the global position decides.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), edit->mapToGlobal(edit->rect().center()).toPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(file->menu, &move);
    QTRY_VERIFY_WITH_TIMEOUT(edit->menu->isVisible(), 5000);
    // Lets pending events run, so that the closing of the old menu has been handled before both
    // titles are checked.
    QTest::qWait(20);
    EXPECT_FALSE(file->menu->isVisible());
    EXPECT_EQ(bar.openMenuButton, edit);
    EXPECT_FALSE(file->open);
    EXPECT_DOUBLE_EQ(file->hoverT, 0.0);
    EXPECT_DOUBLE_EQ(edit->hoverT, 1.0);

    // A click on the open title closes its menu; the check unlights it.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bar.openMenuButton == nullptr, 5000);
    EXPECT_FALSE(edit->menu->isVisible());
    EXPECT_DOUBLE_EQ(edit->hoverT, 0.0);
    uiprefs::current().animatePanels = true;
}

TEST(HeaderMenus, aFlashLastsFromTheFirstCallAndSkipsALitTitle)
{
    uiprefs::current().animatePanels = false;
    TopHeaderBar bar;
    MenuLabelButton* edit = bar.menuButton(QStringLiteral("EDIT"));
    bar.flashMenuTitle(QStringLiteral("EDIT"));
    EXPECT_TRUE(edit->flashing);
    EXPECT_DOUBLE_EQ(edit->hoverT, 1.0);
    // The flash ends by itself after some time, so the test polls instead of assuming a length.
    QTRY_VERIFY_WITH_TIMEOUT(!edit->flashing, 5000);
    EXPECT_DOUBLE_EQ(edit->hoverT, 0.0);
    // Sets the hover state directly, without a mouse event; a flash that started now would switch
    // the title off at its end while the pointer is still on it.
    edit->hovered = true;
    bar.flashMenuTitle(QStringLiteral("EDIT"));
    EXPECT_FALSE(edit->flashing) << "a hovered title is left alone";
    // An unknown title must be ignored without a crash.
    bar.flashMenuTitle(QStringLiteral("NOPE"));
    uiprefs::current().animatePanels = true;
}

TEST(HeaderMenus, kitSheetOrThePlainTemplateOnEveryMenuAndSubmenu)
{
    // Each style gets a new bar, built after the look was set, so the sheets compared here come
    // from construction and not from a later refresh.
    setLook("popups.style", 0);
    TopHeaderBar plain;
    const QString plainSheet = plain.menus.first()->styleSheet();
    EXPECT_TRUE(plainSheet.contains(QStringLiteral("QMenu::item { padding: 6px 26px 6px 14px; border-radius: 4px; }")));
    for (QMenu* m : plain.menus)
        for (QMenu* sub : m->findChildren<QMenu*>())
            EXPECT_EQ(sub->styleSheet(), plainSheet);
    setLook("popups.style", 1);
    TopHeaderBar kit;
    const QString kitSheet = kit.menus.first()->styleSheet();
    EXPECT_NE(kitSheet, plainSheet) << "MORVELLAN_KIT_OFF is unset here";
    int subs = 0;
    for (QMenu* m : kit.menus) {
        EXPECT_EQ(m->styleSheet(), kitSheet);
        // The search is recursive, so submenus at any depth are checked for a sheet of their own.
        for (QMenu* sub : m->findChildren<QMenu*>()) {
            EXPECT_EQ(sub->styleSheet(), kitSheet);
            ++subs;
        }
    }
    EXPECT_EQ(subs, 4) << "Revert To, Import, Extension Pages and Windows, Add Track";
    setLook("popups.style", 0);
}

TEST(HeaderMenus, animationsCarryTheirNaturalLengthAndStopWithThePreference)
{
    for (bool animate : { true, false }) {
        uiprefs::current().animatePanels = animate;
        TopHeaderBar bar;
        // The property keeps the natural length while duration holds the one in effect. With the
        // preference off the duration is 0 but the property still says 260, so the length can be
        // brought back later.
        EXPECT_EQ(bar.settingsButton->animation->property("morvellanNaturalMs").toInt(), 260);
        EXPECT_EQ(bar.settingsButton->animation->duration(), animate ? 260 : 0);
        EXPECT_EQ(bar.settingsButton->animation->easingCurve().type(), QEasingCurve::OutCubic);
        MenuLabelButton* title = bar.menuButtons.first();
        EXPECT_EQ(title->animation->property("morvellanNaturalMs").toInt(), 110);
        EXPECT_EQ(title->animation->duration(), animate ? 110 : 0);
        EXPECT_EQ(title->animation->easingCurve().type(), QEasingCurve::OutQuad);
        if (!animate) {
            // An animation of length 0 reaches its end value as soon as it starts, so the angle
            // can be read right after the event, without waiting.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(bar.settingsButton, &enter);
            EXPECT_DOUBLE_EQ(bar.settingsButton->gearAngle, 90.0) << "the gear jumps";
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(bar.settingsButton, &leave);
            EXPECT_DOUBLE_EQ(bar.settingsButton->gearAngle, 0.0);
        }
        const QFont f = MenuLabelButton::titleFont(title);
        // Dividing by the screen's dpi keeps the height in pixels the same on different screens.
        // At 96 dpi the size is about 11.34 points, and 11.34 * 96 / 72 is about 15.12 pixels; at
        // 192 dpi the points halve and the pixels stay.
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 1088.6013422818792 / title->logicalDpiY());
    }
    uiprefs::current().animatePanels = true;
}

TEST(HeaderMenus, litTitleColourOnLightAndDarkThemes)
{
    // A full copy, since the test overwrites shared colours and the dark flag; it is written back
    // at the end.
    ThemePalette saved = currentPalette();
    currentPalette()[PaletteRole::textSecondary] = QColor(100, 110, 120);
    currentPalette()[PaletteRole::textMuted] = QColor(200, 150, 121);
    currentPalette()[PaletteRole::textBright] = QColor(250, 250, 250);
    currentPalette().dark = 0;
    // On a light theme the colour lies 62 % of the way from textSecondary to textMuted, in whole
    // numbers: 100 + 62 = 162, 110 + 24 = 134 (24.8 is cut off) and 120 + 0 = 120. The channel
    // that differs by 1 shows the truncation, and a dark theme takes textBright unchanged.
    EXPECT_EQ(MenuLabelButton::litColour(), QColor(100 + 100 * 62 / 100, 110 + 40 * 62 / 100, 120 + 1 * 62 / 100));
    currentPalette().dark = 1;
    EXPECT_EQ(MenuLabelButton::litColour(), QColor(250, 250, 250));
    currentPalette() = saved;
}

TEST(HeaderLooks, barInDarkAndLightAndTheEditMenuInBothSheets)
{
    topbartest::loadInter();
    const ThemePalette saved = currentPalette();
    const struct
    {
        const char* file;
        bool light;
    } bars[] = { { "topbar_dark.png", false }, { "topbar_light.png", true } };
    for (const auto& row : bars) {
        // Only the roles listed here change for the light picture; the others keep the values of
        // the current palette.
        if (row.light) {
            ThemePalette& pal = currentPalette();
            pal.dark = 0;
            pal[PaletteRole::titleBarBg] = QColor(0xf3, 0xf1, 0xee);
            pal[PaletteRole::border] = QColor(0xd6, 0xd2, 0xcc);
            pal[PaletteRole::textSecondary] = QColor(0x4a, 0x47, 0x44);
            pal[PaletteRole::textMuted] = QColor(0x8a, 0x86, 0x80);
            pal[PaletteRole::textBright] = QColor(0x1a, 0x18, 0x16);
            pal[PaletteRole::buttonHover] = QColor(0xe4, 0xe0, 0xda);
            pal[PaletteRole::hoverBg] = QColor(0xdd, 0xd8, 0xd0);
        }
        TopHeaderBar bar;
        bar.setProjectTitle(QStringLiteral("Night Drive"));
        bar.setUpdateAvailable(true);
        bar.resize(1280, 44);
        bar.refreshTheme();
        bar.show();
        // Lights the title without a mouse, so the picture shows the hover state the same way on
        // every run.
        bar.menuButton(QStringLiteral("EDIT"))->setHoverT(1.0);
        const QImage image = topbartest::shoot(bar, QLatin1String(row.file));
        EXPECT_EQ(image.size(), QSize(1280, 44));
        // The point is in the middle of the bar but only 2 pixels from its top edge, above the
        // title text, so it shows the plain background.
        EXPECT_EQ(image.pixelColor(640, 2).rgb(), currentPalette()[PaletteRole::titleBarBg].rgb()) << row.file;
        currentPalette() = saved;
    }
    setLook("popups.style", 1);
    TopHeaderBar bar;
    QMenu* edit = bar.menuButton(QStringLiteral("EDIT"))->menu;
    // The menu is never opened, so its style is applied by hand first; the size hint would
    // otherwise not include the padding from the sheet.
    edit->ensurePolished();
    edit->resize(edit->sizeHint());
    (void)topbartest::shoot(*edit, QStringLiteral("menu_edit_kit.png"));
    setLook("popups.style", 0);
}

TEST(HeaderLooks, theKitSwitchedOffGivesEveryMenuThePlainSheet)
{
    // The switch is read once per process; ctest runs every test in its own.
    qputenv("MORVELLAN_KIT_OFF", "1");
    // When something earlier in the process has already asked for the switch, setting the variable
    // comes too late, and the test is skipped instead of failing.
    if (!kitStyleDisabled())
        GTEST_SKIP() << "the kit switch was read before this test in this process";
    // Asks for the kit look on purpose: the switch must win over the option and still give the
    // plain sheet.
    setLook("popups.style", 1);
    TopHeaderBar bar;
    for (QMenu* m : bar.menus) {
        EXPECT_TRUE(m->styleSheet().contains(QStringLiteral("QMenu::item { padding: 6px 26px 6px 14px; border-radius: 4px; }")));
        for (QMenu* sub : m->findChildren<QMenu*>())
            EXPECT_EQ(sub->styleSheet(), m->styleSheet());
    }
    QMenu* edit = bar.menuButton(QStringLiteral("EDIT"))->menu;
    edit->ensurePolished();
    edit->resize(edit->sizeHint());
    (void)topbartest::shoot(*edit, QStringLiteral("menu_edit_plain.png"));
    setLook("popups.style", 0);
}

TEST(HoverButtonLooks, glyphInkByStateAndTone)
{
    const ThemePalette& pal = currentPalette();
    // The rows fix the order of the states: disabled wins over on, and on wins over active. The
    // record glyph keeps its armFill ink when active and changes to armInk only when on, since its
    // plate then has the armFill colour. Play and stop take text colours instead of icon inks.
    const struct
    {
        const char* glyph;
        bool disabled, on, active;
        PaletteRole ink;
    } rows[] = {
        { "view.mixer", true, true, false, PaletteRole::iconInkDisabled },
        { "view.mixer", false, true, false, PaletteRole::iconOnInk },
        { "view.mixer", false, false, true, PaletteRole::iconInkHover },
        { "view.mixer", false, false, false, PaletteRole::iconInk },
        { "transport.play", false, false, true, PaletteRole::textBright },
        { "transport.stop", false, false, false, PaletteRole::textStandard },
        { "transport.record", false, false, false, PaletteRole::armFill },
        { "transport.record", false, false, true, PaletteRole::armFill },
        { "transport.record", false, true, false, PaletteRole::armInk },
    };
    for (const auto& row : rows)
        EXPECT_EQ(HoverButton::glyphInk(HoverButton::glyphTone(QLatin1String(row.glyph)), row.disabled, row.on, row.active),
                  pal[row.ink])
            << row.glyph;
}

TEST(HoverButtonLooks, glyphModeIconNamesAndStatesOnScreen)
{
    setLook("icons.set", 1);
    QWidget strip;
    strip.resize(6 * 40, 40);
    auto* row = new QHBoxLayout(&strip);
    const struct
    {
        const char* glyph;
        bool lit, checked, enabled;
    } buttons[] = {
        { "view.mixer", false, false, true }, { "view.mixer", true, false, true }, { "view.mixer", false, true, true },
        { "view.mixer", true, false, false }, { "transport.record", false, false, true },
        { "transport.record", true, false, true },
    };
    QList<HoverButton*> made;
    for (const auto& b : buttons) {
        auto* button = new HoverButton(QString(), QString(), &strip);
        button->setFixedSize(34, 30);
        button->setDrawModes(true, true);
        // Size 0 leaves the choice to the button, which gives 20 for this 34x30 button.
        EXPECT_TRUE(button->setGlyph(QLatin1String(b.glyph), 0));
        EXPECT_EQ(button->glyphSize, 20);
        // Must come before setChecked, because Qt ignores the checked state of a button that is
        // not checkable.
        button->setCheckable(b.checked);
        button->setChecked(b.checked);
        button->setLit(b.lit);
        button->setEnabled(b.enabled);
        row->addWidget(button);
        made << button;
    }
    strip.show();
    const QImage image = topbartest::shoot(strip, QStringLiteral("hoverbutton_states.png"));
    // A checked button shows the on plate like a lit one; a disabled lit one shows none.
    const QPoint corner(3, 3);
    const QColor plate = currentPalette()[PaletteRole::iconOnPlate];
    EXPECT_EQ(image.pixelColor(made[1]->geometry().topLeft() + corner).rgb(), plate.rgb());
    EXPECT_EQ(image.pixelColor(made[2]->geometry().topLeft() + corner).rgb(), plate.rgb());
    EXPECT_NE(image.pixelColor(made[3]->geometry().topLeft() + corner).rgb(), plate.rgb());
    // A lit record button has a plate in the arm colour instead of the usual one.
    EXPECT_EQ(image.pixelColor(made[5]->geometry().topLeft() + corner).rgb(), currentPalette()[PaletteRole::armFill].rgb());

    made[0]->setIconNames(QStringLiteral("tempo-off.svg"), QStringLiteral("tempo-on.svg"));
    EXPECT_FALSE(made[0]->glyphActive) << "icon names leave glyph mode";
    EXPECT_TRUE(made[0]->refreshGlyph());
    // A name without a glyph must leave the button out of glyph mode.
    made[0]->setGlyph(QStringLiteral("no.such.glyph"), 20);
    EXPECT_FALSE(made[0]->glyphActive);
    // Set by hand, because no real pointer is involved; a hover left over from before hiding would
    // light the button when it is shown again.
    made[0]->hovered = true;
    made[0]->hide();
    EXPECT_FALSE(made[0]->hovered) << "hiding clears the hover";
    setLook("icons.set", 0);
}

TEST(HeaderMenus, theUpdateEntryTriggersOnlyOnAReleaseInsideIt)
{
    TopHeaderBar bar;
    bar.setUpdateAvailable(true);
    // The entry is a widget inside a QWidgetAction, so it handles the mouse itself. The cast is
    // unchecked; the test for null below catches a missing widget but not one of another type.
    auto* entry = static_cast<updnotice::MenuEntry*>(bar.updateEntryAction->defaultWidget());
    ASSERT_NE(entry, nullptr);
    // The menu is never opened, so the entry needs a size before a point can count as inside it:
    // (10, 5) is then inside and (-5, 3) is not.
    entry->resize(entry->sizeHint());
    QSignalSpy updates(&bar, &TopHeaderBar::checkForUpdatesRequested);
    const struct
    {
        QPoint at;
        Qt::MouseButton button;
        int triggers;
    } rows[] = {
        { QPoint(-5, 3), Qt::LeftButton, 0 },  // dragged out first
        { QPoint(10, 5), Qt::RightButton, 0 },
        { QPoint(10, 5), Qt::LeftButton, 1 },
    };
    for (const auto& row : rows) {
        updates.clear();
        // No press is sent first, so the result depends on the button and the position of the
        // release alone.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(row.at), entry->mapToGlobal(QPointF(row.at)), row.button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(entry, &release);
        EXPECT_EQ(updates.count(), row.triggers) << row.at.x() << "," << row.at.y();
    }
    // The hint has to leave room beside the text, so it must exceed the text width by more than 57
    // pixels in whatever font is in use.
    EXPECT_GT(entry->sizeHint().width(), QFontMetrics(entry->font()).horizontalAdvance(QStringLiteral("Update Morvellan")) + 57);
}
