// A timing scope marks only the steps that took at least its threshold.
#include "plugins/scan/TimingMarks.h"
#include "services/diag/TimingScope.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

TEST(TimingScope, StepsUnderTheThresholdLeaveNoMark)
{
    QStringList marks;
    // The first hook supplies the number after the "@" in a mark, fixed here at 900; the second
    // receives the finished text.
    pluginscan::setTimingHooks([] { return std::int64_t(900); }, [&marks](const QString& m) { marks << m; });
    {
        // With a threshold of 0 even a step of 0 ms is marked.
        startup::TimingScope slow(QStringLiteral("browser.shelf"), 0);
        slow.mark(QStringLiteral("files"));
        startup::TimingScope quick(QStringLiteral("ui.rightbar"), 60000);
        quick.mark(QStringLiteral("news"));
        startup::TimingScope steps(QStringLiteral("ui.step"), 20);
        QThread::msleep(25);
        steps.mark(QStringLiteral("first"));
        // Timed from the start of the scope it would take at least 25 ms and be marked as well.
        steps.mark(QStringLiteral("second")); // timed from the first mark
    }
    // The hook refers to the local list, so it has to go before the list does.
    pluginscan::setTimingHooks({}, {});
    ASSERT_EQ(marks.size(), 2) << marks.join(' ').toStdString();
    EXPECT_TRUE(marks[0].startsWith(QStringLiteral("browser.shelf.files="))) << marks[0].toStdString();
    EXPECT_TRUE(marks[0].endsWith(QStringLiteral("ms@900")));
    EXPECT_TRUE(marks[1].startsWith(QStringLiteral("ui.step.first="))) << marks[1].toStdString();
}
