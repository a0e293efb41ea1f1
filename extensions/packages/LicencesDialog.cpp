#include "extensions/packages/LicencesDialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

// The generated resource lives in a static library: register it explicitly.
static void registerLicenceResource()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(licenses);
        return true;
    }();
    (void)once;
}

namespace thirdparty {

QList<Entry> readIndex()
{
    registerLicenceResource();
    QFile file(QStringLiteral(":/licenses/index.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        entries.append({ o.value(QLatin1String("id")).toString(), o.value(QLatin1String("name")).toString(),
                         o.value(QLatin1String("usedFor")).toString(), o.value(QLatin1String("licence")).toString(),
                         o.value(QLatin1String("copyright")).toString(), o.value(QLatin1String("file")).toString() });
    }
    return entries;
}

QString licenceText(const Entry& entry)
{
    registerLicenceResource();
    QFile file(QStringLiteral(":/licenses/") + entry.file);
    if (entry.file.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("(The licence text is missing from this build.)");
    return QString::fromUtf8(file.readAll());
}

Dialog::Dialog(QWidget* parent, const QString& initialEntry)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Third-Party Licenses"));
    resize(640, 480);
    entries = readIndex();

    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    list = new QListWidget(this);
    list->setFixedWidth(200);
    nameLabel = new QLabel(this);
    QFont headline = nameLabel->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.3);
    nameLabel->setFont(headline);
    metaLabel = new QLabel(this);
    metaLabel->setWordWrap(true);
    textView = new QPlainTextEdit(this);
    textView->setReadOnly(true);
    textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto* left = new QVBoxLayout;
    left->addWidget(search);
    left->addWidget(list, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(nameLabel);
    right->addWidget(metaLabel);
    right->addWidget(textView, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    int initialRow = entries.isEmpty() ? -1 : 0;
    for (int i = 0; i < entries.size(); ++i) {
        auto* item = new QListWidgetItem(entries[i].name, list);
        item->setData(Qt::UserRole, entries[i].id);
        if (entries[i].id == initialEntry)
            initialRow = i;
    }
    connect(list, &QListWidget::currentRowChanged, this, [this] { showEntry(); });
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
    list->setCurrentRow(initialRow);
}

void Dialog::showEntry()
{
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    for (const Entry& entry : entries) {
        if (entry.id != id)
            continue;
        nameLabel->setText(entry.name);
        metaLabel->setText(QStringLiteral("%1  \u00b7  %2\n%3").arg(entry.licence, entry.usedFor, entry.copyright));
        textView->setPlainText(licenceText(entry));
        textView->moveCursor(QTextCursor::Start);
        return;
    }
}

void Dialog::filter(const QString& text)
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
    if (current && current->isHidden() && firstMatch >= 0)
        list->setCurrentRow(firstMatch);
}

} // namespace thirdparty
