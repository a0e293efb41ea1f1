/*
 * Shows a searchable list of components beside the licence text of the selected one. The index is
 * read once, when the window is built, and each row stands at the same position as its entry in
 * that index; selection and filtering both rely on this pairing. Choosing a row, by click, by the
 * opening selection or by a filter that hides the current one, leads through the row-changed
 * signal to showCurrent, which reads the licence text at that moment. With no index the labels
 * carry a notice instead.
 */
#include "extensions/packages/LicencesDialog.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

// The generated resource lives in a static library: register it explicitly.
static void registerLicenceResource()
{
    // The initialiser of a local static runs once, so repeated calls do nothing more. The function
    // stays outside the namespace because Q_INIT_RESOURCE does not work from inside one.
    static const bool once = [] {
        Q_INIT_RESOURCE(licenses);
        return true;
    }();
    (void)once;
}

namespace thirdparty {

namespace {

// The ${...} names are not Qt style syntax, so the text has to pass through applyThemeTemplate
// before use. The # selectors must match the object names set in the constructor, or those labels
// lose their styling.
const char* const kStyle =
    "QDialog { background-color: ${panelBg}; color: ${textStandard}; }"
    "QLabel { background: transparent; }"
    "QLabel#TplIntro { color: ${textSecondary}; font-size: 12px; }"
    "QLabel#TplName { color: ${textBright}; font-size: 17px; }"
    "QLabel#TplMeta { color: ${textSecondary}; font-size: 12px; }"
    "QLineEdit { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 5px; color: ${textStandard}; "
    "padding: 5px 8px; font-size: 12px; }"
    "QListWidget { background: ${workspaceBg}; border: 1px solid ${borderSubtle}; border-radius: 6px; color: ${textStandard}; "
    "font-size: 12px; outline: none; }"
    "QListWidget::item { padding: 6px 8px; border: none; }"
    "QListWidget::item:hover { background: ${hoverBg}; }"
    "QListWidget::item:selected { background: ${selectionBg}; color: ${textBright}; }"
    "QPlainTextEdit { background: ${workspaceBg}; border: 1px solid ${borderSubtle}; border-radius: 6px; color: ${textSecondary}; "
    "padding: 6px; }"
    "QPushButton { background: ${buttonBg}; border: 1px solid ${buttonBorder}; color: ${textStandard}; padding: 6px 16px; "
    "border-radius: 6px; }"
    "QPushButton:hover { background: ${buttonHover}; color: ${textActive}; }";

} // namespace

QString& licenceRoot()
{
    // Assigning through the returned reference redirects later reads; entries already loaded are
    // kept. File names are appended directly, hence the closing slash.
    static QString root = QStringLiteral(":/licenses/");
    return root;
}

QList<Entry> readLicenceIndex()
{
    registerLicenceResource();
    QFile file(licenceRoot() + QStringLiteral("index.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    // Text that is not valid JSON gives a null document and so an empty array, the same result as
    // a missing index.
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        // Values go to the fields of Entry by position, so this order must follow the struct. A
        // missing or non-text value becomes an empty string and the entry is still listed.
        entries.append({ o.value(QLatin1String("id")).toString(), o.value(QLatin1String("name")).toString(),
                         o.value(QLatin1String("usedFor")).toString(), o.value(QLatin1String("licence")).toString(),
                         o.value(QLatin1String("copyright")).toString(), o.value(QLatin1String("file")).toString() });
    }
    return entries;
}

QString licenceText(const Entry& entry)
{
    registerLicenceResource();
    QFile file(licenceRoot() + entry.file);
    // An entry without a file name would point at the root folder itself, so it gets the notice
    // without an open being tried.
    if (entry.file.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("(The licence text is missing from this build.)");
    return QString::fromUtf8(file.readAll());
}

Dialog::Dialog(QWidget* parent, const QString& initialEntry)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Third-Party Licenses"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 600);
    setFont(makeUiFont(0, 400, true));
    entries = readLicenceIndex();
    applyThemeTemplate(this, QString::fromLatin1(kStyle));

    auto* intro = new QLabel(QStringLiteral("Morvellan is built with these components. Thank you to everyone who made them. "
                                            "Each one is listed with its licence in full."),
                             this);
    intro->setObjectName(QStringLiteral("TplIntro"));
    intro->setWordWrap(true);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    list = new QListWidget(this);
    list->setFixedWidth(250);
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("TplName"));
    nameLabel->setFont(makeUiFont(17, 500, true));
    metaLabel = new QLabel(this);
    metaLabel->setObjectName(QStringLiteral("TplMeta"));
    metaLabel->setWordWrap(true);
    metaLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textView = new QPlainTextEdit(this);
    textView->setReadOnly(true);
    textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("Consolas"), 9);
    mono.setStyleHint(QFont::Monospace);
    textView->setFont(mono);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(search);
    left->addWidget(list, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(nameLabel);
    right->addWidget(metaLabel);
    right->addSpacing(8);
    right->addWidget(textView, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addLayout(left);
    row->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(intro);
    layout->addLayout(row, 1);
    layout->addLayout(bottom);

    int initialRow = 0;
    for (int i = 0; i < entries.size(); ++i) {
        // Passing the list as parent appends the item and gives the list ownership. Rows are added
        // in index order and not sorted, so row i stays entries[i].
        auto* item = new QListWidgetItem(entries[i].name, list);
        item->setData(Qt::UserRole, entries[i].id);
        item->setToolTip(entries[i].licence);
        if (entries[i].id == initialEntry)
            initialRow = i; // the last entry of a shared id
    }
    // Connected before setCurrentRow, whose change signal fills the right-hand side for the first
    // time.
    connect(list, &QListWidget::currentRowChanged, this, [this] { showCurrent(); });
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { applyFilter(text); });
    if (list->count() > 0) {
        list->setCurrentRow(initialRow);
    } else {
        nameLabel->setText(QStringLiteral("No licence list in this build"));
        metaLabel->setText(QStringLiteral("Run tools/build_licenses and rebuild."));
    }
}

void Dialog::showCurrent()
{
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    // The row's own entry (rows are in index order), so a shared id shows the row clicked.
    const int row = list->currentRow();
    // Comparing the id as well catches a row that no longer lines up with the entries; the loop
    // below then takes the first entry with that id.
    const Entry* found = row < entries.size() && entries[row].id == id ? &entries[row] : nullptr;
    for (int i = 0; !found && i < entries.size(); ++i)
        if (entries[i].id == id)
            found = &entries[i];
    if (!found)
        return;
    nameLabel->setText(found->name);
    metaLabel->setText(QStringLiteral("%1  \u00b7  %2\n%3").arg(found->licence, found->usedFor, found->copyright));
    textView->setPlainText(licenceText(*found));
    textView->moveCursor(QTextCursor::Start);
}

void Dialog::applyFilter(const QString& text)
{
    const QString needle = text.trimmed();
    int firstMatch = -1;
    for (int i = 0; i < list->count() && i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const bool match = needle.isEmpty() || e.name.contains(needle, Qt::CaseInsensitive)
            || e.licence.contains(needle, Qt::CaseInsensitive) || e.usedFor.contains(needle, Qt::CaseInsensitive);
        list->item(i)->setHidden(!match);
        if (match && firstMatch < 0)
            firstMatch = i;
    }
    QListWidgetItem* current = list->currentItem();
    // The selection moves only when its row was hidden and another matches: with row 5 selected
    // and only rows 2 and 7 matching, row 2 is shown next. With no match the text last shown
    // stays.
    if (current && current->isHidden() && firstMatch >= 0)
        list->setCurrentRow(firstMatch);
}

} // namespace thirdparty
