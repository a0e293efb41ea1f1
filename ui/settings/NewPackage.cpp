// New Package...: the dialog and the extension folder it writes.

#include "plugins/scan/ProgramFolders.h"
#include "ui/settings/PackagesPage.h"
#include "ui/settings/PluginsPage.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/skin/SkinScriptSide.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

// Asks for a name, author, id and location, writes a scripted extension folder from them, then
// loads and starts it. Text builders produce the manifest and the Lua starter script;
// createExtensionSkeleton checks the input, writes the files and removes the folder again if a
// write or the final validation fails. The dialog calls it on Create and stays open on failure.
// Only after the dialog has closed is the folder linked, its id unloaded and its scripts started,
// in that order, through optional packageactions hooks.
static void initExtensionSdk()
{
    // The macro declares the resource's init function in the scope where it is expanded, so it has
    // to sit outside the packagespage namespace; inside it the name would not match at link time.
    Q_INIT_RESOURCE(extension_sdk);
}

namespace packagespage {

// Gives the Lua definitions bundled as a resource, or an empty string if the resource cannot be
// opened. createExtensionSkeleton then leaves out the files that depend on them.
QString extensionApiDefinitions()
{
    initExtensionSdk();
    QFile resource(QStringLiteral(":/extension-sdk/morvellan.d.lua"));
    if (!resource.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(resource.readAll());
}

// Quotes text as a Lua string on one line: Say "Hi" becomes "Say \"Hi\"". Line feeds are escaped
// and carriage returns dropped.
QString luaStringLiteral(const QString& text)
{
    QString s = text;
    // Backslashes go first. Done after the quotes, this step would double the backslash just put
    // before each quote, and the quote would end the string early.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.remove(QLatin1Char('\r'));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Gives the manifest as UTF-8 JSON. Only author, id and name vary, and each passes through str,
// which also adds the surrounding quotes. The entry path has to match the script that
// createExtensionSkeleton writes.
QByteArray extensionManifest(const QString& id, const QString& name, const QString& author)
{
    // Written by hand so the layout is fixed: keys ascending, four spaces.
    const auto str = [](const QString& v) {
        QString s = v;
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        QString out;
        for (const QChar c : s)
            out += c.unicode() < 0x20 ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
        return QLatin1Char('"') + out + QLatin1Char('"');
    };
    QString text = QStringLiteral("{\n");
    text += QStringLiteral("    \"apiLevel\": 3,\n");
    // Each line fills its one placeholder before it is appended, so a %1 inside an author or name
    // is kept as text and not filled by a later arg.
    text += QStringLiteral("    \"author\": %1,\n").arg(str(author));
    text += QStringLiteral("    \"description\": \"A Morvellan extension.\",\n");
    text += QStringLiteral("    \"entry\": \"scripts/main.lua\",\n");
    text += QStringLiteral("    \"format\": \"morvellan.package\",\n");
    text += QStringLiteral("    \"formatVersion\": 1,\n");
    text += QStringLiteral("    \"id\": %1,\n").arg(str(id));
    text += QStringLiteral("    \"name\": %1,\n").arg(str(name));
    text += QStringLiteral("    \"provides\": [\n        \"scripts\"\n    ],\n");
    text += QStringLiteral("    \"version\": \"0.1.0\"\n}\n");
    return text.toUtf8();
}

// The name appears in two forms: flattened in the heading comment, and as a full Lua string in
// NAME. The rest of the script uses NAME, so quoting is needed in one place only.
QByteArray extensionStarterScript(const QString& name)
{
    QString oneLine = name;
    // A Lua line comment ends with its line, so a line break in the name would leave the rest of
    // it to be run as code.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.remove(QLatin1Char('\r'));
    QString s;
    s += QStringLiteral("-- %1: a starting point.\n").arg(oneLine);
    s += QStringLiteral("--\n");
    s += QStringLiteral("-- Edit this file, save it, then press Reload Scripts in Settings > Packages to run the new\n");
    s += QStringLiteral("-- version. print() output appears in Settings > Packages > Console.\n");
    s += QStringLiteral("--\n");
    s += QStringLiteral("-- Every function Morvellan offers is described in .morvellan/morvellan.d.lua, which the Lua\n");
    s += QStringLiteral("-- extension in VS Code reads for autocomplete. Reads go through morvellan.project; changes\n");
    s += QStringLiteral("-- go through morvellan.actions.invoke, so they can be undone.\n");
    s += QStringLiteral("\nlocal NAME = %1\n\n").arg(luaStringLiteral(name));
    s += QStringLiteral("print(NAME .. \" loaded\")\n\n");
    s += QStringLiteral("-- A command in the command palette (Ctrl+P on Windows, Cmd+P on macOS).\n");
    s += QStringLiteral("morvellan.actions.register(\"hello\", NAME .. \": Say Hello\", function()\n");
    s += QStringLiteral("    local count = 0\n");
    s += QStringLiteral("    local pattern = morvellan.project.activePattern()\n");
    s += QStringLiteral("    if pattern then\n");
    s += QStringLiteral("        count = #(morvellan.project.notes(pattern) or {})\n");
    s += QStringLiteral("    end\n");
    // This piece is appended without arg, so %.1f and %d reach the Lua script unchanged for
    // string.format.
    s += QStringLiteral("    print(NAME .. string.format(\": %.1f BPM, %d notes in the open pattern\",\n");
    s += QStringLiteral("                                morvellan.project.tempo(), count))\n");
    s += QStringLiteral("    return true\n");
    s += QStringLiteral("end)\n");
    return s.toUtf8();
}

// Checks the input, then writes the folder and returns its id and name, or a message to show. With
// location /work and id me.echo the files go to /work/me.echo. folderOut may be null and is set
// only on success.
packageactions::Result createExtensionSkeleton(const QString& location, const QString& name, const QString& author,
                                               const QString& id, const QString& definitions, QString* folderOut)
{
    packageactions::Result r;
    const auto fail = [&r](const QString& message) {
        r.ok = false;
        r.message = message;
        return r;
    };
    const QString trimmedName = name.trimmed();
    const QString trimmedAuthor = author.trimmed();
    if (trimmedName.isEmpty())
        return fail(QStringLiteral("Give the package a name."));
    if (trimmedAuthor.isEmpty())
        return fail(QStringLiteral("Give the package an author."));
    const bool validId = packageactions::hooks().isValidId ? packageactions::hooks().isValidId(id) : !id.isEmpty();
    if (!validId)
        return fail(QStringLiteral("The id \"%1\" is not usable: ids may contain only letters, digits, dot, dash and "
                                   "underscore.")
                        .arg(id));
    // Made absolute and cleaned, as are the two package folders below, so that .. steps are
    // resolved before the paths are compared.
    const QString place = QDir::cleanPath(QDir(location).absolutePath());
    if (!QDir().mkpath(place))
        return fail(QStringLiteral("\"%1\" could not be created.").arg(QDir::toNativeSeparators(place)));
    const QString folder = place + QLatin1Char('/') + id;
    const QString home = QDir::cleanPath(QDir(packagesHome()).absolutePath());
    const QString bundled = QDir::cleanPath(QDir(Packages::bundledFolder()).absolutePath());
    if (packageactions::isInsideFolder(home, folder) || packageactions::isInsideFolder(bundled, folder))
        return fail(QStringLiteral("Choose a location outside Morvellan's own packages folder - somewhere you keep your "
                                   "projects."));
    // An existing folder is refused here, and the clean-up further down depends on it:
    // removeRecursively may delete the whole folder because it did not exist before this call.
    if (QFileInfo::exists(folder))
        return fail(QStringLiteral("\"%1\" already exists. Choose another location or id.").arg(QDir::toNativeSeparators(folder)));

    QList<QPair<QString, QByteArray>> files {
        {QStringLiteral("manifest.json"), extensionManifest(id, trimmedName, trimmedAuthor)},
        {QStringLiteral("scripts/main.lua"), extensionStarterScript(trimmedName)},
        {QStringLiteral("README.md"),
         QStringLiteral("# %1\n\nA Morvellan extension.\n\n## Developing\n\n1. Open this folder in VS Code and install "
                        "the **Lua** extension when it is suggested.\n2. Edit `scripts/main.lua`, save, and press "
                        "**Reload Scripts** in Morvellan's Settings > Packages.\n3. When it is ready, select it in "
                        "Settings > Packages and click **Export .mvpkg...**.\n")
             .arg(trimmedName)
             .toUtf8()},
        {QStringLiteral(".vscode/extensions.json"), QByteArray("{\n  \"recommendations\": [\"sumneko.lua\"]\n}\n")},
    };
    // .luarc.json points the editor at .morvellan, so both files are added together or not at all.
    if (!definitions.isEmpty()) {
        files.append({QStringLiteral(".luarc.json"),
                      QByteArray("{\n  \"runtime.version\": \"Lua 5.4\",\n  \"runtime.path\": [\"scripts/lib/?.lua\"],\n"
                                 "  \"runtime.builtin\": { \"io\": \"disable\", \"debug\": \"disable\", \"package\": "
                                 "\"disable\" },\n  \"workspace.library\": [\".morvellan\"]\n}\n")});
        files.append({QStringLiteral(".morvellan/morvellan.d.lua"), definitions.toUtf8()});
    }
    for (const auto& [relative, bytes] : files) {
        const QString path = folder + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const bool whole = opened && file.write(bytes) == bytes.size();
        // Closed before the folder is removed, because Windows normally does not delete a file
        // that is still open.
        file.close();
        if (!whole) {
            QDir(folder).removeRecursively();
            return fail(QStringLiteral("\"%1\" could not be written.").arg(QDir::toNativeSeparators(path)));
        }
    }
    // The finished folder is read back through the hook, so a package the reader refuses is
    // reported now, with its problem text, and the folder is removed. Without the hook this check
    // is skipped.
    if (packageactions::hooks().readPackageFolder) {
        const Packages::Package p = packageactions::hooks().readPackageFolder(folder, false);
        if (!p.valid) {
            QDir(folder).removeRecursively();
            return fail(QStringLiteral("The new package did not validate: %1").arg(p.problem));
        }
    }
    if (folderOut)
        *folderOut = folder;
    r.ok = true;
    r.id = id;
    r.name = trimmedName;
    return r;
}

} // namespace packagespage

using namespace packagespage;

// Runs the whole New Package flow. It ends early when scripting is off, when the dialog is
// cancelled, or when linking fails; in the last case the folder stays on disk and the message
// names it.
void SettingsDialog::newPackageViaDialog()
{
    auto& prompts = settingsprompts::current();
    if (!skinparts::scriptingEnabled()) {
        prompts.tell(this, settingsprompts::Tone::Information, tr("New Package"),
                     tr("New Package creates a scripted extension, and scripting is switched off in this session "
                        "(MORVELLAN_EXTENSIONS=0).\n\nRemove that environment variable and restart Morvellan."));
        return;
    }
    // USER is the usual variable on macOS and Linux, USERNAME on Windows; if neither is set the
    // author field starts empty.
    QString author = qEnvironmentVariable("USER");
    if (author.isEmpty())
        author = qEnvironmentVariable("USERNAME");
    const QString defaultName = QStringLiteral("My Extension");
    const QString defaultLocation =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Morvellan Extensions");

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("NewPackageDialog"));
    dialog.setWindowTitle(tr("New Package"));
    dialog.setModal(true);
    auto* nameEdit = new QLineEdit(defaultName);
    auto* authorEdit = new QLineEdit(author);
    auto* idEdit = new QLineEdit(packageactions::proposePackageId(author, defaultName));
    auto* locationEdit = new QLineEdit(QDir::toNativeSeparators(defaultLocation));
    nameEdit->setObjectName(QStringLiteral("Name"));
    authorEdit->setObjectName(QStringLiteral("Author"));
    idEdit->setObjectName(QStringLiteral("Id"));
    locationEdit->setObjectName(QStringLiteral("Location"));
    auto* choose = new QPushButton(tr("Choose..."));
    auto* locationRow = new QHBoxLayout;
    locationRow->setContentsMargins(0, 0, 0, 0);
    locationRow->addWidget(locationEdit, 1);
    locationRow->addWidget(choose);
    auto* form = new QFormLayout;
    form->addRow(tr("Name"), nameEdit);
    form->addRow(tr("Author"), authorEdit);
    form->addRow(tr("Id"), idEdit);
    form->addRow(tr("Location"), locationRow);
    auto* hint = new QLabel(tr("Creates a folder named after the id, with a manifest, a starter script and VS Code "
                               "set-up for autocomplete, then loads it. Keep the id once you share the package: it is "
                               "how Morvellan recognises updates."));
    hint->setObjectName(QStringLiteral("PageHint"));
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Create"));
    auto* column = new QVBoxLayout(&dialog);
    column->addLayout(form);
    column->addWidget(hint);
    column->addWidget(buttons);
    dialog.resize(560, dialog.sizeHint().height());

    bool idEdited = false;
    // textEdited is sent for typing but not for setText, so the proposals written by follow do not
    // count as edits. After the first edit here the id stops following name and author.
    connect(idEdit, &QLineEdit::textEdited, &dialog, [&idEdited] { idEdited = true; });
    const auto follow = [&] {
        if (!idEdited)
            idEdit->setText(packageactions::proposePackageId(authorEdit->text(), nameEdit->text()));
    };
    connect(nameEdit, &QLineEdit::textChanged, &dialog, follow);
    connect(authorEdit, &QLineEdit::textChanged, &dialog, follow);
    connect(choose, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = pluginspage::chooseFolder()(&dialog, tr("Where should the package folder go?"));
        if (!chosen.isEmpty())
            locationEdit->setText(QDir::toNativeSeparators(chosen));
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    packageactions::Result result;
    QString folder;
    // The handlers capture locals by reference, which holds because exec() keeps this function
    // running while the dialog is open. A failure leaves the dialog open with its fields as typed,
    // so the user can correct them and press Create again.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString definitions = extensionApiDefinitions();
        result = createExtensionSkeleton(QDir::fromNativeSeparators(locationEdit->text().trimmed()), nameEdit->text(),
                                         authorEdit->text(), idEdit->text().trimmed(), definitions, &folder);
        if (result.ok)
            dialog.accept();
        else
            QMessageBox::warning(&dialog, tr("New Package"), result.message);
    });
    if (dialog.exec() != QDialog::Accepted || !result.ok)
        return;

    // A missing linkFolder hook is turned into a failed result, so both cases share the warning
    // below.
    const packageactions::Result linked = packageactions::hooks().linkFolder
                                              ? packageactions::hooks().linkFolder(folder, {})
                                              : packageactions::Result {false, {}, {}, QStringLiteral("Package services are not available."), false};
    if (!linked.ok) {
        prompts.tell(this, settingsprompts::Tone::Warning, tr("New Package"),
                     tr("Created %1, but it could not be loaded.\n\n%2").arg(QDir::toNativeSeparators(folder), linked.message));
        return;
    }
    // The id reported by linking wins; the one from the dialog is used only when linking gives
    // none.
    const QString id = linked.id.isEmpty() ? result.id : linked.id;
    if (packageactions::hooks().unloadExtension)
        packageactions::hooks().unloadExtension(id);
    const auto [started, message] = packageactions::hooks().startScriptsById
                                        ? packageactions::hooks().startScriptsById(id)
                                        : std::pair<bool, QString> {true, QString()};
    // The page is rebuilt first, so that the new package can be listed before it is given the
    // focus.
    rebuildPackagesPage();
    focusPackage(id);
    QMessageBox box(this);
    box.setWindowTitle(tr("New Package"));
    box.setIcon(QMessageBox::NoIcon);
    // One arg call with several values fills the markers in a single pass, so a %2 in the package
    // name is not replaced by the folder path.
    box.setText(started ? tr("Created '%1' in:\n%2\n\nIt is loaded and running. Press %3 and look for \"%1: Say "
                             "Hello\".\n\nNext, open the folder in VS Code (install the Lua extension when it suggests "
                             "it), edit scripts/main.lua, save, and press Reload Scripts.")
                              .arg(result.name, QDir::toNativeSeparators(folder),
                                   QKeySequence(QStringLiteral("Ctrl+P")).toString(QKeySequence::NativeText))
                        : tr("Created '%1' in:\n%2\n\nIts script did not start: %3")
                              .arg(result.name, QDir::toNativeSeparators(folder), message));
    QPushButton* show = box.addButton(tr("Show Folder"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == show)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
