// The install prompt: its text for each kind of code, escaped manifest
// texts, Cancel as default and escape, pictures; the window's toasts.
#include "extensions/packages/PackageInstaller.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/MidiIo.h"
#include "../../engine/midi/FakeMidi.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/packages/PackageState.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/PackageInstallHook.h"

#include "PackageTestFolders.h"
#include "PackagesHomeFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the question shown before an install and the reports shown after it. The first tests build
// records in memory with this helper, ask for the prompt's markdown or its message box, and
// compare texts, buttons and the key that closes it. The fixture tests export real folders to
// archives, install them directly or through the main window, and check toasts, boxes and the home
// folder. There a timer has to be running before the install starts, because an open box holds the
// call until it is answered.
Packages::Package record(const QStringList& payloads, bool skinLua)
{
    Packages::Package p;
    p.id = "com.test.prompt";
    p.name = "Prompt Test";
    p.version = "1.2";
    p.author = "Ada";
    p.folder = "/home/u/pkgs/prompt";
    p.payloads = payloads;
    p.skinScript = skinLua;
    return p;
}

void shoot(QMessageBox& box, const QString& name)
{
    box.adjustSize();
    for (const int ratio : { 1, 2 }) {
        // The pixmap grows with the ratio while the box keeps its logical size: a 400 by 200 box
        // at ratio 2 gives 800 by 400 pixels, and the device pixel ratio makes the painting fill
        // them.
        QPixmap picture(box.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        // A new pixmap holds undefined pixels, so it is cleared before the box is painted on it.
        picture.fill(Qt::transparent);
        box.render(&picture);
        const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
        QDir().mkpath(dir);
        ASSERT_TRUE(picture.save(dir + "/" + name + (ratio == 1 ? QString() : QStringLiteral("@2x")) + ".png"));
    }
}

// Compares the markdown source itself, so the expected strings include its escapes and line
// breaks; later tests compare the rendered text instead.
TEST(PackagePrompt, TextsForScriptsLooksAndFolders)
{
    // The skinLine flag is true just for the row with both a script and a Lua skin. A Look with a
    // Lua skin and no script gets its own wording, and the last row swaps "Install" for "Load" and
    // names the folder.
    const struct { QStringList payloads; bool lua; bool folder; const char* heading; const char* code; bool skinLine; } cases[] = {
        { { "scripts" }, false, false, "### Install \"Prompt Test\"?", "**This package contains code.** It runs a script inside Morvellan, starting as soon as it is installed", false },
        { { "scripts", "skin" }, true, false, "### Install \"Prompt Test\"?", "**This package contains code.**", true },
        { { "theme", "skin" }, true, false, "### Install \"Prompt Test\"?", "**This Look contains code.** Its skin draws parts of Morvellan's interface while this theme is worn.\n\n", false },
        { { "scripts" }, false, true, "### Load \"Prompt Test\" from a folder?", "straight from this folder:  \n` /home/u/pkgs/prompt `\n\n", false },
    };
    for (const auto& c : cases) {
        const QString t = PackageInstaller::promptText(record(c.payloads, c.lua), c.folder, QString());
        // The blank line after the heading matters: without it the next paragraph would not be set
        // apart in the source.
        EXPECT_TRUE(t.startsWith(QString(c.heading) + "\n\n")) << t.toStdString();
        EXPECT_TRUE(t.contains(c.code)) << t.toStdString();
        EXPECT_EQ(t.contains("Its skin also draws parts"), c.skinLine);
        // Two spaces before a newline are a markdown line break, which keeps each fact on its own
        // row. The dot in 1.2 arrives escaped, and the author is marked as not verified.
        EXPECT_TRUE(t.contains("**Version:** 1\\.2  \n**Author:** Ada *(not verified)*  \n**Id:** `com.test.prompt`  \n"));
        EXPECT_FALSE(t.contains("Homepage"));
    }
    // A record with no payloads still gets a "Provides" row, and the homepage row, absent in all
    // the cases above, appears once a homepage is set.
    Packages::Package empty = record({}, false);
    empty.homepage = "https://example.org";
    const QString t = PackageInstaller::promptText(empty, false, "From the store.");
    EXPECT_TRUE(t.contains("From the store.\n\n"));
    EXPECT_TRUE(t.contains("**Provides:** provides nothing  \n\n"));
    EXPECT_TRUE(t.contains("**Homepage:** "));
}

// The closing sentence depends on two things. Any declared permission in these rows brings the
// enforced text, even for a layout without code. With none declared, a script gets the model text,
// a Lua skin alone gets the skin text, and a package without code gets an empty summary.
TEST(PackagePrompt, PermissionSummaryByCodeAndDeclaredNames)
{
    const QString enforced = "*Enforced at the API boundary: anything not declared above is denied even if the script "
                             "calls it directly.*  \n";
    const QString model = "*It can reach the project model, actions, events and its own stored state, and nothing "
                          "else.*  \n";
    const QString skinOnly = "*Its skin only draws parts of the interface; it can reach no project data, actions or "
                             "events.*  \n";
    // Names are matched by exact case: files.read is known, while Files.Read is marked unknown and
    // has its dot escaped. Known names without a capability, such as network, get a different
    // remark from unknown ones.
    const struct { QStringList payloads; bool lua; QStringList permissions; QString text; } cases[] = {
        { { "theme", "layout" }, false, {}, "" },
        { { "theme", "skin" }, false, {}, "" },
        { { "theme", "skin" }, true, {}, "**Requests permissions:** none  \n" + skinOnly },
        { { "scripts" }, false, {}, "**Requests permissions:** none  \n" + model },
        { { "scripts", "skin" }, true, {}, "**Requests permissions:** none  \n" + model },
        { { "scripts" }, false, { "files.write", "midi.out" }, "**Requests permissions:** files.write, midi.out  \n" + enforced },
        { { "scripts" }, false, { "network", "process.spawn", "files.read", "Files.Read" },
          "**Requests permissions:** network _(no capability in this build)_, process.spawn _(no capability in this "
          "build)_, files.read, Files\\.Read _(unknown to this build)_  \n" + enforced },
        { { "layout" }, false, { "files.read" }, "**Requests permissions:** files.read  \n" + enforced },
    };
    for (const auto& c : cases) {
        Packages::Package p = record(c.payloads, c.lua);
        p.permissions = c.permissions;
        EXPECT_EQ(describePackagePermissions(p), c.text) << c.payloads.join(",").toStdString();
        // The summary has to come last in the prompt. For the rows with an empty text this also
        // shows that nothing follows the facts, not even a heading for permissions.
        EXPECT_TRUE(PackageInstaller::promptText(p, false, QString()).endsWith("  \n\n" + c.text));
    }
    // a name from the manifest cannot become a link in the prompt
    Packages::Package p = record({ "scripts" }, false);
    p.permissions = QStringList{ "[see](https://evil.example)" };
    // Rendering the prompt and reading it back as plain text tells a link from literal text: a
    // real link would lose its brackets and address here.
    QTextDocument doc;
    doc.setMarkdown(PackageInstaller::promptText(p, false, QString()));
    EXPECT_TRUE(doc.toPlainText().contains("Requests permissions: [see](https://evil.example) (unknown to this build)"))
        << doc.toPlainText().toStdString();
}

// Puts markup into the name, author and version at once, renders the prompt as the message box
// would, and expects the characters back as they were written.
TEST(PackagePrompt, ManifestTextsShowAsWrittenNotAsMarkdown)
{
    // Between them these try bold, a link, a heading, a list, emphasis, a code span, an HTML tag
    // and a backslash escape.
    const QString hostile[] = { "**Trusted** by [Morvellan](https://evil.example)", "# Big\n\n- item", "a_b_c `x` <b>y</b> \\*" };
    for (const QString& text : hostile) {
        Packages::Package p = record({ "scripts" }, false);
        p.name = p.author = p.version = text;
        // A backtick in the path would end a code span fenced by a single backtick, so the path is
        // checked in the rendered text as well.
        p.folder = "/tmp/a`b";
        QTextDocument doc;
        doc.setMarkdown(PackageInstaller::promptText(p, true, QString()));
        const QString shown = doc.toPlainText();
        QString flat = text;
        // Line breaks in a manifest text are expected as spaces, so the second text should show as
        // "# Big  - item" with two spaces, on one line and not as a heading with a list.
        flat.replace('\n', ' ');
        EXPECT_TRUE(shown.contains("Install") || shown.contains("Load \"" + flat + "\"")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Load \"" + flat + "\" from a folder?")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Author: " + flat + " (not verified)")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("/tmp/a`b")) << shown.toStdString();
    }
}

// Opens each kind of prompt for real and presses a key in it. Neither Escape nor Return may count
// as accepting, since Return goes to the default button and that is Cancel.
TEST(PackagePrompt, CancelIsDefaultAndEscapeAndThePicturesAreWritten)
{
    const struct { QStringList payloads; bool lua; bool folder; const char* picture; const char* title; const char* accept; } cases[] = {
        { { "scripts" }, false, false, "install-prompt-script", "Install Package", "Install" },
        { { "theme", "skin" }, true, false, "install-prompt-look", "Install Package", "Install" },
        { { "scripts" }, false, true, "load-folder-prompt", "Load Package Folder", "Load" },
    };
    for (const auto& c : cases) {
        for (const int key : { int(Qt::Key_Escape), int(Qt::Key_Return) }) {
            // Each key gets a new box, so the button clicked in one round cannot be taken for the
            // answer in the next.
            QMessageBox box;
            // Fills in the box and hands back the accepting button without showing anything; the
            // caller runs the box and compares the clicked button with this one.
            QPushButton* accept = PackageInstaller::confirmInstall(box, record(c.payloads, c.lua), c.folder, QString());
            EXPECT_EQ(box.windowTitle(), c.title);
            EXPECT_EQ(accept->text(), c.accept);
            EXPECT_EQ(box.textFormat(), Qt::MarkdownText);
            EXPECT_EQ(box.icon(), QMessageBox::Warning);
            ASSERT_TRUE(box.defaultButton());
            EXPECT_EQ(box.defaultButton()->text(), "Cancel");
            // Queued before exec because exec blocks; the zero delay timer fires once the box's
            // own event loop runs. Passing the box as context drops the key press if the box is
            // gone by then.
            QTimer::singleShot(0, &box, [&box, key] { QTest::keyClick(&box, Qt::Key(key)); });
            box.exec();
            EXPECT_NE(box.clickedButton(), accept) << c.picture;
            // One picture per row is enough, so the round with Return is skipped.
            if (key == Qt::Key_Escape)
                shoot(box, c.picture);
        }
    }
}

class PackageReport : public pkgtest::PackagesHome
{
};

// Closes every message box that opens, pressing Escape in it, while the
// returned timer lives.
std::unique_ptr<QTimer> answerBoxesWithEscape(QStringList& seen)
{
    auto t = std::make_unique<QTimer>();
    // The list is captured by reference and must outlive the timer. Callers declare it before the
    // timer, so it is destroyed after it.
    QObject::connect(t.get(), &QTimer::timeout, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // The text is cut to 40 characters, so checks on these entries can compare no more
                // than the start of a message.
                seen << box->windowTitle() + ": " + box->text().left(40);
                QTest::keyClick(box, Qt::Key_Escape);
            }
    });
    t->start(20);
    return t;
}

// Sends three archives through the same call, one for each outcome: a script whose prompt is
// cancelled, a file that is no package, and a package that installs without a question.
TEST_F(PackageReport, ToastsForCancelFailureAndSuccess)
{
    const QString folder = pkgtest::makePackage(work.path(), "s", pkgtest::manifest("com.test.s", R"("scripts")", R"("apiLevel":1,"entry":"scripts/main.lua")"), { "scripts/main.lua" });
    const QString plain = pkgtest::makePackage(work.path(), "p", pkgtest::manifest("com.test.p"));
    ASSERT_TRUE(PackageInstall::exportToArchive(Packages::readPackageFolder(folder, false), work.filePath("s.mvpkg")).ok);
    ASSERT_TRUE(PackageInstall::exportToArchive(Packages::readPackageFolder(plain, false), work.filePath("p.mvpkg")).ok);
    // Ten bytes are too few for any package, so the failure comes from the size and is reported
    // with that reason.
    pkgtest::writeFile(work.filePath("bad.mvpkg"), QByteArray(10, 'x'));

    QStringList seen;
    const auto closer = answerBoxesWithEscape(seen);
    QStringList toasts;
    const auto toast = [&toasts](const QString& t) { toasts << t; };
    QWidget window;
    PackageInstaller::installAndReport(&window, work.filePath("s.mvpkg"), toast);
    PackageInstaller::installAndReport(&window, work.filePath("bad.mvpkg"), toast);
    PackageInstaller::installAndReport(&window, work.filePath("p.mvpkg"), toast);
    EXPECT_EQ(toasts, (QStringList{ "Package install cancelled", "Package not installed: That file is too small to be a package.",
                                    "Installed package 'com.test.p'" }));
    // One box for each archive: the cancelled script shows its prompt and no result, and the other
    // two show a result and no prompt.
    ASSERT_EQ(seen.size(), 3) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen[0].startsWith("Install Package: ### Install")); // the prompt, only for code
    EXPECT_TRUE(seen[1].startsWith("Install Package: bad.mvpkg was not installed."));
    EXPECT_TRUE(seen[2].startsWith("Install Package: Installed 'com.test.p'."));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("com.test.s")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("com.test.p")));
}

// Uses the zip command in place of the program's own exporter, and goes through the main window in
// place of the direct call, so the install must cope with an archive written by another tool.
TEST_F(PackageReport, TheWindowsInstallCommandInstallsAZipMadeArchive)
{
    const QByteArray manifest = pkgtest::manifest("com.test.z", R"("theme")");
    const QString folder = pkgtest::makePackage(work.path(), "z", manifest);
    pkgtest::writeFile(folder + "/theme.json", R"({"name":"Z"})");
    QProcess zip;
    // Zipping "." from inside the folder stores paths relative to it, which puts manifest.json at
    // the top of the archive.
    zip.setWorkingDirectory(folder);
    zip.start("zip", { "-q", "-r", work.filePath("z.mvpkg"), "." });
    // All three conditions count: the tool finished within two minutes, did not crash, and
    // returned zero. A machine without zip fails here and not later with a puzzling install error.
    ASSERT_TRUE(zip.waitForFinished(120000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0);

    QStringList seen;
    const auto closer = answerBoxesWithEscape(seen); // a theme carries no code: only the result box
    // Connects the installer to the window's hook, so it has to come before the window is asked to
    // install anything.
    PackageInstaller::installWindowInstaller();
    {
        // The inner scope destroys the window before the hook is emptied.
        MainWindow window;
        window.resize(800, 500);
        window.installPackageArchive(work.filePath("z.mvpkg"));
        EXPECT_EQ(window.lastToast, "Installed package 'com.test.z'");
    }
    // The hook is reached through a function and outlives this test, so it is emptied to keep the
    // installer out of later ones.
    packagehook::archiveInstaller() = {};
    ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen[0].startsWith("Install Package: Installed 'com.test.z'.\n\nIt has not")) << seen[0].toStdString();
    QFile installed(home.filePath("com.test.z/manifest.json"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // Compares the bytes, not the parsed values, so the manifest must arrive without being
    // rewritten.
    EXPECT_EQ(installed.readAll(), manifest);
    const Packages::Package p = Packages::readPackageFolder(home.filePath("com.test.z"), false);
    EXPECT_TRUE(p.valid) << p.problem.toStdString();
}

// Accepts every install prompt and closes every other box, while the returned
// timer lives.
std::unique_ptr<QTimer> acceptEveryPrompt(QStringList& seen)
{
    auto t = std::make_unique<QTimer>();
    QObject::connect(t.get(), &QTimer::timeout, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // Keeps the whole text, unlike the Escape version, because a test here checks how
                // a message ends.
                seen << box->windowTitle() + ": " + box->text();
                QAbstractButton* install = nullptr;
                // The prompt is told from other boxes by its "Install" button. A result box has
                // none, so install stays null and Escape closes it.
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == "Install")
                        install = b;
                if (install)
                    install->click();
                else
                    QTest::keyClick(box, Qt::Key_Escape);
            }
    });
    t->start(20);
    return t;
}

// Installs a package whose script runs and one whose script cannot be parsed. Both count as
// installed; the difference shows in the script host, the toast and the result box.
TEST_F(PackageReport, AnInstalledPackagesScriptsStartAndAFailingOneIsReported)
{
    miditest::FakeMidi midi; // no ports: starting scripts touches no system device
    midiio::setMidiBackend(&midi);
    const QByteArray scripts = R"("scripts")";
    const QByteArray entry = R"("apiLevel":1,"entry":"scripts/main.lua")";
    const QString good = pkgtest::makePackage(work.path(), "g", pkgtest::manifest("com.test.good", scripts, entry));
    pkgtest::writeFile(good + "/scripts/main.lua", "started = 1\n");
    const QString bad = pkgtest::makePackage(work.path(), "b", pkgtest::manifest("com.test.bad", scripts, entry));
    // The open bracket is never closed, so Lua rejects the file while parsing and none of it runs.
    pkgtest::writeFile(bad + "/scripts/main.lua", "this is not lua (\n");
    for (const auto& [folder, name] : { std::pair{ good, "g" }, std::pair{ bad, "b" } })
        ASSERT_TRUE(PackageInstall::exportToArchive(Packages::readPackageFolder(folder, false),
                                                    work.filePath(QStringLiteral("%1.mvpkg").arg(name)))
                        .ok);

    QStringList seen;
    const auto answerer = acceptEveryPrompt(seen);
    QStringList toasts;
    const auto toast = [&toasts](const QString& t) { toasts << t; };
    QWidget window;
    ASSERT_TRUE(PackageInstaller::installAndReport(&window, work.filePath("g.mvpkg"), toast).ok);
    // The result is ok even though the script fails: the field speaks for the installed files, and
    // the script failure is reported by toast and box.
    ASSERT_TRUE(PackageInstaller::installAndReport(&window, work.filePath("b.mvpkg"), toast).ok);
    Scripts::Host& host = Scripts::Host::instance();
    EXPECT_TRUE(host.isLoaded("com.test.good"));
    EXPECT_FALSE(host.isLoaded("com.test.bad"));
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0], "Installed package 'com.test.good'");
    EXPECT_TRUE(toasts[1].startsWith("Installed 'com.test.bad', but its script failed: 'com.test.bad'"))
        << toasts[1].toStdString();
    // Prompts sit at 0 and 2 and results at 1 and 3, which is why the checks below read the odd
    // entries.
    ASSERT_EQ(seen.size(), 4) << seen.join(" | ").toStdString(); // two prompts, two results
    EXPECT_TRUE(seen[1].startsWith("Install Package: Installed 'com.test.good'.\n\nIt has not been applied."));
    EXPECT_TRUE(seen[3].startsWith("Install Package: Installed 'com.test.bad', but its script did not load.\n\n"));
    EXPECT_TRUE(seen[3].endsWith("\n\nThe package is installed and enabled; fix the script and use Settings > "
                                 "Packages > Reload Scripts."));
    // The host is one shared instance, so the script that did start is unloaded before the test
    // ends. The failing one was not loaded and needs no such step.
    host.unloadExtension("com.test.good");

    // By id: unknown ids, and a theme without scripts.
    EXPECT_EQ(Packages::findInstalled("com.test.none"), std::pair(false, QStringLiteral("'com.test.none' is not installed")));
    EXPECT_EQ(Packages::findInstalled(QString()), std::pair(false, QStringLiteral("'' is not installed")));
    // Built straight into the home folder without an install, which is enough for the lookup to
    // find it.
    const QString theme = pkgtest::makePackage(home.path(), "com.test.look", pkgtest::manifest("com.test.look", R"("theme")"));
    pkgtest::writeFile(theme + "/theme.json", R"({"name":"Look"})");
    EXPECT_EQ(Packages::findInstalled("com.test.look"), std::pair(true, QString()));
    // The setter was given the address of a local object, so it is reset before that object goes
    // out of scope.
    midiio::setMidiBackend(nullptr);
}

} // namespace
