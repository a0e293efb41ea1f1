// The files section: pin messages after a drop, the prefetch limits, the
// pinned-row menu test and a picture of the pane over a sandbox tree, drops
// on the pane as the drop host, and its icons after a theme change.
#include "support/TestSandbox.h"
#include "ui/browser/FilesPane.h"
#include "ui/browser/RootsProxy.h"
#include "ui/browser/library/Covers.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QMimeData>
#include <QUrl>
#include <QStandardItemModel>
#include <QTest>

namespace {

// The wording turns on how many folders were newly pinned: none, one by its name, or several by
// their number.
TEST(FilesPane, PinMessages)
{
    const struct { QStringList names; const char* text; } cases[] = {
        { {}, "Already pinned to the browser" },
        { { "Loops" }, "Pinned Loops to the browser" },
        { { "A", "B", "C" }, "Pinned 3 folders to the browser" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(filestree::pinMessage(c.names), QString::fromLatin1(c.text));
}

// Every row is a folder that can fetch; counts the fetches asked.
class FetchCounter : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    // The invisible root is the one parent that cannot fetch, so a fetch recorded here was asked
    // for a real row.
    bool canFetchMore(const QModelIndex& parent) const override { return parent.isValid(); }
    // Only the row is noted and no children are added, so the row counts stay fixed while the
    // function under test walks them.
    void fetchMore(const QModelIndex& parent) override { fetched << parent.row(); }
    QList<int> fetched;
};

TEST(FilesPane, PrefetchAsksAtMost48OfTheFirst256)
{
    // With every second row a file, rows 0, 2, 4 and so on are skipped and the folders are the odd
    // rows. The 48th odd row is 2 * 48 - 1 = 95, which is the last one fetched. Files use up none
    // of the 48 fetches.
    const struct { int children; int everyNthIsFile; int asked; int lastRow; } cases[] = {
        { 300, 0, 48, 47 },  // capped by the fetch count
        { 10, 0, 10, 9 },
        { 300, 2, 48, 95 },  // files skipped
        { 300, 1, 0, -1 },   // files only
    };
    for (const auto& c : cases) {
        FetchCounter model;
        auto* folder = new QStandardItem(QStringLiteral("folder"));
        model.appendRow(folder);
        for (int i = 0; i < c.children; ++i)
            folder->appendRow(new QStandardItem(QString::number(i)));
        const int nth = c.everyNthIsFile;
        // nth == 0 is tested first and makes every row a folder, which also keeps the modulo from
        // dividing by zero. nth == 1 makes every row a file.
        auto isDir = [nth](const QModelIndex& i) { return nth == 0 || (nth > 1 && i.row() % nth != 0); };
        EXPECT_EQ(filestree::prefetchSubfolders(model, model.index(0, 0), isDir), c.asked) << c.children;
        // last() must not be called on an empty list, so -1 stands for "nothing fetched".
        EXPECT_EQ(model.fetched.isEmpty() ? -1 : model.fetched.last(), c.lastRow);
        // An invalid parent has no folder to look into and asks for nothing.
        EXPECT_EQ(filestree::prefetchSubfolders(model, QModelIndex(), isDir), 0);
    }
}

// Builds the same small tree for several tests. mkpath succeeds on folders that exist already, so
// calling it again does no harm. Samples ends up with three entries: Drums, Keys and kick.wav.
QString makeFolders()
{
    const QString base = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/files");
    for (const char* dir : { "Samples/Drums", "Samples/Keys", "Loops", "Projects" })
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(dir));
    QFile f(base + QStringLiteral("/Samples/kick.wav"));
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return a string.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return base;
}

TEST(FilesPane, DroppedFoldersArePinnedOnce)
{
    const QString base = makeFolders();
    filestree::FilesPane pane;
    QStringList favs { base + "/Samples" };
    QStringList messages;
    // The pane keeps no store of its own here: it asks for the list through this callback and adds
    // to it through the next, so both must work on the same favs.
    pane.favorites = [&] { return favs; };
    pane.addFavorite = [&](const QString& f) {
        // False tells the pane that nothing was added, which keeps the folder out of the message.
        if (favs.contains(f))
            return false;
        favs << f;
        return true;
    };
    pane.status = [&](const QString& text) { messages << text; };
    pane.setPinnedFolders(favs);

    pane.pinDroppedFolders({ base + "/Samples", base + "/Loops" });
    pane.pinDroppedFolders({ base + "/Loops" });
    // Samples is pinned already, so the message counts two of the three. Samples/Drums lies below
    // a pinned folder and still counts as a new pin.
    pane.pinDroppedFolders({ base + "/Samples", base + "/Projects", base + "/Samples/Drums" });
    EXPECT_EQ(messages, (QStringList { "Pinned Loops to the browser", "Already pinned to the browser",
                                       "Pinned 2 folders to the browser" }));
    // Samples from the start, then Loops, then Projects and Samples/Drums: four folders, each with
    // its own root in the proxy.
    EXPECT_EQ(pane.pinnedFolders().size(), 4);
    EXPECT_EQ(pane.proxy->roots().size(), 4);
}

TEST(FilesPane, MenuOnlyOnPinnedTopRowsAndPicture)
{
    const QString base = makeFolders();
    filestree::FilesPane pane;
    pane.resize(320, 800);
    pane.setPinnedFolders({ base + "/Samples", base + "/Loops" });
    // The pane has to be shown, as the positions taken from visualRect below need a laid-out tree.
    pane.show();
    const QModelIndex first = pane.proxy->index(0, 0);
    ASSERT_TRUE(first.isValid());
    pane.tree->expand(first);
    // QFileSystemModel reads folders in a thread of its own, so the three entries of Samples
    // arrive some time after expand().
    QTRY_VERIFY_WITH_TIMEOUT(pane.proxy->rowCount(first) >= 3, 20000);
    QTest::qWait(50);

    // A folder inside a pinned one is not itself pinned, so it must give no folder for the menu.
    const QModelIndex child = pane.proxy->index(0, 0, first);
    // Rows 0 and 1 are the two pinned folders, so the unpinned top level starts at row 2. It may
    // not be there, hence the isValid() test below.
    const QModelIndex below = pane.proxy->index(2, 0); // the file system's own top level
    EXPECT_EQ(pane.pinnedFolderAt(pane.tree->visualRect(first).center()), base + "/Samples");
    EXPECT_TRUE(pane.pinnedFolderAt(pane.tree->visualRect(child).center()).isEmpty());
    if (below.isValid())
        EXPECT_TRUE(pane.pinnedFolderAt(pane.tree->visualRect(below).center()).isEmpty());
    EXPECT_TRUE(pane.pinnedFolderAt(QPoint(5, 790)).isEmpty());

    QDir().mkpath(UI_ARTEFACT_DIR);
    EXPECT_TRUE(pane.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/sidebar-right-files.png")));
}

TEST(FilesPane, FoldersDroppedOnThePaneArePinnedWithTheOutlineShownMeanwhile)
{
    const QString base = makeFolders();
    filestree::FilesPane pane;
    pane.resize(320, 400);
    QStringList favs;
    QStringList messages;
    pane.favorites = [&] { return favs; };
    pane.addFavorite = [&](const QString& f) {
        favs << f;
        return true;
    };
    pane.status = [&](const QString& text) { messages << text; };

    // Nobody takes over the returned data, since sendEvent leaves it with the sender; the callers
    // hold it in a unique_ptr that outlives the events.
    auto mime = [](const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    };
    const QPoint at(100, 100);
    std::unique_ptr<QMimeData> fileOnly(mime({ base + "/Samples/kick.wav" }));
    QDragEnterEvent refused(at, Qt::CopyAction, fileOnly.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pane, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(pane.dragHover);

    // One folder among the dragged items is enough for the drag to be accepted. The file beside it
    // is passed over at the drop, which is why the message and the pins name only Loops.
    std::unique_ptr<QMimeData> folders(mime({ base + "/Loops", base + "/Samples/kick.wav" }));
    QDragEnterEvent enter(at, Qt::CopyAction, folders.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pane, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(pane.dragHover);
    pane.show();
    QDir().mkpath(UI_ARTEFACT_DIR);
    // Taken between enter and drop, while the outline is showing, to be compared with a picture
    // taken after the drop.
    const QImage lit = pane.grab().toImage();
    EXPECT_TRUE(lit.save(QStringLiteral(UI_ARTEFACT_DIR "/sidebar-right-files-drop.png")));

    QDropEvent drop(QPointF(at), Qt::CopyAction, folders.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pane, &drop);
    EXPECT_FALSE(pane.dragHover);
    // The outline's tint lay over the tree, not behind it.
    const QPoint inTree = pane.tree->geometry().center();
    EXPECT_NE(lit.pixel(inTree), pane.grab().toImage().pixel(inTree));
    EXPECT_EQ(messages, QStringList { "Pinned Loops to the browser" });
    EXPECT_EQ(pane.pinnedFolders(), QStringList { base + "/Loops" });
}

TEST(FilesPane, RefreshedIconsFollowTheIconSet)
{
    // Sets the option through the table, on the palette shared by the whole process. The test
    // therefore has to put the choice back to 0 before it ends.
    auto setIconSet = [](int choice) {
        for (const LookOption& option : lookOptionTable())
            if (qstrcmp(option.key, "icons.set") == 0)
                option.set(currentPalette().look, choice);
    };
    const QString base = makeFolders();
    setIconSet(0);
    filestree::FilesPane pane;
    pane.setPinnedFolders({ base + "/Samples" });
    const QModelIndex folder = pane.fileModel->index(base + "/Samples");
    // QIcon has no comparison, so the icon is drawn at 16 by 16 and the images are compared.
    auto folderImage = [&] {
        return pane.fileModel->data(folder, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    };
    const QImage before = folderImage();
    const auto* oldProvider = pane.fileModel->iconProvider();

    setIconSet(1);
    pane.refreshIcons();
    EXPECT_NE(pane.fileModel->iconProvider(), oldProvider);
    // QFileSystemModel does not own its icon provider. It has to be given the pane's new one, or
    // it would go on using a provider the pane no longer holds.
    EXPECT_EQ(pane.fileModel->iconProvider(), pane.iconProvider);
    EXPECT_NE(folderImage(), before);

    setIconSet(0);
    pane.refreshIcons();
    // Back on set 0 the folder must look exactly as it did at first, so the change in between came
    // from the icon set alone.
    EXPECT_EQ(folderImage(), before);
}

} // namespace
