/*
 * Lists a project's missing audio files and lets the user point to them before the project opens.
 * The dialog works on its own copy of the items, where an empty found path means still missing.
 * Row buttons, the folder search and drops all write found paths into that list and then call
 * refresh, which rebuilds the row order, the texts and the table. Since found items sink to the
 * bottom, a table row is not an item index and has to be translated through m_rows. The member
 * searchFolder remembers where the next file or folder dialog starts.
 */
#include "ui/mainwindow/project/MissingAudioDialog.h"

#include "model/WinPath.h"
#include "ui/shared/PadMedia.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace missingmedia {

namespace {

// The ${...} parts are filled in by expandThemeTemplate before Qt sees the sheet. The #MM names
// have to match the object names set in the constructor and in refresh, or the rule has no effect.
const char* const kSheet =
    "QDialog { background: ${panelBg}; }"
    "QLabel#MMTitle { color: ${textBright}; font-size: 16px; font-weight: 500; background: transparent; }"
    "QLabel#MMSub   { color: ${textStandard}; font-size: 12px; background: transparent; }"
    "QLabel#MMHint  { color: ${textMuted}; font-size: 11px; background: transparent; }"
    "QTableWidget#MMTable { background: ${surfaceRaised}; border: 1px solid ${border};  border-radius: "
    "${radius.panel|8px}; color: ${textStandard}; font-size: 12px; }"
    "QTableWidget#MMTable::item { padding: 4px 8px; border-bottom: 1px solid ${borderSubtle}; }"
    "QHeaderView::section { background: ${panelBgAlt}; color: ${textMuted}; border: none;  padding: 5px 8px; "
    "font-size: 11px; }"
    "QPushButton#MMRowButton { background: transparent; color: ${textStandard};  border: 1px solid ${border}; "
    "border-radius: ${radius.control|6px}; padding: 3px 10px; font-size: 11px; margin: 2px 6px; }"
    "QPushButton#MMRowButton:hover { border-color: ${if controls.style=kit}${borderActive}${else}${accent}${end}; "
    "color: ${textBright}; }"
    "QPushButton#MMSecondary { background: transparent; color: ${textStandard};  border: 1px solid ${border}; "
    "border-radius: ${radius.control|8px}; padding: 7px 14px; font-size: 12px; }"
    "QPushButton#MMSecondary:hover { border-color: ${borderActive}; color: ${textBright}; }"
    "QPushButton#MMPrimary { background: ${buttonBg}; color: ${textActive};  border: 1px solid ${accent}; "
    "border-radius: ${radius.control|8px}; padding: 7px 16px; font-size: 12px; }"
    "QPushButton#MMPrimary:hover { background: ${hoverBg}; }";

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

/** The folder of a stored path as text: a path written on Windows is no path here. */
QString storedFolderText(const QString& path)
{
    if (!winpath::isWindowsAbsolute(path))
        return folderOf(path);
    // Both separators are looked for, since a Windows path may mix them: in "C:\Audio\kick.wav"
    // the last one is at 8, which leaves "C:\Audio". Without a usable separator the whole text is
    // shown.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut > 0 ? path.left(cut) : path;
}

// The English plural ending: nothing for 1, "s" for any other count, 0 included.
QString plural(qsizetype n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

} // namespace

Dialog::Dialog(const QList<Item>& items, const QString& projectName, QWidget* parent)
    : QDialog(parent), m_items(items)
{
    setWindowTitle(QStringLiteral("Missing Audio"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("MMTitle"));
    layout->addWidget(m_title);

    auto* sub = new QLabel(
        QStringLiteral("\"%1\" uses audio that is not where it was saved. It may have been moved or renamed, or the "
                       "project was sent without its Audio folder. Find the files below, or open the project "
                       "without them - their clips keep their place and stay silent until the audio is found.")
            .arg(projectName),
        this);
    sub->setObjectName(QStringLiteral("MMSub"));
    sub->setWordWrap(true);
    layout->addWidget(sub);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("MMTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("File"), QStringLiteral("Used by"), QStringLiteral("Location"), QString()});
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The location takes the width the other columns leave, as it holds the longest texts.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The row buttons are cell widgets, which the header does not measure: sized in refresh.
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    m_table->setMinimumHeight(220);
    layout->addWidget(m_table, 1);

    auto* hint = new QLabel(QStringLiteral("Tip: drop files or a folder anywhere on this window. Drop a single file "
                                           "onto a row to use it for that entry even if its name has changed. "
                                           "Finding one file also finds any others sitting in the same folder."),
                            this);
    hint->setObjectName(QStringLiteral("MMHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* search = new QPushButton(QStringLiteral("Search a Folder..."), this);
    search->setObjectName(QStringLiteral("MMSecondary"));
    connect(search, &QPushButton::clicked, this, &Dialog::searchChosenFolder);
    buttons->addWidget(search);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("MMSecondary"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("MMPrimary"));
    m_primary->setDefault(true);
    // Accepting does not depend on how many files were found; the caller reads the result from
    // items(), where the rest still have an empty found path.
    connect(m_primary, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_primary);
    layout->addLayout(buttons);

    // Dialogs start in the first stored folder that still exists on this machine, or in the home
    // folder when none does.
    searchFolder = QDir::homePath();
    for (const Item& item : std::as_const(m_items)) {
        if (QFileInfo(folderOf(item.path)).isDir()) {
            searchFolder = folderOf(item.path);
            break;
        }
    }

    // The sheet has to be set before refresh, which measures the row buttons in their final style.
    // The labels, table and primary button must exist by then too.
    setStyleSheet(expandThemeTemplate(QString::fromLatin1(kSheet)));
    refresh();
    resize(860, 470);
}

// Safe to call after each change to the items, as it derives everything from them. With item 0
// found and items 1 and 2 missing, m_rows becomes 1, 2, 0 and the title counts 2 files.
void Dialog::refresh()
{
    m_rows.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].found.isEmpty())
            m_rows.append(i);
    // Taken between the two loops, while m_rows holds just the missing items.
    const qsizetype missing = m_rows.size();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (!m_items[i].found.isEmpty())
            m_rows.append(i);

    if (missing == 0) {
        m_title->setText(QStringLiteral("All missing audio has been found"));
        m_primary->setText(QStringLiteral("Open Project"));
    } else {
        m_title->setText(QStringLiteral("%1 audio file%2 could not be found").arg(missing).arg(plural(missing)));
        m_primary->setText(QStringLiteral("Open Without %1 File%2").arg(missing).arg(plural(missing)));
    }

    const ThemePalette& palette = currentPalette();
    // The number of items does not change, so after the first call this keeps the rows and the
    // buttons in them.
    m_table->setRowCount(int(m_rows.size()));
    int buttonWidth = 0;
    int buttonHeight = 0;
    for (int row = 0; row < m_rows.size(); ++row) {
        const qsizetype index = m_rows[row];
        const Item& item = m_items[index];
        const bool found = !item.found.isEmpty();

        auto* file = new QTableWidgetItem((found ? QStringLiteral("\u2713  ") : QStringLiteral("\u2022  ")) +
                                          item.fileName);
        file->setForeground(palette[found ? PaletteRole::accent : PaletteRole::textBright]);
        file->setToolTip(item.path);
        // The table owns the cell items and deletes the one it replaces, so new ones can be set on
        // each refresh.
        m_table->setItem(row, 0, file);

        auto* users = new QTableWidgetItem(item.usedBy.join(QStringLiteral(", ")));
        users->setForeground(palette[PaletteRole::textMuted]);
        m_table->setItem(row, 1, users);

        const QString where = found ? QStringLiteral("Found: ") + item.found
                                    : QStringLiteral("Was in: ") + storedFolderText(item.path);
        auto* location = new QTableWidgetItem(where);
        location->setForeground(palette[found ? PaletteRole::textStandard : PaletteRole::textMuted]);
        location->setToolTip(found ? item.found : storedFolderText(item.path));
        m_table->setItem(row, 2, location);

        // Row buttons are kept across refreshes; each knows its item by a property.
        auto* button = qobject_cast<QPushButton*>(m_table->cellWidget(row, 3));
        if (!button) {
            button = new QPushButton;
            button->setObjectName(QStringLiteral("MMRowButton"));
            button->setCursor(Qt::PointingHandCursor);
            // The click reads the item index from the button at that moment. Capturing the index
            // instead would go stale as soon as a refresh reorders the rows.
            connect(button, &QPushButton::clicked, this,
                    [this, button] { locateRow(button->property("missingItem").toLongLong()); });
            m_table->setCellWidget(row, 3, button);
        }
        button->setText(found ? QStringLiteral("Change...") : QStringLiteral("Locate..."));
        button->setProperty("missingItem", qlonglong(index));
        // Applies the style sheet now; otherwise sizeHint could measure the button without its
        // padding and font.
        button->ensurePolished();
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
        buttonHeight = std::max(buttonHeight, button->sizeHint().height());
    }
    // Sized to the widest button plus 16, at least 90: a hint of 60 gives 90, one of 100 gives
    // 116. Row height follows the same way with 4 and 30, and is left alone when there are no
    // rows.
    m_table->horizontalHeader()->resizeSection(3, std::max(buttonWidth + 16, 90));
    if (buttonHeight > 0)
        m_table->verticalHeader()->setDefaultSectionSize(std::max(buttonHeight + 4, 30));
}

// Takes an item index, not a table row. An index outside the list or a cancelled dialog changes
// nothing.
void Dialog::locateRow(qsizetype index)
{
    if (index < 0 || index >= m_items.size())
        return;
    const Item& item = m_items[index];
    // An item already found opens at its current file's folder, so "Change..." starts next to it.
    const QString start = item.found.isEmpty() ? searchFolder : folderOf(item.found);
    // The first filter shows just files with the missing name, then come media files and all
    // files. Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    const QString filter =
        QStringLiteral("%1 (%1);;%2;;All Files (*)").arg(item.fileName, media::fileDialogMediaFilter());
    const QString title = QStringLiteral("Locate %1").arg(item.fileName);
    const QString chosen =
        chooseFile ? chooseFile(title, start, filter) : QFileDialog::getOpenFileName(this, title, start, filter);
    if (!chosen.isEmpty())
        assignFile(index, chosen);
}

void Dialog::assignFile(qsizetype index, const QString& path)
{
    if (index < 0 || index >= m_items.size() || path.isEmpty())
        return;
    // Replaces an earlier find as well; the file's name is not compared, so a renamed file can be
    // used.
    m_items[index].found = QDir::cleanPath(path);
    searchFolder = folderOf(path);
    // The namespace is spelled out because the member searchFolder hides the function of that
    // name. False keeps the search to this folder, true includes its subfolders.
    missingmedia::searchFolder(m_items, searchFolder, false);
    refresh();
}

void Dialog::searchChosenFolder()
{
    const QString title = QStringLiteral("Search a folder for the missing audio");
    const QString chosen =
        chooseFolder ? chooseFolder(title, searchFolder) : QFileDialog::getExistingDirectory(this, title, searchFolder);
    if (chosen.isEmpty())
        return;
    searchFolder = chosen;
    missingmedia::searchFolder(m_items, chosen, true);
    refresh();
}

void Dialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URLs are let in here; dropEvent sorts out which of them are local files or folders.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Dialog::dropEvent(QDropEvent* event)
{
    QStringList folders;
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            folders.append(info.absoluteFilePath());
        else if (info.exists())
            files.append(info.absoluteFilePath());
    }
    // Web links and paths that do not exist were skipped above; if nothing remains, the drop is
    // not accepted.
    if (folders.isEmpty() && files.isEmpty())
        return;
    event->acceptProposedAction();

    // The drop position is relative to the dialog while rowAt expects viewport coordinates. Drops
    // on the header or outside the table leave the row at -1, as rowAt does below the last row.
    const QPoint inViewport = m_table->viewport()->mapFrom(this, event->position().toPoint());
    int targetRow = -1;
    if (m_table->viewport()->rect().contains(inViewport))
        targetRow = m_table->rowAt(inViewport.y());

    // One file on a row is a deliberate choice for that entry, so it is assigned whatever its
    // name. Several files, or a folder among them, go through matching by name instead.
    if (files.size() == 1 && folders.isEmpty() && targetRow >= 0 && targetRow < m_rows.size()) {
        assignFile(m_rows[targetRow], files.front());
        return;
    }
    for (const QString& file : std::as_const(files)) {
        const QString name = QFileInfo(file).fileName();
        bool matched = false;
        // Fills each missing item of that name, ignoring case, so two entries named "Kick.wav"
        // from different folders both take a dropped "kick.wav". Items already found are left as
        // they are.
        for (Item& item : m_items) {
            if (item.found.isEmpty() && item.fileName.compare(name, Qt::CaseInsensitive) == 0) {
                item.found = QDir::cleanPath(file);
                matched = true;
            }
        }
        // The folder is searched even when the dropped file itself matched nothing, but just a
        // match moves the starting folder for later dialogs.
        missingmedia::searchFolder(m_items, folderOf(file), false);
        if (matched)
            searchFolder = folderOf(file);
    }
    for (const QString& folder : std::as_const(folders)) {
        missingmedia::searchFolder(m_items, folder, true);
        // With several folders dropped, the last one becomes the starting folder.
        searchFolder = folder;
    }
    // One refresh for the whole drop: m_rows stays in its old order until here.
    refresh();
}

} // namespace missingmedia
