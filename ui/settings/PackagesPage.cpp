/*
 * Builds the Packages page: a tree of packages, a details pane, warning banners and the buttons
 * that act on the selected row. A rebuild rescans the packages, refills the tree and banners and
 * then refreshes the details, which scan again and look the selected package up by id. Each row
 * stores that id and a set of flags in its item data, and the details code and the action slots
 * read them back. The page must be built first, since that creates the widgets; the rebuild and
 * details methods return early without them. The namespace helpers work on package records alone
 * and need no dialog.
 */
#include "ui/settings/PackagesPage.h"

#include "plugins/scan/ProgramFolders.h"
#include "app/core/SettingsStore.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/ThemeTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace packagespage {

// Bundled wins over linked, and both win over the recorded origin. A linked package gets an empty
// string, since the details pane writes its own text with the folder path. An unset hook or an
// unknown kind ends as "installed from a file".
QString packageSourceLabel(const Packages::Package& package)
{
    if (package.builtIn)
        return QStringLiteral("bundled with Morvellan");
    if (package.linked)
        return QString();
    const packageactions::Origin origin =
        packageactions::hooks().originOf ? packageactions::hooks().originOf(package.id) : packageactions::Origin {};
    if (origin.kind == QLatin1String("reviewed"))
        return QStringLiteral("Get Extensions (Reviewed)");
    if (origin.kind == QLatin1String("community")) {
        // The part before the first slash: "owner/repo" gives "owner". An empty source gives an
        // empty owner and the label without a name.
        const QString owner = origin.source.section(QLatin1Char('/'), 0, 0);
        return owner.isEmpty() ? QStringLiteral("Get Extensions (Community)")
                               : QStringLiteral("Get Extensions (Community, by %1 on GitHub)").arg(owner);
    }
    if (origin.kind == QLatin1String("link"))
        return QStringLiteral("installed from a link (%1)").arg(origin.source);
    return QStringLiteral("installed from a file");
}

// A null pixmap means no icon to show: the file is missing, too large, of unknown or excessive
// dimensions, or cannot be decoded. Callers test isNull() and leave the icon out.
QPixmap packageIcon(const Packages::Package& package, int size)
{
    const QString path = package.folder + QStringLiteral("/icon.png");
    const QFileInfo info(path);
    // 4194304 bytes is 4 MiB. A file of exactly that size is still accepted.
    if (!info.isFile() || info.size() > 4194304)
        return QPixmap();
    QImageReader reader(path);
    // Picks the decoder from the file's bytes, not from the .png ending, so another supported
    // image format saved as icon.png can still load.
    reader.setDecideFormatFromContent(true);
    // The dimensions are checked before read() decodes any pixels, so a small file that declares a
    // huge picture is refused without allocating memory for it. An image whose size the reader
    // cannot report is invalid and refused too.
    const QSize full = reader.size();
    if (!full.isValid() || full.width() > 4096 || full.height() > 4096)
        return QPixmap();
    // Has to be set before read(). The result is size by size pixels: 20 for a tree row, 64 for
    // the details pane.
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// The shared rule for whether a package can contribute now; in safe mode it is false for every
// package. A script error is not part of it, so a package whose script failed is still active here
// although its Status column says Failed.
bool isActive(const Packages::Package& package)
{
    return package.valid && package.compatible && package.enabled && !Packages::inSafeMode();
}

// Maps each icon file name claimed by more than one active package to the ids that claim it, in
// the order of the given list. If packages a and b both have icons/play.png the result holds
// play.png with [a, b]; a name found in one package is dropped.
QMap<QString, QStringList> iconConflicts(const Packages::PackageList& packages)
{
    QMap<QString, QStringList> all;
    for (const Packages::Package& p : packages) {
        if (!isActive(p) || !p.provides.contains(QStringLiteral("icons")))
            continue;
        // Lists the icons folder itself and not its subfolders, and gives an empty list if the
        // folder does not exist. A name occurs once per folder, so two entries under one name come
        // from two packages.
        const QFileInfoList files =
            QDir(p.folder + QStringLiteral("/icons")).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& f : files)
            all[f.fileName()].append(p.id);
    }
    QMap<QString, QStringList> shared;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.value().size() > 1)
            shared.insert(it.key(), it.value());
    return shared;
}

} // namespace packagespage

using namespace packagespage;

namespace {

// The ${...} tokens are not valid style sheet values. The string has to pass through
// expandThemeTemplate before it is set on a label.
const QString kBannerStyle = QStringLiteral("QLabel { color: ${warning}; background: ${warningBg}; border: 1px solid "
                                            "${warning}; border-radius: 4px; padding: 8px; }");

// Empty when nothing is selected, which the rebuild takes as no row to restore.
QString selectedId(QTreeWidget* tree)
{
    if (!tree || !tree->currentItem())
        return QString();
    return tree->currentItem()->data(0, IdRole).toString();
}

/** Reads at most the sheet limit; `truncated` when bytes remain. */
QString readCapped(const QString& path, bool& truncated)
{
    // Cleared first because the details pane passes the same flag for the README and then the
    // license. A file that cannot be opened must not inherit the earlier answer.
    truncated = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.read(kSheetReadLimit);
    // Tries one more byte past the limit. A file of exactly kSheetReadLimit bytes yields nothing
    // and is complete; one byte more marks it as truncated.
    truncated = !file.read(1).isEmpty();
    return QString::fromUtf8(bytes);
}

// Grants are stored per package: id foo reads packages/grants/foo/midiOut. An absent key gives an
// empty list, which the details pane shows as none granted.
QStringList grantedMidiOutputs(const QString& id)
{
    return app::openSettings()->value(QStringLiteral("packages/grants/%1/midiOut").arg(id)).toStringList();
}

} // namespace

QWidget* SettingsDialog::buildPackagesPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(
        page, tr("Packages"),
        tr("Themes, layouts, icon sets and EXTENSIONS installed as Morvellan packages. A theme or layout is only added "
           "to the pickers and never applied on its own; an extension contains code, and its script starts as soon as "
           "it is installed and on every launch after that."));

    const QString banner = expandThemeTemplate(kBannerStyle);
    safeModeBanner = new QLabel(tr("SAFE MODE: Morvellan started with Shift held, so no package is loaded and nothing "
                                   "below is in force. Disable whatever caused the problem, then restart normally."));
    iconConflictBanner = new QLabel;
    // Both banners start hidden. rebuildPackagesPage decides on each run whether either one is
    // shown.
    for (QLabel* label : {safeModeBanner, iconConflictBanner}) {
        label->setObjectName(QStringLiteral("PageHint"));
        label->setWordWrap(true);
        label->setStyleSheet(banner);
        label->hide();
    }

    packageTree = new QTreeWidget;
    packageTree->setColumnCount(5);
    packageTree->setHeaderLabels({tr("Package"), tr("Version"), tr("Author"), tr("Provides"), tr("Status")});
    packageTree->setRootIsDecorated(false);
    packageTree->setUniformRowHeights(true);
    packageTree->setIconSize(QSize(20, 20));
    packageTree->setSelectionMode(QAbstractItemView::SingleSelection);
    packageTree->setMinimumHeight(180);
    // The name column takes the spare width and the other four fit their contents. With the last
    // section stretching as well, Status would grow at the name's expense.
    packageTree->header()->setStretchLastSection(false);
    packageTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c)
        packageTree->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    packageIconLabel = new QLabel;
    packageIconLabel->setFixedSize(64, 64);
    packageIconLabel->setAlignment(Qt::AlignCenter);

    packageDetails = new QTextBrowser;
    // The pane shows README text that comes from the package, so links are inert: a click neither
    // opens the desktop browser nor navigates the pane.
    packageDetails->setOpenExternalLinks(false);
    packageDetails->setOpenLinks(false);
    packageDetails->setMinimumHeight(180);
    packageDetails->setStyleSheet(expandThemeTemplate(QStringLiteral(
        "QTextBrowser { background: ${surfaceRaised}; border: 1px solid ${border}; color: ${textStandard}; padding: 8px; }")));

    auto* detailsRow = new QHBoxLayout;
    detailsRow->setContentsMargins(0, 0, 0, 0);
    detailsRow->setSpacing(12);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->addWidget(packageIconLabel, 0, Qt::AlignTop);
    iconColumn->addStretch(1);
    detailsRow->addLayout(iconColumn);
    detailsRow->addWidget(packageDetails, 1);

    // Creates a button and connects it to a member of this dialog that takes no arguments. The
    // checked flag sent by clicked() is dropped, which lets rebuildPackagesPage serve directly as
    // the Rescan slot.
    auto button = [this](const QString& text, const QString& tip, void (SettingsDialog::*slot)()) {
        auto* b = new QPushButton(text);
        b->setCursor(Qt::PointingHandCursor);
        if (!tip.isEmpty())
            b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* install = button(tr("Install Package..."), QString(), &SettingsDialog::installPackageViaDialog);
    install->setObjectName(QStringLiteral("Primary"));
    QPushButton* load = button(tr("Load Folder..."),
                               tr("Load a package from a folder you are working on. Morvellan reads it in place and "
                                  "never changes or deletes it."),
                               &SettingsDialog::linkPackageFolderViaDialog);
    QPushButton* create = button(tr("New Package..."),
                                 tr("Create a ready-to-edit extension folder, set up for VS Code, and load it."),
                                 &SettingsDialog::newPackageViaDialog);
    QPushButton* rescan = button(tr("Rescan"), QString(), &SettingsDialog::rebuildPackagesPage);
    packageToggleButton = button(tr("Disable"), QString(), &SettingsDialog::toggleSelectedPackage);
    packageRemoveButton = button(tr("Remove"), QString(), &SettingsDialog::removeSelectedPackage);
    packageReloadButton = button(tr("Reload Scripts"), QString(), &SettingsDialog::reloadSelectedPackage);
    packageMidiButton = new QPushButton(tr("MIDI Devices..."));
    packageMidiButton->setCursor(Qt::PointingHandCursor);
    packageExportButton = button(tr("Export .mvpkg..."), tr("Save this package as a .mvpkg file that others can install."),
                                 &SettingsDialog::exportSelectedPackage);
    packageThemeButton = button(tr("Use This Theme"), QString(), &SettingsDialog::useSelectedPackageTheme);
    packageLayoutButton = button(tr("Use This Layout"), QString(), &SettingsDialog::usePackageLayout);
    // Starting states for a page without a selection. showPackageDetails sets them again for each
    // selected row.
    packageToggleButton->setEnabled(false);
    packageRemoveButton->setEnabled(false);
    for (QPushButton* b : {packageReloadButton, packageMidiButton, packageExportButton, packageThemeButton,
                           packageLayoutButton})
        b->hide();

    auto flow = [](const QList<QPushButton*>& left, const QList<QPushButton*>& right) {
        auto* row = new ui::FlowRow(10, 8);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        for (QPushButton* b : left)
            row->addWidget(b);
        // Taken between the two loops, this tells the row how many of its widgets belong to the
        // left group. For the top row that is 3, with Rescan as the only one on the right.
        row->leadingCount = int(left.size());
        for (QPushButton* b : right)
            row->addWidget(b);
        return row;
    };

    auto* group = new QVBoxLayout;
    group->setContentsMargins(4, 8, 4, 4);
    group->setSpacing(10);
    group->addLayout(flow({install, load, create}, {rescan}));
    group->addWidget(packageTree, 1);
    group->addLayout(detailsRow, 1);
    group->addLayout(flow({packageToggleButton, packageRemoveButton, packageReloadButton, packageMidiButton},
                          {packageExportButton, packageThemeButton, packageLayoutButton}));

    auto* hint = new QLabel(
        tr("Drag a .mvpkg file onto the Morvellan window to install it, or use \"Install Package...\" above. A package "
           "that contains code names what it asks for before it installs, and you can decline.\n\nWriting a package? "
           "\"New Package...\" creates one ready to edit, set up for VS Code. \"Load Folder...\" runs a package straight "
           "from the folder you are editing: save, then press Reload Scripts. \"Export .mvpkg...\" packs it into a file "
           "others can install.\n\nHold Shift while Morvellan starts to boot in SAFE MODE, which loads no packages at "
           "all. Use it if a package makes the app unusable.\n\nPackages are read from:\n%1\n%2")
            .arg(QDir::toNativeSeparators(Packages::bundledFolder()), QDir::toNativeSeparators(packagesHome())));
    hint->setObjectName(QStringLiteral("Hint"));
    hint->setWordWrap(true);

    layout->addWidget(safeModeBanner);
    layout->addWidget(iconConflictBanner);
    layout->addWidget(makeGroup(tr("Installed"), group), 1);
    layout->addWidget(hint);
    layout->addStretch(1);
    connect(packageTree, &QTreeWidget::currentItemChanged, this, [this] { showPackageDetails(); });
    // Fills the page once, after all widgets exist. The details refresh at its end touches the
    // banners' neighbours and most of the buttons, so new widgets it uses belong above this call.
    rebuildPackagesPage();
    return page;
}

// Refills the tree from a new scan while keeping the selection where possible. Call it after
// anything that changes a package's state, because the rows hold copies of the flags and do not
// follow the change themselves.
void SettingsDialog::rebuildPackagesPage()
{
    if (!packageTree)
        return;
    // The id is saved, not the item pointer, because clear() deletes the items.
    const QString remembered = selectedId(packageTree);
    // Blocks the tree's signals until the method returns. Otherwise clear() and setCurrentItem()
    // would run showPackageDetails, with its own scan, while the tree is only partly filled.
    const QSignalBlocker quiet(packageTree);
    packageTree->clear();
    const Packages::PackageList packages = scanPackages();
    const QString themeId = activeThemeId();
    const QString layoutId = packageactions::activeLayoutId();
    const bool safe = Packages::inSafeMode();
    const ThemePalette& palette = currentPalette();
    QTreeWidgetItem* restore = nullptr;
    for (const Packages::Package& p : packages) {
        auto* item = new QTreeWidgetItem(packageTree);
        // Collects what the package is currently used for. With both its theme and its layout in
        // use the name reads "Name  (active theme + layout)"; with neither it stays plain.
        QStringList kinds;
        if (!themeId.isEmpty() && themeId == p.id)
            kinds << QStringLiteral("theme");
        if (!layoutId.isEmpty() && layoutId == p.id)
            kinds << QStringLiteral("layout");
        item->setText(0, kinds.isEmpty() ? p.name
                                         : p.name + tr("  (active ") + kinds.join(QStringLiteral(" + ")) + QLatin1Char(')'));
        item->setText(1, p.version);
        item->setText(2, p.author);
        item->setText(3, p.valid ? packageactions::providesText(p) : tr("unavailable"));
        const QString scriptError =
            packageactions::hooks().scriptError ? packageactions::hooks().scriptError(p.id) : QString();
        // The first match wins, from the most serious state to the ordinary ones. A linked package
        // that is disabled therefore shows Disabled, not Linked, and a script error appears only
        // on a package that is otherwise active.
        QString status;
        if (!p.valid)
            status = tr("Failed");
        else if (!p.compatible)
            status = tr("Incompatible");
        else if (!p.enabled)
            status = tr("Disabled");
        else if (safe)
            status = tr("Safe mode");
        else if (!scriptError.isEmpty())
            status = tr("Failed");
        else if (p.linked)
            status = tr("Linked");
        else if (p.builtIn)
            status = tr("Bundled");
        else
            status = tr("Enabled");
        item->setText(4, status);
        const QPixmap icon = packageIcon(p, 20);
        if (!icon.isNull())
            item->setIcon(0, QIcon(icon));
        const bool active = isActive(p);
        // The id lets slots find the package again in a later scan. The flags are what
        // showPackageDetails uses to set the theme, layout and toggle buttons.
        item->setData(0, IdRole, p.id);
        item->setData(0, ActiveRole, active);
        item->setData(0, ThemeRole, p.provides.contains(QStringLiteral("theme")));
        item->setData(0, LayoutRole, p.provides.contains(QStringLiteral("layout")));
        item->setData(0, BundledRole, p.builtIn);
        item->setData(0, EnabledRole, p.enabled);
        item->setData(0, ValidRole, p.valid);
        if (!active)
            for (int c = 0; c < 5; ++c)
                item->setForeground(c, palette[PaletteRole::textMuted]);
        // Has to follow the muting loop, which colours all five cells. An invalid package is never
        // active, so its Status cell would otherwise end up muted.
        if (!p.valid)
            item->setForeground(4, palette[PaletteRole::danger]);
        if (!remembered.isEmpty() && p.id == remembered)
            restore = item;
    }
    for (int c = 1; c < packageTree->columnCount(); ++c)
        packageTree->resizeColumnToContents(c);
    // The remembered package may be gone, for example after a removal, so the first row is
    // selected instead. With no rows restore stays null and the details pane says that nothing is
    // selected.
    if (!restore && packageTree->topLevelItemCount() > 0)
        restore = packageTree->topLevelItem(0);
    if (restore)
        packageTree->setCurrentItem(restore);
    if (safeModeBanner)
        safeModeBanner->setVisible(safe);
    if (iconConflictBanner) {
        const QMap<QString, QStringList> conflicts = iconConflicts(packages);
        if (conflicts.isEmpty()) {
            iconConflictBanner->hide();
        } else {
            QStringList lines;
            // One line for each icon, such as "play.png  -  claimed by a, b".
            for (auto it = conflicts.cbegin(); it != conflicts.cend(); ++it)
                lines << tr("%1  -  claimed by %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
            iconConflictBanner->setText(
                tr("ICON CONFLICT: more than one enabled package overrides the same icon. The one loaded last wins, "
                   "which is why this is worth knowing about rather than silently living with:\n%1")
                    .arg(lines.join(QLatin1Char('\n'))));
            iconConflictBanner->show();
        }
    }
    // Called directly because the blocker above keeps currentItemChanged from doing it. It also
    // refreshes the text when the same package stays selected but its state has changed.
    showPackageDetails();
}

// Text comes from a fresh scan, while the theme, layout and toggle buttons follow the flags stored
// in the row. The two agree only if the tree is rebuilt after a state change.
void SettingsDialog::showPackageDetails()
{
    if (!packageDetails)
        return;
    QTreeWidgetItem* row = packageTree ? packageTree->currentItem() : nullptr;
    // Without a row, Disable and Remove stay visible but greyed out, and the buttons that depend
    // on the kind of package are hidden.
    if (!row) {
        packageDetails->setMarkdown(tr("No package selected."));
        if (packageIconLabel)
            packageIconLabel->clear();
        for (QPushButton* b : {packageToggleButton, packageRemoveButton})
            if (b)
                b->setEnabled(false);
        for (QPushButton* b : {packageThemeButton, packageLayoutButton, packageMidiButton, packageReloadButton,
                               packageExportButton})
            if (b)
                b->hide();
        return;
    }
    const QString id = row->data(0, IdRole).toString();
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* found = Packages::findById(packages, id);
    if (!found) {
        packageDetails->setMarkdown(tr("That package is no longer present."));
        return;
    }
    const Packages::Package& p = *found;
    const QPixmap icon = packageIcon(p, 64);
    if (packageIconLabel) {
        if (icon.isNull())
            packageIconLabel->clear();
        else
            packageIconLabel->setPixmap(icon);
    }
    const auto& h = packageactions::hooks();
    QString md = QStringLiteral("## %1\n\n").arg(p.name);
    if (!p.description.isEmpty())
        md += p.description + QStringLiteral("\n\n");
    // The two spaces before each \n are a Markdown hard line break. Without them these fields
    // would run together into one paragraph.
    md += tr("**Id:** `%1`  \n").arg(p.id);
    md += tr("**Version:** %1  \n").arg(p.version);
    md += tr("**Author:** %1  \n").arg(p.author);
    md += tr("**Provides:** %1  \n").arg(packageactions::providesText(p));
    QString source;
    if (p.builtIn)
        source = tr("bundled with Morvellan");
    else if (p.linked)
        source = tr("linked folder `%1`").arg(QDir::toNativeSeparators(p.folder));
    else
        source = packageSourceLabel(p);
    md += tr("**Source:** %1  \n").arg(source);
    if (!p.homepage.isEmpty())
        md += tr("**Homepage:** %1  \n").arg(p.homepage);
    if (!p.requiresApp.isEmpty())
        md += tr("**Requires Morvellan:** %1  \n").arg(p.requiresApp);
    // A level of zero or below is treated as not declared and the line is left out.
    if (p.apiLevel > 0)
        md += tr("**Script API level:** %1 (this build implements %2)  \n").arg(p.apiLevel).arg(14);
    // The hook's text is added as it stands, so it has to be Markdown and bring its own line
    // endings.
    if (h.describePermissions)
        md += h.describePermissions(p);
    // Used twice: for the device line here and for the visibility of the MIDI button further down.
    const bool midiOut = packageactions::declaresPermission(p, 3);
    if (midiOut) {
        const QStringList devices = grantedMidiOutputs(p.id);
        md += devices.isEmpty()
                  ? tr("**MIDI output devices:** none granted. It can send nothing until you choose one below.  \n")
                  : tr("**MIDI output devices:** %1  \n").arg(devices.join(QStringLiteral(", ")));
    }
    // Tests the states in the same order as the Status column in rebuildPackagesPage, so that the
    // explanation matches the word in the row. Change both together. A healthy package adds
    // nothing here.
    const QString scriptError = h.scriptError ? h.scriptError(p.id) : QString();
    if (!p.valid)
        md += tr("\n---\n\n**This package failed to load:** %1\n").arg(p.problem.isEmpty() ? tr("unknown error") : p.problem);
    else if (!p.compatible)
        md += tr("\n---\n\n**Not compatible:** %1\n").arg(p.problem);
    else if (!p.enabled)
        md += tr("\n---\n\n*Disabled. It stays installed and contributes nothing.*\n");
    else if (Packages::inSafeMode())
        md += tr("\n---\n\n*Safe mode is on, so this package is not loaded.*\n");
    else if (!scriptError.isEmpty())
        md += tr("\n---\n\n**This package's script failed to load:** %1\n\n*The package is installed and enabled, but it "
                 "is contributing nothing this session. Fix the script and press Reload Scripts.*\n")
                  .arg(scriptError);
    bool truncated = false;
    // A missing, unreadable or empty README gives an empty string, and the section is skipped
    // along with its rule. The license below works the same way.
    const QString readme = readCapped(p.folder + QStringLiteral("/README.md"), truncated);
    if (!readme.isEmpty()) {
        md += QStringLiteral("\n---\n\n") + readme;
        if (truncated)
            md += tr("\n\n*(README truncated.)*\n");
    }
    const QString licence = readCapped(p.folder + QStringLiteral("/LICENSE"), truncated);
    if (!licence.isEmpty()) {
        // Fenced as a code block so that the license keeps its line breaks and its characters are
        // not read as formatting. The README, in contrast, is inserted as Markdown.
        md += tr("\n---\n\n### License\n\n") + QStringLiteral("```\n") + licence + QStringLiteral("\n```\n");
        if (truncated)
            md += tr("\n*(License truncated.)*\n");
    }
    packageDetails->setMarkdown(md);
    // Keeps the Markdown source, since the browser holds a converted document. The early returns
    // above leave the previous value in place.
    lastPackageMarkdown = md;

    const bool active = row->data(0, ActiveRole).toBool();
    const bool theme = row->data(0, ThemeRole).toBool();
    const bool layoutKind = row->data(0, LayoutRole).toBool();
    const bool enabled = row->data(0, EnabledRole).toBool();
    const bool bundled = row->data(0, BundledRole).toBool();
    if (packageThemeButton) {
        // Shown whenever the package has a theme, but usable only while the package is active. A
        // disabled theme package thus shows a greyed button instead of none. The layout button
        // follows the same rule.
        packageThemeButton->setVisible(theme);
        packageThemeButton->setEnabled(active && theme);
    }
    if (packageLayoutButton) {
        packageLayoutButton->setVisible(layoutKind);
        packageLayoutButton->setEnabled(active && layoutKind);
    }
    if (packageToggleButton) {
        packageToggleButton->setEnabled(true);
        packageToggleButton->setText(enabled ? tr("Disable") : tr("Enable"));
    }
    if (packageRemoveButton) {
        // A bundled package cannot be removed unless it is linked. The label uses the same linked
        // flag that makes removeSelectedPackage unlink the folder instead of deleting it.
        packageRemoveButton->setEnabled(!bundled || p.linked);
        packageRemoveButton->setText(p.linked ? tr("Unlink") : tr("Remove"));
    }
    if (packageExportButton)
        packageExportButton->setVisible(!p.builtIn);
    if (packageMidiButton)
        packageMidiButton->setVisible(midiOut);
    if (packageReloadButton) {
        const bool scripts = p.provides.contains(QStringLiteral("scripts"));
        const bool skin = p.provides.contains(QStringLiteral("skin"));
        packageReloadButton->setVisible(scripts || skin);
        // Scripts can be reloaded only while scripting is enabled, but a package with just a skin
        // does not need it. An active skin-only package therefore keeps a usable button when
        // scripting is off.
        packageReloadButton->setEnabled(active && (skinparts::scriptingEnabled() || !scripts));
        // A package with both is labelled for its scripts, although reloadSelectedPackage also
        // reads its skin again if that skin is worn.
        packageReloadButton->setText(scripts ? tr("Reload Scripts") : tr("Reload Skin"));
    }
}
