// Pictures of the main view for kept versions and autosave snapshots.
#include "ui/mainwindow/MainWindow.h"

#include "platform/PrivateFolder.h"
#include "ui/mainwindow/versions/VersionPicture.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>

#include <unistd.h>

QImage MainWindow::previewImage()
{
    // The window as the user sees it, always with the arrangement in the middle.
    if (headless || headlessRender || !isVisible() || isMinimized() || width() <= 0 || height() <= 0)
        return {};
    if (const QWidget* overlay = findChild<QWidget*>(QStringLiteral("VersionsOverlay")); overlay && overlay->isVisible())
        return {};
    QPixmap picture = grab();
    if (centreStack && timelinePage && centreStack->currentWidget() != timelinePage) {
        if (timelinePage->size() != centreStack->size())
            timelinePage->resize(centreStack->size());
        const QPixmap page = timelinePage->grab();
        QPainter painter(&picture);
        painter.drawPixmap(centreStack->mapTo(this, QPoint(0, 0)), page);
    }
    return picture.toImage().scaledToWidth(640, Qt::SmoothTransformation);
}

namespace {
// Never the shared temporary folder itself: a folder only this user can enter.
QString ownShotFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("morvellan-%1").arg(getuid()));
}

// One name per process: two programs of the same user save at the same time.
QString shotPath()
{
    return ownShotFolder() + QStringLiteral("/morvellan-version-shot-%1.png").arg(getpid());
}
} // namespace

void dropVersionPicture(const QString& picture)
{
    if (!picture.isEmpty() && picture == shotPath())
        QFile::remove(picture);
}

QString captureVersionPicture(MainWindow& window, const QString& projectPath)
{
    const QString own = ownShotFolder();
    const QImage image = window.previewImage();
    const QString shot = shotPath();
    if (!image.isNull() && platform::ensurePrivateFolder(own.toStdString()) && image.save(shot, "PNG"))
        return shot;
    const QString thumb = projectThumbPath(projectPath);
    return QFileInfo::exists(thumb) ? thumb : QString();
}
