#pragma once

// Fixtures of the plug-in picture tests: fresh folders in the sandbox and a
// picture that looks like an editor.

#include "support/TestSandbox.h"

#include <QDir>
#include <QImage>
#include <QString>

namespace testsupport {

/** An empty folder "<prefix><name>" in the sandbox (emptied when it exists). */
inline QString freshSandboxFolder(const QString& prefix, const QString& name)
{
    const QString path = QString::fromStdString(sandboxDir()) + QStringLiteral("/") + prefix + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

/** A picture with enough colours and light to pass every check. */
inline QImage editorLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255));
    return image;
}

} // namespace testsupport
