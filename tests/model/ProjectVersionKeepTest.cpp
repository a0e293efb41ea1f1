// Kept versions: what a keep writes, an unchanged document, stamps that meet
// and thinning by age classes and budget on a fixed now.

#include "model/ProjectVersionKeep.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

keptversions::Version version(const QDateTime& time, const QString& name = {}, int64_t size = 10)
{
    keptversions::Version v;
    v.time = time;
    v.stamp = versionStamp(time);
    v.name = name;
    v.stateSize = size;
    return v;
}

} // namespace

TEST(KeptVersions, AKeepStoresTheDocumentOnceAndItInflatesElsewhere)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Song/Song.morvellan"));
    const QByteArray doc = "{\n    \"metadata\": {\n        \"projectId\": \"abc\"\n    }\n}\n";
    KeepRequest request;
    request.stampTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
    request.thinningTime = request.stampTime; // both young: thinning keeps them
    const KeepResult first = keepProjectVersion(project, doc, request);
    ASSERT_EQ(first.status, 0) << first.reason.toStdString();
    EXPECT_EQ(first.stamp, QStringLiteral("20260304-050607-089Z"));
    EXPECT_EQ(first.stateFile, dir.filePath(QStringLiteral("Song/Versions/abc/20260304-050607-089Z.mvv")));
    EXPECT_EQ(first.number, 1);

    // The same document keeps nothing new; another one at the same moment is stamped 1 ms later.
    const KeepResult same = keepProjectVersion(project, doc, request);
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.stamp, first.stamp);
    EXPECT_EQ(same.number, 1);
    const KeepResult next = keepProjectVersion(project, doc + " ", request);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.stamp, QStringLiteral("20260304-050607-090Z"));
    EXPECT_EQ(next.number, 2);

    const KeepResult none = keepProjectVersion(QString(), doc, request);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.reason, QStringLiteral("there is no saved project to keep a version of"));

    // A plain zlib reader gets the document back after the four length bytes.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys,zlib;sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb')"
                                    ".read()[4:]))"),
                     first.stateFile});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.readAllStandardOutput(), doc);
}

TEST(KeptVersions, ThinningKeepsTheNewestOfEachClassAndFitsTheBudget)
{
    const QDateTime now(QDate(2026, 6, 30), QTime(12, 30), QTimeZone::utc());
    const QList<keptversions::Version> entries = {
        version(now.addSecs(-60)),                          // 0 newest
        version(now.addSecs(-3600)),                        // 1 under a day: kept
        version(now.addSecs(-2 * 86400)),                   // 2 newest of its hour
        version(now.addSecs(-2 * 86400 - 60)),              // 3 same hour: dropped
        version(now.addSecs(-2 * 86400 - 120), QStringLiteral("named")), // 4 named: kept
        version(now.addDays(-10)),                          // 5 newest of its day
        version(now.addDays(-10).addSecs(-7200)),           // 6 same day: dropped unless protected
        version(now.addDays(-60)),                          // 7 newest of its week
        version(now.addDays(-60).addSecs(-3600)),           // 8 same week: dropped
    };
    EXPECT_EQ(chooseVersionsToDrop(entries, now, {}, keptversions::kVersionBudget), (QList<int>{3, 6, 8}));
    EXPECT_EQ(chooseVersionsToDrop(entries, now, {entries[6].stamp}, keptversions::kVersionBudget),
              (QList<int>{3, 8}));

    // Over budget: the oldest unnamed, unprotected ones go until the rest fits; never the newest.
    const QList<keptversions::Version> fresh = {
        version(now.addSecs(-1), {}, 50), version(now.addSecs(-2), {}, 50), version(now.addSecs(-3), QStringLiteral("kept"), 50),
        version(now.addSecs(-4), {}, 50), version(now.addSecs(-5), {}, 50)};
    EXPECT_EQ(chooseVersionsToDrop(fresh, now, {}, 120), (QList<int>{3, 4}));
    EXPECT_EQ(chooseVersionsToDrop(fresh, now, {}, 10), (QList<int>{1, 3, 4}));
}
