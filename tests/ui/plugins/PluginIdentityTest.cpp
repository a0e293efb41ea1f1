// Plug-in facts and the file steps of installing a dropped plug-in.
#include "ui/plugins/PluginIdentity.h"

#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/EngineApi.h"
#include "ui/mixer/EnginePluginList.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace pluginui;

TEST(PluginIdentity, FormatsOfFilesAndInstances)
{
    // An in-house id outweighs a CLAP id, and both outweigh the file's ending: "/p/any.vst3" with
    // both ids gives 4, "/p/x.vst3" with just a CLAP id gives 3. Endings are compared without
    // regard to case, so "COMP.DLL" gives 2.
    const struct
    {
        const char *path, *stock, *clap;
        int format;
    } files[] = {
        {"/p/Comp.vst3", "", "", 1},  {"/p/COMP.DLL", "", "", 2}, {"/p/comp.so", "", "", 2},
        {"/p/COMP.CLAP", "", "", 3},  {"/p/x.vst3", "", "com.x", 3}, {"/p/eq.mvp", "", "", 4},
        {"/p/any.vst3", "morvellan.eq", "com.x", 4},
    };
    for (const auto& f : files)
        EXPECT_EQ(knownPluginFileName(QString::fromLatin1(f.path), QString::fromLatin1(f.stock),
                                      QString::fromLatin1(f.clap)),
                  f.format)
            << f.path;

    // The id's range decides the format, with both ends of the CLAP range tested. From 100000 to
    // 199999 the ending of the bridged file decides instead: 150000 with "/a.CLAP" is "clap",
    // 199999 with "/a.vst3" is "vst3".
    const struct
    {
        std::int32_t id;
        const char *bridged, *name;
    } ids[] = {
        {900000, "", "stock"}, {810000, "", "clap"},        {899999, "", "clap"},        {700000, "", "au"},
        {100000, "/a.so", "vst2"}, {150000, "/a.CLAP", "clap"}, {199999, "/a.vst3", "vst3"}, {200000, "", "vst3"},
        {1, "", "vst3"},
    };
    for (const auto& i : ids)
        EXPECT_EQ(pluginFormatName(i.id, QString::fromLatin1(i.bridged)), QString::fromLatin1(i.name)) << i.id;

    // Fields are filled in rising order of precedence and earlier ones stay set, so each step
    // shows the new id winning over those before it. Only the VST3 class id gets a prefix.
    PluginDescriptor d;
    EXPECT_EQ(pluginCatalogKey(d), QString());
    d.vst3ClassId = QStringLiteral("ABCD");
    EXPECT_EQ(pluginCatalogKey(d), QStringLiteral("vst3:ABCD"));
    d.auId = QStringLiteral("aufx");
    EXPECT_EQ(pluginCatalogKey(d), QStringLiteral("aufx"));
    d.clapId = QStringLiteral("com.x");
    EXPECT_EQ(pluginCatalogKey(d), QStringLiteral("com.x"));
    d.inHouseId = QStringLiteral("morvellan.eq");
    EXPECT_EQ(pluginCatalogKey(d), QStringLiteral("morvellan.eq"));
    EXPECT_FALSE(restoreUiThreadOle());
}

TEST(PluginIdentity, InstallDestinationStaysStrictlyInsideTheTarget)
{
    // Without the bundle flag the file's own name goes under the target; with it, the name of the
    // folder that holds the file, so "/drop/Comp.vst3/Comp.so" lands in "Comp.vst3". A slash at
    // the target's end is not doubled. Names such as ".." would lead out of the target, or to the
    // target itself, and give an empty path.
    const struct
    {
        const char* source;
        const char* target;
        bool bundle;
        const char* destination; // empty: refused
    } cases[] = {
        {"/drop/Comp.so", "/home/me/Plugins", false, "/home/me/Plugins/Comp.so"},
        {"/drop/Comp.vst3/Contents/x86_64-linux/Comp.so", "/home/me/Plugins", true,
         "/home/me/Plugins/x86_64-linux"},
        {"/drop/Comp.vst3/Comp.so", "/home/me/Plugins/", true, "/home/me/Plugins/Comp.vst3"},
        {"/Comp.so", "/home/me/Plugins", true, ""},     // a bundle at the root has no folder name
        {"/drop/", "/home/me/Plugins", false, ""},      // no file name
        {"/drop/..", "/home/me/Plugins", false, ""},
        {"/drop/.", "/home/me/Plugins", false, ""},
        {"/drop/Comp.so", "", false, ""},
    };
    for (const auto& c : cases) {
        const PluginInstallItem item {QString::fromLatin1(c.source), QString::fromLatin1(c.target), c.bundle};
        EXPECT_EQ(item.destinationPath(), QString::fromLatin1(c.destination)) << c.source;
    }
}

TEST(PluginIdentity, RemovePathRecursively)
{
    const QString base = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/remove");
    // A path that is not there counts as removed, so callers need not check first.
    EXPECT_TRUE(removePathRecursively(base + QStringLiteral("/missing")));
    QDir().mkpath(base + QStringLiteral("/bundle/Contents"));
    QFile file(base + QStringLiteral("/bundle/Contents/a.so"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A link to a folder goes as a link; what it points at stays.
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/bundle"), base + QStringLiteral("/link")));
    // The link is removed while its target still exists. Following it would delete the bundle's
    // content, which the next check would notice.
    EXPECT_TRUE(removePathRecursively(base + QStringLiteral("/link")));
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("/bundle/Contents/a.so")));
    EXPECT_TRUE(removePathRecursively(base + QStringLiteral("/bundle")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/bundle")));
    // A dangling link is there and goes.
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/gone"), base + QStringLiteral("/dangling")));
    EXPECT_TRUE(removePathRecursively(base + QStringLiteral("/dangling")));
    // exists() follows links and would report false for a dangling one even if it were left
    // behind, so the link itself is asked for.
    EXPECT_FALSE(QFileInfo(base + QStringLiteral("/dangling")).isSymLink());
}

TEST(PluginIdentity, HiddenIdsAreListedOnceAndUnhiddenOneAtATime)
{
    // This is the shared list itself, not a copy. Its content is saved and put back at the end,
    // and the checks between are EXPECTs so that a failure does not skip that step.
    std::vector<std::int32_t>& hidden = hiddenPluginIds();
    const std::vector<std::int32_t> saved = hidden;
    hidden = {5};
    setPluginHidden(7, true);
    setPluginHidden(7, true);  // already listed
    setPluginHidden(0, true);  // not an instance
    setPluginHidden(-2, true);
    EXPECT_EQ(hidden, (std::vector<std::int32_t> {5, 7}));
    // setPluginHidden() does not list an id twice, so the duplicate is added by hand. From 5, 7, 5
    // the first 5 goes and 7, 5 remains.
    hidden.push_back(5);
    setPluginHidden(5, false); // the first occurrence only
    EXPECT_EQ(hidden, (std::vector<std::int32_t> {7, 5}));
    setPluginHidden(9, false); // absent: nothing changes
    EXPECT_EQ(hidden, (std::vector<std::int32_t> {7, 5}));
    hidden = saved;

    // An unknown uid must not yield a usable id; instance ids are positive.
    EXPECT_LE(addInHousePlugin(QStringLiteral("no.such.uid"), -1), 0);
    EXPECT_TRUE(engineapi::pluginName(42).isEmpty()); // a VST3 id
    EXPECT_EQ(engineapi::setPluginState(42, QByteArray("x")), 0);
}
