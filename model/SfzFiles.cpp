#include "model/SfzFiles.h"

#include "model/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kMaxIncludeDepth = 16;

bool hasExtension(const QString& path, std::initializer_list<const char*> exts)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const char* e : exts)
        if (suffix.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isSfzFile(const QString& path) { return hasExtension(path, {"sfz", "sfzh"}); }

bool isAudioFile(const QString& path)
{
    return hasExtension(path, {"wav", "wave", "flac", "ogg", "oga", "opus", "aif", "aiff", "aifc", "mp3", "wv"});
}

// Longest names first, so that $AB is not taken for $A followed by "B".
QString substitute(QString s, const QHash<QString, QString>& defines)
{
    if (defines.isEmpty() || !s.contains(QLatin1Char('$')))
        return s;
    QStringList names = defines.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& n : names)
        s.replace(n, defines.value(n));
    return s;
}

QString joined(const QString& folder, const QString& path)
{
    return winpath::isAbsoluteAnyPlatform(path) || QDir::isAbsolutePath(path) ? path
                                                                               : folder + QLatin1Char('/') + path;
}

} // namespace

QString stripSfzComments(QString text)
{
    static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression line(QStringLiteral("//[^\\n]*"));
    text.remove(block);
    text.remove(line);
    return text;
}

void collectSfzRegions(const QString& sfzPath, const QString& baseFolder, QHash<QString, QString>& defines,
                       QString& defaultPath, QSet<QString>& files, int depth)
{
    if (depth > kMaxIncludeDepth)
        return;
    const QString self = QDir::cleanPath(sfzPath);
    if (files.contains(self))
        return;
    QFile file(self);
    if (!QFileInfo(self).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    files.insert(self);
    const QString text = stripSfzComments(QString::fromUtf8(file.readAll()));
    file.close();

    static const QRegularExpression defineLine(QStringLiteral("^\\s*#define\\s+(\\$\\w+)\\s+(.*?)\\s*$"));
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#include\\s+\"([^\"]*)\""));
    // A header, or an opcode name with '=': a value runs up to the next of these,
    // so sample names may hold spaces.
    static const QRegularExpression token(QStringLiteral("<(\\w+)>|([A-Za-z0-9_]+)="));

    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        if (const auto m = defineLine.match(rawLine); m.hasMatch()) {
            defines.insert(m.captured(1), m.captured(2));
            continue;
        }
        if (const auto m = includeLine.match(rawLine); m.hasMatch()) {
            const QString name = winpath::toSlashes(substitute(m.captured(1), defines));
            const QString target = QDir::cleanPath(joined(baseFolder, name));
            if (isSfzFile(target))
                collectSfzRegions(target, baseFolder, defines, defaultPath, files, depth + 1);
            continue;
        }
        const QString line = substitute(rawLine, defines);
        QList<QRegularExpressionMatch> tokens;
        for (auto it = token.globalMatch(line); it.hasNext();)
            tokens.append(it.next());
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const QRegularExpressionMatch& t = tokens[i];
            if (t.hasCaptured(1)) {
                if (t.captured(1) == QLatin1String("control"))
                    defaultPath.clear();
                continue;
            }
            const qsizetype valueEnd = i + 1 < tokens.size() ? tokens[i + 1].capturedStart() : line.size();
            const QString value = line.mid(t.capturedEnd(), valueEnd - t.capturedEnd()).trimmed();
            const QString key = t.captured(2);
            if (key == QLatin1String("default_path")) {
                defaultPath = winpath::toSlashes(value);
            } else if (key == QLatin1String("sample") && !value.isEmpty() && !value.startsWith(QLatin1Char('*'))) {
                QString sample = winpath::toSlashes(value);
                if (!winpath::isAbsoluteAnyPlatform(sample) && !QDir::isAbsolutePath(sample))
                    sample = defaultPath + sample;
                sample = QDir::cleanPath(joined(baseFolder, sample));
                if (isAudioFile(sample) && winpath::isFile(sample))
                    files.insert(sample);
            }
        }
    }
}

QStringList sfzReferencedFiles(const QString& sfzPath)
{
    const QFileInfo info(sfzPath);
    QHash<QString, QString> defines;
    QString defaultPath;
    QSet<QString> files;
    collectSfzRegions(info.absoluteFilePath(), info.absolutePath(), defines, defaultPath, files, 0);
    QStringList out(files.begin(), files.end());
    out.sort(Qt::CaseSensitive);
    return out;
}
