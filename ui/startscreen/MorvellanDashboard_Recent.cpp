// The start screen's recent projects: the refresh that feeds the shelf and
// the card list, the project card menu, rename, duplicate and the versions.

#include "ui/startscreen/MorvellanDashboard.h"

#include "app/core/SettingsStore.h"
#include "ui/startscreen/ProjectCards.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/ProjectVersions.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

namespace {

using startscreen::ts;

// Builds the recent projects views from the stored list and carries out what is chosen on a
// project card. refreshRecent() loads the list once and fills recentFiles, the card list and the
// shelf from it. showProjectMenu() runs the menu from makeProjectMenu() and passes the chosen
// number to runProjectMenuChoice(), which hands over to rename, duplicate, versions or the
// settings store. Changes to a project or to the list end in reloadRecent(), so the views are
// rebuilt rather than patched.
const QString kMetaDot = QStringLiteral("  \u00B7  ");

} // namespace

// Returns a reference to one shared function, so assigning to the result sets it for every
// dashboard. While it is empty, renameProject() shows its own input sheet.
MorvellanDashboard::NameAsker& MorvellanDashboard::nameAsker()
{
    static NameAsker asker;
    return asker;
}

// Shared in the same way as nameAsker(). Once set, it receives the rename and duplicate messages
// in place of a QMessageBox.
MorvellanDashboard::Messenger& MorvellanDashboard::messenger()
{
    static Messenger m;
    return m;
}

void MorvellanDashboard::refreshRecent()
{
    const RecentProjects::List list = RecentProjects::loadForStartScreen();
    recentFiles.clear();
    for (const RecentProject& e : list)
        recentFiles.append(e.path);
    if (recentList) {
        // Keeps clear() from reaching the selection handlers, which could change selectedPath in
        // the middle of a refresh.
        const QSignalBlocker block(recentList);
        recentList->clear();
    }
    if (recentNav)
        recentNav->setEnabled(true);
    initialSection = QStringLiteral("choose");
    if (list.isEmpty()) {
        if (emptyHint)
            emptyHint->setText(ts("Your recent projects will appear here."));
        if (recentShelf)
            recentShelf->setItems({});
        // showSection() selects heroPath when the recent page opens, so a path left from an
        // earlier list must not stay here.
        heroPath.clear();
        return;
    }
    if (emptyHint)
        emptyHint->clear();
    QList<recentshelf::Entry> entries;
    for (const RecentProject& e : list) {
        // Versions are looked up only for projects that are on disk; a missing one counts as
        // having none.
        const QList<versions::Entry> kept = e.exists ? versions::list(e.path) : QList<versions::Entry>();
        recentshelf::Entry s;
        s.path = e.path;
        // completeBaseName() cuts only the last suffix, so "Beat.v2.mrv" shows as "Beat.v2".
        s.name = e.name.isEmpty() ? QFileInfo(e.path).completeBaseName() : e.name;
        s.opened = e.opened;
        s.tempo = e.tempo;
        s.tracks = e.tracks;
        s.exists = e.exists;
        // The shelf gets only versions without a label, while the card's VersionsRole below counts
        // the whole list. With five kept and two labelled, the shelf has three and the card says
        // five.
        for (const versions::Entry& v : kept)
            if (v.label.isEmpty())
                s.versions.append(v);
        // The first of these versions that has a picture supplies it; the project's thumbnail is
        // the fallback.
        for (const versions::Entry& v : std::as_const(s.versions))
            if (!v.picture.isEmpty()) {
                s.picture = v.picture;
                break;
            }
        if (s.picture.isEmpty())
            s.picture = e.thumbnailPath;
        entries.append(s);
        if (!recentList)
            continue;
        auto* item = new QListWidgetItem(s.name);
        item->setData(projectcard::PathRole, e.path);
        item->setData(projectcard::NameRole, s.name);
        item->setData(projectcard::MetaRole, recentMetaLine(e.tempo, e.tracks, kMetaDot));
        item->setData(projectcard::TimeRole, uikit::relativeTimeText(e.opened));
        item->setData(projectcard::SketchRole, e.sketch);
        item->setData(projectcard::ExistsRole, e.exists);
        item->setData(projectcard::ThumbRole, e.thumbnailPath);
        item->setData(projectcard::CoverRole, e.coverPath);
        item->setData(projectcard::VersionsRole, static_cast<int>(kept.size()));
        item->setData(projectcard::PinnedRole, e.pinned);
        item->setSizeHint(QSize(372, 279));
        if (e.exists) {
            item->setToolTip(e.path);
        } else {
            // The card can no longer be selected, but itemAt() still finds it, so its context menu
            // keeps working for Pin and Remove.
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            item->setToolTip(
                ts("%1\n\nThis file is not on disk right now - the drive it lives on may be disconnected.").arg(e.path));
        }
        const QSignalBlocker block(recentList);
        // The list takes ownership of the item here and deletes it on the next clear().
        recentList->addItem(item);
    }
    CardPictures::prefetch(cardDelegate, recentList);
    if (recentShelf) {
        recentShelf->setItems(entries);
        // Read back after setItems(), because the shelf decides which project is the hero. The
        // text in the find box is then applied again, so a refresh does not drop the user's
        // filter.
        heroPath = recentShelf->heroPath();
        if (recentFind)
            applyRecentFilter(recentFind->text());
    }
}

void MorvellanDashboard::scrollShelfToTop()
{
    if (!shelfScroll)
        return;
    QScrollBar* bar = shelfScroll->verticalScrollBar();
    if (bar->value() == 0)
        return;
    auto* anim = new QVariantAnimation(this);
    anim->setProperty("morvellanNaturalMs", 420);
    // With panel animations switched off the duration is 0, and the bar jumps to the top below.
    anim->setDuration(uiprefs::current().animatePanels ? 420 : 0);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(0);
    // The animation belongs to the dashboard and could outlast the scroll bar, so each step checks
    // that the bar still exists.
    QPointer<QScrollBar> guard(bar);
    connect(anim, &QVariantAnimation::valueChanged, this, [guard](const QVariant& v) {
        if (guard)
            guard->setValue(v.toInt());
    });
    if (anim->duration() == 0) {
        bar->setValue(0);
        // This animation was not started, so DeleteWhenStopped would not free it.
        delete anim;
        return;
    }
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Builds the menu without showing it and returns null if the path is no longer in the stored list.
// The caller deletes the menu after use.
QMenu* MorvellanDashboard::makeProjectMenu(const QString& path)
{
    const RecentProjects::List list = RecentProjects::loadForStartScreen();
    // Points into list above, which therefore has to live until the menu is finished.
    const RecentProject* entry = nullptr;
    for (const RecentProject& e : list)
        if (samePath(e.path, path)) {
            entry = &e;
            break;
        }
    if (!entry)
        return nullptr;
    const bool present = entry->exists;
    const int count = present ? static_cast<int>(versions::list(path).size()) : 0;
    const QString open = currentWorkspaceProject ? currentWorkspaceProject() : QString();
    const bool isOpen = samePath(open, path);
    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    // Stores the choice number in the action, where showProjectMenu() reads it after the menu
    // closes.
    auto add = [&](const QString& text, int choice, bool enabled) {
        QAction* a = menu->addAction(text);
        a->setData(choice);
        a->setEnabled(enabled);
        return a;
    };
    add(ts("Open"), MenuOpen, present);
    // Three versions read "Open a Version... (3)"; with none the entry is shown without a number
    // and disabled.
    add(count > 0 ? ts("Open a Version... (%1)").arg(count) : ts("Open a Version..."), MenuOpenVersion,
        present && count > 0);
    menu->addSeparator();
    QAction* rename = add(ts("Rename..."), MenuRename, present && !isOpen);
    if (isOpen)
        rename->setToolTip(ts("This project is open. Rename it from the DAW with File > Save As."));
    add(ts("Duplicate"), MenuDuplicate, present);
    add(ts("Show in File Manager"), MenuReveal, present);
    // Stays enabled for a missing file, as Remove does, because both change only the stored list.
    add(entry->pinned ? ts("Unpin") : ts("Pin to Top"), MenuPin, true)->setProperty("pinned", entry->pinned);
    menu->addSeparator();
    add(ts("Remove from Recent"), MenuRemove, true)
        ->setToolTip(ts("Takes the card off this list. The project file is not touched."));
    return menu;
}

void MorvellanDashboard::showProjectMenu(const QString& path, const QPoint& globalPos, bool fromButton)
{
    QMenu* menu = makeProjectMenu(path);
    if (!menu)
        return;
    if (fromButton && cardDelegate) {
        // Marks the card's menu button, number 2 as in eventFilter(), as pressed while the menu is
        // open; it is reset once the menu closes.
        cardDelegate->pressedPath = path;
        cardDelegate->pressedButton = 2;
        recentList->viewport()->update();
    }
    QPointer<MorvellanDashboard> self(this);
    QAction* chosen = menu->exec(globalPos);
    // Read before the menu is deleted, since the action goes with it. A dismissed menu gives a
    // null action and so MenuNone, which runProjectMenuChoice() ignores.
    const int choice = chosen ? chosen->data().toInt() : MenuNone;
    delete menu;
    if (!self)
        return;
    if (cardDelegate) {
        cardDelegate->pressedPath.clear();
        cardDelegate->pressedButton = 0;
        recentList->viewport()->update();
    }
    runProjectMenuChoice(path, choice);
}

void MorvellanDashboard::runProjectMenuChoice(const QString& path, int choice)
{
    switch (choice) {
    case MenuOpen:
        selectFile(path);
        // selectFile() leaves pendingVersionPath alone. Without this line a version picked earlier
        // would go along with a plain open.
        pendingVersionPath.clear();
        Q_EMIT proceed();
        break;
    case MenuOpenVersion:
        showRecentVersions(path);
        break;
    case MenuRename:
        renameProject(path);
        break;
    case MenuDuplicate:
        duplicateProject(path);
        break;
    case MenuReveal:
        shell::revealInExplorer(path);
        break;
    case MenuPin: {
        // The state is read again from the stored list and then inverted, so the toggle does not
        // depend on what the menu showed.
        bool pinned = false;
        for (const RecentProject& e : RecentProjects::loadForStartScreen())
            if (samePath(e.path, path))
                pinned = e.pinned;
        if (auto store = app::openSettings())
            RecentProjects::setPinned(*store, path, !pinned);
        reloadRecent();
        break;
    }
    case MenuRemove:
        if (auto store = app::openSettings())
            RecentProjects::remove(*store, path);
        reloadRecent();
        break;
    default:
        break;
    }
}

void MorvellanDashboard::renameProject(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    auto tell = [this](const QString& text) {
        if (messenger())
            messenger()(this, ts("Rename Project"), text);
        else
            QMessageBox::warning(this, ts("Rename Project"), text, QMessageBox::Ok);
    };
    // A project that is open in the DAW is turned away before a name is asked for. The open path
    // is also passed on to projectfiles::renameProject().
    const QString open = currentWorkspaceProject ? currentWorkspaceProject() : QString();
    if (samePath(open, path)) {
        const QString text = ts("This project is open in the DAW. Use File > Save As there to give it a new name.");
        if (messenger())
            messenger()(this, ts("Rename Project"), text);
        else
            QMessageBox::information(this, ts("Rename Project"), text, QMessageBox::Ok);
        return;
    }
    const QString old = QFileInfo(path).completeBaseName();
    QString entered;
    if (nameAsker()) {
        entered = nameAsker()(this, old);
    } else {
        uisheet::detail::InputSheet sheet(this, ts("Rename Project"), ts("New name:"), SheetIconKind::Edit);
        auto* edit = new QLineEdit(old);
        edit->selectAll();
        edit->setInputMethodHints(Qt::ImhNone);
        sheet.addEditor(edit);
        if (sheet.exec() != QDialog::Accepted)
            return;
        entered = edit->text();
    }
    // Null means no answer and ends quietly. An empty but non-null name goes on to
    // projectfiles::renameProject().
    if (entered.isNull())
        return;
    const projectfiles::Outcome out = projectfiles::renameProject(path, entered, open);
    // A message is shown and ends the rename whatever the kind; a result that is not Done and has
    // no message ends it silently.
    if (!out.message.isEmpty()) {
        tell(out.message);
        return;
    }
    if (out.kind != projectfiles::Outcome::Done)
        return;
    // The selection has to follow the file, because reloadRecent() clears a selectedPath that no
    // longer exists on disk.
    if (samePath(selectedPath, path))
        selectedPath = out.path;
    reloadRecent();
}

void MorvellanDashboard::duplicateProject(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const projectfiles::Outcome out = projectfiles::duplicateProject(path);
    // Restored before the outcome is looked at, so a message box does not come up under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!out.message.isEmpty()) {
        if (messenger())
            messenger()(this, ts("Duplicate Project"), out.message);
        else
            QMessageBox::warning(this, ts("Duplicate Project"), out.message, QMessageBox::Ok);
        return;
    }
    if (out.kind == projectfiles::Outcome::Done)
        reloadRecent();
}

void MorvellanDashboard::showRecentVersions(const QString& path)
{
    const QList<versions::Entry> kept = versions::list(path);
    if (kept.isEmpty())
        return;
    // The card's rectangle in screen coordinates. It stays invalid if the card is not found or the
    // list is hidden, and the popup then opens at the mouse pointer with the card width of 372.
    QRect anchor;
    if (recentList) {
        for (int i = 0; i < recentList->count(); ++i) {
            QListWidgetItem* item = recentList->item(i);
            if (!samePath(item->data(projectcard::PathRole).toString(), path))
                continue;
            const QRect r = recentList->visualItemRect(item).adjusted(0, 0, -1, -1);
            if (r.isValid() && recentList->isVisible())
                anchor = QRect(recentList->viewport()->mapToGlobal(r.topLeft()), r.size());
            break;
        }
    }
    if (!anchor.isValid())
        anchor = QRect(QCursor::pos(), QSize(372, 1));
    if (cardDelegate) {
        // Tells the delegate which card has its versions open; onClosed below takes this back.
        cardDelegate->versionsPath = path;
        cardDelegate->versionsOpen = true;
        recentList->viewport()->update();
    }
    auto* popup = new recentversions::Popup(kept, 372, this);
    QPointer<MorvellanDashboard> self(this);
    popup->onClosed = [self] {
        if (!self || !self->cardDelegate)
            return;
        self->cardDelegate->versionsPath.clear();
        self->cardDelegate->versionsOpen = false;
        self->recentList->viewport()->update();
    };
    popup->onPick = [self, path](const versions::Entry& e) {
        if (!self)
            return;
        // The path is copied because the entry is only a reference into the caller's data. Opening
        // waits for the event loop, so proceed() is not emitted from within the popup's own pick
        // handling.
        const QString file = e.path;
        QTimer::singleShot(0, self.data(), [self, path, file] {
            if (self)
                self->openKeptVersion(path, file);
        });
    };
    popup->anchor = anchor;
    popup->place();
    popup->show();
    versionsPopup = popup;
}

void MorvellanDashboard::openKeptVersion(const QString& project, const QString& version)
{
    // Time can pass between listing the versions and picking one, so both files are checked again,
    // and the pick is dropped if either is gone.
    if (!QFileInfo(project).isFile() || !QFileInfo(version).isFile())
        return;
    selectFile(project);
    // Set after selectFile() and before the signal, so a slot on proceed() finds the project in
    // selectedPath and the version here.
    pendingVersionPath = version;
    Q_EMIT proceed();
}
