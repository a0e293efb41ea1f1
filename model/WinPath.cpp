/*
 * Judges by pattern alone whether a path was written on Windows, and brings paths from either
 * platform into one slash-only form that can be compared. Nearly everything here works on strings;
 * only exists and isFile ask the file system. The two Windows tests feed isAbsoluteAnyPlatform,
 * which decides in resolve whether a folder is joined in front.
 */
#include "model/WinPath.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The separator after the colon is required, so "D:" and "D:name", which Windows reads relative to
// that drive's current folder, do not count. The bound of 128 shuts out the non-ASCII letters that
// isLetter accepts.
bool isDriveLetterPath(const QString& p)
{
    return p.size() >= 3 && p[0].isLetter() && p[0].unicode() < 128 && p[1] == u':'
        && (p[2] == u'/' || p[2] == u'\\');
}

bool isUncPath(const QString& p)
{
    if (p.size() < 3)
        return false;
    const bool sep0 = p[0] == u'\\' || p[0] == u'/';
    const bool sep1 = p[1] == u'\\' || p[1] == u'/';
    // "//host" alone is ambiguous on Unix; a backslash in the prefix marks Windows.
    return sep0 && sep1 && (p[0] == u'\\' || p[1] == u'\\') && p[2] != u'\\' && p[2] != u'/';
}

constexpr bool kNativeDrives =
#if defined(Q_OS_WIN)
    true;
#else
    false;
#endif

constexpr bool kNativeCaseInsensitive =
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    true;
#else
    false;
#endif

} // namespace

QString winpath::toSlashes(const QString& path)
{
    QString s = path;
    s.replace(u'\\', u'/');
    return s;
}

bool winpath::isWindowsAbsolute(const QString& path)
{
    return isDriveLetterPath(path) || isUncPath(path);
}

bool winpath::isAbsoluteAnyPlatform(const QString& path)
{
    return isWindowsAbsolute(path) || QDir::isAbsolutePath(path);
}

QString winpath::clean(const QString& path)
{
    return QDir::cleanPath(toSlashes(path));
}

QString winpath::fileName(const QString& path)
{
    const QString s = toSlashes(path);
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole string. A path ending in a
    // slash gives an empty name.
    return s.mid(s.lastIndexOf(u'/') + 1);
}

QStringList winpath::components(const QString& path)
{
    return toSlashes(path).split(u'/', Qt::SkipEmptyParts);
}

QString winpath::resolve(const QString& folder, const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (folder.isEmpty() || isAbsoluteAnyPlatform(path))
        return clean(path);
    // "D:/Proj" and "..\Media\a.wav" join to "D:/Proj/../Media/a.wav", which cleans to
    // "D:/Media/a.wav".
    return clean(QDir(folder).filePath(toSlashes(path)));
}

bool winpath::exists(const QString& path)
{
    if (path.isEmpty() || (!kNativeDrives && isWindowsAbsolute(path)))
        return false;
    return QFileInfo::exists(path);
}

bool winpath::isFile(const QString& path)
{
    if (path.isEmpty() || (!kNativeDrives && isWindowsAbsolute(path)))
        return false;
    return QFileInfo(path).isFile();
}

bool winpath::isCaseInsensitive(const QString& path)
{
    return kNativeCaseInsensitive || isWindowsAbsolute(path);
}

QString winpath::identityKey(const QString& resolvedPath)
{
    const QString p = clean(resolvedPath);
    // "D:\Old\A.wav" and "d:/old/a.wav" both become "d:/old/a.wav".
    return isCaseInsensitive(p) ? p.toLower() : p;
}
