/*
 * Lists the files of an SFZ instrument by reading its text line by line. sfzReferencedFiles starts
 * collectSfzRegions, which calls itself for includes and passes one SfzScan through all levels, so
 * a define or default_path from an included file holds for the lines after the include. Text goes
 * through substitute and is then counted by charge before it is used. Going over a limit returns
 * false up through all levels, while files that are missing or of another type are passed over and
 * the scan goes on.
 */
#include "model/SfzFiles.h"

#include "model/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>


namespace {

constexpr int kMaxIncludeDepth = 16;

bool hasExtension(const QString& path, std::initializer_list<const char*> exts)
{
    // The suffix is what follows the last dot, compared without case, so "Kick.WAV" is an audio
    // file.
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

constexpr int kMaxDefines = 1024;
// Bounds the result of one substitute call as well as the total of a whole scan.
constexpr qsizetype kMaxExpanded = qsizetype(1) << 20;

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// One pass from left to right: at each '$' the longest defined name there is
// replaced and the inserted value is not scanned again. Values are expanded
// when defined, so the work is linear in the text written.
QString substitute(const QString& s, SfzScan& scan)
{
    if (scan.defines.isEmpty() || !s.contains(QLatin1Char('$')))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] != QLatin1Char('$')) {
            out += s[i++];
            continue;
        }
        // Counts the '$' and the word characters after it, the longest a name can be here. With $A
        // and $AB defined, "$ABC" has a run of 4; length 3 is tried before 2, so $AB is replaced
        // and the "C" is copied.
        qsizetype run = 1;
        while (i + run < s.size() && isWordChar(s[i + run]))
            ++run;
        const QString* value = nullptr;
        qsizetype taken = 0;
        for (auto it = scan.nameLengths.crbegin(); it != scan.nameLengths.crend() && !value; ++it) {
            if (*it > run)
                continue;
            const auto found = scan.defines.constFind(s.mid(i, *it));
            if (found != scan.defines.constEnd()) {
                value = &*found;
                taken = *it;
            }
        }
        // No defined name fits, so the '$' stays in the text as an ordinary character.
        if (!value) {
            out += s[i++];
            continue;
        }
        out += *value;
        i += taken;
        // Stopping early is enough: the result is already over the limit, so charge fails on it in
        // the caller.
        if (out.size() > kMaxExpanded)
            break;
    }
    return out;
}

bool fail(SfzScan& scan, const QString& file, int line, const QString& what)
{
    scan.error = QStringLiteral("%1, line %2: %3").arg(QDir::toNativeSeparators(file)).arg(line).arg(what);
    return false;
}

// Adds up the expanded length of define values, include names and ordinary lines over all files of
// the scan. A total of exactly 1,048,576 characters still passes.
bool charge(SfzScan& scan, const QString& file, int line, qsizetype chars)
{
    scan.expanded += chars;
    if (scan.expanded > kMaxExpanded)
        return fail(scan, file, line, QStringLiteral("the #define values expand the text past 1 MiB."));
    return true;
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

bool collectSfzRegions(const QString& sfzPath, const QString& baseFolder, SfzScan& scan, int depth)
{
    // The first file has depth 0, so depth 16 is still read. Returning true here and below means
    // "nothing to add, carry on"; false is kept for limits.
    if (depth > kMaxIncludeDepth)
        return true;
    const QString self = QDir::cleanPath(sfzPath);
    if (scan.files.contains(self))
        return true;
    QFile file(self);
    if (!QFileInfo(self).isFile() || !file.open(QIODevice::ReadOnly))
        return true;
    // Entered before its lines are read, so files that include each other do not loop.
    scan.files.insert(self);
    const QString text = stripSfzComments(QString::fromUtf8(file.readAll()));
    file.close();

    // "#define $EXT wav" gives the name "$EXT" and the value "wav". The '$' is part of the stored
    // name and of its length, as substitute expects.
    static const QRegularExpression defineLine(QStringLiteral("^\\s*#define\\s+(\\$\\w+)\\s+(.*?)\\s*$"));
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#include\\s+\"([^\"]*)\""));
    // A header, or an opcode name with '=': a value runs up to the next of these,
    // so sample names may hold spaces.
    static const QRegularExpression token(QStringLiteral("<(\\w+)>|([A-Za-z0-9_]+)="));

    int lineNumber = 0;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (const auto m = defineLine.match(rawLine); m.hasMatch()) {
            const QString name = m.captured(1);
            // Giving a known name a new value is allowed at the limit, since the number of names
            // does not grow.
            if (!scan.defines.contains(name) && scan.defines.size() >= kMaxDefines)
                return fail(scan, self, lineNumber, QStringLiteral("more than 1,024 #define names."));
            // Expanded with the defines known so far, so changing an inner define later does not
            // alter this value.
            const QString value = substitute(m.captured(2), scan);
            if (!charge(scan, self, lineNumber, value.size()))
                return false;
            scan.defines.insert(name, value);
            scan.nameLengths.insert(name.size());
            continue;
        }
        if (const auto m = includeLine.match(rawLine); m.hasMatch()) {
            const QString included = substitute(m.captured(1), scan);
            if (!charge(scan, self, lineNumber, included.size()))
                return false;
            const QString name = winpath::toSlashes(included);
            // baseFolder is the same at all depths: an include inside a subfolder's file is still
            // looked up from the folder of the first SFZ file.
            const QString target = QDir::cleanPath(joined(baseFolder, name));
            if (isSfzFile(target) && !collectSfzRegions(target, baseFolder, scan, depth + 1))
                return false;
            continue;
        }
        const QString line = substitute(rawLine, scan);
        if (!charge(scan, self, lineNumber, line.size()))
            return false;
        // Collected first because a value ends where the next token starts.
        QList<QRegularExpressionMatch> tokens;
        for (auto it = token.globalMatch(line); it.hasNext();)
            tokens.append(it.next());
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const QRegularExpressionMatch& t = tokens[i];
            if (t.hasCaptured(1)) {
                if (t.captured(1) == QLatin1String("control"))
                    scan.defaultPath.clear();
                continue;
            }
            // In "sample=Kick 01.wav key=36" the value runs from behind "sample=" to the start of
            // "key=", and trimming leaves "Kick 01.wav". The last value runs to the end of the
            // line.
            const qsizetype valueEnd = i + 1 < tokens.size() ? tokens[i + 1].capturedStart() : line.size();
            const QString value = line.mid(t.capturedEnd(), valueEnd - t.capturedEnd()).trimmed();
            const QString key = t.captured(2);
            if (key == QLatin1String("default_path")) {
                scan.defaultPath = winpath::toSlashes(value);
            } else if (key == QLatin1String("sample") && !value.isEmpty() && !value.startsWith(QLatin1Char('*'))) {
                // Names beginning with '*', such as *sine, are built-in generators and not files.
                // default_path is put in front as plain text without adding a slash: "drums/kick_"
                // and "01.wav" give "drums/kick_01.wav".
                QString sample = winpath::toSlashes(value);
                if (!winpath::isAbsoluteAnyPlatform(sample) && !QDir::isAbsolutePath(sample))
                    sample = scan.defaultPath + sample;
                sample = QDir::cleanPath(joined(baseFolder, sample));
                if (isAudioFile(sample) && winpath::isFile(sample))
                    scan.files.insert(sample);
            }
        }
    }
    return true;
}

QStringList sfzReferencedFiles(const QString& sfzPath, QString* error)
{
    const QFileInfo info(sfzPath);
    SfzScan scan;
    const bool ok = collectSfzRegions(info.absoluteFilePath(), info.absolutePath(), scan, 0);
    if (error)
        *error = scan.error;
    // A stopped scan gives no partial list. An unreadable file also ends empty, but with true and
    // no error text.
    if (!ok)
        return {};
    QStringList out(scan.files.begin(), scan.files.end());
    out.sort(Qt::CaseSensitive);
    return out;
}
