/*
 * Builds the Markdown prompt shown before a package with code is installed or linked, and carries
 * an archive install through to its report. promptText ends with the lines from
 * describePackagePermissions, confirmInstall puts the text in a message box, and promptingConfirm
 * wraps that box as the callback which the install or link code calls for its yes or no. Free text
 * from the manifest, such as the name, version and author, is escaped before it joins the
 * Markdown, so a package cannot restyle its own prompt.
 */
#include "extensions/packages/PackageInstaller.h"

#include "extensions/packages/PackageState.h"
#include "extensions/scripting/ScriptHost.h"
#include "ui/skin/SkinScriptSide.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/PackageInstallHook.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

QString describePackagePermissions(const Packages::Package& p)
{
    const bool code = PackageInstall::carriesScripts(p);
    if (!code && p.permissions.isEmpty())
        return QString();
    if (p.permissions.isEmpty()) {
        const bool skinOnly = !p.payloads.contains(QStringLiteral("scripts"));
        return QStringLiteral("**Requests permissions:** none  \n")
               + (skinOnly ? QStringLiteral("*Its skin only draws parts of the interface; it can reach no project "
                                            "data, actions or events.*  \n")
                           : QStringLiteral("*It can reach the project model, actions, events and its own stored "
                                            "state, and nothing else.*  \n"));
    }
    QStringList names;
    for (const QString& name : p.permissions) {
        int flag = -1;
        // An unknown name can hold any text, so it is escaped; a name that passes the lookup is
        // one this build knows and goes in as written.
        if (!Scripts::permissionFromName(name, flag))
            names << QStringLiteral("%1 _(unknown to this build)_").arg(PackageInstaller::markdownEscaped(name));
        else if (flag == Scripts::Network || flag == Scripts::ProcessSpawn)
            names << QStringLiteral("%1 _(no capability in this build)_").arg(name);
        else
            names << name;
    }
    // The closing sentence depends on the session's scripting switch, so the same package can read
    // differently from one session to another.
    return QStringLiteral("**Requests permissions:** %1  \n").arg(names.join(QStringLiteral(", ")))
           + (skinparts::scriptingEnabled()
                  ? QStringLiteral("*Enforced at the API boundary: anything not declared above is denied even if the "
                                   "script calls it directly.*  \n")
                  : QStringLiteral("*Scripting is switched off in this session, so none of this package's code runs "
                                   "at all.*  \n"));
}

namespace PackageInstaller {
namespace {

using PackageInstall::carriesScripts;

// A code span that no backtick run inside the text can close.
QString codeSpan(const QString& text)
{
    // Finds the longest run of backticks, and the fence is made one longer: "a``b" has a run of 2
    // and gets a fence of three, while text without backticks gets a single one.
    int longest = 0, run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    QString flat = text;
    // A line break could end the paragraph and leave the span unclosed, so breaks become spaces.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The inner spaces keep a backtick at either end of the text from joining the fence; Markdown
    // strips one space from each side when it renders the span.
    return fence + QLatin1Char(' ') + flat + QLatin1Char(' ') + fence;
}

} // namespace

QString markdownEscaped(const QString& text)
{
    // This is the whole of ASCII punctuation, which Markdown lets a backslash escape, so no list
    // of special cases has to be kept.
    static const QString markers = QStringLiteral("\\`*_{}[]()<>#+-.!|~\"'&=:$%^;,/?@");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Without this a name could start a new block: "a", a line break and "# b" would give a
        // heading, but comes out as "a \# b" on one line.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += QLatin1Char(' ');
            continue;
        }
        if (markers.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString promptText(const Packages::Package& p, bool fromFolder, const QString& originNote)
{
    const QString name = markdownEscaped(p.name);
    QString t = fromFolder ? QStringLiteral("### Load \"%1\" from a folder?\n\n").arg(name)
                           : QStringLiteral("### Install \"%1\"?\n\n").arg(name);
    // Two spaces before the line break are a Markdown hard break, which puts the path on its own
    // line under the sentence it is appended to.
    const QString folderLine = QStringLiteral("  \n%1\n\n").arg(codeSpan(QDir::toNativeSeparators(p.folder)));
    // Scripts start at once and on each launch, while skin code runs only while the theme is worn,
    // so the two cases are worded apart; a package with both gets the second sentence as well.
    if (p.payloads.contains(QStringLiteral("scripts"))) {
        t += fromFolder ? QStringLiteral("**This package contains code.** It runs a script inside Morvellan, starting "
                                         "now and again every time the app launches, straight from this folder:")
                              + folderLine
                        : QStringLiteral("**This package contains code.** It runs a script inside Morvellan, starting "
                                         "as soon as it is installed and again every time the app launches.\n\n");
        if (p.payloads.contains(QStringLiteral("skin")) && p.skinScript)
            t += QStringLiteral("Its skin also draws parts of Morvellan's interface while its theme is worn.\n\n");
    } else {
        t += fromFolder ? QStringLiteral("**This Look contains code.** Its skin draws parts of Morvellan's interface "
                                         "while this theme is worn, read straight from this folder:")
                              + folderLine
                        : QStringLiteral("**This Look contains code.** Its skin draws parts of Morvellan's interface "
                                         "while this theme is worn.\n\n");
    }
    // The note goes in unescaped, so the caller must pass text that is ready to be read as
    // Markdown.
    if (!originNote.isEmpty())
        t += originNote + QStringLiteral("\n\n");
    t += QStringLiteral("**Version:** %1  \n").arg(markdownEscaped(p.version));
    t += QStringLiteral("**Author:** %1 *(not verified)*  \n").arg(markdownEscaped(p.author));
    // A plain one-backtick span is enough here, since an id that passed isValidId cannot contain a
    // backtick.
    t += QStringLiteral("**Id:** `%1`  \n").arg(p.id);
    if (!p.homepage.isEmpty())
        t += QStringLiteral("**Homepage:** %1  \n").arg(markdownEscaped(p.homepage));
    // The payloads found by detectPayloads are words from the fixed list in payloadKinds, so they
    // need no escaping.
    t += QStringLiteral("**Provides:** %1  \n\n")
             .arg(p.payloads.isEmpty() ? QStringLiteral("provides nothing") : p.payloads.join(QStringLiteral(", ")));
    return t + describePackagePermissions(p);
}

// Only prepares the box. The caller runs it and compares clickedButton() with the returned
// pointer, which the box owns.
QPushButton* confirmInstall(QMessageBox& box, const Packages::Package& package, bool fromFolder,
                            const QString& originNote)
{
    box.setWindowTitle(fromFolder ? QStringLiteral("Load Package Folder") : QStringLiteral("Install Package"));
    box.setIcon(QMessageBox::Warning);
    // The escapes made by promptText depend on this format; as plain text the backslashes would
    // show.
    box.setTextFormat(Qt::MarkdownText);
    box.setText(promptText(package, fromFolder, originNote));
    QPushButton* accept =
        box.addButton(fromFolder ? QStringLiteral("Load") : QStringLiteral("Install"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // With Cancel as both default and escape button, pressing Enter at once, pressing Esc or
    // closing the box all decline.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    return accept;
}

namespace {

// The callback keeps the bare parent pointer, so it must not be called after that widget is gone.
PackageInstall::Confirm promptingConfirm(QWidget* parent, bool fromFolder)
{
    return [parent, fromFolder](const Packages::Package& p) {
        if (!carriesScripts(p))
            return true;
        QMessageBox box(parent);
        QPushButton* accept = confirmInstall(box, p, fromFolder, QString());
        box.exec();
        // The clicked button is compared because exec() returns an opaque value when a box has
        // custom buttons.
        return box.clickedButton() == accept;
    };
}

} // namespace

PackageInstall::Confirm folderLinkConfirm(QWidget* parent)
{
    return promptingConfirm(parent, true);
}

PackageInstall::Result installAndReport(QWidget* window, const QString& archivePath,
                                        const std::function<void(const QString&)>& toast)
{
    const PackageInstall::Confirm confirm = promptingConfirm(window, false);
    const PackageInstall::Result r = PackageInstall::installFromArchive(archivePath, confirm);
    // The toast callback may be empty; the message boxes below appear either way.
    const auto say = [&](const QString& text) {
        if (toast)
            toast(text);
    };
    // Tested before ok, so that declining the prompt gives a short toast and not the warning box
    // of a failed install.
    if (r.cancelled) {
        say(QStringLiteral("Package install cancelled"));
    } else if (!r.ok) {
        say(QStringLiteral("Package not installed: %1").arg(r.message));
        QMessageBox::warning(window, QStringLiteral("Install Package"),
                             QStringLiteral("%1 was not installed.\n\n%2").arg(QFileInfo(archivePath).fileName(), r.message));
    } else if (const auto [started, error] = Packages::findInstalled(r.id); started) {
        // The package is already installed at this point; the lookup by id only decides which of
        // the two reports is shown.
        say(QStringLiteral("Installed package '%1'").arg(r.name));
        QMessageBox::information(window, QStringLiteral("Install Package"),
                                 QStringLiteral("Installed '%1'.\n\nIt has not been applied. Open Settings > Packages "
                                                "to enable or apply what it provides.")
                                     .arg(r.name));
    } else {
        // A script that fails to load does not undo the install, so the returned result still has
        // ok set. The two-value arg() used below fills both places in one pass, so a "%2" inside
        // the name is not replaced by the error.
        say(QStringLiteral("Installed '%1', but its script failed: %2").arg(r.name, error));
        QMessageBox::warning(window, QStringLiteral("Install Package"),
                             QStringLiteral("Installed '%1', but its script did not load.\n\n%2\n\nThe package is "
                                            "installed and enabled; fix the script and use Settings > Packages > "
                                            "Reload Scripts.")
                                 .arg(r.name, error));
    }
    return r;
}

void installWindowInstaller()
{
    // The inner lambda may hold the window by reference because installAndReport uses it only
    // before it returns.
    packagehook::archiveInstaller() = [](MainWindow& window, const QString& archivePath) {
        installAndReport(&window, archivePath, [&window](const QString& text) { window.showToast(text, 4500); });
    };
}

} // namespace PackageInstaller
