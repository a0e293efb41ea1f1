/*
 * Edits a private copy of an articulation map through a table with one row per item. rebuildTable
 * draws the rows from m_map and readRows copies the cells back, so between those two calls the
 * newest edits exist only in the cells. Anything that changes the item list therefore reads first,
 * changes m_map, then rebuilds; loading a file skips the read because it replaces the rows. Row i
 * of the table is item i of the map throughout. After the dialog is accepted, map() and
 * removeRequested() hold the result.
 */
#include "ui/editors/articulations/ArticulationsDialog.h"

#include "model/ArticulationNames.h"
#include "model/edits/MidiFxText.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace articui {

namespace {

const QString kHintStyle = QStringLiteral("color: ${textMuted}; font-size: 11px; background: transparent;");

// Gives the text shown in the Controllers cell, which readRows later parses again, so the two
// formats have to stay in step. The pairs (32, 1) and (11, 90) become "CC 32 = 1, CC 11 = 90"; an
// empty list gives an empty cell.
QString controllersText(const QList<std::pair<int32_t, int32_t>>& pairs)
{
    QStringList parts;
    for (const auto& [controller, value] : pairs)
        parts.append(QStringLiteral("CC %1 = %2").arg(controller).arg(value));
    return parts.join(QStringLiteral(", "));
}

// A click on such a button leaves the keyboard focus in the field or table that had it, and Tab
// skips the button.
QPushButton* noFocusButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The callbacks are public members that can only be set after construction, so beginLearn is still
// empty during the rebuildTable call below and the Learn buttons start hidden. An opener that sets
// beginLearn has to call rebuildTable again to show them.
Dialog::Dialog(const QString& instrumentName, const artic::Map& map, QWidget* parent)
    : QDialog(parent), m_instrument(instrumentName), m_map(map)
{
    setWindowTitle(QStringLiteral("Articulations - %1").arg(instrumentName));
    setModal(true);
    resize(720, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Articulations for %1").arg(instrumentName), this);
    applyThemeTemplate(heading,
                       QStringLiteral("color: ${textBright}; font-size: 16px; font-weight: 600; background: transparent;"));
    column->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Name each articulation and the key switch it sends. Then pick one per note: "
                                           "number keys 1-9, Tools > Play as, or the Articulation lane under the notes."),
                            this);
    hint->setWordWrap(true);
    applyThemeTemplate(hint, kHintStyle);
    column->addWidget(hint);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Map name"), this));
    // A map without a name is offered under the instrument's name; the text goes into m_map only
    // when readRows runs.
    m_name = new QLineEdit(m_map.name.isEmpty() ? instrumentName : m_map.name, this);
    nameRow->addWidget(m_name, 1);
    m_load = noFocusButton(QStringLiteral("Load..."), this);
    auto* save = noFocusButton(QStringLiteral("Save to My Maps"), this);
    save->setToolTip(
        QStringLiteral("Saved in Documents/Morvellan/Articulation Maps, and offered for the next %1").arg(instrumentName));
    nameRow->addWidget(m_load);
    nameRow->addWidget(save);
    column->addLayout(nameRow);

    m_table = new QTableWidget(0, 6, this);
    m_table->setHorizontalHeaderLabels({ "Default", "Name", "Key switch", QString(), "Controllers", "Starts early (ms)" });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::EditKeyPressed);
    m_table->verticalHeader()->setVisible(true);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ControllersColumn, QHeaderView::Stretch);
    // The two text columns share the stretching width, while the columns of widgets and notes keep
    // fixed widths.
    for (const auto& [c, w] : { std::pair { DefaultColumn, 62 }, { KeysColumn, 110 }, { LearnColumn, 64 },
                                std::pair { EarlyColumn, 120 } }) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        m_table->setColumnWidth(c, w);
    }
    column->addWidget(m_table, 1);

    auto* rowButtons = new QHBoxLayout;
    auto* add = noFocusButton(QStringLiteral("Add"), this);
    auto* remove = noFocusButton(QStringLiteral("Remove"), this);
    auto* up = noFocusButton(QStringLiteral("Move Up"), this);
    auto* down = noFocusButton(QStringLiteral("Move Down"), this);
    for (QPushButton* b : { add, remove, up, down })
        rowButtons->addWidget(b);
    rowButtons->addStretch(1);
    m_status = new QLabel(this);
    applyThemeTemplate(m_status, kHintStyle);
    rowButtons->addWidget(m_status);
    column->addLayout(rowButtons);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with the destructive role emits neither accepted nor rejected from the box, so its
    // click is connected on its own below.
    QPushButton* removeMapButton = box->addButton(QStringLiteral("Remove Map"), QDialogButtonBox::DestructiveRole);
    removeMapButton->setToolTip(QStringLiteral("This instrument plays as it did before: no key switches are sent"));
    column->addWidget(box);

    connect(m_load, &QPushButton::clicked, this, [this] { showLoadMenu(); });
    connect(save, &QPushButton::clicked, this, [this] { saveToMyMaps(); });
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeRow(); });
    connect(up, &QPushButton::clicked, this, [this] { moveRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveRow(1); });
    connect(removeMapButton, &QPushButton::clicked, this, [this] { removeMap(); });
    // OK goes through the check instead of straight to accept, so a cell that can't be parsed
    // keeps the dialog open.
    connect(box, &QDialogButtonBox::accepted, this, [this] { acceptIfValid(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // An empty map is seeded with two starter rows, Sustain being the default. The id is copied
    // out at once because addItem returns a reference into the list, which may not survive the
    // list growing on the second call.
    if (m_map.items.isEmpty()) {
        m_map.name = instrumentName;
        m_name->setText(instrumentName);
        const int32_t sustain = m_map.addItem(QStringLiteral("Sustain")).id;
        m_map.addItem(QStringLiteral("Staccato"));
        m_map.defaultId = sustain;
    }
    rebuildTable();
}

// Closing the dialog while it still waits for a note tells the opener to stop listening. After
// finishLearn has run, m_learning is false and endLearn isn't called.
Dialog::~Dialog()
{
    if (m_learning && endLearn)
        endLearn();
}

QString Dialog::statusText() const
{
    return m_status->text();
}

// Searches all descendants, including the buttons inside table cells and the button box, and
// returns the first whose text matches exactly, or null. "Learn" occurs once per row, so it
// doesn't identify a particular row.
QPushButton* Dialog::button(const QString& text) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Discards every cell and draws the table again from m_map, so edits not yet taken over by
// readRows are lost. It also resets the status line, which is why callers with a message of their
// own set it afterwards.
void Dialog::rebuildTable()
{
    const int rows = int(m_map.items.size());
    m_table->clearContents();
    m_table->setRowCount(rows);
    // A defaultId of 0 means none was chosen, and the first row is shown ticked instead. With ids
    // 3 and 5 and defaultId 0, row 0 is ticked, and the next readRows picks id 3 as the default.
    const int32_t effectiveDefault = m_map.defaultId != 0 ? m_map.defaultId : (rows > 0 ? m_map.items[0].id : 0);
    QStringList headers;
    for (int r = 0; r < rows; ++r) {
        const artic::Item& item = m_map.items[r];
        auto* check = new QCheckBox(m_table);
        check->setStyleSheet(QStringLiteral("margin-left: 18px;"));
        check->setChecked(item.id == effectiveDefault);
        // Makes the boxes exclusive: ticking one unticks the others. Those setChecked(false) calls
        // fire this handler again in the other rows, where the early return ends it. Unticking the
        // only ticked box leaves none, which readRows takes as 0.
        connect(check, &QCheckBox::toggled, this, [this, check](bool on) {
            if (!on)
                return;
            for (int other = 0; other < m_table->rowCount(); ++other)
                if (auto* box = qobject_cast<QCheckBox*>(m_table->cellWidget(other, DefaultColumn)); box && box != check)
                    box->setChecked(false);
        });
        // The cells that carry widgets get items without the editable flag, so a double click or
        // the edit key can't open a text editor beneath the widget.
        for (int c : { int(DefaultColumn), int(LearnColumn), int(EarlyColumn) }) {
            auto* under = new QTableWidgetItem;
            under->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            m_table->setItem(r, c, under);
        }
        m_table->setCellWidget(r, DefaultColumn, check);
        m_table->setItem(r, NameColumn, new QTableWidgetItem(item.name));
        m_table->setItem(r, KeysColumn, new QTableWidgetItem(noteNamesText(QList<int>(item.keys.cbegin(), item.keys.cend()))));
        auto* learn = new QPushButton(QStringLiteral("Learn"), m_table);
        learn->setFocusPolicy(Qt::NoFocus);
        learn->setToolTip(QStringLiteral("Play the key switch on your MIDI keyboard"));
        // The row number is fixed at build time. It stays right because adding, removing and
        // moving rows all rebuild the table and its buttons.
        connect(learn, &QPushButton::clicked, this, [this, r] { startLearn(r); });
        m_table->setCellWidget(r, LearnColumn, learn);
        learn->setVisible(bool(beginLearn)); // after the table has placed (and shown) it
        m_table->setItem(r, ControllersColumn, new QTableWidgetItem(controllersText(item.cc)));
        auto* early = new QSpinBox(m_table);
        early->setRange(0, 500);
        early->setSuffix(QStringLiteral(" ms"));
        // The box shows whole milliseconds from 0 to 500: 12.6 appears as 13 and 620 as 500.
        // readRows stores the number shown, not the earlier one.
        early->setValue(int(std::lround(item.earlyMs)));
        early->setToolTip(QStringLiteral("Its notes are sent this much sooner, for a library with a slow start"));
        m_table->setCellWidget(r, EarlyColumn, early);
        // Only the first nine rows get a number, matching the number keys 1-9; later rows have a
        // blank header.
        headers.append(r < 9 ? QString::number(r + 1) : QString());
    }
    m_table->setVerticalHeaderLabels(headers);
    m_status->setText(rows == 0 ? QStringLiteral("Add an articulation, or Remove Map")
                                : QStringLiteral("Number keys follow this order"));
}

// Rows are written into m_map as they are read. After a failure the map name and the rows above
// the bad one are already updated, but defaultId is not and normalize has not run. The cells keep
// their text, so the user can correct the row and the next call reads everything again.
bool Dialog::readRows(QString* error)
{
    m_map.name = m_name->text().trimmed();
    // A table without rows is valid and yields a map with no items and no default.
    if (m_table->rowCount() == 0) {
        m_map.defaultId = 0;
        m_map.normalize();
        return true;
    }
    int32_t chosen = 0;
    for (int r = 0; r < m_table->rowCount() && r < m_map.items.size(); ++r) {
        artic::Item& item = m_map.items[r];
        if (auto* box = qobject_cast<QCheckBox*>(m_table->cellWidget(r, DefaultColumn)); box && box->isChecked())
            chosen = item.id;
        const QTableWidgetItem* nameCell = m_table->item(r, NameColumn);
        QString name = nameCell ? nameCell->text().trimmed() : QString();
        // A blank name is replaced by one built from the row position, so the third row becomes
        // "Articulation 3".
        if (name.isEmpty())
            name = QStringLiteral("Articulation %1").arg(r + 1);
        item.name = name;
        // The sign follows the name only when classifyName returns something other than 0;
        // otherwise the item keeps the sign it had.
        if (const int sign = artic::classifyName(name.toUtf8()); sign != 0)
            item.sign = sign;
        // Notes and controllers are parsed into locals, and both must succeed before either is
        // stored. A row with good notes but bad controllers thus keeps its old keys and cc.
        QList<int> keys;
        const QTableWidgetItem* keysCell = m_table->item(r, KeysColumn);
        if (!parseNoteList(keysCell ? keysCell->text() : QString(), keys)) {
            if (error)
                *error = QStringLiteral("Row %1: the key switch should read like C0 or C0, D0").arg(r + 1);
            return false;
        }
        QList<std::pair<int, int>> cc;
        const QTableWidgetItem* ccCell = m_table->item(r, ControllersColumn);
        if (!parseControllerList(ccCell ? ccCell->text() : QString(), cc)) {
            if (error)
                *error = QStringLiteral("Row %1: controllers should read like CC 32 = 1").arg(r + 1);
            return false;
        }
        item.keys = QList<int32_t>(keys.cbegin(), keys.cend());
        item.cc.clear();
        for (const auto& [c, v] : cc)
            item.cc.append({ c, v });
        if (auto* early = qobject_cast<QSpinBox*>(m_table->cellWidget(r, EarlyColumn)))
            item.earlyMs = early->value();
    }
    // Stays 0 if no box was ticked. It is set before normalize so that the call sees the final
    // default along with the final items.
    m_map.defaultId = chosen;
    m_map.normalize();
    return true;
}

// Guards adding, removing and moving rows: each ends in rebuildTable, which would wipe cell edits
// that m_map doesn't have yet.
bool Dialog::readBeforeRowOperation()
{
    // A bad cell refuses the operation instead of losing it and every later row's edits.
    QString error;
    if (readRows(&error))
        return true;
    m_status->setText(error);
    return false;
}

void Dialog::addRow()
{
    if (!readBeforeRowOperation())
        return;
    // The count is taken before the item is added, so a map of two items gets "Articulation 3".
    artic::Item& item = m_map.addItem(QStringLiteral("Articulation %1").arg(m_map.items.size() + 1));
    item.sign = 0;
    rebuildTable();
    const int last = m_table->rowCount() - 1;
    m_table->selectRow(last);
    // Opens the name cell for typing straight away, so the placeholder name can be overwritten.
    m_table->setCurrentCell(last, NameColumn);
    m_table->editItem(m_table->item(last, NameColumn));
}

void Dialog::removeRow()
{
    const int row = m_table->currentRow();
    // The upper bound is tested after the read, because readRows normalizes the item list on the
    // way. A current row of -1 means nothing is selected.
    if (row < 0 || !readBeforeRowOperation() || row >= m_map.items.size())
        return;
    // Removing the default clears it, and the rebuilt table then ticks the first remaining row.
    // With ids 1 and 2 and default 1, removing row 0 leaves id 2 ticked.
    if (m_map.items[row].id == m_map.defaultId)
        m_map.defaultId = 0;
    m_map.items.removeAt(row);
    rebuildTable();
}

// A step of -1 moves up and 1 moves down; a move past either end, such as row 0 to -1, is refused
// before anything is read.
void Dialog::moveRow(int step)
{
    const int row = m_table->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= m_table->rowCount() || !readBeforeRowOperation())
        return;
    if (row >= m_map.items.size() || target >= m_map.items.size())
        return;
    // The whole items trade places, ids included, so the default stays with its articulation while
    // the number keys follow the new order.
    m_map.items.swapItemsAt(row, target);
    rebuildTable();
    // Selects the item at its new place, so repeated clicks carry the same one further.
    m_table->selectRow(target);
}

// Doesn't read the table, so an unreadable cell can't block removal. The flag lets the opener tell
// this from OK on an empty table, as both close the dialog as accepted.
void Dialog::removeMap()
{
    m_map = artic::Map();
    m_removeRequested = true;
    accept();
}

void Dialog::acceptIfValid()
{
    QString error;
    if (readRows(&error))
        accept();
    else
        m_status->setText(error);
}

void Dialog::startLearn(int row)
{
    if (!beginLearn)
        return;
    m_learning = true;
    m_status->setText(QStringLiteral("Play the key switch for row %1...").arg(row + 1));
    // The callback may arrive after the dialog is gone; the QPointer is null by then and the note
    // is dropped.
    QPointer<Dialog> self(this);
    beginLearn([self, row](int note) {
        if (self)
            self->finishLearn(row, note);
    });
}

// Ends the wait even if the row no longer exists. The note is clamped to the MIDI range, 130
// becoming 127, and replaces all notes in the cell. Only the cell changes here; m_map gets the
// note at the next readRows.
void Dialog::finishLearn(int row, int note)
{
    m_learning = false;
    if (row < 0 || row >= m_table->rowCount())
        return;
    const QString name = noteNamesText({ std::clamp(note, 0, 127) });
    if (QTableWidgetItem* cell = m_table->item(row, KeysColumn))
        cell->setText(name);
    else
        m_table->setItem(row, KeysColumn, new QTableWidgetItem(name));
    m_status->setText(QStringLiteral("Row %1 sends %2").arg(row + 1).arg(name));
}

void Dialog::showLoadMenu()
{
    QMenu menu(this);
    const QStringList saved = listSavedArticulationMaps();
    // Each saved map is listed by its file name without the extension and carries its full path as
    // action data, which is what gets loaded when it is picked.
    for (const QString& path : saved)
        menu.addAction(QFileInfo(path).completeBaseName())->setData(path);
    if (saved.isEmpty())
        menu.addAction(QStringLiteral("No saved maps yet"))->setEnabled(false);
    menu.addSeparator();
    QAction* open = menu.addAction(QStringLiteral("Open a File..."));
    // The actions belong to the local menu, so the chosen one is usable only inside this method.
    // Null means the menu was dismissed.
    QAction* chosen = runMenu ? runMenu(menu) : menu.exec(m_load->mapToGlobal(m_load->rect().bottomLeft()));
    if (!chosen)
        return;
    if (chosen != open) {
        loadFile(chosen->data().toString());
        return;
    }
    const QString caption = QStringLiteral("Open an Articulation Map");
    const QString filter = QStringLiteral("Articulation maps (*.mvartic)");
    const QString path = chooseFile ? chooseFile(caption, articulationMapsFolder(), filter)
                                    : QFileDialog::getOpenFileName(this, caption, articulationMapsFolder(), filter);
    if (!path.isEmpty())
        loadFile(path);
}

void Dialog::loadFile(const QString& path)
{
    // The file is read into a separate map, so one that fails to load leaves the current map and
    // table as they were.
    artic::Map loaded;
    if (!readArticulationMapFile(path, loaded)) {
        m_status->setText(QStringLiteral("That file is not an articulation map"));
        return;
    }
    // Copies these four fields rather than assigning the whole map, so whatever else m_map holds
    // stays as it was. Edits still in the cells are replaced by the rebuild.
    m_map.name = loaded.name;
    m_map.defaultId = loaded.defaultId;
    m_map.nextId = loaded.nextId;
    m_map.items = loaded.items;
    m_name->setText(loaded.name);
    rebuildTable();
    m_status->setText(QStringLiteral("Loaded %1").arg(QFileInfo(path).completeBaseName()));
}

// Saves the rows as they stand and leaves the dialog open. Reading first also brings m_map.name up
// to date, from which the file name is made.
void Dialog::saveToMyMaps()
{
    QString error;
    if (!readRows(&error)) {
        m_status->setText(error);
        return;
    }
    const QString folder = articulationMapsFolder();
    const QString target = QDir(folder).filePath(articulationMapFileName(m_map.name));
    if (QFileInfo::exists(target)) {
        const QString title = QStringLiteral("Replace the Saved Map?");
        const QString text = QStringLiteral("\"%1\" is already in My Maps. Replace it?").arg(m_map.name);
        const QMessageBox::StandardButton answer =
            ask ? ask(title, text) : QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No);
        // Any answer but Yes, including closing the box, leaves the existing file alone.
        if (answer != QMessageBox::Yes)
            return;
    }
    // Creates the folder and any missing parents; it does no harm if they already exist.
    QDir().mkpath(folder);
    // Through a temporary file: a failed write keeps the map that was there.
    if (!writeArticulationMapFile(target, m_map))
        m_status->setText(QStringLiteral("Could not write %1").arg(target));
    else
        m_status->setText(QStringLiteral("Saved to My Maps"));
}

} // namespace articui
