/*
 * Checks how theme options are found in a command line and in what order they are applied. The
 * lookup is tested directly on a list, while applying needs a process of its own: the parent case
 * starts this same program once per table row, filtered to the child case, and hands over the
 * expected outcome in environment variables. The child does the comparing, and its exit code
 * carries the verdict back.
 */
#include "app/ThemeArguments.h"

#include <gtest/gtest.h>

TEST(ThemeArguments, valuesAreTheNextWholeArgument)
{
    // --theme-boot and --themes share a prefix with --theme, and --theme occurs twice, so the
    // result "a" shows that whole words are compared and that the first occurrence wins.
    const QStringList args { QStringLiteral("prog"), QStringLiteral("--theme-boot"), QStringLiteral("Night"),
                             QStringLiteral("--theme"), QStringLiteral("a"), QStringLiteral("--theme"),
                             QStringLiteral("b"), QStringLiteral("--themes"), QStringLiteral("c"),
                             QStringLiteral("--theme-then") };
    EXPECT_EQ(startup::argumentValue(args, QStringLiteral("--theme")), QStringLiteral("a"));
    EXPECT_EQ(startup::argumentValue(args, QStringLiteral("--theme-boot")), QStringLiteral("Night"));
    EXPECT_EQ(startup::argumentValue(args, QStringLiteral("--theme-then")), QString());  // last
    // Upper and lower case differ here, so nothing is found and the result is empty.
    EXPECT_EQ(startup::argumentValue(args, QStringLiteral("--THEME")), QString());
}

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

// The options are read from the application's own argument list, so each
// case runs this program again with its arguments; the child checks itself.
TEST(ThemeArguments, childApplyRun)
{
    // In an ordinary run the variable is absent; without the skip the case would compare against
    // expectations that were never set.
    if (qEnvironmentVariable("MORVELLAN_THEMEARGS_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "runs only as the child of applyThemeArgumentsInOrder";
    QStringList calls;
    // Records the name before answering, so a refused theme still appears in the list of calls.
    const bool ok = startup::applyThemeArguments([&](const QString& theme) {
        calls.append(theme);
        return !theme.startsWith(QLatin1String("bad"));
    });
    EXPECT_EQ(ok, qEnvironmentVariable("EXPECT_RESULT") == QLatin1String("1"));
    EXPECT_EQ(calls.join(QLatin1Char(',')), qEnvironmentVariable("EXPECT_CALLS"));
    EXPECT_EQ(app::noSkinRequested(), qEnvironmentVariable("EXPECT_NOSKIN") == QLatin1String("1"));
}

TEST(ThemeArguments, applyThemeArgumentsInOrder)
{
    struct Case {
        QStringList args;
        bool result;
        const char* calls;
        bool noSkin;
    };
    // The third field is the comma-joined list of names the callback must see: "Night,bad-one"
    // with false means the second theme was tried and refused. Without a usable --theme the result
    // is false and --theme-then is not applied.
    const Case cases[] = {
        { { "--theme", "Night" }, true, "Night", false },
        { { "--theme", "Night", "--theme-then", "Day", "--no-skin" }, true, "Night,Day", true },
        { { "--theme", "Night", "--theme-then", "bad-one" }, false, "Night,bad-one", false },
        { { "--theme-then", "Day", "--theme" }, false, "", false },          // "--theme" last: absent
        { { "--theme", "bad", "--theme-then", "Day" }, false, "bad", false }, // second never applied
        { { "--no-skin-please" }, false, "", false },
    };
    for (const auto& c : cases) {
        // Starts from the parent's environment, so the child keeps settings such as library paths.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MORVELLAN_THEMEARGS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("EXPECT_RESULT"), c.result ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("EXPECT_CALLS"), QString::fromUtf8(c.calls));
        env.insert(QStringLiteral("EXPECT_NOSKIN"), c.noSkin ? QStringLiteral("1") : QStringLiteral("0"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList { QStringLiteral("--gtest_filter=ThemeArguments.childApplyRun") } + c.args);
        ASSERT_TRUE(child.waitForFinished(30000));
        // The child's output is added to the message because the details of a failed check exist
        // only there.
        EXPECT_EQ(child.exitCode(), 0) << c.args.join(' ').toStdString() << "\n"
                                       << child.readAllStandardOutput().toStdString();
    }
}
