/*
 * Turns dropped patterns and sound files into library items and renames or deletes items on disk.
 * A drop is first screened by libraryAcceptsDrag; saveDroppedToLibrary then asks for a name and
 * option where needed and leaves the writing to the host's callbacks, while rename and delete work
 * on the files directly. Every question goes through the one shared set of askers, so replacing an
 * entry there changes it for all callers. Host callbacks may be unset, and each is checked before
 * it is called.
 */
#include "ui/browser/LibraryItemDialogs.h"

#include "model/media/AudioFiles.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace userlib {
namespace {

// The data under this format is the pattern's id as UTF-8 text, so whatever starts such a drag has
// to use the same format string and encoding.
const char* const kPatternFormat = "application/x-morvellan-pattern-id";

void status(const LibraryItemHost& host, const QString& message)
{
    if (host.onStatus)
        host.onStatus(message);
}

void reload(const LibraryItemHost& host)
{
    if (host.reload)
        host.reload();
}

bool inLibrary(const QString& path)
{
    // The added slash keeps a neighbour with a longer name out: with the library at C:/Lib,
    // C:/Lib2/a.wav does not match. Cleaning both sides first removes doubled separators and ".."
    // parts that would spoil the comparison.
    const QString folder = QDir::cleanPath(userLibraryFolder()) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(folder, Qt::CaseInsensitive);
}

} // namespace

QString libraryExtension(int kind)
{
    // The drop code below uses 1 for a pattern saved with its extras, 2 for notes only and 0 for
    // audio, which has no case of its own and takes the default.
    switch (kind) {
    case 1: return QStringLiteral("mvpat");
    case 2: return QStringLiteral("mvmid");
    case 3: return QStringLiteral("mvauto");
    default: return QStringLiteral("wav");
    }
}

QString libraryFilePathFor(int kind, const QString& name) { return uniqueLibraryPath(kind, name); }

LibraryItemAskers& libraryItemAskers()
{
    // Built on the first call and kept for the rest of the run; the reference lets a caller
    // replace single entries. The lambdas are matched to the members by position, so they must
    // follow the order of the struct: options, rename, confirm.
    static LibraryItemAskers askers {
        [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; },
        [](QWidget* parent, const QString& displayName) -> std::optional<QString> {
            uisheet::detail::InputSheet sheet(parent, QStringLiteral("Rename"), QStringLiteral("New name"),
                                              SheetIconKind::Edit);
            auto* edit = new QLineEdit(displayName);
            edit->setEchoMode(QLineEdit::Normal);
            edit->setInputMethodHints(Qt::ImhNone);
            edit->selectAll();
            sheet.addEditor(edit);
            // Cancelling gives no value, which is different from confirming an empty text. The
            // text is passed on untrimmed, and renameLibraryItem trims it.
            if (sheet.exec() != QDialog::Accepted)
                return std::nullopt;
            return edit->text();
        },
        [](QWidget* parent, const QString& title, const QString& text) {
            // No is the default button, so pressing Enter by reflex keeps the file.
            return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes;
        },
    };
    return askers;
}

// askLibraryItemOptions finds the edit and the check box by type alone, so the dialog must hold
// just one of each. A second one added here could be read in place of the right one.
QDialog* buildLibraryItemDialog(QWidget* parent, const QString& title, const QString& defaultName,
                                const QString& optionText, const QString& hint)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    auto* label = new QLabel(QStringLiteral("Name"), dialog);
    applyThemeTemplate(label, QStringLiteral("color: ${textSecondary}; font-size: 12px;"));
    layout->addWidget(label);
    auto* edit = new QLineEdit(defaultName, dialog);
    edit->selectAll();
    applyThemeTemplate(edit, QStringLiteral("QLineEdit { background: ${panelBgAlt}; color: ${textBright}; border: 1px "
                                            "solid ${border};  border-radius: 4px; padding: 6px 8px; font-size: 12px; "
                                            "}QLineEdit:focus { border-color: ${accent}; }"));
    layout->addWidget(edit);
    auto* option = new QCheckBox(optionText, dialog);
    option->setChecked(true);
    applyThemeTemplate(option, QStringLiteral("QCheckBox { color: ${textBright}; font-size: 12px; }"));
    layout->addWidget(option);
    if (!hint.isEmpty()) {
        auto* note = new QLabel(hint, dialog);
        note->setWordWrap(true);
        applyThemeTemplate(note, QStringLiteral("color: ${textMuted}; font-size: 11px;"));
        layout->addWidget(note);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

LibraryItemChoice askLibraryItemOptions(QWidget* parent, const QString& title, const QString& defaultName,
                                        const QString& optionText, const QString& hint)
{
    // The dialog has a parent, which would otherwise keep it until the parent itself goes. Owning
    // it here deletes it on every return.
    std::unique_ptr<QDialog> dialog(buildLibraryItemDialog(parent, title, defaultName, optionText, hint));
    LibraryItemChoice choice;
    // A cancelled dialog returns the default choice, in which includeExtras is true, so callers
    // have to look at `accepted` before anything else.
    if (!libraryItemAskers().runOptions(*dialog))
        return choice;
    choice.name = dialog->findChild<QLineEdit*>()->text().trimmed();
    choice.includeExtras = dialog->findChild<QCheckBox*>()->isChecked();
    // A name of blanks only is trimmed to nothing and then treated like a cancel.
    choice.accepted = !choice.name.isEmpty();
    return choice;
}

bool libraryAcceptsDrag(const QMimeData* mime)
{
    if (!mime)
        return false;
    // One local sound file is enough to accept a mixed drag; saveDroppedToLibrary skips the rest
    // one by one.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && media::isAudioFile(url.toLocalFile()))
            return true;
    return mime->hasFormat(QLatin1String(kPatternFormat));
}

void saveDroppedToLibrary(const QMimeData* mime, const LibraryItemHost& host)
{
    if (!mime)
        return;
    // The pattern format is tried first and this branch always returns, so URLs carried by the
    // same drag are ignored.
    if (mime->hasFormat(QLatin1String(kPatternFormat))) {
        const QString id = QString::fromUtf8(mime->data(QLatin1String(kPatternFormat)));
        if (id.isEmpty() || !host.savePattern)
            return;
        const LibraryItemChoice c = askLibraryItemOptions(
            host.parent, QStringLiteral("Save Pattern to Library"), id,
            QStringLiteral("Include associated plugins and FX chain"),
            QStringLiteral("Unchecked saves the MIDI notes only, so you can drop them onto any instrument later."));
        if (!c.accepted)
            return;
        // The box decides both the kind and the last argument of savePattern: checked gives kind 1
        // and notesOnly false, unchecked gives kind 2 and notesOnly true.
        const QString target = libraryFilePathFor(c.includeExtras ? 1 : 2, c.name);
        // This only picks the wording of the message. A pattern without an instrument is still
        // saved as kind 1 when the box is checked.
        const bool withInstrument = c.includeExtras && host.patternHasInstrument && host.patternHasInstrument(id);
        if (!host.savePattern(id, target, !c.includeExtras))
            return;
        reload(host);
        if (c.includeExtras && withInstrument)
            status(host, QStringLiteral("Saved preset %1 (with its instrument and FX)").arg(c.name));
        else if (c.includeExtras)
            status(host, QStringLiteral("Saved %1 - notes only: that pattern has no instrument assigned to save with it.")
                             .arg(c.name));
        else
            status(host, QStringLiteral("Saved MIDI %1 (notes only)").arg(c.name));
        return;
    }
    if (!mime->hasUrls())
        return;
    int count = 0;
    for (const QUrl& url : mime->urls()) {
        const QString path = url.toLocalFile();
        // toLocalFile gives an empty path for a URL that is not a local file, so web links are
        // passed over here.
        if (path.isEmpty() || !media::isAudioFile(path))
            continue;
        // Only the last suffix is cut off: "kick.v2.wav" is offered as "kick.v2".
        const QString base = QFileInfo(path).completeBaseName();
        // Checked before the question about edits, so a file already in the library is neither
        // asked about nor copied nor counted.
        if (inLibrary(path)) {
            status(host, QStringLiteral("%1 is already in your library").arg(base));
            continue;
        }
        if (host.isEditedClip && host.isEditedClip(path)) {
            const LibraryItemChoice c = askLibraryItemOptions(
                host.parent, QStringLiteral("Save Audio to Library"), base,
                QStringLiteral("Include associated modifications and FX chain"),
                QStringLiteral("This clip has been edited. Checked saves what you hear - the trim, stretch, pitch, gain "
                               "and effects rendered into the file. Unchecked saves the original, unedited sample."));
            // Cancelling skips this one file, and the remaining files of the drop are still
            // handled.
            if (!c.accepted)
                continue;
            if (c.includeExtras && host.renderEditedClip) {
                // The list is reloaded and the result reported here because the render callback is
                // only given a source and a target. saveToLibrary reports for itself, so its
                // branches just count.
                if (host.renderEditedClip(path, libraryFilePathFor(0, c.name))) {
                    reload(host);
                    ++count;
                    status(host, QStringLiteral("Saved %1 with its edits and FX").arg(c.name));
                } else {
                    status(host, QStringLiteral("Could not render %1 into the library.").arg(c.name));
                }
            } else if (host.saveToLibrary && host.saveToLibrary(path, c.name)) {
                ++count;
            }
            continue;
        }
        if (host.saveToLibrary && host.saveToLibrary(path, base))
            ++count;
    }
    // A single file has already had its own message. Of three files with one already in the
    // library, two are counted and the summary says "Saved 2 files to your library".
    if (count > 1)
        status(host, QStringLiteral("Saved %1 files to your library").arg(count));
}

bool renameLibraryItem(const LibraryItemHost& host, int kind, const QString& displayName, const QString& path)
{
    const std::optional<QString> answer = libraryItemAskers().rename(host.parent, displayName);
    if (!answer)
        return false;
    const QString text = answer->trimmed();
    // An unchanged name has to stop here: the item's own file would make that name count as taken,
    // and the item would end up with " (2)" added.
    if (text.isEmpty() || text == displayName)
        return false;
    // QFile::rename does not overwrite an existing file but fails, and the list is reloaded only
    // after a success.
    if (!QFile::rename(path, libraryFilePathFor(kind, text))) {
        status(host, QStringLiteral("Could not rename that item."));
        return false;
    }
    reload(host);
    return true;
}

bool deleteLibraryItem(const LibraryItemHost& host, const QString& displayName, const QString& path)
{
    if (!libraryItemAskers().confirm(
            host.parent, QStringLiteral("Delete from library?"),
            QStringLiteral("Permanently delete \"%1\" from your library? Projects already using it are unaffected.")
                .arg(displayName)))
        return false;
    // The file is removed for good and does not go to the system's trash, which is why the
    // question comes first. On failure the list is left as it is, since the item still exists.
    if (!QFile::remove(path)) {
        status(host, QStringLiteral("Could not delete that item."));
        return false;
    }
    reload(host);
    return true;
}

} // namespace userlib
