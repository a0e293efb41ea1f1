// Pictures of the main view for kept versions and autosave snapshots.
#include "ui/mainwindow/MainWindow.h"

#include "platform/PrivateFolder.h"
#include "ui/mainwindow/VersionPicture.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <unistd.h>

QImage MainWindow::previewImage()
{
    QWidget* view = timeline ? static_cast<QWidget*>(timeline.data()) : static_cast<QWidget*>(this);
    if (view->width() <= 0 || view->height() <= 0)
        return {};
    QImage image = view->grab().toImage();
    if (image.width() > 800)
        image = image.scaledToWidth(800, Qt::SmoothTransformation);
    return image;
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
