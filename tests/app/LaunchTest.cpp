#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

// The real program reaches its event loop offscreen and quits on request.
TEST(Launch, quitsCleanlyAfterTheRequestedDelay)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MORVELLAN_DEV_QUIT_AFTER_MS"), QStringLiteral("200"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}
