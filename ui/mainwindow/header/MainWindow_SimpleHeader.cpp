// The simple face's header row: its widgets, their texts and states, the song
// button's main menu and the Add Track pill.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/history/HistoryModel.h"
#include "ui/mainwindow/project/SaveStatus.h"
#include "ui/shared/SongKey.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/workflow/simpleface/SimpleFaceButtons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Simple", text); }

// The given size is that of the glyph, while the button itself is 34 by 30 until a caller sets
// another size, as the sounds switch does.
QPushButton* makeHeaderGlyphButton(QWidget* parent, const QString& glyph, const QString& tip, int size)
{
    auto* b = new QPushButton(parent);
    b->setFixedSize(34, 30);
    // Without a focus policy a click leaves the keyboard focus where it was, so keys keep going to
    // the view the user was working in.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    glyphbutton::install(b, glyph, size, glyphbutton::Normal, true);
    return b;
}

// The menu is the connection's context, so the connection ends with the menu. The id is copied
// into the lambda because the caller's string may be gone when the entry is chosen.
QAction* addActionTriggering(QMenu* menu, const QString& text, const QString& id)
{
    QAction* a = menu->addAction(text);
    QObject::connect(a, &QAction::triggered, menu, [id] { Actions::trigger(id, {}); });
    return a;
}

// Gives the song and export buttons, which don't come from makeHeaderGlyphButton, the same cursor
// and focus rules. Hover repaints them on enter and leave, and mouse tracking delivers moves with
// no button held down.
void dressButton(QAbstractButton* b)
{
    b->setAttribute(Qt::WA_Hover);
    b->setMouseTracking(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
}

} // namespace

// These are ids only, and nothing is built here. simpleHeaderItem has no branch for lcd, status,
// restart, play and record, so a caller gets null for those and needs another source for them.
std::array<QStringList, 3> MainWindow::simpleHeaderLayout()
{
    return { QStringList { QStringLiteral("lcd"), QStringLiteral("simple.key"), QStringLiteral("simple.undoRedo") },
             QStringList { QStringLiteral("transport.restart"), QStringLiteral("transport.play"),
                           QStringLiteral("transport.record"), QStringLiteral("transport.loop") },
             QStringList { QStringLiteral("status"), QStringLiteral("simple.sounds"), QStringLiteral("simple.settings"),
                           QStringLiteral("simple.song"), QStringLiteral("simple.export") } };
}

// Null means either an id without a branch here or a widget that has not been built, so callers
// must check the result. A new widget made in buildSimpleHeader needs its own branch before its id
// in simpleHeaderLayout leads to it.
QWidget* MainWindow::simpleHeaderItem(const QString& id) const
{
    if (id == QLatin1String("simple.undoRedo"))
        return simpleUndoRedo;
    if (id == QLatin1String("simple.key"))
        return simpleKeyPill;
    if (id == QLatin1String("transport.loop"))
        return simpleLoopSwitch;
    if (id == QLatin1String("simple.sounds"))
        return simpleSoundsSwitch;
    // The gear has no member of its own. It is found by the object name that buildSimpleHeader
    // gives it, so both strings have to change together. The search goes through all descendants
    // and still finds the gear after a move to another parent inside the window.
    if (id == QLatin1String("simple.settings"))
        return findChild<QWidget*>(QStringLiteral("SimpleSettings"));
    if (id == QLatin1String("simple.song"))
        return simpleSongButton;
    if (id == QLatin1String("simple.export"))
        return simpleExportButton;
    return nullptr;
}

// Creates the widgets once, hidden and parented to headerParking, and wires them up. Their texts
// and check states come later from refreshSimpleHeader.
void MainWindow::buildSimpleHeader()
{
    // The song button doubles as the mark that the header is built, so a second call makes no
    // duplicates. Without a parking widget nothing is made and the mark stays unset, which lets a
    // later call try again.
    if (simpleSongButton || !headerParking)
        return;
    QWidget* park = headerParking;
    simpleUndoRedo = new QFrame(park);
    styleTransportCapsule(simpleUndoRedo);
    // The cast gives null when the capsule has no horizontal layout, hence the check before the
    // buttons are added.
    auto* row = qobject_cast<QHBoxLayout*>(simpleUndoRedo->layout());
    simpleUndoButton = makeHeaderGlyphButton(simpleUndoRedo, QStringLiteral("edit.undo"), tr("Undo"), 18);
    simpleRedoButton = makeHeaderGlyphButton(simpleUndoRedo, QStringLiteral("edit.redo"), tr("Redo"), 18);
    if (row) {
        row->addWidget(simpleUndoButton);
        row->addWidget(simpleRedoButton);
    }
    connect(simpleUndoButton, &QPushButton::clicked, this, [] { Actions::trigger(QStringLiteral("edit.undo"), {}); });
    connect(simpleRedoButton, &QPushButton::clicked, this, [] { Actions::trigger(QStringLiteral("edit.redo"), {}); });
    if (undoStack) {
        // The stack's signals report later changes only, so the present state has to be read once
        // by hand.
        simpleUndoButton->setEnabled(undoStack->canUndo());
        simpleRedoButton->setEnabled(undoStack->canRedo());
        connect(undoStack, &QUndoStack::canUndoChanged, simpleUndoButton, &QWidget::setEnabled);
        connect(undoStack, &QUndoStack::canRedoChanged, simpleRedoButton, &QWidget::setEnabled);
    }

    simpleKeyPill = new simpleface::PillButton(park);
    simpleKeyPill->setToolTip(tr("The song's key"));
    // The menu opens 4 pixels below the pill's left edge, in screen coordinates.
    connect(simpleKeyPill, &QAbstractButton::clicked, this, [this] {
        showProjectKeyMenu(simpleKeyPill->mapToGlobal(QPoint(0, simpleKeyPill->height() + 4)));
    });

    simpleLoopSwitch = makeHeaderGlyphButton(park, QStringLiteral("transport.loop"), tr("Loop"), 18);
    simpleLoopSwitch->setCheckable(true);
    // A checkable button has already flipped itself when clicked arrives. The refresh then puts it
    // back in line with the timeline, so it shows the real loop state even if the action changed
    // nothing. Listening to clicked matters: setChecked emits toggled but not clicked, so the
    // refresh can't trigger the action again.
    connect(simpleLoopSwitch, &QPushButton::clicked, this, [this] {
        Actions::trigger(QStringLiteral("transport.toggleLoop"), {});
        refreshSimpleHeader();
    });

    simpleSoundsSwitch = makeHeaderGlyphButton(park, QStringLiteral("view.browser"), tr("Sounds and loops"), 20);
    simpleSoundsSwitch->setCheckable(true);
    simpleSoundsSwitch->setFixedSize(38, 38);
    // As with the loop switch, the click's own flip is provisional, and the refresh sets the check
    // from simpleBrowserShown.
    connect(simpleSoundsSwitch, &QPushButton::clicked, this, [this] {
        toggleBrowser();
        refreshSimpleHeader();
    });

    auto* gear = new HeaderIconButton(1, park);
    gear->setObjectName(QStringLiteral("SimpleSettings"));
    gear->setFixedSize(38, 38);
    gear->setFocusPolicy(Qt::NoFocus);
    gear->setCursor(Qt::PointingHandCursor);
    gear->setToolTip(tr("Settings"));
    connect(gear, &QAbstractButton::clicked, this, [this] { openSettings(QString()); });

    simpleSongButton = new simpleface::SongButton(park);
    dressButton(simpleSongButton);
    // Just the height is fixed here; the width depends on title and caption and is set in
    // refreshSimpleHeader.
    simpleSongButton->setFixedHeight(48);
    connect(simpleSongButton, &QAbstractButton::clicked, this, [this] { showSimpleMenu(); });

    // The pill sits on the track headers' title and not in the parking widget, so it exists only
    // if that label is found, and it has to be hidden separately from the loop at the end.
    if (auto* title = findChild<QLabel*>(QStringLiteral("TrackHeadersTitle"))) {
        simpleAddTrackPill = new simpleface::PillButton(title);
        simpleAddTrackPill->setFixedHeight(30);
        simpleAddTrackPill->icon = QStringLiteral("ui.add");
        simpleAddTrackPill->setTextMuted(tr("Add Track"), false);
        // The hint is read once, so the icon and text must be set before this line.
        simpleAddTrackPill->setFixedWidth(simpleAddTrackPill->sizeHint().width());
        simpleAddTrackPill->setToolTip(tr("Add a track. Right-click to add one with an instrument."));
        // Centres the pill for the title's height at this moment: a title 40 high and the pill's
        // 30 give y = 5.
        simpleAddTrackPill->move(10, (title->height() - simpleAddTrackPill->height()) / 2);
        simpleAddTrackPill->hide();
        connect(simpleAddTrackPill, &QAbstractButton::clicked, this, [this] { addTrackStep(); });
        simpleAddTrackPill->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the pill's coordinates, while showAddTrackMenu gets it in those
        // of addTrackButton, so it is mapped through the screen. Without that button a right-click
        // does nothing.
        connect(simpleAddTrackPill, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            if (addTrackButton)
                showAddTrackMenu(addTrackButton->mapFromGlobal(simpleAddTrackPill->mapToGlobal(pos)));
        });
    }

    simpleExportButton = new simpleface::AccentButton(park);
    simpleExportButton->setText(tr("Export"));
    dressButton(simpleExportButton);
    simpleExportButton->setFixedHeight(38);
    simpleExportButton->setToolTip(tr("Export the song to an audio file"));
    connect(simpleExportButton, &QAbstractButton::clicked, this, [] { Actions::trigger(QStringLiteral("file.export"), {}); });

    // An explicit hide keeps a child hidden when its parent is shown later, so whoever places
    // these widgets in the row must also show them.
    for (QWidget* w : std::initializer_list<QWidget*> { simpleUndoRedo, simpleKeyPill, simpleLoopSwitch, simpleSoundsSwitch,
                                                        gear, simpleSongButton, simpleExportButton })
        w->hide();
}

// Reads the state from its owners instead of being told what changed, so it can be called after
// any event. Outside the simple face, or before the build, it does nothing.
void MainWindow::refreshSimpleHeader()
{
    if (!simpleFaceOn || !simpleSongButton)
        return;
    if (simpleKeyPill) {
        // A mode of 0 or less stands for no chosen key and gives the muted prompt.
        if (songKeyMode <= 0)
            simpleKeyPill->setTextMuted(tr("Key?"), true);
        else
            simpleKeyPill->setTextMuted(formatMusicalKey(songKeyRoot, songKeyMode), false);
    }
    if (simpleLoopSwitch && timeline && simpleLoopSwitch->isChecked() != timeline->loopEnabled())
        simpleLoopSwitch->setChecked(timeline->loopEnabled());
    if (simpleSoundsSwitch && simpleSoundsSwitch->isChecked() != simpleBrowserShown())
        simpleSoundsSwitch->setChecked(simpleBrowserShown());

    const bool hasPath = !currentProjectPath.isEmpty();
    const bool unsavedNow = hasUnsavedChanges();
    // -1 means the number is unknown, which happens when the stack has no clean index to return
    // to. Otherwise it is the distance in either direction: saved at index 5 and undone to 3 gives
    // 2 changes.
    int changes = -1;
    if (undoStack && undoStack->cleanIndex() >= 0)
        changes = std::abs(undoStack->index() - undoStack->cleanIndex());
    QString caption = saveStatusText(hasPath, unsavedNow, changes);
    // An empty status text leaves room for the age of the last save.
    if (caption.isEmpty()) {
        // The remembered save time counts only while its path is the open project's. For another
        // project the file's modification time is used instead.
        const QDateTime saved = simpleSavedPath == currentProjectPath && simpleSavedAt.isValid()
            ? simpleSavedAt
            : QFileInfo(currentProjectPath).lastModified();
        caption = tr("Saved %1").arg(ageText(saved, QDateTime::currentDateTime()));
    }
    QString title = m_topHeaderBar ? m_topHeaderBar->projectTitle() : QString();
    if (title.isEmpty())
        title = tr("Untitled");
    // A song without a path counts as unsaved even when nothing was changed.
    const bool unsaved = !hasPath || unsavedNow;
    // The caption can change by time alone, since it may hold an age. Comparing all three values
    // avoids a resize and repaint on refreshes that bring nothing new.
    if (simpleSongButton->title == title && simpleSongButton->caption == caption && simpleSongButton->unsaved == unsaved)
        return;
    simpleSongButton->title = title;
    simpleSongButton->caption = caption;
    simpleSongButton->unsaved = unsaved;
    simpleSongButton->setToolTip(title);
    simpleSongButton->setFixedWidth(simpleface::SongButton::widthFor(title, caption, unsaved));
    simpleSongButton->update();
}

// Builds the menu afresh with the current palette and blocks in exec until it closes.
void MainWindow::showSimpleMenu()
{
    if (!simpleSongButton)
        return;
    const ThemePalette& pal = currentPalette();
    // One arg call fills all six places in order; %3, the border colour, serves both the frame and
    // the separators.
    const QString sheet = QStringLiteral(
        "QMenu{background:%1;color:%2;border:1px solid %3;padding:6px;}QMenu::item{padding:6px 26px 6px 24px;"
        "border-radius:5px;margin:1px 4px;}QMenu::item:selected{background:%4;color:%5;}QMenu::item:disabled{color:%6;}"
        "QMenu::separator{height:1px;background:%3;margin:5px 10px;}")
        .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::textStandard].name(), pal[PaletteRole::border].name(),
             pal[PaletteRole::selectionBg].name(), pal[PaletteRole::textActive].name(), pal[PaletteRole::textMuted].name());
    // The menu lives on the stack, so its actions and the submenu are destroyed when this method
    // returns.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("SimpleMenu"));
    menu.setStyleSheet(sheet);
    addActionTriggering(&menu, tr("New Song"), QStringLiteral("file.new"));
    addActionTriggering(&menu, tr("Open..."), QStringLiteral("file.open"));
    menu.addSeparator();
    addActionTriggering(&menu, tr("Save"), QStringLiteral("file.save"));
    addActionTriggering(&menu, tr("Save As..."), QStringLiteral("file.saveAs"));
    addActionTriggering(&menu, tr("Export..."), QStringLiteral("file.export"));
    menu.addSeparator();
    addActionTriggering(&menu, tr("Tutorial: First Sound"), QStringLiteral("help.firstSoundTutorial"));
    menu.addSeparator();
    QMenu* views = menu.addMenu(tr("Show for Now"));
    views->setStyleSheet(sheet);
    addActionTriggering(views, tr("Piano Roll"), QStringLiteral("view.pianoRoll"));
    addActionTriggering(views, tr("Mixer"), QStringLiteral("view.mixer"));
    addActionTriggering(views, tr("Sounds and Loops"), QStringLiteral("view.browser"));
    menu.addSeparator();
    // Settings and Main Menu are put off with a zero timer so that they run from the event loop
    // and not inside the menu's own handling. The window may be gone by then, which is what the
    // guarded pointer checks.
    QPointer<MainWindow> self(this);
    connect(menu.addAction(tr("Settings...")), &QAction::triggered, this, [self] {
        QTimer::singleShot(0, [self] {
            if (self)
                self->openSettings(QString());
        });
    });
    connect(menu.addAction(tr("Main Menu")), &QAction::triggered, this, [self] {
        QTimer::singleShot(0, [self] {
            if (self)
                emit self->homeRequested();
        });
    });
    // Lines up the right edges: a button 200 wide and a menu 260 wide give x = -60, so the menu
    // starts 60 pixels to the left of the button.
    const QPoint at(simpleSongButton->width() - menu.sizeHint().width(), simpleSongButton->height() + 4);
    menu.exec(simpleSongButton->mapToGlobal(at));
    // The chosen entry may have changed the title, the save state or the browser, so the header is
    // read again.
    refreshSimpleHeader();
}

// Takes the untranslated text and translates it as the menu does, so it matches in any language.
// Because showSimpleMenu blocks in exec, the call has to come from an event handled while the menu
// is open. Entries of the submenu match only if that submenu is the active popup.
bool MainWindow::triggerSimpleMenuEntry(const QString& text)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    bool hit = false;
    for (QAction* a : menu->actions())
        if (a->text() == tr(text.toUtf8().constData())) {
            a->trigger();
            hit = true;
        }
    // Closes the popup even without a match, which lets the waiting exec return.
    menu->close();
    return hit;
}
