// What the editor windows remember per plug-in file.
#include "ui/plugins/PluginEditorSettings.h"

#include "plugins/vst3/Vst3Logs.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest/QTest>

using namespace pluginui;

namespace {

// Gives each case empty settings and empty caches. The lookups and maps under test are shared by
// the whole process, so they are reset by hand.
struct EditorSettings : ::testing::Test
{
    void SetUp() override
    {
        resetPluginSettingsCaches();
        editorPluginPaths().clear();
        freshlyAttachedEditors().clear();
        // The lambda holds this fixture, so TearDown has to unset it before the fixture goes. An
        // id without an entry gives an empty path.
        enginePluginPath() = [this](std::int32_t id) { return enginePaths.value(id); };
        QSettings().clear();
    }
    void TearDown() override
    {
        enginePluginPath() = nullptr;
        pluginVendorLookup() = nullptr;
    }
    QHash<std::int32_t, QString> enginePaths;
};

} // namespace

// A key is the cleaned path in lower case with forward slashes, so different spellings of one file
// meet in one entry. An empty path stays empty and does not become ".".
TEST_F(EditorSettings, OneKeyPerPluginFile)
{
    const std::pair<const char*, const char*> keys[] = {
        {"/usr/lib/vst3/ZamComp.vst3", "/usr/lib/vst3/zamcomp.vst3"},
        {"/usr/lib//vst3/./ZamComp.vst3", "/usr/lib/vst3/zamcomp.vst3"},
        {"/usr/lib/x/../vst3/ZAMCOMP.VST3", "/usr/lib/vst3/zamcomp.vst3"},
        {"\\home\\me\\Plugins\\a.clap", "/home/me/plugins/a.clap"},
        {"", ""},
    };
    for (const auto& [path, key] : keys)
        EXPECT_EQ(editorSettingsKeyForPath(QString::fromUtf8(path)), QString::fromUtf8(key)) << path;

    // The path the editor was opened with wins over the engine's.
    enginePaths[3] = QStringLiteral("/engine/Comp.so");
    EXPECT_EQ(editorSettingsKey(3), QStringLiteral("/engine/comp.so"));
    editorPluginPaths()[3] = QStringLiteral("/Opened/Comp.so");
    EXPECT_EQ(editorSettingsKey(3), QStringLiteral("/opened/comp.so"));

    // Two instances of one file share their settings.
    editorPluginPaths()[4] = QStringLiteral("/opened/./COMP.so");
    // Written through instance 3 and read through instance 4, whose path differs only in spelling.
    saveEditorScale(3, 1.5);
    EXPECT_DOUBLE_EQ(editorScaleFor(4), 1.5);
}

TEST_F(EditorSettings, ScalesAreClampedOnReadAndOneRemovesTheEntry)
{
    editorPluginPaths()[1] = QStringLiteral("/p/One.vst3");
    saveEditorScale(1, 1.25);
    EXPECT_DOUBLE_EQ(QSettings().value("plugins/editorScales").toMap().value("/p/one.vst3").toDouble(), 1.25);
    saveEditorScale(1, 1.0004);
    EXPECT_FALSE(QSettings().value("plugins/editorScales").toMap().contains("/p/one.vst3"));
    EXPECT_DOUBLE_EQ(editorScaleFor(1), 1.0);

    // Values from 0.25 to 2.0 are read as they are, both ends included. Anything outside, like
    // 3.0, or not a number, falls back to 1.0 and not to the nearest limit.
    const std::pair<QVariant, double> stored[] = {
        {0.2, 1.0}, {3.0, 1.0}, {0.25, 0.25}, {2.0, 2.0}, {QStringLiteral("big"), 1.0}, {1.75, 1.75},
    };
    for (const auto& [value, read] : stored) {
        QSettings().setValue("plugins/editorScales", QVariantMap {{"/p/one.vst3", value}});
        // The value was written past the cache, so without this the previous row would be read
        // again.
        resetPluginSettingsCaches();
        EXPECT_DOUBLE_EQ(editorScaleFor(1), read) << value.toString().toStdString();
    }

    // No path: nothing stored, the default read.
    saveEditorScale(99, 1.5);
    EXPECT_DOUBLE_EQ(editorScaleFor(99), 1.0);
    EXPECT_FALSE(QSettings().value("plugins/editorScales").toMap().contains(QString()));
}

// Runs the three yes-or-no lists through the same steps by function pointer. Marking the same
// plug-in twice must leave a single key in the stored list.
TEST_F(EditorSettings, ListsNeverHoldAKeyTwice)
{
    editorPluginPaths()[1] = QStringLiteral("/p/A.clap");
    struct Case
    {
        const char* setting;
        void (*mark)(std::int32_t);
        bool (*read)(std::int32_t);
    } cases[] = {
        {"plugins/ignoresHostResize", markIgnoresHostResize, ignoresHostResize},
        {"plugins/ownCornerOnly", markOwnCornerOnly, isOwnCornerOnly},
        {"plugins/pictureOnly", markPictureOnly, isPictureOnly},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.read(1)) << c.setting;
        c.mark(1);
        c.mark(1);
        EXPECT_TRUE(c.read(1)) << c.setting;
        EXPECT_EQ(QSettings().value(QString::fromLatin1(c.setting)).toStringList(), QStringList {"/p/a.clap"});
    }
    rememberOwnResizeCorner(1, QPoint(5, 7));
    EXPECT_EQ(rememberedOwnResizeCorner(1), QPoint(5, 7));
    // Id 2 has no path and so no key; the answer is a null point.
    EXPECT_EQ(rememberedOwnResizeCorner(2), QPoint());
}

// Membership in freshlyAttachedEditors works as a ticket for one size. The first call uses it up,
// so 500 x 300 is ignored after 400 x 300, and even an empty size spends it without storing
// anything.
TEST_F(EditorSettings, SizeRememberedOncePerAttach)
{
    editorPluginPaths()[1] = QStringLiteral("/p/Size.vst3");
    rememberEditorSize(1, QSize(400, 300)); // not freshly attached
    EXPECT_FALSE(rememberedEditorSize(1).isValid());
    freshlyAttachedEditors().insert(1);
    rememberEditorSize(1, QSize(400, 300));
    rememberEditorSize(1, QSize(500, 300));
    EXPECT_EQ(rememberedEditorSize(1), QSize(400, 300));
    freshlyAttachedEditors().insert(1);
    rememberEditorSize(1, QSize(0, 300)); // empty: nothing, and the attach is used up
    freshlyAttachedEditors().insert(1);
    rememberEditorSize(1, QSize(640, 480));
    EXPECT_EQ(rememberedEditorSize(1), QSize(640, 480));
    EXPECT_TRUE(freshlyAttachedEditors().isEmpty());
}

// Sizes are held back while they keep changing, as in a drag, and only the last one is written.
// Here three come within 300 ms, and the store is still empty right after the third.
TEST_F(EditorSettings, StagedSizesWriteOnce400msAfterTheLast)
{
    const QString key = editorSettingsKeyForPath(QStringLiteral("/stock/Eq.mvp"));
    stageEditorSize(key, QSize(300, 200));
    QTest::qWait(150);
    stageEditorSize(key, QSize(310, 200));
    QTest::qWait(150);
    stageEditorSize(key, QSize(320, 210));
    EXPECT_TRUE(QSettings().value("plugins/editorSizes").toMap().isEmpty());
    EXPECT_TRUE(hasStagedEditorSizes());
    // The flush comes 400 ms after the last size; allow for a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(!hasStagedEditorSizes(), 10000);
    EXPECT_EQ(QSettings().value("plugins/editorSizes").toMap().value(key).toSize(), QSize(320, 210));
}

// The maker is looked for in the path first, then in the module's own info file or through the
// lookup. Case does not matter, and the name may be part of a longer one.
TEST_F(EditorSettings, VendorRule)
{
    const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/Vendor.vst3");
    QDir().mkpath(dir + QStringLiteral("/Contents/Resources"));
    QFile info(dir + QStringLiteral("/Contents/Resources/moduleinfo.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"Name": "V", "Factory Info": {"Vendor": "ARTURIA Inc."}})");
    // Closed before the lookup reads it, so that the text is really on disk.
    info.close();
    int asked = 0;
    pluginVendorLookup() = [&](const QString& path) {
        ++asked;
        return path.endsWith(QLatin1String("maker.clap")) ? QStringLiteral("Arturia") : QStringLiteral("Other");
    };
    enginePaths[1] = QStringLiteral("/opt/ArTuRiA/Pigments.so");
    enginePaths[2] = dir;
    enginePaths[3] = QStringLiteral("/opt/maker.clap");
    enginePaths[4] = QStringLiteral("/opt/other.clap");
    EXPECT_TRUE(vendorHasOwnResizeCorner(1));
    EXPECT_EQ(asked, 0); // the path alone answered
    EXPECT_TRUE(vendorHasOwnResizeCorner(2));
    EXPECT_TRUE(vendorHasOwnResizeCorner(3));
    EXPECT_FALSE(vendorHasOwnResizeCorner(4));
    EXPECT_FALSE(vendorHasOwnResizeCorner(5)); // no path
    // The answer for a path is remembered even when it is no, so the second question must not
    // raise the count.
    const int before = asked;
    EXPECT_FALSE(vendorHasOwnResizeCorner(4));
    EXPECT_EQ(asked, before); // once per path
}

// The switch is read from the store once and then kept in memory, so a direct write to the store
// goes unnoticed. setStretchExperiment changes both and adds a line to the log.
TEST_F(EditorSettings, StretchSwitchLivesInTheSettingsStore)
{
    EXPECT_FALSE(stretchExperimentEnabled());
    QSettings().setValue("experimental/stretchPluginWindows", true);
    EXPECT_FALSE(stretchExperimentEnabled()); // read once per run
    setStretchExperiment(true);
    EXPECT_TRUE(stretchExperimentEnabled());
    EXPECT_TRUE(QSettings().value("experimental/stretchPluginWindows").toBool());
    setStretchExperiment(false);
    // Dropping the cache forces a fresh read, which shows that false was stored and not just held
    // in memory.
    resetPluginSettingsCaches();
    EXPECT_FALSE(stretchExperimentEnabled());
    QFile log(QString::fromStdString(vst3host::stretchLogPath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("experiment switched on"));
    EXPECT_TRUE(text.contains("experiment switched off"));
}
