/*
 * Checks the start-up steps that decide from the command line, the environment and the stored
 * settings how the program will run. Most of them take a raw argv, which Argv builds from texts,
 * and report their decision through a return value, an environment variable or an engine default.
 * Those results are shared by the whole process, so the tests clear or preset them before each
 * call; otherwise a result left by an earlier step could pass for a new one.
 */
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/StartupSteps.h"
#include "engine/EngineSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

// An argv built from texts, for the steps that run before the application object.
struct Argv
{
    // The pointers refer to the characters inside texts, so the strings must not change
    // afterwards, and a copied Argv would still point into the original.
    explicit Argv(std::vector<std::string> args)
        : texts(std::move(args))
    {
        for (std::string& t : texts)
            pointers.push_back(t.data());
        // Ends the array with a null pointer as main receives it; argc() counts texts and so
        // leaves it out.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

class InterfaceScale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An offscreen platform makes applyInterfaceScale decline, so the variable is taken away
        // for the test and put back in TearDown.
        m_platform = qgetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_SCALE_FACTOR");
    }
    void TearDown() override
    {
        qputenv("QT_QPA_PLATFORM", m_platform);
        qunsetenv("QT_SCALE_FACTOR");
    }
    // The stored percent is not reset by TearDown, so each test has to store its own value before
    // it calls the step.
    static void store(const QVariant& percent)
    {
        app::openNativeSettings()->setValue(settingskey::scalePercent, percent);
    }

private:
    QByteArray m_platform;
};

} // namespace

TEST(HangDumpRequest, needsExactlyFourValuesWithTheOptionFirst)
{
    app::HangDumpRequest request;
    Argv exact({ "Morvellan", "--write-hang-dump", "4242", "18446744073709551615", "/tmp/x.dmp" });
    ASSERT_TRUE(app::parseHangDumpRequest(exact.argc(), exact.argv(), request));
    EXPECT_EQ(request.pid, 4242u);
    // This is 2^64 - 1, the largest value the field can hold, so the address must be read as
    // unsigned 64-bit.
    EXPECT_EQ(request.recordAddress, 18446744073709551615ull);
    EXPECT_EQ(request.path, QStringLiteral("/tmp/x.dmp"));

    Argv three({ "Morvellan", "--write-hang-dump", "1", "2" });
    Argv five({ "Morvellan", "--write-hang-dump", "1", "2", "/x", "extra" });
    // Has five entries like the accepted request, so only the position of the option can make it
    // fail.
    Argv later({ "Morvellan", "x", "--write-hang-dump", "1", "2" });
    EXPECT_FALSE(app::parseHangDumpRequest(three.argc(), three.argv(), request));
    EXPECT_FALSE(app::parseHangDumpRequest(five.argc(), five.argv(), request));
    EXPECT_FALSE(app::parseHangDumpRequest(later.argc(), later.argv(), request));

    // The number of values is right, so the request is accepted, but unreadable numbers become 0:
    // "12abc" is not read as 12, and the address is above 2^64 - 1.
    Argv malformed({ "Morvellan", "--write-hang-dump", "12abc", "4294967296999999999999", "/x" });
    ASSERT_TRUE(app::parseHangDumpRequest(malformed.argc(), malformed.argv(), request));
    EXPECT_EQ(request.pid, 0u);
    EXPECT_EQ(request.recordAddress, 0u);
    // One more than the largest 32-bit value, which also gives 0.
    Argv tooBigPid({ "Morvellan", "--write-hang-dump", "4294967296", "1", "/x" });
    ASSERT_TRUE(app::parseHangDumpRequest(tooBigPid.argc(), tooBigPid.argv(), request));
    EXPECT_EQ(request.pid, 0u);
}

TEST(ShotRun, matchesTheWholeArgumentOnly)
{
    Argv shot({ "Morvellan", "--x", "--shot" });
    Argv prefix({ "Morvellan", "--shots", "--shot=1" });
    // The option stands in the program's own place, which is not searched.
    Argv programOnly({ "--shot" });
    EXPECT_TRUE(app::isShotRun(shot.argc(), shot.argv()));
    EXPECT_FALSE(app::isShotRun(prefix.argc(), prefix.argv()));
    EXPECT_FALSE(app::isShotRun(programOnly.argc(), programOnly.argv()));
}

TEST_F(InterfaceScale, aStoredPercentInRangeBecomesTheScaleFactor)
{
    const struct
    {
        QVariant stored;
        const char* factor; // null: no scale
    } cases[] = {
        { 125, "1.25" },  { 50, "0.50" },   { 300, "3.00" },  { 175, "1.75" }, { 100, nullptr },
        { 49, nullptr },  { 301, nullptr }, { -1, nullptr },  { QStringLiteral("150"), "1.50" },
        { QStringLiteral("big"), nullptr }, { QStringLiteral("1.25"), nullptr },
    };
    for (const auto& c : cases) {
        store(c.stored);
        // A factor left by the previous row would count as the user's own and block this one.
        qunsetenv("QT_SCALE_FACTOR");
        Argv plain({ "Morvellan" });
        EXPECT_EQ(app::applyInterfaceScale(plain.argc(), plain.argv()), c.factor != nullptr) << c.stored.toString().toStdString();
        // A null factor makes an empty QByteArray, which equals what qgetenv returns for an unset
        // variable.
        EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray(c.factor)) << c.stored.toString().toStdString();
    }
}

TEST_F(InterfaceScale, optionsOffscreenAndAUserFactorLeaveTheScaleAlone)
{
    store(125);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "Morvellan", "--language", "de" }, { "Morvellan", "-platform", "xcb" }, { "Morvellan", "song.morvellan", "--x" } }) {
        Argv a(args);
        EXPECT_FALSE(app::applyInterfaceScale(a.argc(), a.argv())) << args[1];
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
    }
    // Neither "-style" nor a file name blocks the scale, as the last check of this test confirms
    // with the same arguments.
    Argv plain({ "Morvellan", "-style", "song.morvellan" });
    // The platform is recognised even with parameters after its name.
    qputenv("QT_QPA_PLATFORM", "offscreen:size=10x10");
    EXPECT_FALSE(app::applyInterfaceScale(plain.argc(), plain.argv()));
    qunsetenv("QT_QPA_PLATFORM");

    qputenv("QT_SCALE_FACTOR", "2");
    EXPECT_FALSE(app::applyInterfaceScale(plain.argc(), plain.argv()));
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));

    qunsetenv("QT_SCALE_FACTOR");
    // With both variables gone the same call succeeds, so the two refusals above came from the
    // variables.
    EXPECT_TRUE(app::applyInterfaceScale(plain.argc(), plain.argv()));
}

TEST(Vst3Default, theSettingAppliesOnlyWithoutTheVariableAndWithoutSkinSheet)
{
    app::openNativeSettings()->setValue(settingskey::vst3OutOfProcess, true);
    const QStringList plain { QStringLiteral("Morvellan") };

    qunsetenv("MORVELLAN_USE_OOP_VST3");
    engine::setVst3OutOfProcessDefault(false);
    // The stored setting is true, so a default that stays false shows that the option prevented
    // the change.
    app::applyVst3OutOfProcessDefault({ QStringLiteral("Morvellan"), QStringLiteral("--skin-sheet") });
    EXPECT_FALSE(engine::vst3OutOfProcessDefault());
    app::applyVst3OutOfProcessDefault(plain);
    EXPECT_TRUE(engine::vst3OutOfProcessDefault());

    // The mere presence of the variable counts: even when empty or "1", it keeps the step from
    // touching the default.
    for (const char* value : { "0", "", "1" }) {
        qputenv("MORVELLAN_USE_OOP_VST3", value);
        engine::setVst3OutOfProcessDefault(false);
        app::applyVst3OutOfProcessDefault(plain);
        EXPECT_FALSE(engine::vst3OutOfProcessDefault()) << value;
    }

    qunsetenv("MORVELLAN_USE_OOP_VST3");
    app::openNativeSettings()->setValue(settingskey::vst3OutOfProcess, QStringLiteral("garbage"));
    // Starts from true so that the false below must come from the step, which reads the garbage
    // text as false.
    engine::setVst3OutOfProcessDefault(true);
    app::applyVst3OutOfProcessDefault(plain);
    EXPECT_FALSE(engine::vst3OutOfProcessDefault());
}

TEST(DeveloperRun, isOneOfSixExactOptions)
{
    for (const char* option : { "--import-render", "--flp-render", "--bench-scroll", "--test-extension",
                                "--ready-copy-safety", "--skin-sheet" })
        EXPECT_TRUE(app::isDeveloperRun({ QStringLiteral("Morvellan"), QString::fromUtf8(option) })) << option;
    // The match is exact: a capital letter, an unlisted option or an added "=1" does not count.
    EXPECT_FALSE(app::isDeveloperRun({ QStringLiteral("Morvellan"), QStringLiteral("--Skin-sheet"),
                                       QStringLiteral("--shot"), QStringLiteral("--bench-scroll=1") }));
}

TEST(DevQuitAfter, onlyAPositiveDecimalCounts)
{
    const struct
    {
        const char* value;
        int ms;
    } cases[] = { { "500", 500 }, { "1", 1 }, { "0", 0 }, { "-5", 0 }, { "abc", 0 }, { "12ms", 0 }, { "", 0 },
                  { "99999999999", 0 } };
    for (const auto& c : cases) {
        qputenv("MORVELLAN_DEV_QUIT_AFTER_MS", c.value);
        EXPECT_EQ(app::devQuitAfterMs(), c.ms) << c.value;
    }
    qunsetenv("MORVELLAN_DEV_QUIT_AFTER_MS");
    EXPECT_EQ(app::devQuitAfterMs(), 0);
}
