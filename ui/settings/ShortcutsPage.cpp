/*
 * Lists the shortcut catalogue in a searchable table and changes the stored bindings from it.
 * Edits go to the settings store through setShortcutBinding or resetAllShortcuts; then
 * rebuildTable reads the keys afresh and changed() tells the owner through onChanged. rebuildTable
 * fills m_shown in step with the table rows, so a double-clicked row number leads startKeyCapture
 * to its action. A capture puts a OneKeyEdit in the third column, and its signal leads to
 * assignCapturedKey, which looks for clashes before storing. One capture runs at a time, its row
 * kept in m_captureRow, where -1 means none.
 */
#include "ui/settings/ShortcutsPage.h"

#include "app/core/SettingsStore.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/ShortcutPresets.h"
#include "ui/theme/ThemePalette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Code 0 has no case of its own and falls to the default. The constructor counts on that when it
// fills the filter with codes 0 to 5.
QString shortcutContextName(int code)
{
    switch (code) {
    case 1:
        return SettingsDialog::tr("Arranger / Timeline");
    case 2:
        return SettingsDialog::tr("Piano Roll");
    case 3:
        return SettingsDialog::tr("Mixer");
    case 4:
        return SettingsDialog::tr("VST / Plugin Host");
    case 5:
        return SettingsDialog::tr("Audio Editor");
    default:
        return SettingsDialog::tr("Global Application");
    }
}

void setShortcutBinding(const QString& actionId, const QString& keyText)
{
    const Shortcuts::ActionDefinition* row = Shortcuts::findDefinition(actionId);
    if (!row || !row->rebindable)
        return;
    auto store = app::openSettings();
    // This compares text, not key sequences, so keyText has to be spelt like defaultKey to count
    // as the default. An empty text for a command that has a default key is stored as a value,
    // which keeps "no shortcut" distinct from "no setting".
    if (keyText == row->defaultKey)
        store->remove(Shortcuts::settingsKey(actionId));
    else
        store->setValue(Shortcuts::settingsKey(actionId), keyText);
}

void resetAllShortcuts()
{
    auto store = app::openSettings();
    for (const Shortcuts::ActionDefinition& row : catalogShortcuts())
        if (row.rebindable)
            store->remove(Shortcuts::settingsKey(row.id));
}

namespace {

QPixmap searchGlyph()
{
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined until filled, so the transparent background has to be
    // laid down before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentPalette()[PaletteRole::textMuted], 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
    // The handle begins just outside the lens: the circle's lower right rim lies near 6.5 + 4.2 x
    // 0.71 = 9.5 on both axes, and the 1.6 wide pen closes the gap to 9.8.
    p.drawLine(QPointF(9.8, 9.8), QPointF(13.5, 13.5));
    return pixmap;
}

// A key-sequence editor that takes one key combination: the first one ends
// the recording instead of waiting for more. Esc on its own cancels, as the
// page's hint says; this Qt's editor would record it as a key.
class OneKeyEdit : public QKeySequenceEdit
{
public:
    using QKeySequenceEdit::QKeySequenceEdit;
    // Called on a bare Esc. While it is empty, Esc goes on to the base editor like other keys.
    std::function<void()> cancelled;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Esc together with a modifier is not a cancel and can be recorded. The return keeps the
        // bare Esc from reaching the base class.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancelled) {
            cancelled();
            return;
        }
        QKeySequenceEdit::keyPressEvent(event);
        const int key = event->key();
        // On the way to Ctrl+B, Ctrl arrives as a key press of its own, and the editor opens
        // already holding the current binding. Without this test the count of 1 would end the
        // recording before B is pressed.
        const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
                                  || key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_unknown;
        if (!modifierOnly && keySequence().count() >= 1)
            emit editingFinished();
    }
};

// The item has no owner until setItem hands it to the table.
QTableWidgetItem* cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

} // namespace

ShortcutsPage::ShortcutsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(SettingsDialog::tr("Search commands, contexts or keys..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(QIcon(searchGlyph()), QLineEdit::LeadingPosition);
    m_filter = new QComboBox(this);
    m_filter->setMinimumWidth(170);
    // Each entry carries its context code as data, and -1 stands for no filter; rebuildTable reads
    // the data, not the position.
    m_filter->addItem(SettingsDialog::tr("All"), -1);
    for (int code = 0; code <= 5; ++code)
        m_filter->addItem(shortcutContextName(code), code);
    top->addWidget(m_search, 1);
    top->addWidget(m_filter);
    layout->addLayout(top);

    m_table = new QTableWidget(0, 3, this);
    m_table->setHorizontalHeaderLabels({SettingsDialog::tr("Command / Action"), SettingsDialog::tr("Context / Scope"),
                                        SettingsDialog::tr("Assigned Shortcut")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Turns off the table's own text editing, which a double-click would otherwise open in place
    // of the key capture.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setHighlightSections(false);
    {
        // The table in the theme's colours, like the dialog's lists.
        const ThemePalette& c = currentPalette();
        auto hex = [&](PaletteRole r) { return c[r].name(); };
        // The multi-argument arg() fills the places by number: %5 occurs twice and both take the
        // border colour. The colours are read at this moment, as the page is built.
        m_table->setStyleSheet(
            QStringLiteral("QTableWidget { background: %1; alternate-background-color: %2; color: %3; gridline-color: %4;"
                           " border: 1px solid %5; border-radius: 5px; selection-background-color: %6; }"
                           "QHeaderView::section { background: %7; color: %8; border: none; border-bottom: 1px solid %5;"
                           " padding: 4px 6px; }")
                .arg(hex(PaletteRole::workspaceBg), hex(PaletteRole::panelBg), hex(PaletteRole::textStandard),
                     hex(PaletteRole::borderSubtle), hex(PaletteRole::border), hex(PaletteRole::selectionBg),
                     hex(PaletteRole::panelBgAlt), hex(PaletteRole::textSecondary)));
    }
    layout->addWidget(m_table, 1);

    auto* hint = new QLabel(SettingsDialog::tr("Double-click a row to record a new key. Esc cancels, and greyed rows are "
                                               "mouse gestures that cannot be reassigned."),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(currentPalette()[PaletteRole::textMuted].name()));
    layout->addWidget(hint);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(new QLabel(SettingsDialog::tr("Keymap:"), this));
    m_keymaps = new QComboBox(this);
    // This prompt takes index 0, so keymap i of builtInKeymaps() sits at index i + 1. applyKeymap
    // relies on that offset.
    m_keymaps->addItem(SettingsDialog::tr("Apply a keymap..."));
    for (const KeymapPreset& keymap : builtInKeymaps())
        m_keymaps->addItem(keymap.name, keymap.description);
    m_keymaps->setToolTip(SettingsDialog::tr(
        "Applies a full set of bindings. Anything a keymap does not name keeps Morvellan's own default, so newer "
        "commands always have a working key.\n\nProduct names describe which layout is being matched; these keymaps "
        "are not affiliated with or endorsed by their vendors."));
    bottom->addWidget(m_keymaps);
    bottom->addSpacing(12);
    auto* restore = new QPushButton(SettingsDialog::tr("Restore Defaults"), this);
    bottom->addWidget(restore);
    bottom->addStretch(1);
    auto* import = new QPushButton(SettingsDialog::tr("Import Preset"), this);
    auto* exportButton = new QPushButton(SettingsDialog::tr("Export Preset"), this);
    bottom->addWidget(import);
    bottom->addWidget(exportButton);
    layout->addLayout(bottom);

    // The connections come after the combo boxes are filled. Adding the first entry to an empty
    // combo box moves its index from -1 to 0, and for the filter that would run rebuildTable while
    // m_table is still null.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildTable(); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { rebuildTable(); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { startKeyCapture(row); });
    connect(m_keymaps, &QComboBox::currentIndexChanged, this, [this](int index) { applyKeymap(index); });
    connect(restore, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    connect(import, &QPushButton::clicked, this, [this] { importPreset(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportShortcutPreset(this); });

    rebuildTable();
}

ShortcutsPage::~ShortcutsPage() = default;

void ShortcutsPage::rebuildTable()
{
    // Has to come before the rows go: the capture's row number means nothing once the table is
    // emptied, and its editor must not report into the new rows.
    stopKeyCapture();
    m_shown.clear();
    m_table->setRowCount(0);

    const int filter = m_filter->currentData().toInt();
    // Spaces around the search text are dropped, and blank text matches each row. Otherwise a
    // match in the label, the context name or the key is enough.
    const QString needle = m_search->text().trimmed();
    const ThemePalette& palette = currentPalette();
    Shortcuts::KeyMatcher store;
    for (const Shortcuts::ActionDefinition& row : catalogShortcuts()) {
        if (filter >= 0 && filter != int(row.scope))
            continue;
        const QString context = shortcutContextName(row.scope);
        const QString key = store.bindingOf(row);
        if (!needle.isEmpty() && !row.label.contains(needle, Qt::CaseInsensitive)
            && !context.contains(needle, Qt::CaseInsensitive) && !key.contains(needle, Qt::CaseInsensitive))
            continue;
        // Appended together with the table row, so m_shown[n] describes row n. A filter that skips
        // a row has to skip both.
        m_shown.push_back(row);
        const int at = m_table->rowCount();
        m_table->insertRow(at);
        auto* label = cell(row.label);
        auto* scope = cell(context);
        auto* keyItem = cell(key);
        keyItem->setTextAlignment(Qt::AlignCenter);
        // Muted text marks rows that cannot be reassigned; the accent colour marks a key that
        // differs from its default.
        if (!row.rebindable) {
            for (QTableWidgetItem* item : {label, scope, keyItem})
                item->setForeground(palette[PaletteRole::textMuted]);
        } else if (key != row.defaultKey) {
            keyItem->setForeground(palette[PaletteRole::accent]);
        }
        m_table->setItem(at, 0, label);
        m_table->setItem(at, 1, scope);
        m_table->setItem(at, 2, keyItem);
    }
}

void ShortcutsPage::stopKeyCapture()
{
    if (m_captureRow >= 0) {
        // The connections are cut before the editor is removed, so that nothing it emits while
        // going away is taken as a captured key.
        if (QWidget* editor = m_table->cellWidget(m_captureRow, 2))
            editor->disconnect(this);
        m_table->removeCellWidget(m_captureRow, 2);
    }
    m_captureRow = -1;
}

void ShortcutsPage::startKeyCapture(int row)
{
    // Rows are positions in the filtered list, not in the catalogue, so the bound is the size of
    // m_shown.
    if (row < 0 || row >= int(m_shown.size()))
        return;
    const QString id = m_shown[size_t(row)].id;
    const Shortcuts::ActionDefinition* definition = Shortcuts::findDefinition(id);
    if (!definition || !definition->rebindable)
        return;
    // Closes a capture in another row first; m_captureRow can remember just one editor.
    stopKeyCapture();
    m_captureRow = row;
    auto* editor = new OneKeyEdit(QKeySequence::fromString(Shortcuts::bindingFor(id), QKeySequence::PortableText),
                                  m_table);
    m_table->setCellWidget(row, 2, editor);
    // Without focus the key presses would stay with the table and nothing would be recorded.
    editor->setFocus();
    editor->cancelled = [this] { stopKeyCapture(); };
    connect(editor, &QKeySequenceEdit::editingFinished, this, [this, id, editor] {
        const QKeySequence sequence = editor->keySequence();
        // Keeps the first combination alone: an editor still holding "Ctrl+K, Ctrl+C" gives
        // Ctrl+K. An empty editor gives an empty sequence, which clears the shortcut.
        assignCapturedKey(id, sequence.isEmpty() ? QKeySequence() : QKeySequence(sequence[0]));
    });
}

void ShortcutsPage::assignCapturedKey(const QString& actionId, const QKeySequence& sequence)
{
    // Does nothing unless a capture is open, so a direct call needs startKeyCapture first.
    if (m_captureRow < 0)
        return;
    // The editor stays in its cell while a box is open; it must not answer twice.
    if (QWidget* editor = m_table->cellWidget(m_captureRow, 2))
        editor->disconnect(this);
    const Shortcuts::ActionDefinition* definition = Shortcuts::findDefinition(actionId);
    if (!definition) {
        stopKeyCapture();
        return;
    }
    const QString label = definition->label;
    const int scope = int(definition->scope);
    const QString text = sequence.toString(QKeySequence::PortableText);
    // An unchanged key ends the capture without a write, a clash check or a change notice.
    if (text == Shortcuts::bindingFor(actionId)) {
        stopKeyCapture();
        return;
    }
    // Clearing a shortcut cannot clash, so an empty text goes straight to the store.
    if (!text.isEmpty()) {
        Shortcuts::KeyMatcher store;
        const Shortcuts::ActionDefinition* clash = nullptr;
        for (const Shortcuts::ActionDefinition& row : catalogShortcuts()) {
            if (!row.rebindable || row.id == actionId)
                continue;
            // Two commands can clash when they share a context or when either is global (0). For a
            // command in context 2, rows of context 3 are passed over, while rows of 2 and 0 are
            // compared; a global command is compared with all contexts.
            if (int(row.scope) != scope && scope != 0 && int(row.scope) != 0)
                continue;
            // Both sides are compared as sequences, so a stored text that is spelt differently but
            // means the same key still counts as a clash.
            if (QKeySequence::fromString(store.bindingOf(row), QKeySequence::PortableText) == sequence) {
                clash = &row;
                break;
            }
        }
        if (clash) {
            const QString clashId = clash->id;
            const QString clashLabel = clash->label;
            QMessageBox box(this);
            box.setIcon(QMessageBox::Warning);
            box.setWindowTitle(SettingsDialog::tr("Shortcut Conflict"));
            box.setText(SettingsDialog::tr("\"%1\" is already assigned to \"%2\" (%3).")
                            .arg(text, clashLabel, shortcutContextName(clash->scope)));
            box.setInformativeText(SettingsDialog::tr("Reassigning it to \"%1\" will leave \"%2\" with no shortcut.")
                                       .arg(label, clashLabel));
            QPushButton* reassign = box.addButton(SettingsDialog::tr("Reassign"), QMessageBox::AcceptRole);
            box.addButton(SettingsDialog::tr("Cancel"), QMessageBox::RejectRole);
            box.exec();
            // Cancel and closing the box both end here, before anything has been written, so both
            // commands keep their keys.
            if (box.clickedButton() != reassign) {
                stopKeyCapture();
                return;
            }
            // The other command loses its key before this one receives it. The empty text is
            // stored as its binding unless its default is empty as well.
            setShortcutBinding(clashId, QString());
        }
    }
    setShortcutBinding(actionId, text);
    stopKeyCapture();
    rebuildTable();
    changed();
}

void ShortcutsPage::restoreDefaults()
{
    if (QMessageBox::question(this, SettingsDialog::tr("Restore Default Shortcuts"),
                              SettingsDialog::tr("Reset every keyboard shortcut to the Morvellan factory defaults?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Store first, then table, then notice: rebuildTable reads the store, and listeners should
    // find the new keys there.
    resetAllShortcuts();
    rebuildTable();
    changed();
}

void ShortcutsPage::applyKeymap(int index)
{
    // Index 0 is the prompt and -1 an empty selection; neither is a keymap.
    if (index <= 0)
        return;
    const QList<KeymapPreset> keymaps = builtInKeymaps();
    if (index - 1 < keymaps.size()) {
        // The reset makes a keymap replace the earlier bindings instead of adding to them. Index
        // 2, for example, takes keymaps[1], and commands it does not name are left on their
        // defaults.
        resetAllShortcuts();
        for (const KeymapBinding& binding : keymaps[index - 1].bindings)
            setShortcutBinding(binding.actionId, binding.keyText);
        rebuildTable();
        changed();
    }
    // The combo box returns to its prompt so that picking the same keymap again is a change of
    // index and fires once more. The blocker keeps this step back from sending a signal of its
    // own.
    const QSignalBlocker quiet(m_keymaps);
    m_keymaps->setCurrentIndex(0);
}

void ShortcutsPage::changed()
{
    // An empty std::function throws when called, and a page used without an owner's callback has
    // one.
    if (onChanged)
        onChanged();
}

QWidget* SettingsDialog::buildShortcutsPage()
{
    // Created without a parent, so whoever receives the returned container has to take ownership.
    // The page inside belongs to the container.
    auto* container = new QWidget;
    QVBoxLayout* layout =
        makePageHeader(container, tr("Keyboard Shortcuts"), tr("Search, filter and reassign every keyboard command."));
    auto* page = new ShortcutsPage(container);
    // Drops the 18 and 16 pixel margins set in the constructor, since here the page sits inside
    // the container's own layout.
    page->layout()->setContentsMargins(0, 0, 0, 0);
    // Passes each change of bindings on as the dialog's signal, whether it came from a capture, a
    // reset, a keymap or an import.
    page->onChanged = [this] { emit shortcutsChanged(); };
    layout->addWidget(page, 1);
    // The table takes the page's height instead of scrolling with it.
    container->setProperty("settingsFullPage", true);
    return container;
}
