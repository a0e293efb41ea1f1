// The file tree's folder drop area: only drags carrying a folder light the
// dashed outline, a drop hands the folders over, a height change is told.
#include "LibraryFixtures.h"

#include "ui/browser/library/FolderDropHost.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

using namespace libtest;

// Sends drag events straight to a FolderDropHost and compares pictures of it with one taken at
// rest. Each case enters with its URLs; a drag with a folder is then dropped and any other leaves,
// so both ways of ending a drag must bring the resting picture back. The last part counts the
// calls of the height callback.
TEST(FolderDropHost, OnlyFoldersLightTheOutline)
{
    const QString dir = freshFolder("drop");
    QDir().mkpath(dir + "/Drums");
    writeFile(dir + "/kick.wav", "k");
    filedrop::FolderDropHost host;
    host.resize(240, 120);
    QStringList dropped;
    int heights = 0;
    host.onFolders = [&](const QStringList& f) { dropped = f; };
    host.onHeightChanged = [&] { ++heights; };
    host.show();
    QApplication::processEvents();
    const QImage rest = host.grab().toImage();

    struct Case
    {
        QList<QUrl> urls;
        bool lights;
    };
    // A drag counts as soon as one of its URLs is a folder. In the mixed case the drop hands over
    // Drums alone and leaves the file out.
    const QList<Case> cases {
        { { QUrl::fromLocalFile(dir + "/kick.wav") }, false },
        { {}, false },
        { { QUrl::fromLocalFile(dir + "/Drums"), QUrl::fromLocalFile(dir + "/kick.wav") }, true },
    };
    for (const Case& c : cases) {
        // The events hold only a pointer to the mime data, so it has to live until the drop or
        // leave has been handled.
        QMimeData mime;
        mime.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &enter);
        EXPECT_EQ(enter.isAccepted(), c.lights);
        EXPECT_EQ(host.dragHover, c.lights);
        if (c.lights) {
            const QImage lit = host.grab().toImage();
            EXPECT_TRUE(lit.save(artefact("drop_host_hover.png")));
            EXPECT_NE(lit, rest) << "the outline shows";
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&host, &drop);
            EXPECT_FALSE(host.dragHover);
            EXPECT_EQ(dropped, QStringList { dir + "/Drums" });
            EXPECT_EQ(host.grab().toImage(), rest) << "and goes with the drop";
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(&host, &leave);
            EXPECT_FALSE(host.dragHover);
            EXPECT_EQ(host.grab().toImage(), rest) << "no outline for a drag without folders";
        }
    }

    // Only a change of height is told.
    heights = 0;
    // The counter was reset because showing the host may already have called back. This step
    // changes the width alone, the next one goes from 120 to 160 in height, so one call is
    // expected.
    host.resize(300, 120);
    host.resize(300, 160);
    QApplication::processEvents();
    EXPECT_EQ(heights, 1);
}
