/*
 * Asks what to do with audio files that were never saved into a project. The constructor builds a
 * list of ticked rows that carry their paths as item data, and the buttons lead to methods that
 * read the ticks back from that list. Keeping, deleting and saving end in a shared closing step
 * that records the choice, while cancelling bypasses it. Copying happens inside the dialog, but
 * deletion is only confirmed and recorded here, so the opener has to act on the choice and the
 * ticked paths.
 */
#include "ui/mainwindow/project/UnsavedMediaDialog.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/startscreen/RecoveryDialog.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace genmedia {

namespace {

// The names after # must match the object names given to the widgets in the constructor; a renamed
// widget silently loses its style. The ${...} parts are filled in by expandThemeTemplate() before
// the sheet is applied.
const QString kSheet = QStringLiteral(
    "QDialog { background: ${panelBg}; }"
    "QLabel#UmTitle {  color: ${textBright}; font-size: 15px; font-weight: 600; background: transparent; }"
    "QLabel#UmBlurb {  color: ${textMuted}; font-size: 11px; background: transparent; }"
    "QLabel#UmWhere {  color: ${textMuted}; font-size: 11px; background: transparent; }"
    "QFrame#UmDivider { background: ${border}; border: none; }"
    "QListWidget#UmList {  background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: "
    "${radius.panel|8px};  color: ${textBright}; font-size: 12px; padding: 4px; }"
    "QListWidget#UmList::item { padding: 5px 4px; }"
    "QCheckBox#UmDontAsk { color: ${textMuted}; font-size: 11px; background: transparent; }"
    "QPushButton {  border-radius: ${radius.control|8px}; padding: 6px 16px; font-size: 12px; }"
    "QPushButton#UmGhost {  background: transparent; color: ${textMuted}; border: 1px solid ${border}; }"
    "QPushButton#UmGhost:hover { color: ${textBright}; border-color: ${borderActive}; }"
    "QPushButton#UmPrimary {  background: ${accent}; color: ${if controls.style=kit}${textOnAccent}${else}"
    "${panelBg}${end}; border: 1px solid ${accent};  font-weight: 600; }"
    "QPushButton#UmPrimary:hover { background: ${borderActive}; }"
    "QPushButton#UmDanger {  background: transparent; color: ${danger}; border: 1px solid ${danger}; }"
    "QPushButton#UmDanger:hover { background: ${dangerBg}; color: ${textBright}; }");

QString heading(int kind)
{
    switch (kind) {
    case AssetBin::Recording: return QStringLiteral("RECORDINGS");
    case AssetBin::Render: return QStringLiteral("BOUNCES");
    case AssetBin::Slice: return QStringLiteral("CHOPS AND SLICES");
    default: return QStringLiteral("OTHER");
    }
}

/** The folder's own name when free, else "<base>_N<suffix>". */
QString freeName(const QDir& folder, const QFileInfo& source)
{
    // With "take.wav" present the result is "take_1.wav", then "take_2.wav". The complete base
    // name keeps inner dots, so "a.b.wav" becomes "a.b_1.wav", and a file without a suffix gets no
    // trailing dot.
    QString name = source.fileName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    for (int n = 1; QFileInfo::exists(folder.filePath(name)); ++n)
        name = source.completeBaseName() + QStringLiteral("_%1").arg(n) + suffix;
    return folder.filePath(name);
}

} // namespace

QString tempFolderText(const QList<AssetBin::Entry>& entries)
{
    if (entries.isEmpty())
        return {};
    const QString first = QFileInfo(entries.first().path).absolutePath();
    for (const AssetBin::Entry& e : entries) {
        // One differing folder settles the wording, so the rest need not be looked at.
        if (QFileInfo(e.path).absolutePath() != first)
            return first + QStringLiteral("  (and other temporary folders)");
    }
    return first;
}

UnsavedMediaDialog::UnsavedMediaDialog(QWidget* parent, const QList<AssetBin::Entry>& entries)
    : QDialog(parent), m_entries(entries)
{
    setWindowTitle(QStringLiteral("Unsaved Audio"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);

    const int count = int(entries.size());
    auto* title = new QLabel(count == 1
                                 ? QStringLiteral("1 audio file was created this session and is not in a project")
                                 : QStringLiteral("%1 audio files were created this session and are not in a project")
                                       .arg(count),
                             this);
    title->setObjectName(QStringLiteral("UmTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);

    auto* blurb = new QLabel(QStringLiteral("Saving a project copies everything it uses into the project folder. These "
                                            "were never saved into one, so they are still sitting in a temporary "
                                            "folder that the system may clear."),
                             this);
    blurb->setObjectName(QStringLiteral("UmBlurb"));
    blurb->setWordWrap(true);
    layout->addWidget(blurb);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("UmDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("UmList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setMinimumHeight(190);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QLocale locale;
    for (int i = 0; i < count; ++i) {
        const AssetBin::Entry& e = entries[i];
        // A heading is added where the kind differs from the previous entry, so two recordings
        // followed by a bounce give two headings and five rows. Entries not sorted by kind would
        // repeat headings.
        if (i == 0 || e.kind != entries[i - 1].kind) {
            auto* head = new QListWidgetItem(heading(e.kind), m_list);
            // Without flags a heading can be neither ticked nor selected, and the role set next
            // lets checkedFiles() skip it.
            head->setFlags(Qt::NoItemFlags);
            head->setData(kHeadingRole, true);
            QFont bold = head->font();
            bold.setWeight(QFont::Bold);
            head->setFont(bold);
        }
        // The size is read from disk while the list is built, and a file that no longer exists
        // counts as 0 bytes. 1536 bytes are shown as 1.50 KiB in an English locale.
        const QString size = locale.formattedDataSize(QFileInfo(e.path).size(), 2, QLocale::DataSizeIecFormat);
        // Passing the three strings to one arg() call replaces them in a single pass, so a "%2"
        // inside a file name stays as it is.
        auto* row = new QListWidgetItem(
            QStringLiteral("%1      %2   -   %3").arg(e.name, size, e.added.toString(QStringLiteral("HH:mm:ss"))),
            m_list);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Files start ticked, so deleting or saving applies to the whole list unless the user
        // unticks some.
        row->setCheckState(Qt::Checked);
        // The row's text is for display; later steps take the path from this role.
        row->setData(kPathRole, e.path);
        row->setToolTip(QDir::toNativeSeparators(e.path));
    }
    layout->addWidget(m_list, 1);

    auto* where = new QLabel(this);
    where->setObjectName(QStringLiteral("UmWhere"));
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString folders = tempFolderText(entries);
    // Without entries the label is left blank instead of showing "Currently in:" with nothing
    // after it.
    if (!folders.isEmpty())
        where->setText(QStringLiteral("Currently in: %1").arg(QDir::toNativeSeparators(folders)));
    layout->addWidget(where);

    m_dontAsk = new QCheckBox(QStringLiteral("Always keep generated audio without asking"), this);
    m_dontAsk->setObjectName(QStringLiteral("UmDontAsk"));
    m_dontAsk->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_dontAsk);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* cancel = dialogButton(this, QStringLiteral("Cancel"), QStringLiteral("UmGhost"), 30);
    QPushButton* remove = dialogButton(this, QStringLiteral("Delete Checked"), QStringLiteral("UmDanger"), 30);
    QPushButton* keep = dialogButton(this, QStringLiteral("Keep Files"), QStringLiteral("UmGhost"), 30);
    QPushButton* save = dialogButton(this, QStringLiteral("Save Checked To..."), QStringLiteral("UmPrimary"), 30);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(keep);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // Cancel does not go through finish(), so the "always keep" box has no effect here. Closing
    // the window or pressing Escape also leaves the choice at its initial Cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_choice = Cancelled;
        reject();
    });
    connect(remove, &QPushButton::clicked, this, [this] { deleteChecked(); });
    connect(keep, &QPushButton::clicked, this, [this] { keepFiles(); });
    connect(save, &QPushButton::clicked, this, [this] { saveCheckedTo(); });

    setStyleSheet(expandThemeTemplate(kSheet));
    setMinimumWidth(620);
    // Sizing comes after the style sheet because its fonts and padding change the space the
    // widgets need.
    adjustSize();
}

QStringList UnsavedMediaDialog::checkedFiles() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        // File rows never set the heading role, and its missing value reads as false.
        if (!item->data(kHeadingRole).toBool() && item->checkState() == Qt::Checked)
            out << item->data(kPathRole).toString();
    }
    return out;
}

int UnsavedMediaDialog::runBox(QMessageBox& box)
{
    // When the hook is set there is no modal loop: it must finish the box itself, for instance
    // with done(), because the result is read as soon as it returns.
    if (boxShown) {
        boxShown(&box);
        return box.result();
    }
    return box.exec();
}

QStringList UnsavedMediaDialog::checkedOrSay(const QString& forWhat)
{
    const QStringList checked = checkedFiles();
    // The user has already been told when the empty list is returned, so callers just stop.
    // "delete" gives "Tick the files you want to delete first."
    if (checked.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Nothing Checked"),
                        QStringLiteral("Tick the files you want to %1 first.").arg(forWhat), QMessageBox::Ok, this);
        runBox(box);
    }
    return checked;
}

void UnsavedMediaDialog::finish(Choice choice)
{
    // The choice is stored before accept(), so code that reacts to the dialog closing already
    // reads the right value.
    m_choice = choice;
    rememberKeep();
    accept();
}

void UnsavedMediaDialog::keepFiles()
{
    // The ticks play no part in keeping: it applies to the files as a whole.
    finish(Keep);
}

void UnsavedMediaDialog::deleteChecked()
{
    const QStringList checked = checkedOrSay(QStringLiteral("delete"));
    if (checked.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete Audio Files"),
                    QStringLiteral("Permanently delete %1 audio file(s)?\n\nThis cannot be undone.").arg(checked.size()),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Pressing Enter without thinking must not confirm a deletion that cannot be undone.
    box.setDefaultButton(QMessageBox::No);
    // Anything but Yes, including closing the box, returns to the dialog with the ticks unchanged.
    if (runBox(box) != QMessageBox::Yes)
        return;
    // No file has been removed at this point; the class only reports Delete, and checkedFiles()
    // still gives the confirmed paths.
    finish(Delete);
}

void UnsavedMediaDialog::saveCheckedTo()
{
    const QStringList checked = checkedOrSay(QStringLiteral("save"));
    if (checked.isEmpty())
        return;
    const QString folder = folderChooser
        ? folderChooser()
        : QFileDialog::getExistingDirectory(this, QStringLiteral("Save Audio Files To"),
                                            QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    // An empty path means the folder choice was cancelled, so the dialog stays open for another
    // decision.
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    QStringList failed;
    for (const QString& path : checked) {
        const QFileInfo source(path);
        // The free name is looked up on disk per file, after the previous copy was made, so two
        // ticked files both called "take.wav" arrive as "take.wav" and "take_1.wav". QFile::copy()
        // does not overwrite, so a name taken in between counts as a failure. A folder that has
        // vanished makes the remaining files fail too.
        if (!dir.exists() || !QFile::copy(path, freeName(dir, source)))
            failed << source.fileName();
    }
    // One failure is enough to stay open: with three files ticked and one not copied, the box says
    // "1 of 3" and finish() is not reached. Copies that succeeded remain in the chosen folder.
    if (!failed.isEmpty()) {
        // The originals stay and so does the question: nothing is lost by leaving.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Some Files Were Not Saved"),
                        QStringLiteral("%1 of %2 could not be copied:\n\n%3\n\nThe originals have been left where they are.")
                            .arg(failed.size())
                            .arg(checked.size())
                            .arg(failed.join(QLatin1Char('\n'))),
                        QMessageBox::Ok, this);
        runBox(box);
        return;
    }
    finish(SavedTo);
}

void UnsavedMediaDialog::rememberKeep()
{
    if (!m_dontAsk->isChecked())
        return;
    // If the settings cannot be opened the policy is simply not stored, and finish() still closes
    // the dialog.
    if (auto store = app::openSettings())
        store->setValue(settingskey::unsavedMediaPolicy, QStringLiteral("keep"));
}

} // namespace genmedia
