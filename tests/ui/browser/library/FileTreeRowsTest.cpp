// The file tree's pinned rows over real file-system models: Qt's model
// tester with pins (one model with "/" at its top, as the browser has it),
// a pinned folder met again inside its drive, forwarded changes, section
// heads and row heights, the grey meta texts, and a picture of the pane.
#include "LibraryFixtures.h"
#include "../RootsProxySource.h"

#include "ui/browser/FilesPane.h"
#include "ui/browser/RootsProxy.h"
#include "ui/browser/library/FileTreeRows.h"

#include <QAbstractItemModelTester>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

using namespace libtest;

namespace {

/** Fetches only inside `base` and on the way down to it: the tester walks
    everything it may fetch, and the rest of the disk is no place for that. */
class TreeModel : public QFileSystemModel
{
public:
    explicit TreeModel(const QString& base) : base(base) {}
    bool canFetchMore(const QModelIndex& parent) const override
    {
        const QString path = filePath(parent);
        // Allows paths inside base, the folders leading down to it, and the invisible root. Every
        // string starts with an empty one, hence the isEmpty check; the root, whose path is empty,
        // is let in by the last condition instead.
        const bool wanted = path.startsWith(base) || (base.startsWith(path) && !path.isEmpty()) || !parent.isValid();
        return wanted && QFileSystemModel::canFetchMore(parent);
    }
    const QString base;
};

// Below base there are two folders, music and other; music holds drums and keys, and drums holds
// kicks. The row counts awaited in the tests follow from this tree, so a new entry here changes
// them.
QString makeTree()
{
    const QString base = freshFolder("tree");
    for (const char* dir : { "music/drums/kicks", "music/keys", "other/inside" })
        QDir().mkpath(base + "/" + dir);
    for (const char* file : { "music/drums/kicks/k1.wav", "music/keys/k.wav", "other/o.txt" })
        writeFile(base + "/" + file);
    return base;
}

// Fetches parent and then goes down through the rows that are there already. QFileSystemModel
// fills its folders in the background, so rows may arrive after this returns and callers wait for
// the count they need. A depth of 1 loads the children of parent and nothing below them.
void loadAll(QAbstractItemModel& model, const QModelIndex& parent, int depth)
{
    if (depth <= 0)
        return;
    if (model.canFetchMore(parent))
        model.fetchMore(parent);
    for (int r = 0; r < model.rowCount(parent); ++r)
        loadAll(model, model.index(r, 0, parent), depth - 1);
}

TEST(FileTreeRows, TheModelTesterWithPinsAndTheWholeDisk)
{
    const QString base = makeTree();
    TreeModel files(base);
    files.setFilter(QDir::AllDirs | QDir::Drives | QDir::Files | QDir::NoDotAndDotDot);
    // An empty root path makes the model start above the drives, so "/" is a row of its own, which
    // the row counts below rely on.
    files.setRootPath(QString());
    browserroots::RootsProxy proxy;
    // Attached before the roots are set, so it also checks the signals setRoots sends. Fatal stops
    // the run at the first broken model rule.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Of the seven paths, music, music/drums and other remain, in this order, as rows 0, 1 and 2.
    // A pin may lie inside another pin, and MUSIC counts as a repeat of music.
    proxy.setRoots(&files, { base + "/music/", base + "/MUSIC", base + "/music/drums", "/", base + "/none",
                             base + "/other/o.txt", base + "/other" });
    ASSERT_EQ(proxy.roots().size(), 3) << "repeats, the drive, a file and a missing folder left out";
    EXPECT_EQ(proxy.rowCount(), 3 + files.rowCount());
    EXPECT_EQ(proxy.index(3, 0).data().toString(), "/") << "the drive after the pins";

    // Walk the drive down to the pinned folders and let everything load.
    QModelIndex at = proxy.index(3, 0);
    const QStringList steps = QDir::cleanPath(base).split('/', Qt::SkipEmptyParts);
    // A level's rows exist in the proxy only once its parent has been fetched, so the walk goes
    // one folder at a time. For a base of /a/b the steps are "a" and "b".
    for (const QString& step : steps) {
        if (proxy.canFetchMore(at))
            proxy.fetchMore(at);
        QModelIndex next;
        // Searches again from the first row on each try, since rows may arrive or move while the
        // folder loads.
        ASSERT_TRUE(waitFor([&] {
            for (int r = 0; r < proxy.rowCount(at); ++r)
                if (proxy.index(r, 0, at).data().toString() == step)
                    next = proxy.index(r, 0, at);
            return next.isValid();
        })) << step.toStdString();
        at = next;
    }
    if (proxy.canFetchMore(at))
        proxy.fetchMore(at);
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(at) == 2; }));
    QModelIndex musicInDrive;
    for (int r = 0; r < 2; ++r)
        if (proxy.index(r, 0, at).data().toString() == "music")
            musicInDrive = proxy.index(r, 0, at);
    ASSERT_TRUE(musicInDrive.isValid());
    // The folder keeps its row inside the drive but has no children there, so each source row
    // below it has one place in the proxy: under the pin.
    EXPECT_TRUE(proxy.isPinnedCopy(musicInDrive));
    EXPECT_EQ(proxy.rowCount(musicInDrive), 0) << "its folders show under its pin";
    EXPECT_FALSE(proxy.hasChildren(musicInDrive));
    EXPECT_EQ(proxy.parent(musicInDrive), at);

    const QModelIndex music = proxy.index(0, 0);
    loadAll(proxy, music, 4);
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(music) == 2; }));
    const QModelIndex drums = proxy.index(0, 0, music);
    EXPECT_EQ(drums.data().toString(), "drums");
    EXPECT_TRUE(proxy.isPinnedCopy(drums)) << "pinned itself: shown childless here";
    // A pinned folder has several rows in the proxy but one in the source. Mapping back from the
    // source must pick the pin, not the childless row under music.
    EXPECT_EQ(proxy.mapFromSource(files.index(base + "/music/drums")), proxy.index(1, 0));
    const QModelIndex drumsPin = proxy.index(1, 0);
    loadAll(proxy, drumsPin, 3);
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(drumsPin) == 1; }));
    const QModelIndex kicks = proxy.index(0, 0, drumsPin);
    EXPECT_EQ(proxy.parent(kicks), drumsPin);
    // Below a pin there is only one row for a source index, so going to the source and back must
    // end at the same index.
    EXPECT_EQ(proxy.mapFromSource(proxy.mapToSource(kicks)), kicks);

    // Changes deep below a pin arrive under it, with the tester watching.
    QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
    loadAll(proxy, kicks, 2);
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(kicks) == 1; }));
    // Made on disk and not in the model, so the new row has to come through the file-system
    // watcher, the source model and then the proxy.
    QDir().mkpath(base + "/music/drums/kicks/new");
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(kicks) == 2; }));
    bool underKicks = false;
    // The first argument of rowsInserted is the parent. Other insertions may have been recorded as
    // well, so one with kicks as its parent is enough.
    for (const QList<QVariant>& args : inserted)
        underKicks = underKicks || args[0].value<QModelIndex>() == kicks;
    EXPECT_TRUE(underKicks);
    QDir(base).rmdir("music/drums/kicks/new");
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(kicks) == 1; }));
}

TEST(FileTreeRows, ChangesAtEveryLevelAreForwarded)
{
    QStandardItemModel source;
    rootstest::fillTwoDrives(source);
    browserroots::RootsProxy proxy;
    proxy.setSourceModel(&source);
    // The same folder twice gives one pin. Row 0 is then the pin, and the two drives follow as
    // rows 1 and 2.
    proxy.setRoots({ source.index(0, 0, source.index(1, 0)), source.index(0, 0, source.index(1, 0)) });
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(proxy.roots().size(), 1);
    QSignalSpy removed(&proxy, &QAbstractItemModel::rowsRemoved);

    // A new drive at its row position after the pin.
    source.appendRow(new QStandardItem("c"));
    // The third drive has source row 2 and moves down by the one pin, to row 3.
    EXPECT_EQ(proxy.index(3, 0).data().toString(), "c");
    // Deep rows, under the pin and inside a drive.
    source.item(1)->child(0)->appendRow(new QStandardItem("deep"));
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0)), 1);
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0, proxy.index(2, 0))), 0) << "the pin's copy in its drive";
    // Removes a row inside the first drive, which is proxy row 1. Exactly one signal must arrive,
    // with that drive as its parent.
    source.item(0)->removeRow(1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].value<QModelIndex>(), proxy.index(1, 0));
    EXPECT_EQ(proxy.rowCount(proxy.index(1, 0)), 2);

    // A layout change keeps the shown rows on their items.
    const QPersistentModelIndex b2 = proxy.index(2, 0, proxy.index(2, 0));
    EXPECT_EQ(b2.data().toString(), "b2");
    // Reverses the children, so the item at row 2 moves to row 0. The persistent index must follow
    // the item and not stay at its old row.
    source.item(1)->sortChildren(0, Qt::DescendingOrder);
    EXPECT_EQ(b2.data().toString(), "b2");
    EXPECT_EQ(b2.row(), 0);
}

TEST(FileTreeRows, SectionHeadsHeightsAndMeta)
{
    const QString base = makeTree();
    filestree::FilesPane pane;
    pane.resize(320, 420);
    pane.setPinnedFolders({ base + "/music", base + "/other", base + "/music" });
    auto* rows = dynamic_cast<filestree::RowDelegate*>(pane.tree->itemDelegate());
    ASSERT_TRUE(rows);
    browserroots::RootsProxy& proxy = *pane.proxy;
    ASSERT_EQ(proxy.roots().size(), 2);
    QStyleOptionViewItem option;
    // The first row of each section is 48 high to make room for the title, the others 26. Only two
    // of the three folders given are different, so Drives starts at row 2.
    const struct { int row; const char* title; int height; bool pinned; } cases[] = {
        { 0, "Pinned", 48, true }, { 1, "", 26, true }, { 2, "Drives", 48, false },
    };
    for (const auto& c : cases) {
        const QModelIndex index = proxy.index(c.row, 0);
        EXPECT_EQ(rows->sectionTitle(index), c.title) << c.row;
        EXPECT_EQ(rows->sizeHint(option, index).height(), c.height) << c.row;
        EXPECT_EQ(rows->isPinnedRow(index), c.pinned) << c.row;
        EXPECT_TRUE(rows->metaFor(index).isEmpty()) << "top rows carry no meta";
    }
    // The title belongs to column 0 only; otherwise it would be repeated in every column.
    EXPECT_TRUE(rows->sectionTitle(proxy.index(0, 1)).isEmpty());

    pane.show();
    const QModelIndex music = proxy.index(0, 0);
    pane.tree->expand(music);
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(music) == 2; }));
    const QModelIndex keys = proxy.index(1, 0, music);
    EXPECT_EQ(keys.data().toString(), "keys");
    EXPECT_TRUE(rows->sectionTitle(keys).isEmpty());
    EXPECT_EQ(rows->sizeHint(option, keys).height(), 26);
    // keys holds one file, k.wav, hence the 1. The text is empty until the count is done, so it
    // has to be polled.
    ASSERT_TRUE(waitFor([&] { return rows->metaFor(keys) == "1"; })) << "counted in the background";
    pane.tree->expand(keys);
    ASSERT_TRUE(waitFor([&] { return proxy.rowCount(keys) == 1; }));
    EXPECT_TRUE(rows->metaFor(proxy.index(0, 0, keys)).isEmpty()) << "an unreadable sound has no length";
    pane.tree->setCurrentIndex(keys);
    QTest::qWait(100);
    // Only the saving is checked; the picture is there to be looked at and is not compared with
    // another.
    ASSERT_TRUE(pane.grab().save(artefact("filetree_pinned_320x420.png")));

    // Nothing pinned: drives only, no heads, 26 high.
    pane.setPinnedFolders({});
    // Row 0 is now a drive and would be the first of its section, but a single section needs no
    // title and so no extra height.
    EXPECT_TRUE(rows->sectionTitle(proxy.index(0, 0)).isEmpty());
    EXPECT_EQ(rows->sizeHint(option, proxy.index(0, 0)).height(), 26);
}

} // namespace
