// The library panel's context menus: a row's (save, reveal, apply, and the
// shared rename and delete) and a pack card's (rename, description, picture,
// reset, reveal, remove).
#include "extensions/store/LibraryPanel.h"

#include "ui/browser/library/FileFacts.h"
#include "ui/theme/KitUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidgetItem>
#include <QMenu>
#include <QStandardPaths>

namespace userlib {

// The dialogs sit in replaceable functions, returned by reference. The text asker returns nullopt
// on cancel, so that a confirmed empty text stays distinct from it; the picture asker returns an
// empty path on cancel.
LibraryPanel::Askers& LibraryPanel::askers()
{
    static Askers asks {
        [](QWidget* parent, const QString& title, const QString& label, const QString& text) -> std::optional<QString> {
            bool ok = false;
            const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
            return ok ? std::optional<QString>(answer) : std::nullopt;
        },
        [](QWidget* parent, const QString& title) {
            return QFileDialog::getOpenFileName(parent, title,
                                                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
        },
    };
    return asks;
}

// The default runner blocks until the menu closes and then schedules its deletion. A replacement
// takes over that deletion too; otherwise the menu lives on as a child of the panel.
std::function<void(QMenu*, const QPoint&)>& LibraryPanel::menuRunner()
{
    static std::function<void(QMenu*, const QPoint&)> run = [](QMenu* menu, const QPoint& at) {
        menu->exec(at);
        menu->deleteLater();
    };
    return run;
}

std::function<void(const QString&)>& LibraryPanel::revealer()
{
    static std::function<void(const QString&)> reveal = [](const QString& path) { shell::revealInExplorer(path); };
    return reveal;
}

// Copies a file into the library as kind 0, redraws, and reports the result through notify. A path
// that is not an existing file returns false without a message.
bool LibraryPanel::saveToLibrary(const QString& path, const QString& name)
{
    const QFileInfo source(path);
    if (!source.isFile())
        return false;
    // The copy keeps the source's suffix: MP3 data under ".wav" would not load.
    QString target = uniqueLibraryPath(0, name);
    const QString suffix = source.suffix().toLower();
    // For a target "Kick.wav" and a source ending in ".MP3", the target becomes "Kick.mp3", then
    // "Kick (2).mp3" and so on while the name is taken. The new suffix needs its own search for a
    // free name, since QFile::copy does not overwrite.
    if (!suffix.isEmpty() && !target.endsWith(QLatin1Char('.') + suffix)) {
        const QString base = QFileInfo(target).path() + QLatin1Char('/') + QFileInfo(target).completeBaseName();
        target = base + QLatin1Char('.') + suffix;
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = base + QStringLiteral(" (%1).").arg(n) + suffix;
    }
    const bool ok = QFile::copy(path, target);
    if (ok)
        redrawLibrary();
    if (notify)
        notify(ok ? QStringLiteral("Saved %1 to your library").arg(name)
                  : QStringLiteral("Could not save %1 to your library").arg(name));
    return ok;
}

// Builds the menu without showing it; the result is null when there is no row. The actions capture
// the Item by value, because a redraw clears the list and deletes the row while an action may
// still be using its data.
QMenu* LibraryPanel::itemMenu(QListWidgetItem* row)
{
    if (!row)
        return nullptr;
    const Item item = itemFromRow(row);
    const bool fromPack = row->data(FromPackRole).toBool();
    auto* menu = new QMenu(this);
    // Rows from a pack get no rename or delete, as those files belong to the pack's folder. Saving
    // a copy is offered for kind 0 except ".mvinst" files.
    if (fromPack) {
        if (item.kind == 0 && !item.path.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive))
            menu->addAction(QStringLiteral("Save to My Library"), this, [this, item] { saveToLibrary(item.path, item.name); });
        menu->addAction(QStringLiteral("Show in File Manager"), this, [item] { revealer()(item.path); });
        return menu;
    }
    if (item.kind == 3 && applyAutomationItem) {
        menu->addAction(QStringLiteral("Apply to the selected track"), this, [this, item] {
            if (applyAutomationItem)
                applyAutomationItem(item);
        });
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Rename..."), this,
                    [this, item] { renameLibraryItem(itemHost(), item.kind, item.name, item.path); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [item] { revealer()(item.path); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete from Library"), this,
                    [this, item] { deleteLibraryItem(itemHost(), item.name, item.path); });
    return menu;
}

void LibraryPanel::showItemMenu(const QPoint& position)
{
    // Both itemAt and the menu signal work in viewport coordinates, so the viewport, not the list,
    // maps the point to the screen.
    if (QMenu* menu = itemMenu(list->itemAt(position)))
        menuRunner()(menu, list->viewport()->mapToGlobal(position));
}

// Builds the menu for packs[n], or returns null when n is out of range. The pack and its overrides
// are copied, since redrawLibrary replaces the packs list and an index or reference would not
// survive it.
QMenu* LibraryPanel::packMenu(int n)
{
    if (n < 0 || n >= packs.size())
        return nullptr;
    const soundpacks::Pack pack = packs[n];
    const PackOverrides overrides = readPackOverrides(pack.key);
    auto* menu = new QMenu(this);
    // Writes the overrides, redraws, and reopens the pack that was showing.
    auto apply = [this, pack](const QString& name, const QString& description, const QString& cover) {
        const bool wasOpen = mode == 2;
        writePackOverrides(pack.key, name, description, cover);
        redrawLibrary();
        if (!wasOpen)
            return;
        // The pack is found again by key, because its index may differ after the rescan. If it is
        // gone, the panel goes home.
        for (int i = 0; i < packs.size(); ++i)
            if (packs[i].key == pack.key) {
                openLibraryPack(i);
                return;
            }
        goHome();
    };
    menu->addAction(QStringLiteral("Rename..."), this, [this, pack, overrides, apply] {
        const std::optional<QString> answer = askers().text(this, QStringLiteral("Rename pack"), QStringLiteral("Name:"), pack.name);
        // A blank name is refused, whereas the description below may be emptied. Each edit passes
        // on the two other overrides unchanged, because apply writes the three together.
        if (!answer || answer->trimmed().isEmpty())
            return;
        apply(answer->trimmed(), overrides.description, overrides.cover);
    });
    menu->addAction(QStringLiteral("Edit Description..."), this, [this, pack, overrides, apply] {
        const std::optional<QString> answer
            = askers().text(this, QStringLiteral("Pack description"), QStringLiteral("Description:"), pack.description);
        if (!answer)
            return;
        apply(overrides.name, answer->trimmed(), overrides.cover);
    });
    menu->addAction(QStringLiteral("Choose Picture..."), this, [this, pack, overrides, apply] {
        const QString file = askers().picture(this, QStringLiteral("Choose a picture for %1").arg(pack.name));
        if (file.isEmpty())
            return;
        const QString stored = storeCustomCover(pack.key, file);
        // An empty result means the picture was not stored; returning here leaves the existing
        // overrides as they were.
        if (stored.isEmpty()) {
            if (notify)
                notify(QStringLiteral("That picture could not be read."));
            return;
        }
        apply(overrides.name, overrides.description, stored);
    });
    // Offered only when at least one override exists. Passing three empty strings to apply clears
    // them.
    if (!overrides.name.isEmpty() || !overrides.description.isEmpty() || !overrides.cover.isEmpty())
        menu->addAction(QStringLiteral("Reset Name, Description and Picture"), this, [overrides, apply] {
            // Only a picture stored by the library is deleted, never a file elsewhere.
            if (!overrides.cover.isEmpty()) {
                const QString covers = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                       + QStringLiteral("/library-covers"));
                const QFileInfo cover(overrides.cover);
                if (QDir::cleanPath(cover.absolutePath()) == covers)
                    QFile::remove(cover.absoluteFilePath());
            }
            raiseCoverGeneration();
            apply(QString(), QString(), QString());
        });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Show in File Manager"), this, [pack] { revealer()(pack.path); });
    if (pack.removable)
        menu->addAction(QStringLiteral("Remove from Library"), this, [this, pack] {
            removeLibraryFolder(pack.path);
            // openPack is an index into the old list, so after the removal it could point at a
            // neighbouring pack. Leaving the pack view before the redraw avoids showing that one.
            if (mode == 2)
                mode = 0;
            redrawLibrary();
        });
    return menu;
}

void LibraryPanel::showPackMenu(int n, const QPoint& globalPosition)
{
    if (QMenu* menu = packMenu(n))
        menuRunner()(menu, globalPosition);
}

} // namespace userlib
