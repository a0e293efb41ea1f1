/*
 * Turns a picture file chosen by the user into the project's stored cover. The window's method
 * asks for a path, has the file decoded, shrunk and encoded, and then either reports a failure or
 * stores the bytes, refreshes the thumbnail and marks the project modified. An empty result is the
 * one sign of failure, whether reading or encoding went wrong.
 */
#include "ui/mainwindow/project/ProjectOpenCover.h"

#include "ui/mainwindow/MainWindow.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <algorithm>

namespace projectopen {

QString coverImageFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        // Format names that differ in letter case alone become equal once lowered, so repeats are
        // dropped.
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    std::sort(patterns.begin(), patterns.end());
    if (patterns.isEmpty())
        patterns << QStringLiteral("*.png");
    return QStringLiteral("Images (%1)").arg(patterns.join(u' '));
}

QByteArray loadCoverImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // One side over the limit is enough: 1024 x 768 becomes 512 x 384, while smaller pictures are
    // not enlarged.
    if (image.width() > 512 || image.height() > 512)
        image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png.toBase64();
}

} // namespace projectopen

void MainWindow::chooseCoverArt()
{
    const QString path = coverArtChooser ? coverArtChooser()
                                         : QFileDialog::getOpenFileName(this, QStringLiteral("Choose Cover Art"),
                                                                        QString(), projectopen::coverImageFilter());
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    const QByteArray cover = projectopen::loadCoverImage(path);
    // Leaving here keeps the previous cover and the project's modified state as they were.
    if (cover.isEmpty()) {
        statusText = QStringLiteral("Could not read %1 as an image").arg(name);
        showToast(statusText, 4500);
        return;
    }
    appliedState.metadata.coverArt = cover;
    refreshThumbnail();
    markProjectModified();
    statusText = QStringLiteral("Cover art set from %1").arg(name);
    showToast(statusText, 4500);
}
