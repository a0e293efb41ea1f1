// Writing a package of one part: the refusals, the files and manifest written,
// a failed write leaving nothing, copying a folder's files without its links,
// and the window's New Layout Package command end to end.
#include "extensions/authoring/PackageWriters.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageLinks.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/PackageCommands.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

using namespace packageauthoring;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so comparing with
// non-empty bytes fails cleanly when nothing was written.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a tool the project's set-up installs, feeding it text; its output, or an
// empty text with a failure when the tool is missing or fails.
QByteArray runTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    // The tool is looked up on the PATH first, so a missing program is reported by name and not as
    // a failed run.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed";
        return {};
    }
    QProcess tool;
    tool.start(path, args);
    tool.write(input);
    // Closing the channel gives the tool its end of input. A tool that reads standard input to the
    // end, as cmark-gfm does here, would otherwise wait until the timeout.
    tool.closeWriteChannel();
    // The wait comes first because the exit status and code mean something only once the process
    // has ended. A timeout after 30 s, a crash and a non-zero code all count as failure.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << tool.readAllStandardError().toStdString();
        return {};
    }
    return tool.readAllStandardOutput();
}

// Body rows of the first table after a heading, as cmark-gfm renders the Markdown.
int renderedTableRows(const QByteArray& markdown, const QString& headingHtml)
{
    // Tables are an extension in cmark-gfm. Without it the rows would come out as paragraph text
    // and no table body would be found.
    const QString html = QString::fromUtf8(runTool(QStringLiteral("cmark-gfm"), {QStringLiteral("--extension"), QStringLiteral("table")}, markdown));
    const qsizetype heading = html.indexOf(headingHtml);
    // Each search starts at the previous match and passes a miss on as -1, so a missing heading,
    // table body or closing tag all end in the -1 returned below.
    const qsizetype body = heading < 0 ? -1 : html.indexOf(QStringLiteral("<tbody>"), heading);
    const qsizetype end = body < 0 ? -1 : html.indexOf(QStringLiteral("</tbody>"), body);
    if (end < 0)
        return -1;
    // The header row sits in the table's head, outside the range searched, so each row tag counted
    // here is a body row.
    return int(html.mid(body, end - body).count(QStringLiteral("<tr>")));
}

// Scans the raw Markdown without any outside tool. A heading that is not found gives -1, while a
// section that is there but has no rows gives 0, so the two cases stay apart in a failed check.
int countRows(const QString& text, const QString& heading)
{
    // Table rows of one section, the header and rule rows not counted.
    const qsizetype start = text.indexOf(heading);
    if (start < 0)
        return -1;
    int rows = 0;
    bool inTable = false;
    // The scan begins just after the heading. Were the heading's own text included, its "## "
    // would end the loop on the first line.
    for (const QString& line : text.mid(start + heading.size()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## ")))
            break;
        // Counting starts only once the rule row has passed, so the header row above it is left
        // out; the rule row itself takes this branch and is not counted either.
        if (line.startsWith(QLatin1String("|---")))
            inTable = true;
        else if (inTable && line.startsWith(QLatin1String("| ")))
            ++rows;
    }
    return rows;
}

} // namespace

TEST(PackageWriters, RefusalsComeInOrderAndLeaveNoFolder)
{
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/home-packages");
    // This points the packages folder at the temporary directory. It has to be set before the
    // calls below, because the location refusals are judged against it, and it is unset at the end
    // so that later tests do not inherit a folder that has been deleted.
    qputenv("MORVELLAN_PACKAGES_HOME", home.toUtf8());
    QDir().mkpath(home);
    // The last case needs its target folder to exist already; the other cases must be refused
    // without one.
    QDir().mkpath(root.path() + QStringLiteral("/taken/com.my.taken"));
    // Each row spoils one argument and keeps the others usable, so the message shows which check
    // refused it. The ids cover an empty section between dots, a leading dot and a space.
    struct Case
    {
        QString parent, name, id;
        QByteArray part;
        QString message;
    } cases[] = {
        { root.path(), QStringLiteral("   "), QStringLiteral("com.my.a"), "x", QStringLiteral("Give the layout a name.") },
        { root.path(), QStringLiteral("A"), QStringLiteral("com..a"), "x",
          QStringLiteral("The id \"com..a\" is not usable: ids may contain only letters, digits, dot, dash and underscore.") },
        { root.path(), QStringLiteral("A"), QStringLiteral(".a"), "x", QStringLiteral("The id \".a\" is not usable: ids may "
                                                                                        "contain only letters, digits, dot, dash and underscore.") },
        { root.path(), QStringLiteral("A"), QStringLiteral("my a"), "x", QStringLiteral("The id \"my a\" is not usable: ids "
                                                                                          "may contain only letters, digits, dot, dash and underscore.") },
        { root.path(), QStringLiteral("A"), QStringLiteral("com.my.a"), "", QStringLiteral("There is no layout to write.") },
        { home + QStringLiteral("/sub"), QStringLiteral("A"), QStringLiteral("com.my.a"), "x",
          QStringLiteral("Choose a location outside Morvellan's own packages folder.") },
        { root.path() + QStringLiteral("/taken"), QStringLiteral("A"), QStringLiteral("com.my.taken"), "x",
          QStringLiteral("\"%1\" already exists. Choose another name.").arg(root.path() + QStringLiteral("/taken/com.my.taken")) },
    };
    for (const Case& c : cases) {
        // The marker text shows that a refused call leaves the caller's folder variable alone and
        // does not clear it.
        QString folder = QStringLiteral("untouched");
        const Result r = createExtensionPackage(layoutKind(), c.parent, c.name, QString(), c.id, c.part, QString(), &folder);
        EXPECT_FALSE(r.ok) << c.message.toStdString();
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(r.id.isEmpty() && r.name.isEmpty());
        EXPECT_EQ(folder, QStringLiteral("untouched"));
    }
    // These are the folders that the refused calls would have made, one under the packages folder
    // and one under the plain root.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/sub/com.my.a")));
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/com.my.a")));

    // A sibling whose name only begins with the packages folder's is outside it;
    // a link into the packages folder is not.
    const Result sibling = createExtensionPackage(layoutKind(), home + QStringLiteral("-mine"), QStringLiteral("A"),
                                                  QString(), QStringLiteral("com.my.a"), "{}", QString());
    // The parent folder did not exist before this call, so success also shows that missing parents
    // are created.
    EXPECT_TRUE(sibling.ok) << sibling.message.toStdString();
    ASSERT_TRUE(QFile::link(home, root.path() + QStringLiteral("/via-link")));
    const Result linked = createExtensionPackage(layoutKind(), root.path() + QStringLiteral("/via-link"),
                                                 QStringLiteral("A"), QString(), QStringLiteral("com.my.b"), "{}", QString());
    // The path as written lies outside the packages folder, so only following the link can lead to
    // this refusal.
    EXPECT_EQ(linked.message, QStringLiteral("Choose a location outside Morvellan's own packages folder."));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/com.my.b")));
    qunsetenv("MORVELLAN_PACKAGES_HOME");
}

TEST(PackageWriters, ALayoutPackageIsWrittenReadBackAndAFailedWriteLeavesNothing)
{
    QTemporaryDir root;
    QString folder;
    // The folder "a" is never made, so the parent path has to be tidied as text: "/a/../Layouts"
    // becomes "/Layouts". The name is padded and the author is blank, to show what the writer does
    // with each.
    const Result r = createExtensionPackage(layoutKind(), root.path() + QStringLiteral("/a/../Layouts"),
                                            QStringLiteral("  Night Desk "), QStringLiteral("  "),
                                            QStringLiteral("com.my.night-desk"), "{\"name\":\"Night Desk\"}",
                                            layoutReferenceMarkdown(), &folder);
    // The rest of the test reads from the written folder, so it stops here if there is none.
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.name, QStringLiteral("Night Desk"));
    EXPECT_EQ(folder, root.path() + QStringLiteral("/Layouts/com.my.night-desk"));
    const QJsonObject manifest = QJsonDocument::fromJson(readAll(folder + QStringLiteral("/manifest.json"))).object();
    EXPECT_EQ(manifest.value(QStringLiteral("format")).toString(), QStringLiteral("morvellan.package"));
    EXPECT_EQ(manifest.value(QStringLiteral("formatVersion")).toInt(), 1);
    EXPECT_EQ(manifest.value(QStringLiteral("version")).toString(), QStringLiteral("0.1.0"));
    // The author passed in was only spaces, and the manifest falls back to "Me".
    EXPECT_EQ(manifest.value(QStringLiteral("author")).toString(), QStringLiteral("Me"));
    EXPECT_EQ(manifest.value(QStringLiteral("name")).toString(), QStringLiteral("Night Desk"));
    EXPECT_EQ(manifest.value(QStringLiteral("provides")).toVariant().toStringList(), QStringList { "layout" });
    // A layout manifest carries no API level, unlike the Look package tested further down, which
    // states 14.
    EXPECT_FALSE(manifest.contains(QStringLiteral("apiLevel")));
    // The part is stored byte for byte as it was handed in, not parsed and formatted again.
    EXPECT_EQ(readAll(folder + QStringLiteral("/layout.json")), QByteArray("{\"name\":\"Night Desk\"}"));
    const QString readme = QString::fromUtf8(readAll(folder + QStringLiteral("/README.md")));
    EXPECT_TRUE(readme.startsWith(QStringLiteral("# Night Desk\n\nA Morvellan workspace layout, written from")));
    // The two row counts follow the layout reference text, so adding or removing a documented key
    // or control means changing both numbers here and in the rendered check below.
    EXPECT_EQ(countRows(readme, QStringLiteral("## What `layout.json` can say")), 19);
    EXPECT_EQ(countRows(readme, QStringLiteral("## Controls")), 27);
    // The same tables as a Markdown reader sees them.
    EXPECT_EQ(renderedTableRows(readme.toUtf8(), QStringLiteral("<h2>What <code>layout.json</code> can say</h2>")), 19);
    EXPECT_EQ(renderedTableRows(readme.toUtf8(), QStringLiteral("<h2>Controls</h2>")), 27);
    EXPECT_TRUE(readme.contains(QStringLiteral("| `separator` | ")) && readme.contains(QStringLiteral("| `transport` | ")));
    EXPECT_TRUE(readme.endsWith(QStringLiteral("installed places nothing.\n")));
    // The written folder must also be accepted by the reader that handles package folders, not
    // just hold the expected files.
    EXPECT_TRUE(Packages::readPackageFolder(folder, false).valid);

    // The part file cannot be made (its folder would be the manifest file): nothing stays.
    Kind broken = layoutKind();
    broken.partFile = QStringLiteral("manifest.json/layout.json");
    // The manifest path cannot be both a file and a folder, so the failure comes from the file
    // system and not from one of the argument checks.
    const Result failed = createExtensionPackage(broken, root.path(), QStringLiteral("B"), QString(),
                                                 QStringLiteral("com.my.b"), "{}", QString());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, QStringLiteral("\"%1/com.my.b/manifest.json/layout.json\" could not be written.").arg(root.path()));
    // The package folder itself must be gone too, not only the part that failed.
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/com.my.b")));

    // A package that does not read back as the kind is removed again.
    Kind wrong = layoutKind();
    wrong.provides = QStringLiteral("nothing-known");
    const Result invalid = createExtensionPackage(wrong, root.path(), QStringLiteral("C"), QString(),
                                                  QStringLiteral("com.my.c"), "{}", QString());
    EXPECT_FALSE(invalid.ok);
    // Only the beginning is compared, because the rest of the message is the reason given for the
    // failed validation.
    EXPECT_TRUE(invalid.message.startsWith(QStringLiteral("The new layout package did not validate: "))) << invalid.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/com.my.c")));
}

TEST(PackageWriters, SuggestedIdsFoldTheName)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral(" Night Desk "), QStringLiteral("com.my.night-desk") },
        { QStringLiteral("My Layout"), QStringLiteral("com.my.my-layout") },
        { QStringLiteral("???"), QStringLiteral("com.my.my-extension") },
        { QStringLiteral("--Dark__Mode 2--"), QStringLiteral("com.my.dark-mode-2") },
        { QStringLiteral("Grün"), QStringLiteral("com.my.gr-n") },
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(suggestPackageId(QStringLiteral("my"), name), id) << name.toStdString();
}

TEST(PackageWriters, CopyingAFolderKeepsItsTreeAndLeavesLinksOut)
{
    QTemporaryDir root;
    const QString from = root.path() + QStringLiteral("/from");
    QDir().mkpath(from + QStringLiteral("/20"));
    // This file lies outside the folder being copied and is reached only through a link, so its
    // text in the copy would mean that the link had been followed.
    QFile outside(root.path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("private");
    outside.close();
    QFile glyph(from + QStringLiteral("/20/view.mixer.svg"));
    ASSERT_TRUE(glyph.open(QIODevice::WriteOnly));
    glyph.write("<svg/>");
    glyph.close();
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/secret.txt"), from + QStringLiteral("/20/leak.svg")));
    // This link leads to the folder that contains the source itself. Following it would go round
    // without end, through from/up/from/up and so on.
    ASSERT_TRUE(QFile::link(root.path(), from + QStringLiteral("/up")));

    const QString to = root.path() + QStringLiteral("/to");
    // Leaving links out does not count as a failure, so the call still returns true. The target
    // folder does not exist beforehand.
    EXPECT_TRUE(copyFolderFiles(from, to));
    EXPECT_EQ(readAll(to + QStringLiteral("/20/view.mixer.svg")), QByteArray("<svg/>"));
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/20/leak.svg")));
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/up")));
    EXPECT_TRUE(copyFolderFiles(root.path() + QStringLiteral("/none"), to)) << "an empty source copies nothing";
}

TEST(PackageWriters, NewLayoutPackageWritesLinksAndRefusesASecondRun)
{
    installHooks();
    // The hooks set below capture these locals by reference. They stand in for the name sheet, the
    // warning box and the opening of the folder, so that the command runs without anyone at the
    // screen and the test can see what it asked for.
    QList<std::pair<QString, QString>> warnings;
    QStringList opened;
    // The hook reads this variable at each call, so changing it later changes the answer given to
    // the next run.
    QString typed = QStringLiteral(" Night Desk ");
    // The name arrives holding the suggested text and leaves holding the typed one, and returning
    // true accepts the sheet. The suggestion is checked on every run, so a name typed earlier must
    // not come back as the default.
    packagecommands::seams().askName = [&](const QString& title, QString& name) {
        EXPECT_EQ(title, QStringLiteral("New Layout Package"));
        EXPECT_EQ(name, QStringLiteral("My Layout"));
        name = typed;
        return true;
    };
    packagecommands::seams().warn = [&](const QString& title, const QString& text) { warnings.append({ title, text }); };
    packagecommands::seams().openFolder = [&](const QString& folder) { opened << folder; };
    {
        // The window lives in its own block, so it is destroyed while the hooks and the locals
        // they capture still exist.
        MainWindow w;
        w.resize(1400, 860);
        w.show();
        QApplication::processEvents();
        // Starting from a built-in layout gives the later checks something to see: the command
        // must clear it and make the new package the active layout.
        setActiveBuiltInLayout(QStringLiteral("Pro Tools style"));
        // The command is reached through a callback on the browser panel. An unset one must stop
        // the test here, before it is called.
        ASSERT_TRUE(w.browserPanel && w.browserPanel->newWorkspacePackage);
        w.browserPanel->newWorkspacePackage();
        // The padded name " Night Desk " is folded to "night-desk" for the folder, while the
        // status text keeps "Night Desk".
        const QString folder = documentsRoot() + QStringLiteral("/Layouts/com.my.night-desk");
        EXPECT_TRUE(warnings.isEmpty()) << (warnings.isEmpty() ? "" : warnings.first().second.toStdString());
        EXPECT_EQ(opened, QStringList { folder });
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/layout.json")));
        EXPECT_EQ(activePackageLayoutId(), QStringLiteral("com.my.night-desk"));
        EXPECT_TRUE(activeBuiltInLayout().isEmpty());
        EXPECT_EQ(w.lastToast, QStringLiteral("Created layout package 'Night Desk'. Edit layout.json, then apply it "
                                              "from Browser > Extensions > Layouts"));
        EXPECT_TRUE(Packages::isLinkedFolder(folder));

        // The same name again: the creator's message in the command's box, the first folder kept.
        w.browserPanel->newWorkspacePackage();
        // This stops the test if there was no warning, since the next lines index into the list.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings[0].first, QStringLiteral("New Layout Package"));
        EXPECT_EQ(warnings[0].second, QStringLiteral("\"%1\" already exists. Choose another name.").arg(folder));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));

        // A cancelled sheet or a blank name makes nothing.
        typed = QStringLiteral("   ");
        w.browserPanel->newWorkspacePackage();
        // The count is still 1 from the second run, so a blank name is dropped without a warning.
        EXPECT_EQ(warnings.size(), 1);
        EXPECT_EQ(opened.size(), 1);
    }
    // The hooks refer to locals of this test, so they are cleared before it returns; a later call
    // would otherwise reach variables that no longer exist.
    packagecommands::seams() = {};
}

TEST(PackageWriters, ALookReadsBackWithItsSkinTemplateReferenceAndIcons)
{
    QTemporaryDir root;
    const QByteArray theme = "{ \"name\": \"Dusk\", \"colors\": { \"accent\": \"#129a56\" } }";
    QString folder;
    const Result r = createLookPackage(root.path(), QStringLiteral(" Dusk "), QString(), QStringLiteral("my.look"),
                                       theme, QStringLiteral("## What `theme.json` can say\n"), QString(), &folder);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QByteArray manifestBytes = readAll(folder + QStringLiteral("/manifest.json"));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes).object();
    EXPECT_EQ(manifest.value(QStringLiteral("apiLevel")).toInt(), 14);
    // The lists are compared in order, so the manifest must name theme, icons and skin in just
    // this sequence.
    EXPECT_EQ(manifest.value(QStringLiteral("provides")).toVariant().toStringList(),
              (QStringList { "theme", "icons", "skin" }));
    // Key order is checked in the raw bytes because QJsonObject sorts its keys and loses the order
    // in the file. The closing quote in the search text keeps "format" from matching
    // "formatVersion".
    EXPECT_LT(manifestBytes.indexOf("\"format\""), manifestBytes.indexOf("\"formatVersion\""));
    EXPECT_LT(manifestBytes.indexOf("\"description\""), manifestBytes.indexOf("\"apiLevel\""));
    EXPECT_LT(manifestBytes.indexOf("\"apiLevel\""), manifestBytes.indexOf("\"provides\""));
    const Packages::Package package = Packages::readPackageFolder(folder, false);
    EXPECT_TRUE(package.valid) << package.problem.toStdString();
    EXPECT_TRUE(package.providesSkin() && package.hasSkinScript());
    // This is the exact byte length of the starter file, so any edit to that template, even to its
    // spacing, changes the number.
    EXPECT_EQ(readAll(folder + QStringLiteral("/skin/skin.json")).size(), 73);
    // No icons folder was passed in, so the package gets a README in its place.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/icons/README.md")));

    const QString readme = QString::fromUtf8(readAll(folder + QStringLiteral("/README.md")));
    // The newline in front ties the match to the start of a line. The sections must run from 1,
    // the cap, to 31, the playhead, with no 32, so a new part changes these numbers.
    const qsizetype first = readme.indexOf(QStringLiteral("\n## 1. `cap`\n"));
    const qsizetype last = readme.indexOf(QStringLiteral("\n## 31. `playhead`\n"));
    EXPECT_GT(first, 0);
    EXPECT_GT(last, first);
    EXPECT_EQ(readme.indexOf(QStringLiteral("\n## 32. ")), -1);
    // The reference text passed in is placed last in the README, after a blank line's newline.
    EXPECT_TRUE(readme.endsWith(QStringLiteral("\n## What `theme.json` can say\n")));
    // The starter parts: none for the LCD's digits, the host glyph and ink for the cap alone.
    const QString guide = skinDataPartsGuide();
    EXPECT_FALSE(guide.contains(QStringLiteral("\"lcd.digits\"")));
    EXPECT_EQ(guide.count(QStringLiteral("\"glyph\": \"host\"")), 1);
    EXPECT_EQ(guide.count(QStringLiteral("\"ink\": \"textSecondary\"")), 1);
    EXPECT_TRUE(guide.contains(QStringLiteral("\"cap\": { \"radius\": \"radius.control\", \"radiusDefault\": 4, "
                                              "\"inset\": 0, \"edgeWidth\": 1, \"glyph\": \"host\",\n  \"rules\"")));

    // The skin.lua template compiles as Lua 5.4 (what "luac5.4 -p" checks).
    const QByteArray lua = readAll(folder + QStringLiteral("/skin/skin.lua"));
    // A bare state is enough, since the script is only compiled and never run, so no standard
    // libraries need to be opened.
    lua_State* L = luaL_newstate();
    // The mode "t" accepts source text only and refuses a precompiled chunk.
    const int parsed = luaL_loadbufferx(L, lua.constData(), std::size_t(lua.size()), "skin.lua", "t");
    // On failure Lua leaves its message on top of the stack, so it has to be read before the state
    // is closed.
    EXPECT_EQ(parsed, LUA_OK) << (parsed == LUA_OK ? "" : lua_tostring(L, -1));
    lua_close(L);
    // The output is not needed, because runTool itself records a failure when the tool is missing
    // or exits with an error.
    runTool(QStringLiteral("luac5.4"), {QStringLiteral("-p"), folder + QStringLiteral("/skin/skin.lua")});

    // With an icons folder its tree is copied and no icons README is written.
    const QString icons = root.path() + QStringLiteral("/icons-src");
    QDir().mkpath(icons + QStringLiteral("/16"));
    QFile glyph(icons + QStringLiteral("/16/view.mixer.svg"));
    ASSERT_TRUE(glyph.open(QIODevice::WriteOnly));
    glyph.write("<svg/>");
    glyph.close();
    QString second;
    ASSERT_TRUE(createLookPackage(root.path(), QStringLiteral("Dawn"), QStringLiteral("Ann"), QStringLiteral("my.dawn"),
                                  theme, QString(), icons, &second).ok);
    EXPECT_EQ(readAll(second + QStringLiteral("/icons/16/view.mixer.svg")), QByteArray("<svg/>"));
    EXPECT_FALSE(QFileInfo::exists(second + QStringLiteral("/icons/README.md")));

    const Result blank = createLookPackage(root.path(), QStringLiteral("  "), QString(), QStringLiteral("my.x"), theme,
                                           QString(), QString());
    // The Look writer has its own wording for a blank name and for an empty theme, different from
    // the layout writer's messages.
    EXPECT_EQ(blank.message, QStringLiteral("Give the Look a name."));
    const Result empty = createLookPackage(root.path(), QStringLiteral("X"), QString(), QStringLiteral("my.x"), {},
                                           QString(), QString());
    EXPECT_EQ(empty.message, QStringLiteral("There is no theme to write."));
}

TEST(PackageWriters, ThemeReferenceListsTheRolesAsMade)
{
    // This is a copy, so the changes below do not touch the palette in use.
    ThemePalette palette = currentPalette();
    // The alpha of 128 is 0x80 and is written in front of the colour, which gives "#80123456" in
    // the role's row.
    palette[paletteRoleTable()[0].role] = QColor(0x12, 0x34, 0x56, 128);
    // A negative shape value stands for one that is not set, so each row of the shape table must
    // say so in the text counted below.
    for (float& v : palette.shape)
        v = -1;
    const QString md = themeReferenceMarkdown(palette);
    // The expected counts come from the tables themselves, so a role, token or option added there
    // must also appear in the reference, without a number to change here.
    EXPECT_EQ(countRows(md, QStringLiteral("## Colour roles")), int(paletteRoleTable().size()));
    EXPECT_TRUE(md.contains(QStringLiteral("| `%1` | `#80123456` |").arg(QLatin1String(paletteRoleTable()[0].name))));
    EXPECT_EQ(countRows(md, QStringLiteral("## Shape")), int(shapeTokenTable().size()));
    EXPECT_EQ(md.count(QStringLiteral(" | not set |")), int(shapeTokenTable().size()));
    // The newline is part of the search text, so a longer heading that merely begins with "##
    // Look" is not taken for this one.
    EXPECT_EQ(countRows(md, QStringLiteral("## Look\n")), int(lookOptionTable().size()));
    EXPECT_TRUE(md.endsWith(QStringLiteral("A `trackColors` list in older files is ignored.\n")));
}

TEST(PackageWriters, NewLookFromTheScreenNamedAsksNothingAndLeavesANonPictureWallpaper)
{
    installHooks();
    QTemporaryDir root;
    // This sends the new package to the temporary directory, where the second test of a new theme
    // below uses the documents folder instead.
    qputenv("MORVELLAN_NEW_LOOK_PARENT", root.path().toUtf8());
    const QString notPicture = root.path() + QStringLiteral("/wall.png");
    QFile wall(notPicture);
    ASSERT_TRUE(wall.open(QIODevice::WriteOnly));
    // The name ends in .png but the content is text, so the command must judge the file by what it
    // holds and not by its suffix.
    wall.write("not a picture");
    wall.close();
    // The palette is shared by the whole program, so the wallpaper is kept here and put back at
    // the end.
    const QString savedWall = currentPalette().wallpaperImage;
    currentPalette().wallpaperImage = notPicture;
    // Both hooks that would show a box raise the same counter, so a single zero at the end covers
    // the question and the warning.
    int boxes = 0;
    QStringList opened;
    packagecommands::seams().askName = [&](const QString&, QString&) { ++boxes; return false; };
    packagecommands::seams().warn = [&](const QString&, const QString&) { ++boxes; };
    packagecommands::seams().openFolder = [&](const QString& folder) { opened << folder; };
    {
        MainWindow w;
        // The name is passed in and the last argument is false. In this form the command asks
        // nothing, opens no folder and reports through the status text alone.
        const QString folder = packagecommands::newLookPackageFromCurrent(w, QStringLiteral(" Dusk Look "), false);
        EXPECT_EQ(folder, root.path() + QStringLiteral("/com.my.dusk-look"));
        EXPECT_TRUE(Packages::readPackageFolder(folder, false).valid);
        EXPECT_TRUE(Packages::isLinkedFolder(folder));
        // An unusable wallpaper is left out without stopping the rest; the package is still
        // written, valid and linked.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/wall.png")));
        EXPECT_TRUE(w.lastToast.startsWith(QStringLiteral("Created Look 'Dusk Look'"))) << w.lastToast.toStdString();
        EXPECT_TRUE(w.lastToast.contains(QStringLiteral("the wallpaper wall.png is not a picture and was not copied")));
        // The same name again: a status text, still no box.
        EXPECT_TRUE(packagecommands::newLookPackageFromCurrent(w, QStringLiteral("Dusk Look"), false).isEmpty());
        EXPECT_EQ(w.lastToast, QStringLiteral("New Look Package failed: \"%1\" already exists. Choose another name.").arg(folder));
        EXPECT_EQ(boxes, 0);
        EXPECT_TRUE(opened.isEmpty());
    }
    currentPalette().wallpaperImage = savedWall;
    packagecommands::seams() = {};
    qunsetenv("MORVELLAN_NEW_LOOK_PARENT");
}

TEST(PackageWriters, NewThemeFromTheScreenCopiesAPictureWallpaperAndLinksTheTheme)
{
    installHooks();
    QTemporaryDir root;
    const QString picture = root.path() + QStringLiteral("/dunes.png");
    // A real image is needed here, so that it can be decoded; its 8 by 8 size is what the copy is
    // recognised by.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(picture));
    const QString savedWall = currentPalette().wallpaperImage;
    currentPalette().wallpaperImage = picture;
    QStringList opened;
    packagecommands::seams().askName = [](const QString& title, QString& name) {
        EXPECT_EQ(title, QStringLiteral("New Theme Package"));
        name = QStringLiteral("Sand");
        return true;
    };
    // No warning is expected in this run, so any that comes fails the test and shows its text.
    packagecommands::seams().warn = [](const QString&, const QString& text) { ADD_FAILURE() << text.toStdString(); };
    packagecommands::seams().openFolder = [&](const QString& folder) { opened << folder; };
    {
        MainWindow w;
        packagecommands::newThemePackageFromCurrent(w);
        const QString folder = documentsRoot() + QStringLiteral("/Themes/com.my.sand");
        EXPECT_EQ(opened, QStringList { folder });
        // A missing or unreadable file loads as a null image of size 0 by 0, so this one
        // comparison also shows that the copy exists.
        EXPECT_TRUE(QImage(folder + QStringLiteral("/dunes.png")).size() == QSize(8, 8));
        EXPECT_TRUE(Packages::isLinkedFolder(folder));
        const QString readme = QString::fromUtf8(readAll(folder + QStringLiteral("/README.md")));
        EXPECT_TRUE(readme.startsWith(QStringLiteral("# Sand\n\nA Morvellan colour theme")));
        EXPECT_TRUE(readme.contains(QStringLiteral("## Colour roles")));
        EXPECT_TRUE(w.lastToast.startsWith(QStringLiteral("Created theme package 'Sand'"))) << w.lastToast.toStdString();
    }
    // Put back for the tests that follow, since the picture is deleted together with the temporary
    // directory.
    currentPalette().wallpaperImage = savedWall;
    packagecommands::seams() = {};
}
