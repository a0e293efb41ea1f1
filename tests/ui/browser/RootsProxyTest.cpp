// The file tree's roots over a real file-system model: the model checks of
// Qt's tester while folders load and change, and source changes passed on
// wherever the proxy shows their rows, within 64 steps of the top or a root.
#include "support/TestSandbox.h"
#include "ui/browser/RootsProxy.h"
#include "RootsProxySource.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

QString makeTree()
{
    const QString base = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/roots");
    for (const char* dir : { "music/drums/kicks", "music/keys", "other/inside" })
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(dir));
    for (const char* file : { "music/drums/kicks/k1.wav", "music/keys/k.wav", "other/o.txt" }) {
        QFile f(base + QLatin1Char('/') + QLatin1String(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return base;
}

/** The file system below `base` only: the tester walks every folder it may
    fetch, and the rest of the disk is no place for that. */
class TreeModel : public QFileSystemModel
{
public:
    explicit TreeModel(const QString& base) : base(base) {}
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return filePath(parent).startsWith(base) && QFileSystemModel::canFetchMore(parent);
    }
    const QString base;
};

} // namespace

TEST(RootsProxy, PassesTheModelTesterOverARealFileSystemModel)
{
    const QString base = makeTree();
    TreeModel files(base);
    files.setRootPath(base);
    browserroots::RootsProxy proxy;
    proxy.setSourceModel(&files);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setRoots({ files.index(base + QStringLiteral("/music")), files.index(base + QStringLiteral("/other")) });
    ASSERT_EQ(proxy.roots().size(), 2);

    // The roots come first; their folders load and change under the tester's eye.
    const QModelIndex music = proxy.index(0, 0);
    EXPECT_EQ(music.data().toString(), QStringLiteral("music"));
    EXPECT_EQ(proxy.index(1, 0).data().toString(), QStringLiteral("other"));
    if (proxy.canFetchMore(music))
        proxy.fetchMore(music);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.rowCount(music), 2, 10000);
    QDir(base).mkpath(QStringLiteral("music/new"));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.rowCount(music), 3, 10000);
    QDir(base).rmdir(QStringLiteral("music/new"));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.rowCount(music), 2, 10000);
    const QModelIndex drums = proxy.index(0, 0, music);
    EXPECT_EQ(proxy.parent(drums), music);
    EXPECT_EQ(proxy.mapFromSource(proxy.mapToSource(drums)), drums);
    EXPECT_EQ(proxy.mapToSource(drums), files.index(base + QStringLiteral("/music/drums")));
}

TEST(RootsProxy, RemovalsAndChangesArePassedOnUnderTheirRows)
{
    QStandardItemModel source;
    rootstest::fillTwoDrives(source);
    browserroots::RootsProxy proxy;
    proxy.setSourceModel(&source);
    proxy.setRoots({ source.index(0, 0) });
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy aboutToRemove(&proxy, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&proxy, &QAbstractItemModel::rowsRemoved);

    // Under "b", a drive that is no root: passed on under its row after the root.
    source.item(1)->removeRow(0);
    EXPECT_EQ(aboutToRemove.count(), 1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].value<QModelIndex>(), proxy.index(2, 0));
    EXPECT_FALSE(proxy.removeSkip);

    // Under the root "a": passed on under the root's proxy index; its copy among
    // the drives has no rows of its own.
    source.item(0)->removeRow(1);
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[1][0].value<QModelIndex>(), proxy.index(0, 0));
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0)), 2);
    EXPECT_EQ(proxy.rowCount(proxy.index(1, 0)), 0);

    // At the source's top level: the rows shift by the number of roots.
    source.appendRow(new QStandardItem(QStringLiteral("c")));
    EXPECT_EQ(proxy.rowCount(), 1 + 3);
    EXPECT_EQ(proxy.index(3, 0).data().toString(), QStringLiteral("c"));
    source.removeRow(2);
    ASSERT_EQ(removed.count(), 3);
    EXPECT_FALSE(removed[2][0].value<QModelIndex>().isValid());
    EXPECT_EQ(removed[2][1].toInt(), 3);

    // Data changes arrive mapped, inside the roots and in the drives.
    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
    source.item(0)->child(0)->setText(QStringLiteral("renamed"));
    source.item(1)->child(0)->setText(QStringLiteral("elsewhere"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().data().toString(), QStringLiteral("renamed"));
    EXPECT_EQ(changed[1][0].value<QModelIndex>().data().toString(), QStringLiteral("elsewhere"));
}

TEST(RootsProxy, InsertionsDeeperThanSixtyFourStepsAreNotAnnounced)
{
    // A drive with a chain of 70 nested folders; chain[d] sits at depth d + 1.
    QStandardItemModel source;
    auto* drive = new QStandardItem(QStringLiteral("drive"));
    source.appendRow(drive);
    QList<QStandardItem*> chain { drive };
    for (int d = 1; d < 70; ++d) {
        auto* child = new QStandardItem(QStringLiteral("d%1").arg(d));
        chain.constLast()->appendRow(child);
        chain.append(child);
    }
    browserroots::RootsProxy proxy;
    proxy.setSourceModel(&source);
    QSignalSpy aboutToInsert(&proxy, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
    struct Case {
        const char* what;
        int depthIndex; // into chain
        bool announced;
    };
    const Case cases[] = {
        { "64 steps reach the top", 63, true },
        { "65 steps do not", 64, false },
        { "far below", 69, false },
        { "near the top", 2, true },
    };
    for (const Case& c : cases) {
        const qsizetype before = aboutToInsert.count();
        chain[c.depthIndex]->appendRow(new QStandardItem(QStringLiteral("new")));
        EXPECT_EQ(aboutToInsert.count() - before, c.announced ? 1 : 0) << c.what;
        EXPECT_EQ(inserted.count(), aboutToInsert.count()) << c.what;
        EXPECT_FALSE(proxy.insertSkip) << c.what << ": the rows-inserted step clears it";
    }
    EXPECT_FALSE(proxy.insideRoots(chain[64]->index()));
    EXPECT_TRUE(proxy.insideRoots(chain[63]->index()));

    // A pinned folder on the way ends the walk there.
    proxy.setRoots({ chain[20]->index() });
    ASSERT_EQ(proxy.roots().size(), 1);
    EXPECT_TRUE(proxy.insideRoots(chain[69]->index()));
    const qsizetype before = aboutToInsert.count();
    chain[69]->appendRow(new QStandardItem(QStringLiteral("pinned below")));
    EXPECT_EQ(aboutToInsert.count() - before, 1);

    // Indexes of another model and no source at all are never shown.
    QStandardItemModel other;
    other.appendRow(new QStandardItem(QStringLiteral("x")));
    EXPECT_FALSE(proxy.insideRoots(other.index(0, 0)));
    EXPECT_TRUE(proxy.insideRoots(QModelIndex()));
    browserroots::RootsProxy empty;
    EXPECT_FALSE(empty.insideRoots(QModelIndex()));
}
