// The Experimental page and the Extension Console page.

#include "ui/plugins/StretchPlatform.h"
#include "ui/settings/ExperimentalSwitch.h"
#include "app/core/SettingsStore.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/skin/SkinScriptSide.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives the untranslated level name that goes into exported text; the rows on screen use tr()
// instead. A value other than 1 or 2 falls through to "Info", the same fallback refreshConsole
// uses.
QString levelWord(int level)
{
    return level == 1 ? QStringLiteral("Warning") : level == 2 ? QStringLiteral("Error") : QStringLiteral("Info");
}

// Builds the identity by which refreshConsole finds its place again after old entries have dropped
// off. The two numbers go in first; source and message then go in through one two-argument arg()
// call, so a "%4" inside a source is kept as text and not filled in with the message.
QString entryKey(const skinparts::ConsoleEntry& e)
{
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4").arg(e.timeMs).arg(e.level).arg(e.source, e.message);
}

// Holds -1 until the setting is first read, then 0 or 1. It is returned by reference so that the
// getter and the setter below write the same variable.
int& stretchCache()
{
    static int cached = -1;
    return cached;
}

} // namespace

bool pluginStretchEnabled()
{
    // Only a negative cache leads to the settings store. A missing key counts as false, so the
    // cache becomes 0 and later calls skip the store.
    if (stretchCache() < 0)
        stretchCache() = app::openSettings()
                             ->value(QStringLiteral("experimental/stretchPluginWindows"), false)
                             .toBool();
    return stretchCache() == 1;
}

void setStretchPluginWindows(bool on)
{
    app::openSettings()
        ->setValue(QStringLiteral("experimental/stretchPluginWindows"), on);
    // Without this line a value cached earlier would keep being returned until restart. It also
    // fills a cache that was never read, so the next query does not open the settings.
    stretchCache() = on ? 1 : 0;
}

QWidget* SettingsDialog::buildExperimentalPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Experimental"),
                                         tr("Features that are still being tried. Each one is off until you switch it "
                                            "on here, and switching it off puts everything back as it was."));
    QVBoxLayout* column = makeColumn(8);
    // The box gets its stored state here, before toggled is connected further down, so building
    // the page does not write the setting back.
    auto* stretch = makeCheck(tr("Resize any plug-in window by dragging its corner"), pluginStretchEnabled());
    column->addWidget(stretch);
    column->addWidget(makeHint(
        tr("A size strip appears under the plug-in. Drag its corner and the plug-in snaps between fixed sizes, from 50% "
           "to 200%, or pick one from the size button. The plug-in keeps its own size and resolution: Morvellan draws a "
           "picture of it bigger or smaller and passes your clicks on to it. Each plug-in remembers the size you "
           "choose.")));
    column->addWidget(makeHint(
        tr("Made bigger, a plug-in looks softer. A few plug-ins read the mouse in their own way, so a knob drag can land "
           "in the wrong place while they are resized; set those back to 100%. Plug-ins running in a separate process, "
           "which includes every VST2, are not resized.")));
    column->addWidget(makeHint(
        tr("Morvellan's own plug-ins are drawn at the new size, as sharp as at 100%. Most keep their shape and grow or "
           "shrink as a whole; a few whose display gains from the room, like the Dynamic EQ, lay themselves out at any "
           "width and height instead.")));
    // The extra hint appears only where DWM thumbnails are missing; the switch itself stays usable
    // there.
    if (!pluginui::dwmThumbnailsAvailable())
        column->addWidget(makeHint(tr("On this system only Morvellan's own plug-ins can be resized for now.")));
    connect(stretch, &QCheckBox::toggled, this, [](bool on) { setStretchPluginWindows(on); });
    layout->addWidget(makeGroup(tr("Plug-in windows"), column));
    layout->addStretch(1);
    return page;
}

// Builds the widgets and leaves filling them to refreshConsole, which a timer calls repeatedly.
// Three members carry the state between calls: the number of entries gone through, the key of the
// last one, and the filter's current choice.
QWidget* SettingsDialog::buildConsolePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Extension Console"),
                                         tr("Output, errors and deprecation warnings from installed extensions, "
                                            "attributed to the package that produced them."));
    consoleFilter = new QComboBox;
    // The empty data is what refreshConsole takes to mean "no filter". Packages are added below
    // this item as their first entries turn up.
    consoleFilter->addItem(tr("All packages"), QString());
    consoleTree = new QTreeWidget;
    consoleTree->setColumnCount(3);
    consoleTree->setHeaderLabels({tr("Package"), tr("Level"), tr("Message")});
    consoleTree->setRootIsDecorated(false);
    // Wrapped messages give rows different heights, so the tree must measure each row and not
    // reuse the height of the first.
    consoleTree->setUniformRowHeights(false);
    consoleTree->setWordWrap(true);
    consoleTree->setTextElideMode(Qt::ElideNone);
    consoleTree->setMinimumHeight(220);
    consoleTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    consoleTree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    consoleTree->header()->resizeSection(0, 190);
    consoleTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    consoleTree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    consoleDetail = new QPlainTextEdit;
    consoleDetail->setReadOnly(true);
    consoleDetail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    consoleDetail->setMinimumHeight(90);
    consoleDetail->setMaximumHeight(160);
    consoleDetail->setPlaceholderText(tr("Select a line above to read it in full here."));
    // The detail box shows the original message kept under UserRole, line breaks included, not the
    // flattened text of the column. The current item is null when the tree empties, which blanks
    // the box.
    connect(consoleTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        consoleDetail->setPlainText(current ? current->data(2, Qt::UserRole).toString() : QString());
    });
    auto* copy = new QAction(tr("Copy"), consoleTree);
    copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to when the tree itself has focus, so it does not compete with copying a
    // selection from the detail box.
    copy->setShortcutContext(Qt::WidgetShortcut);
    consoleTree->addAction(copy);
    consoleTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, [this] {
        const QList<QTreeWidgetItem*> rows = consoleTree->selectedItems();
        // With nothing selected the clipboard keeps what it had and is not overwritten with an
        // empty string.
        if (rows.isEmpty())
            return;
        QStringList lines;
        for (QTreeWidgetItem* row : rows)
            lines << QStringLiteral("%1\t%2\t%3").arg(row->text(0), row->text(1), row->data(2, Qt::UserRole).toString());
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new QLabel(tr("Show:")));
    row->addWidget(consoleFilter);
    row->addStretch(1);
    auto* copyAll = new QPushButton(tr("Copy All"));
    auto* save = new QPushButton(tr("Save..."));
    auto* clear = new QPushButton(tr("Clear"));
    for (QPushButton* b : {copyAll, save, clear}) {
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
    }
    connect(copyAll, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(consoleAsText()); });
    connect(save, &QPushButton::clicked, this, &SettingsDialog::saveConsoleToFile);
    // Empties the shared log as well as the view. Count and last key are reset with it, so the
    // next refresh starts at entry 0 with an empty tree. Package names already in the filter stay.
    connect(clear, &QPushButton::clicked, this, [this] {
        skinparts::console().entries.clear();
        consoleShownCount = 0;
        consoleLastSeen.clear();
        consoleTree->clear();
        consoleDetail->clear();
    });
    // Entries hidden by the old filter were still counted as gone through, so a new choice has to
    // forget the position and read the whole log again. Connecting after the first item was added
    // keeps that insertion from triggering this handler.
    connect(consoleFilter, &QComboBox::currentIndexChanged, this, [this] {
        consoleShownCount = 0;
        consoleLastSeen.clear();
        consoleTree->clear();
        consoleDetail->clear();
        refreshConsole();
    });

    auto* column = new QVBoxLayout;
    column->setContentsMargins(4, 8, 4, 4);
    column->setSpacing(10);
    column->addLayout(row);
    column->addWidget(consoleTree, 1);
    column->addWidget(consoleDetail);
    layout->addWidget(makeGroup(tr("Output"), column), 1);
    auto* status = new QLabel(
        skinparts::scriptingEnabled()
            ? tr("Scripting is on. To run with no extension code at all, hold Shift while Morvellan starts (safe mode), "
                 "or set the environment variable MORVELLAN_EXTENSIONS=0.")
            : tr("Scripting is switched off in this session (MORVELLAN_EXTENSIONS=0), so no extension code runs at all. "
                 "Remove that variable and restart to switch it back on."));
    status->setObjectName(QStringLiteral("Hint"));
    status->setWordWrap(true);
    layout->addWidget(status);
    // The page owns the timer, so polling ends when the page is destroyed. New output shows up at
    // the next 400 ms tick; the direct call below fills the page without waiting for the first
    // one.
    auto* timer = new QTimer(page);
    timer->setInterval(400);
    connect(timer, &QTimer::timeout, this, &SettingsDialog::refreshConsole);
    timer->start();
    refreshConsole();
    return page;
}

// Appends only what was logged since the last call, so existing rows, their selection and the
// filter list survive each tick.
void SettingsDialog::refreshConsole()
{
    if (!consoleTree)
        return;
    // Works on a copy, so indexes and n stay consistent for the whole pass; QList shares its data,
    // which keeps the copy cheap.
    const QList<skinparts::ConsoleEntry> entries = skinparts::console().entries;
    const int n = int(entries.size());
    // Fewer entries than were already gone through means the log was emptied or cut elsewhere, so
    // the rows are stale and the view starts over.
    if (n < consoleShownCount) {
        consoleTree->clear();
        consoleShownCount = 0;
        consoleLastSeen.clear();
    }
    // At the host's limit the count stays put while old entries drop off:
    // the new ones follow the last entry this page went through.
    int first = consoleShownCount;
    // Searches backwards because the last seen entry is usually near the end. With 500 entries
    // before and after, and the key now at index 497, first becomes 498 and two rows are added. If
    // the key has dropped out altogether, first stays 0 and all n entries count as new.
    if (!consoleLastSeen.isEmpty()) {
        first = 0;
        for (int i = n - 1; i >= 0; --i)
            if (entryKey(entries[i]) == consoleLastSeen) {
                first = i + 1;
                break;
            }
    }
    // Returning here on a quiet tick also skips the scroll at the end, so a user reading older
    // rows is not pulled down every 400 ms.
    if (first >= n) {
        consoleShownCount = n;
        return;
    }
    const QString filter = consoleFilter ? consoleFilter->currentData().toString() : QString();
    const ThemePalette& palette = currentPalette();
    for (int i = first; i < n; ++i) {
        const skinparts::ConsoleEntry& e = entries[i];
        // Runs before the filter test, so a package becomes selectable even while its entries are
        // hidden. Signals are blocked during the insertion because the filter's handler clears the
        // tree and calls this method again, which must not happen in mid-loop.
        if (consoleFilter && consoleFilter->findData(e.source) < 0) {
            const QSignalBlocker quiet(consoleFilter);
            consoleFilter->addItem(e.source, e.source);
        }
        if (!filter.isEmpty() && filter != e.source)
            continue;
        // Passing the tree as parent appends the row and gives the tree ownership of it.
        auto* item = new QTreeWidgetItem(consoleTree);
        item->setText(0, e.source);
        if (e.level == 1) {
            item->setText(1, tr("Warning"));
            item->setForeground(1, palette[PaletteRole::warning]);
        } else if (e.level == 2) {
            item->setText(1, tr("Error"));
            item->setForeground(1, palette[PaletteRole::danger]);
            item->setForeground(2, palette[PaletteRole::danger]);
        } else {
            item->setText(1, tr("Info"));
            item->setForeground(1, palette[PaletteRole::textMuted]);
        }
        // Flattens the message for its column: "a\n\tb" becomes "a |  b" and simplified() then
        // leaves "a | b". Line breaks must be replaced before simplified(), which would otherwise
        // turn them into plain spaces and lose the mark.
        QString line = e.message;
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
        item->setText(2, line.simplified());
        item->setData(2, Qt::UserRole, e.message);
        item->setToolTip(2, e.message);
    }
    // Both values cover filtered entries too, so those are not examined again on the next tick.
    // The early return above guarantees n is at least 1, which makes index n - 1 valid.
    consoleShownCount = n;
    consoleLastSeen = entryKey(entries[n - 1]);
    consoleTree->scrollToBottom();
}

// Reads the shared log and not the tree, so Copy All and Save include entries the filter hides and
// ones logged since the last tick. Messages keep their line breaks, so one entry can span several
// lines.
QString SettingsDialog::consoleAsText() const
{
    QStringList lines;
    for (const skinparts::ConsoleEntry& e : skinparts::console().entries)
        lines << QStringLiteral("[%1] %2\t%3").arg(levelWord(e.level), e.source, e.message);
    return lines.join(QLatin1Char('\n'));
}

void SettingsDialog::saveConsoleToFile()
{
    const QString path = settingsprompts::current().saveFile(this, tr("Save Extension Console"),
                                                             QStringLiteral("extension-console.txt"),
                                                             tr("Text Files (*.txt);;All Files (*)"));
    // An empty path means no file was chosen, so it ends quietly without a message.
    if (path.isEmpty())
        return;
    QFile file(path);
    // Truncate replaces the content of an existing file, and Text writes each "\n" as the
    // platform's own line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        settingsprompts::current().tell(this, settingsprompts::Tone::Warning, tr("Save Extension Console"),
                                        tr("That file could not be written."));
        return;
    }
    // The text is collected only now, after the dialog has returned, so it reflects the log at the
    // moment of writing. The file closes when the local QFile goes out of scope.
    file.write(consoleAsText().toUtf8());
}
