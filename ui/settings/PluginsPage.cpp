/*
 * Builds the settings page for plugin search folders, the format display switch and VST3 hosting,
 * and handles its buttons. The list widget is only a view: adding and removing start again from
 * pluginSearchFolders(), and the rows supply nothing but the selection. Add, remove and restore
 * all end in savePluginFolders, which stores the list, refills the widget and then asks for a
 * rescan, in that order. Paths are compared through foldedPath, so the native spelling in the rows
 * and the stored spelling still match.
 */
#include "ui/settings/PluginsPage.h"

#include "engine/EngineSettings.h"
#include "plugins/scan/PluginPreferences.h"
#include "plugins/scan/SearchFolders.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QVBoxLayout>

namespace pluginspage {

// Returns a reference to the one shared hook, so assigning to the result replaces the dialog for
// every later caller in the process.
std::function<QString(QWidget*, const QString&)>& chooseFolder()
{
    static std::function<QString(QWidget*, const QString&)> hook = [](QWidget* parent, const QString& caption) {
        return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
    };
    return hook;
}

// The result is for comparing, not for opening or storing. "C:\VST\Foo\" and "c:/vst/foo" both
// give "c:/vst/foo", while "/x/Foo/" gives "/x/Foo" with its case kept.
QString foldedPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // Decided on the original text, because a share such as "\\host\Plugins" has no drive letter
    // and would look like a Unix path once its backslashes are replaced.
    const bool windowsStyle = path.contains(QLatin1Char('\\')) || drive.match(path).hasMatch();
    QString form = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The size check keeps the root "/" from becoming empty. A drive root does lose its slash, so
    // "C:\" and "C:" compare as equal.
    while (form.size() > 1 && form.endsWith(QLatin1Char('/')))
        form.chop(1);
    return windowsStyle ? form.toLower() : form;
}

} // namespace pluginspage

// The row is created without a parent; the caller hands it over by adding it to a layout. Leading
// buttons must be added first, since the row is split by count alone.
ui::FlowRow* makeButtonRow(const QList<QPushButton*>& leading, const QList<QPushButton*>& trailing)
{
    auto* row = new ui::FlowRow(8, 8);
    for (QPushButton* button : leading) {
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    // For {add, remove, defaults} and {rescan} this is 3, so items 0 to 2 are leading and item 3
    // is trailing.
    row->leadingCount = int(leading.size());
    for (QPushButton* button : trailing) {
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    return row;
}

namespace {

// Names the store explicitly, so these keys do not depend on the organization and application
// names that a plain QSettings() takes from the application.
QSettings namedStore()
{
    return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

// The cursor covers the slots that run directly inside the emit; work a slot queues for later runs
// after it is restored. Override cursors stack, so the set and restore calls must stay paired.
void rescanWithWaitCursor(SettingsDialog* dialog)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    emit dialog->pluginRescanRequested();
    QApplication::restoreOverrideCursor();
}

} // namespace

void SettingsDialog::reloadPluginFolders()
{
    // The list widget is created in buildPluginsPage; without it there is nothing to refill.
    if (!pluginFolderList)
        return;
    // Clearing also drops the selection, which turns Remove off again through
    // itemSelectionChanged.
    pluginFolderList->clear();
    for (const QString& folder : pluginSearchFolders())
        pluginFolderList->addItem(QDir::toNativeSeparators(folder));
}

// The value is stored before the list is refilled and before the rescan is requested, so both come
// after the change. The temporary store is destroyed at the end of its statement, which writes out
// pending changes.
void SettingsDialog::savePluginFolders(const QStringList& folders)
{
    namedStore().setValue(QStringLiteral("plugins/searchPaths"), folders);
    reloadPluginFolders();
    rescanWithWaitCursor(this);
}

void SettingsDialog::addPluginFolder()
{
    const QString folder = pluginspage::chooseFolder()(this, tr("Add Plugin Folder"));
    if (folder.isEmpty())
        return;
    QStringList folders = pluginSearchFolders();
    // With "C:\VST" in the list, choosing "c:/vst/" folds to the same "c:/vst" and returns without
    // a save or a rescan. A new folder is appended as chosen, not in its folded form.
    const QString wanted = pluginspage::foldedPath(folder);
    for (const QString& existing : folders)
        if (pluginspage::foldedPath(existing) == wanted)
            return;
    folders.append(folder);
    savePluginFolders(folders);
}

// Filters the current folders instead of reading back the remaining rows, so the kept entries
// retain their order and spelling. Entries that fold to the same path are dropped together.
void SettingsDialog::removePluginFolders()
{
    QSet<QString> dropped;
    if (pluginFolderList)
        for (const QListWidgetItem* item : pluginFolderList->selectedItems())
            dropped.insert(pluginspage::foldedPath(item->text()));
    QStringList kept;
    for (const QString& folder : pluginSearchFolders())
        if (!dropped.contains(pluginspage::foldedPath(folder)))
            kept.append(folder);
    savePluginFolders(kept);
}

QWidget* SettingsDialog::buildPluginsPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout =
        makePageHeader(page, tr("Plugins"), tr("Where Morvellan looks for plugins, and how VST3 plugins are hosted."));

    pluginFolderList = new QListWidget(page);
    pluginFolderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pluginFolderList->setMinimumHeight(150);
    pluginFolderList->setUniformItemSizes(true);
    // Must follow the assignment of pluginFolderList, because the reload returns early on a null
    // list.
    reloadPluginFolders();

    auto* add = new QPushButton(tr("Add Folder..."), page);
    auto* remove = new QPushButton(tr("Remove"), page);
    auto* defaults = new QPushButton(tr("Restore Defaults"), page);
    auto* rescan = new QPushButton(tr("Rescan Now"), page);
    remove->setEnabled(false);
    connect(pluginFolderList, &QListWidget::itemSelectionChanged, remove,
            [this, remove] { remove->setEnabled(!pluginFolderList->selectedItems().isEmpty()); });
    connect(add, &QPushButton::clicked, this, &SettingsDialog::addPluginFolder);
    connect(remove, &QPushButton::clicked, this, &SettingsDialog::removePluginFolders);
    // Replaces the whole list, so folders the user added are dropped unless they are among the
    // standard ones.
    connect(defaults, &QPushButton::clicked, this, [this] { savePluginFolders(pluginscan::standardFolders()); });
    connect(rescan, &QPushButton::clicked, this, [this] { rescanWithWaitCursor(this); });

    {
        QVBoxLayout* column = makeColumn(10);
        column->addWidget(pluginFolderList);
        column->addLayout(makeButtonRow({add, remove, defaults}, {rescan}));
        column->addWidget(makeHint(tr("The folders Morvellan searches for VST2 and VST3 plugins, for every plugin list. "
                                      "Adding or removing one rescans straight away; use Rescan Now after installing "
                                      "plugins while Morvellan is open.")));
        layout->addWidget(makeGroup(tr("Plugin folders"), column));
    }
    {
        QVBoxLayout* column = makeColumn(6);
        ui::WrapCheckBox* formats = makeCheck(tr("Show plug-in formats"), plugins::showsEveryFormat());
        // Only stores the flag; unlike the folder buttons it requests no rescan.
        connect(formats, &QCheckBox::toggled, page,
                [](bool on) { QSettings().setValue(QStringLiteral("plugins/showEveryFormat"), on); });
        column->addWidget(formats);
        column->addWidget(makeHint(tr("Many plug-ins install in more than one format (VST3, VST2, CLAP). Morvellan lists "
                                      "each plug-in once and opens its best format; right-click a plug-in to use another. "
                                      "Switch this on to see the formats: such a plug-in becomes a small stack you can "
                                      "fan out to pick one. Nothing is uninstalled.")));
        layout->addWidget(makeGroup(tr("Plug-ins in several formats"), column));
    }
    {
        const bool outOfProcess = namedStore().value(QStringLiteral("plugins/vst3OutOfProcess"), false).toBool();
        auto* inProcess = new QRadioButton(tr("In-process (recommended)"), page);
        auto* isolated = new QRadioButton(tr("Out-of-process (crash-isolated)"), page);
        inProcess->setChecked(!outOfProcess);
        isolated->setChecked(outOfProcess);
        inProcess->setCursor(Qt::PointingHandCursor);
        isolated->setCursor(Qt::PointingHandCursor);
        auto* group = new QButtonGroup(page);
        group->setExclusive(true);
        // The ids matter: the handler below stores true for id 1 and false for id 0.
        group->addButton(inProcess, 0);
        group->addButton(isolated, 1);

        QVBoxLayout* column = makeColumn(6);
        column->addWidget(inProcess);
        column->addLayout(makeIndentedRow(makeHint(tr("Runs VST3 plug-ins inside Morvellan by default for the lowest latency."))));
        column->addSpacing(6);
        column->addWidget(isolated);
        QLabel* warning = makeHint(tr("Adds latency. Use it only to isolate a VST3 that is crashing Morvellan."));
        warning->setObjectName(QStringLiteral("Warning"));
        column->addLayout(makeIndentedRow(warning));
        column->addSpacing(4);
        column->addWidget(makeHint(tr("Applies to plugins loaded after the change. Reopen the project to move plugins "
                                      "already loaded.")));
        layout->addWidget(makeGroup(tr("VST3 hosting"), column));

        // idClicked comes from user clicks, not from the setChecked calls above, so building the
        // page writes nothing. The choice is both stored and handed to the engine, so the running
        // program's default changes too.
        connect(group, &QButtonGroup::idClicked, page, [](int id) {
            namedStore().setValue(QStringLiteral("plugins/vst3OutOfProcess"), id == 1);
            engine::setVst3OutOfProcessDefault(id == 1);
        });
    }
    layout->addStretch(1);
    return page;
}
