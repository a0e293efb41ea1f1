/*
 * Finds the plug-ins that still lack a picture and lets the user choose which ones to picture. The
 * filter and the label function prepare the rows, and the dialog hands back row indexes, so the
 * caller has to keep its own list in the same order until the answer comes. Inside the dialog the
 * check marks are the only state: each change of an item runs refreshPickerButtons, which derives
 * the button texts from them.
 */
#include "ui/plugins/controller/MissingPicturesDialog.h"

#include "plugins/scan/BinaryInspection.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/shared/PluginPictures.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

// Keeps the input order. A key is marked as seen only once its target has passed every test, so a
// target whose file is gone doesn't block a later one with the same key.
QList<pluginshot::Target> targetsWithoutPicture(const QList<pluginshot::Target>& targets)
{
    QList<pluginshot::Target> out;
    QSet<QString> kept;
    for (const pluginshot::Target& t : targets) {
        const QString key = pluginshot::targetKey(t);
        if (key.isEmpty() || kept.contains(key))
            continue;
        if (t.auId.isEmpty() && !QFileInfo::exists(t.path))
            continue;
        if (!pluginbrowser::isPluginFileName(t.path) || hasPluginPicture(t.clapPluginId, t.name))
            continue;
        kept.insert(key);
        out.append(t);
    }
    return out;
}

// The auId is tested first, then the suffix without regard to case, so "Foo.VST3" gives VST3.
// Whatever is left counts as VST2, and only then is the binary checked for 32 bits.
QString missingPictureLabel(const pluginshot::Target& target)
{
    if (!target.auId.isEmpty())
        return QStringLiteral("AU");
    const QString lower = target.path.toLower();
    if (lower.endsWith(QLatin1String(".clap")))
        return QStringLiteral("CLAP");
    if (lower.endsWith(QLatin1String(".vst3")))
        return QStringLiteral("VST3");
    return pluginscan::isPlugin32Bit(target.path) ? QStringLiteral("VST2, 32-bit") : QStringLiteral("VST2");
}

// With 3 of 10 checked the button reads "Take 3 Pictures", with 1 "Take 1 Picture". With all or
// none checked it carries no number, and with none it is disabled as well.
void refreshPickerButtons(QListWidget* list, QPushButton* take, QPushButton* toggle)
{
    int checked = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ++checked;
    take->setEnabled(checked > 0);
    take->setText(checked > 0 && checked < list->count()
                      ? QStringLiteral("Take %1 Picture%2").arg(checked).arg(checked == 1 ? QString() : QStringLiteral("s"))
                      : QStringLiteral("Take Pictures"));
    toggle->setText(checked > 0 ? QStringLiteral("Select None") : QStringLiteral("Select All"));
}

// The dialog deletes itself on close, so the returned pointer must not be used after that without
// a guard. Closing it by Not Now calls no answer.
QDialog* showMissingPicturesDialog(QWidget* parent, const QList<MissingPictureRow>& rows,
                                   std::function<void(const QList<int>&)> answer)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Plug-in Pictures"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("All plug-ins are scanned."), dialog);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    layout->addWidget(heading);

    const int n = int(rows.size());
    auto* text = new QLabel(
        n == 1 ? QStringLiteral("1 plug-in shows its name instead of a picture: it was never pictured, it could not be "
                                "pictured last time, or its picture came out blank. Try it again?")
               : QStringLiteral("%1 plug-ins show their name instead of a picture: they were never pictured, could not "
                                "be pictured last time, or their picture came out blank. Choose which to try again.")
                     .arg(n),
        dialog);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("MissingPicturesList"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setUniformItemSizes(true);
    for (const MissingPictureRow& row : rows) {
        auto* item = new QListWidgetItem(
            row.label.isEmpty() ? row.name : QStringLiteral("%1   (%2)").arg(row.name, row.label), list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }
    // Allows 24 px a row within limits: 1 row gives 80, 5 rows give 128, and from 13 rows on it
    // stays at 300 and the list scrolls.
    list->setMinimumHeight(std::clamp(n * 24 + 8, 80, 300));
    layout->addWidget(list, 1);

    auto* note = new QLabel(QStringLiteral("Each one loads in the background, a few at a time. Nothing appears on screen."),
                            dialog);
    note->setWordWrap(true);
    note->setEnabled(false);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    auto* toggle = new QPushButton(QStringLiteral("Select None"), dialog);
    auto* notNow = new QPushButton(QStringLiteral("Not Now"), dialog);
    auto* take = new QPushButton(QStringLiteral("Take Pictures"), dialog);
    auto* takeAll = new QPushButton(QStringLiteral("Take All"), dialog);
    toggle->setObjectName(QStringLiteral("SelectToggle"));
    take->setObjectName(QStringLiteral("TakePictures"));
    takeAll->setObjectName(QStringLiteral("TakeAll"));
    take->setDefault(true);
    buttons->addWidget(toggle);
    buttons->addStretch(1);
    buttons->addWidget(notNow);
    buttons->addWidget(take);
    buttons->addWidget(takeAll);
    layout->addLayout(buttons);

    // Connected after the rows are filled, so filling triggers no refresh; the call near the end
    // sets the first texts.
    QObject::connect(list, &QListWidget::itemChanged, dialog, [list, take, toggle] { refreshPickerButtons(list, take, toggle); });
    QObject::connect(toggle, &QPushButton::clicked, dialog, [list] {
        // The direction is settled before any item changes: one check mark is enough to clear them
        // all, which matches the "Select None" text.
        bool any = false;
        for (int i = 0; i < list->count(); ++i)
            any = any || list->item(i)->checkState() == Qt::Checked;
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(any ? Qt::Unchecked : Qt::Checked);
    });
    QObject::connect(notNow, &QPushButton::clicked, dialog, &QDialog::reject);
    // The choice is read before accept closes the dialog. An item's position equals its index in
    // `rows`, because the list is never sorted.
    QObject::connect(take, &QPushButton::clicked, dialog, [dialog, list, answer] {
        QList<int> chosen;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                chosen.append(i);
        dialog->accept();
        if (!chosen.isEmpty() && answer)
            answer(chosen);
    });
    // Ignores the check marks and passes every index from 0 to n - 1.
    QObject::connect(takeAll, &QPushButton::clicked, dialog, [dialog, n, answer] {
        QList<int> chosen;
        for (int i = 0; i < n; ++i)
            chosen.append(i);
        dialog->accept();
        if (answer)
            answer(chosen);
    });
    refreshPickerButtons(list, take, toggle);
    const QSize hint = dialog->sizeHint();
    dialog->resize(std::max(460, hint.width()), hint.height());
    dialog->open();
    return dialog;
}
