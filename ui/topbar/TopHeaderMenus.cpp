// The application menu row of the top bar: six titles, their menus, the
// entries' signals and key bindings, hover switching and the menu style.
#include "ui/topbar/TopHeaderBar.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace {

using Signal = void (TopHeaderBar::*)();

// connectEntries compares whole strings, so "Check for Updates" in the application menu and "Check
// for Updates..." in HELP need a row each, although both raise checkForUpdatesRequested. A text
// changed here must change in buildMenuRow too, or its entry stays unconnected.
struct Wire
{
    const char* text;
    Signal signal;
};

// Entries matched by their untranslated data.
const Wire kWires[] = {
    { "About", &TopHeaderBar::aboutRequested },
    { "Preferences", &TopHeaderBar::settingsClicked },
    { "Extensions", &TopHeaderBar::customizeRequested },
    { "Plugins", &TopHeaderBar::pluginsRequested },
    { "Themes", &TopHeaderBar::themesRequested },
    { "Check for Updates", &TopHeaderBar::checkForUpdatesRequested },
    { "New Project", &TopHeaderBar::newProjectRequested },
    { "Open", &TopHeaderBar::openProjectRequested },
    { "Save", &TopHeaderBar::saveProjectRequested },
    { "Save As", &TopHeaderBar::saveProjectAsRequested },
    { "Last Save", &TopHeaderBar::revertToLastSaveRequested },
    { "Browse All Versions...", &TopHeaderBar::toggleProjectVersionsRequested },
    { "Save as Template...", &TopHeaderBar::saveAsTemplateRequested },
    { "Send for Editing...", &TopHeaderBar::sendForEditingRequested },
    { "MIDI File...", &TopHeaderBar::importMidiRequested },
    { "Audio File...", &TopHeaderBar::importAudioRequested },
    { "Export...", &TopHeaderBar::exportRequested },
    { "Extension Panels", &TopHeaderBar::toggleExtensionPanelsRequested },
    { "Get Extensions...", &TopHeaderBar::getExtensionsRequested },
    { "Customize...", &TopHeaderBar::customizeRequested },
    { "Project Versions...", &TopHeaderBar::toggleProjectVersionsRequested },
    { "Use Classic Clips", &TopHeaderBar::toggleSolidClipsRequested },
    { "Play Notes From Computer Keyboard", &TopHeaderBar::toggleTypingKeyboardRequested },
    { "Audio", &TopHeaderBar::addTrackRequested },
    { "MIDI", &TopHeaderBar::addTrackRequested },
    { "Duplicate Track", &TopHeaderBar::duplicateTrackRequested },
    { "Delete Track", &TopHeaderBar::deleteTrackRequested },
    { "Group Tracks", &TopHeaderBar::groupTracksRequested },
    { "Add VCA", &TopHeaderBar::addVcaRequested },
    { "Find a Plug-in...", &TopHeaderBar::findPluginRequested },
    { "Check for Updates...", &TopHeaderBar::checkForUpdatesRequested },
    { "Morvellan Website", &TopHeaderBar::websiteRequested },
    { "Third-Party Licenses", &TopHeaderBar::thirdPartyLicensesRequested },
    { "Tutorial: First Sound", &TopHeaderBar::firstSoundTutorialRequested },
    { "Shortcuts Cheat Sheet", &TopHeaderBar::shortcutsCheatSheetRequested },
    { "Report a Bug", &TopHeaderBar::reportBugRequested },
};

// HELP entries whose data is not in this list are disabled by buildMenuRow; "Documentation" is
// one. A new HELP entry therefore needs a row here as well as one in kWires.
const char* const kHelpKnown[] = { "Check for Updates...", "Morvellan Website", "Third-Party Licenses",
                                   "Tutorial: First Sound", "Shortcuts Cheat Sheet", "Report a Bug" };

// Entries with no signal of their own: run their action. The first three
// always; the rest stay disabled until their action is registered.
struct Unbound
{
    const char* text;
    const char* actionId;
    bool always;
};
// "Rename" and the VIEW rows are bound through connectEntries. "Split Clip" and "Quantize" are
// bound by a separate loop in buildMenuRow, because the EDIT menu does not go through
// connectEntries.
const Unbound kUnbound[] = {
    { "Toggle Mixer", "view.mixer", true },
    { "Toggle Piano Roll", "view.pianoRoll", true },
    { "Toggle Browser", "view.browser", true },
    { "Toggle Arranger", "view.arrangement", false },
    { "Fullscreen", "view.fullscreen", false },
    { "Rename", "file.rename", false },
    { "Split Clip", "edit.split", false },
    { "Quantize", "edit.quantize", false },
};

// Uses the class name as translation context, so these texts share one context with the tr() calls
// of TopHeaderBar.
QString translated(const char* text) { return QCoreApplication::translate("TopHeaderBar", text); }

} // namespace

// Needs m_menuRow to exist with its QHBoxLayout already set, since the layout is cast without a
// check. The title and the menu are appended to their lists together, and the title keeps a
// pointer to its menu for openMenuFor.
QMenu* TopHeaderBar::addMenu(const QString& key, const QString& label)
{
    auto* menu = new QMenu(this);
    auto* title = new MenuLabelButton(key, m_menuRow, label);
    title->menu = menu;
    static_cast<QHBoxLayout*>(m_menuRow->layout())->addWidget(title, 0, Qt::AlignVCenter);
    menuButtons.append(title);
    menus.append(menu);
    connect(title, &MenuLabelButton::clicked, this, [this](MenuLabelButton* self) { openMenuFor(self, true); });
    // Events bound for the popup pass through the bar's eventFilter first.
    menu->installEventFilter(this);
    // aboutToHide fires while the menu is still visible, so closeCheck is put off to the next turn
    // of the event loop. By then a switch from FILE to EDIT has EDIT showing, and the check leaves
    // the new state alone.
    connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { closeCheck(); }); });
    return menu;
}

// A null text becomes a separator. The shown text is translated while the data keeps the English
// source, so entry() and connectEntries find the same entry in any language.
void TopHeaderBar::addMenuEntries(QMenu* menu, const QList<const char*>& texts)
{
    for (const char* text : texts) {
        if (!text) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(translated(text));
        a->setData(QString::fromLatin1(text));
    }
}

// Call it once per menu, after its entries are added: a second call would connect the entries
// again and raise each signal twice. Submenus need their own call, because actions() holds only
// the submenu's title action and not the entries inside it.
void TopHeaderBar::connectEntries(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        const QString data = a->data().toString();
        // Separators and submenu titles carry no data and drop out here.
        if (data.isEmpty())
            continue;
        for (const Wire& wire : kWires) {
            if (data == QLatin1String(wire.text)) {
                connect(a, &QAction::triggered, this, wire.signal);
                break;
            }
        }
        for (const Unbound& u : kUnbound)
            if (data == QLatin1String(u.text))
                bindAction(a, QString::fromLatin1(u.actionId), u.always);
        if (data == QLatin1String("Quit"))
            connect(a, &QAction::triggered, this, [this] {
                // Closing the top-level window, rather than ending the application, lets its close
                // handling run and refuse. The bar is left alone when it is itself the top-level
                // widget.
                if (QWidget* top = window(); top && top != this)
                    top->close();
            });
    }
}

// The id is looked up when the entry is triggered, so the action may be registered long after the
// menu is built. With `always` false the entry also joins m_registeredEntries, and its enabled
// state follows the registry each time a top-level menu opens.
void TopHeaderBar::bindAction(QAction* action, const QString& id, bool always)
{
    connect(action, &QAction::triggered, this, [id] { Actions::trigger(id); });
    if (!always) {
        m_registeredEntries.append({ action, id });
        action->setEnabled(Actions::find(id) != nullptr);
    }
}

// Searches this menu only, not its submenus, and returns null when nothing matches. It compares
// data, so a relabelled or translated entry is still found.
QAction* TopHeaderBar::entry(QMenu* menu, const char* data) const
{
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String(data))
            return a;
    return nullptr;
}

// Accepts null so that a result of entry() can be passed straight in. This only records the pair;
// applyShortcuts sets the key itself.
void TopHeaderBar::bindShortcut(QAction* action, const QString& id)
{
    if (!action)
        return;
    // With the widget context the menu shows the key beside the entry without claiming it for the
    // whole window.
    action->setShortcutContext(Qt::WidgetShortcut);
    shortcutBindings.append({ id, action });
}

// The order matters: the row layout must exist before the first addMenu, entries must exist before
// connectEntries and entry() look for them, and applyShortcuts and styleMenus come last because
// they walk the lists filled on the way.
void TopHeaderBar::buildMenuRow()
{
    m_menuRow = new QWidget(this);
    m_menuRow->setObjectName(QStringLiteral("TopHeaderMenuRow"));
    m_menuRow->setStyleSheet(QStringLiteral("#TopHeaderMenuRow { background: transparent; }"));
    auto* row = new QHBoxLayout(m_menuRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    QMenu* app = addMenu(QStringLiteral("MORVELLAN"), QStringLiteral("MORVELLAN"));
    addMenuEntries(app, { "About", "Preferences", nullptr, "Extensions", "Plugins", "Themes", nullptr,
                          "Check for Updates", nullptr, "Quit" });
    connectEntries(app);

    // The key stays untranslated while the label is translated, so menuButton("FILE") works in
    // every language.
    QMenu* file = addMenu(QStringLiteral("FILE"), translated("FILE"));
    addMenuEntries(file, { "New Project", "Open", "Save", "Save As", "Save as Template...", "Send for Editing...",
                           "Rename", nullptr });
    auto* revert = new QMenu(translated("Revert To"), file);
    addMenuEntries(revert, { "Last Save", "Browse All Versions..." });
    // Placed before "Save as Template...", the submenu lands right after "Save As". The null that
    // ends the list above leaves a separator between "Rename" and "Import".
    file->insertMenu(entry(file, "Save as Template..."), revert);
    auto* import = new QMenu(translated("Import"), file);
    addMenuEntries(import, { "MIDI File...", "Audio File..." });
    file->addMenu(import);
    QAction* exportEntry = file->addAction(translated("Export") + QStringLiteral("..."));
    // The text is put together from a translated word and dots, so the data is set by hand to
    // match the "Export..." row of kWires.
    exportEntry->setData(QStringLiteral("Export..."));
    connectEntries(file);
    connectEntries(revert);
    connectEntries(import);
    bindShortcut(entry(revert, "Browse All Versions..."), QStringLiteral("view.versions"));

    QMenu* edit = addMenu(QStringLiteral("EDIT"), translated("EDIT"));
    // EDIT has its own table because each row also carries a shortcut id. A row without text is a
    // separator; a row with text but no signal gets no shortcut and is bound through kUnbound
    // further down.
    const struct
    {
        const char* text;
        const char* id;
        Signal signal;
    } editRows[] = {
        { "Undo", "edit.undo", &TopHeaderBar::undoRequested },
        { "Redo", "edit.redo", &TopHeaderBar::redoRequested },
        { nullptr, nullptr, nullptr },
        { "Cut", "edit.cut", &TopHeaderBar::cutRequested },
        { "Copy", "edit.copy", &TopHeaderBar::copyRequested },
        { "Paste", "edit.paste", &TopHeaderBar::pasteRequested },
        { "Duplicate", "edit.duplicate", &TopHeaderBar::duplicateRequested },
        { "Delete", "edit.delete", &TopHeaderBar::deleteRequested },
        { nullptr, nullptr, nullptr },
        { "Split Clip", nullptr, nullptr },
        { "Quantize", nullptr, nullptr },
    };
    for (const auto& r : editRows) {
        if (!r.text) {
            edit->addSeparator();
            continue;
        }
        QAction* a = edit->addAction(translated(r.text));
        a->setData(QString::fromLatin1(r.text));
        if (r.signal) {
            connect(a, &QAction::triggered, this, r.signal);
            bindShortcut(a, QString::fromLatin1(r.id));
        }
    }
    for (QAction* a : edit->actions())
        for (const Unbound& u : kUnbound)
            if (a->data().toString() == QLatin1String(u.text))
                bindAction(a, QString::fromLatin1(u.actionId), u.always);

    QMenu* view = addMenu(QStringLiteral("VIEW"), translated("VIEW"));
    addMenuEntries(view, { "Toggle Arranger", "Toggle Mixer", "Toggle Piano Roll", "Toggle Browser", nullptr,
                           "Fullscreen", nullptr, "Extension Panels" });
    // The entries are added in two calls so that this submenu sits between "Extension Panels" and
    // "Get Extensions...".
    extensionPagesMenu = view->addMenu(translated("Extension Pages and Windows"));
    addMenuEntries(view, { "Get Extensions...", "Customize...", "Project Versions...", nullptr,
                           "Use Classic Clips", "Play Notes From Computer Keyboard" });
    connectEntries(view);
    clipStyleAction = entry(view, "Use Classic Clips");
    typingKeyboardAction = entry(view, "Play Notes From Computer Keyboard");
    bindShortcut(entry(view, "Get Extensions..."), QStringLiteral("extensions.get"));
    // Shares its id with "Browse All Versions..." in the FILE submenu, so both entries show the
    // same key.
    bindShortcut(entry(view, "Project Versions..."), QStringLiteral("view.versions"));
    bindShortcut(typingKeyboardAction, QStringLiteral("midi.typingKeyboard"));

    QMenu* track = addMenu(QStringLiteral("TRACK"), translated("TRACK"));
    auto* addTrack = new QMenu(translated("Add Track"), track);
    addMenuEntries(addTrack, { "Audio", "MIDI" });
    track->addMenu(addTrack);
    addMenuEntries(track, { "Duplicate Track", "Delete Track", nullptr, "Group Tracks", "Add VCA", nullptr,
                            "Find a Plug-in..." });
    connectEntries(addTrack);
    connectEntries(track);
    bindShortcut(entry(track, "Duplicate Track"), QStringLiteral("track.duplicate"));
    bindShortcut(entry(track, "Delete Track"), QStringLiteral("track.delete"));
    bindShortcut(entry(track, "Group Tracks"), QStringLiteral("track.group"));
    bindShortcut(entry(track, "Find a Plug-in..."), QStringLiteral("plugins.find"));

    QMenu* help = addMenu(QStringLiteral("HELP"), translated("HELP"));
    addMenuEntries(help, { "Check for Updates...", "Morvellan Website", "Third-Party Licenses", nullptr,
                           "Tutorial: First Sound", "Documentation", "Shortcuts Cheat Sheet", "Report a Bug" });
    checkUpdatesAction = entry(help, "Check for Updates...");
    updateEntryAction = new QWidgetAction(help);
    updateEntryAction->setText(translated("Update Morvellan"));
    // The action takes ownership of the row widget. It starts hidden, which matches
    // setUpdateAvailable(false), and it has no data, so connectEntries passes it over and its
    // signal is connected by hand.
    updateEntryAction->setDefaultWidget(new updnotice::MenuEntry(updateEntryAction));
    updateEntryAction->setVisible(false);
    connect(updateEntryAction, &QAction::triggered, this, &TopHeaderBar::checkForUpdatesRequested);
    // Inserting before the first action puts the row at the top of the menu.
    help->insertAction(help->actions().value(0), updateEntryAction);
    for (QAction* a : help->actions()) {
        if (a == updateEntryAction)
            continue;
        const QString data = a->data().toString();
        if (data.isEmpty())
            continue;
        bool known = false;
        for (const char* k : kHelpKnown)
            known = known || data == QLatin1String(k);
        if (!known)
            a->setEnabled(false);
    }
    connectEntries(help);
    connect(help, &QMenu::aboutToShow, this, &TopHeaderBar::helpMenuAboutToShow);

    // Entries waiting for their action are enabled once it is registered.
    for (QMenu* menu : std::as_const(menus))
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // Opening any of the six menus refreshes the whole list, not just the entries of that
            // menu. An action that has left the registry disables its entry again.
            for (const RegisteredEntry& e : std::as_const(m_registeredEntries))
                e.action->setEnabled(Actions::find(e.id) != nullptr);
        });

    applyShortcuts();
    styleMenus();
}

// Can be called again after the bindings change, since it reads them afresh. An id without a
// definition yields an empty sequence, which clears any key the entry showed before.
void TopHeaderBar::applyShortcuts()
{
    for (const ShortcutBinding& b : std::as_const(shortcutBindings)) {
        if (!b.action)
            continue;
        const QString binding = Shortcuts::findDefinition(b.actionId) ? Shortcuts::bindingFor(b.actionId) : QString();
        b.action->setShortcut(QKeySequence(binding, QKeySequence::PortableText));
    }
}

MenuLabelButton* TopHeaderBar::menuButton(const QString& key) const
{
    for (MenuLabelButton* title : menuButtons)
        if (title && title->key == key)
            return title;
    return nullptr;
}

// Opens the menu of a title and closes the one showing. If the title's own menu is already open,
// `toggle` decides: true closes it, false leaves it as it is. When FILE is open and EDIT is asked
// for, FILE closes and fades, openMenuButton becomes EDIT, and EDIT pops up.
void TopHeaderBar::openMenuFor(MenuLabelButton* title, bool toggle)
{
    if (!title || !title->menu)
        return;
    if (title != openMenuButton || !title->menu->isVisible()) {
        for (QMenu* menu : std::as_const(menus))
            if (menu->isVisible())
                menu->close();
        // The old title has to be reset here, because the deferred closeCheck will find the new
        // menu visible and return early.
        if (openMenuButton && openMenuButton != title) {
            openMenuButton->open = false;
            openMenuButton->animateHover(openMenuButton->hovered ? 1.0 : 0.0);
        }
        openMenuButton = title;
        title->open = true;
        title->animateHover(1.0);
        // QRect's bottom is the last row inside the rectangle: 43 for a title 44 pixels high. The
        // extra pixel puts the popup at 44, directly below the title.
        title->menu->popup(title->mapToGlobal(title->rect().bottomLeft() + QPoint(0, 1)));
        return;
    }
    // No state is reset here; hiding the menu queues closeCheck, which does it.
    if (toggle)
        title->menu->close();
}

// Runs after a menu has hidden. A visible menu means the user switched titles, so nothing changes;
// otherwise the open title is released and stays lit only while hovered. Repeated checks do no
// harm, since openMenuButton is null after the first.
void TopHeaderBar::closeCheck()
{
    for (QMenu* menu : std::as_const(menus))
        if (menu->isVisible())
            return;
    if (openMenuButton) {
        openMenuButton->open = false;
        openMenuButton->animateHover(openMenuButton->hovered ? 1.0 : 0.0);
        openMenuButton = nullptr;
    }
}

// Lights a title for 110 milliseconds. A title that is hovered or open is lit already and is
// skipped, as is an unknown key.
void TopHeaderBar::flashMenuTitle(const QString& key)
{
    MenuLabelButton* title = menuButton(key);
    if (!title || title->hovered || title->open)
        return;
    title->flashing = true;
    title->animateHover(1.0);
    QPointer<MenuLabelButton> guarded(title);
    QTimer::singleShot(110, title, [guarded] {
        if (!guarded)
            return;
        guarded->flashing = false;
        // The pointer may have entered, or the menu opened, during the wait; the title must then
        // stay lit.
        if (!guarded->hovered && !guarded->open)
            guarded->animateHover(0.0);
    });
}

// Shows one of the two HELP rows in place of the other. The null checks allow a call before
// buildMenuRow has made them.
void TopHeaderBar::setUpdateAvailable(bool available)
{
    if (updateEntryAction)
        updateEntryAction->setVisible(available);
    if (checkUpdatesAction)
        checkUpdatesAction->setVisible(!available);
}

// The label names the style a click would switch to, so solid clips show "Use Classic Clips". Only
// the text changes: the data and the connection stay, and solidClips is stored even when the entry
// does not exist yet.
void TopHeaderBar::setClipStyleAction(bool solid)
{
    solidClips = solid;
    if (clipStyleAction)
        clipStyleAction->setText(solid ? tr("Use Classic Clips") : tr("Use Solid Clips"));
}

void TopHeaderBar::setTypingKeyboardAction(bool on)
{
    if (typingKeyboardAction)
        typingKeyboardAction->setText(on ? tr("Stop Playing Notes From Computer Keyboard")
                                         : tr("Play Notes From Computer Keyboard"));
}

// Theme colours are written into the sheet when this runs, so a theme change or a menu added later
// needs another call. The kit sheet is used only when "popups.style" reads 1 and kit styling is
// not disabled; a missing option falls back to the plain sheet.
void TopHeaderBar::styleMenus()
{
    bool kitPopups = false;
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, "popups.style") == 0)
            kitPopups = option.get(currentPalette().look) == 1;
    const QString sheet = kitStyleDisabled() || !kitPopups
        ? expandThemeTemplate(QStringLiteral(
            "QMenu { background: ${panelBg}; color: ${textSecondary}; border: 1px solid ${border}; padding: 4px; }"
            "QMenu::item { padding: 6px 26px 6px 14px; border-radius: 4px; }"
            "QMenu::item:selected { background: ${hoverBg}; color: ${textBright}; }"
            "QMenu::separator { height: 1px; background: ${border}; margin: 5px 10px; }"))
        : expandThemeTemplate(kit::menu());
    for (QMenu* menu : std::as_const(menus)) {
        menu->setStyleSheet(sheet);
        // The search is recursive, so nested submenus get the sheet too.
        for (QMenu* sub : menu->findChildren<QMenu*>())
            sub->setStyleSheet(sheet);
    }
}
