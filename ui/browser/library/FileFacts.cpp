/*
 * Reads short facts from WAV and FLAC headers, turns them into row texts, and looks after the user
 * library folder. A row asks through peek, which answers from the shared cache or queues readFacts
 * on the pool; the row is repainted once the record is stored. The text functions work from plain
 * values, so they can be called without a file. The search for copies first makes sure that the
 * library folder exists.
 */
#include "ui/browser/library/FileFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sndfile.h>

namespace {

int bitsOf(int format)
{
    // The subtype bits alone decide, so the same answer serves WAV and FLAC. The ADPCM kinds count
    // as 4 bits per stored sample; a subtype not listed gives 0.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ULAW:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
        return 4;
    default:
        return 0;
    }
}

bool isWaveContainer(int format)
{
    const int type = format & SF_FORMAT_TYPEMASK;
    return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64 || type == SF_FORMAT_W64;
}

} // namespace

namespace audiofileinfo {

Info readFacts(const QString& path)
{
    Info info;
    const QString native = QDir::toNativeSeparators(path);
    const bool flac = native.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive);
    const bool wav = native.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
    // The suffix is tested before the file is opened, so other kinds of file cost no disk access
    // here.
    if (!flac && !wav)
        return info;
    SF_INFO sf {};
    SNDFILE* file = sf_open(QFile::encodeName(native).constData(), SFM_READ, &sf);
    if (!file)
        return info;
    // Suffix and content must agree: FLAC data in a file named .wav stays not valid. The rate test
    // then guards the division that gives the duration.
    const bool rightKind = flac ? (sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC : isWaveContainer(sf.format);
    sf_close(file);
    if (!rightKind || sf.samplerate <= 0)
        return info;
    info.valid = true;
    info.format = QFileInfo(native).suffix().toUpper();
    info.sampleRate = sf.samplerate;
    info.bitsPerSample = bitsOf(sf.format);
    info.channels = sf.channels;
    info.duration = double(sf.frames) / double(sf.samplerate);
    return info;
}

bool peek(const QString& path, Info& facts, QWidget* requester)
{
    // The job runs later on a pool thread, so it holds its own copy of the path. A file that could
    // not be read is cached too, as a record that is not valid, and is not opened again at each
    // paint.
    const std::optional<Info> known = audioFactsCache().get(path, requester, [path] { return readFacts(path); });
    if (!known)
        return false;
    facts = *known;
    return true;
}

} // namespace audiofileinfo

BackgroundFactCache<audiofileinfo::Info>& audioFactsCache()
{
    static BackgroundFactCache<audiofileinfo::Info> cache(0);
    return cache;
}

namespace library {

BackgroundFactCache<int>& directoryCountCache()
{
    static BackgroundFactCache<int> cache(8000);
    return cache;
}

int countEntries(const QString& folder)
{
    // Sorting is turned off because just the number counts. A folder that does not exist gives 0.
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted).size());
}

} // namespace library

QString audioFactsText(const audiofileinfo::Info& facts, bool withDuration)
{
    if (!facts.valid)
        return {};
    QStringList parts;
    parts << facts.format;
    // Three significant digits and no trailing zeros: 44100 becomes "44.1" and 48000 becomes "48".
    parts << QStringLiteral("%1 kHz").arg(QString::number(facts.sampleRate / 1000.0, 'g', 3));
    parts << QStringLiteral("%1-bit").arg(facts.bitsPerSample);
    if (facts.channels == 1)
        parts << QStringLiteral("Mono");
    else if (facts.channels == 2)
        parts << QStringLiteral("Stereo");
    else
        parts << QStringLiteral("%1 ch").arg(facts.channels);
    if (withDuration && facts.duration >= 0) {
        const int minutes = int(facts.duration / 60.0);
        const double rest = facts.duration - 60.0 * minutes;
        // Width 6 covers two digits, the point and three decimals. 65.25 s gives 1 minute and a
        // rest of 5.25, padded to "05.250", so the text is "1:05.250".
        parts << QStringLiteral("%1:%2").arg(minutes).arg(rest, 6, 'f', 3, QLatin1Char('0'));
    }
    return parts.join(QStringLiteral("  |  "));
}

QString durationText(double seconds)
{
    if (seconds < 0)
        return {};
    if (seconds < 10)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    // The fraction is cut, not rounded, and minutes run on past an hour: 125.9 s gives "2:05" and
    // 3725 s gives "62:05".
    const qint64 whole = qint64(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString patternLengthText(int steps)
{
    if (steps <= 0)
        return {};
    // A bar is 16 steps. 48 steps read "3 bars", while 24 do not divide evenly and read "24
    // steps".
    if (steps % 16 != 0)
        return QStringLiteral("%1 steps").arg(steps);
    if (steps == 16)
        return QStringLiteral("1 bar");
    return QStringLiteral("%1 bars").arg(steps / 16);
}

QString userLibraryFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/User Library");
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkpath(folder);
    // Checked at each call, so a kind folder that was deleted comes back the next time the library
    // is used.
    for (const char* kind : { "Audio", "Patterns", "MIDI", "Automation" })
        if (!dir.exists(QLatin1String(kind)))
            dir.mkdir(QLatin1String(kind));
    return QFileInfo(folder).absoluteFilePath();
}

QStringList libraryCopiesOf(const QString& path)
{
    const QString audio = userLibraryFolder() + QStringLiteral("/Audio");
    const QFileInfo file(path);
    // A file that already lies in the Audio folder is its own copy, and no others are searched
    // for. Both paths are made absolute and cleaned first, so different spellings of the same
    // folder compare equal.
    if (QDir::cleanPath(file.absolutePath()).compare(QDir::cleanPath(QFileInfo(audio).absoluteFilePath()),
                                                     Qt::CaseInsensitive) == 0)
        return file.exists() ? QStringList { file.absoluteFilePath() } : QStringList {};
    const QString base = file.completeBaseName();
    const qint64 size = file.size();
    QStringList out;
    const QFileInfoList candidates = QDir(audio).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& c : candidates) {
        const QString name = c.completeBaseName();
        // "Kick" matches "Kick" and "Kick (2)", whatever stands between the brackets. The suffix
        // and the content are not compared; the equal byte size is what tells a copy from another
        // file of that name.
        const bool sameBase = name == base
            || (name.startsWith(base + QStringLiteral(" (")) && name.endsWith(QLatin1Char(')')));
        if (sameBase && c.size() == size)
            out << c.absoluteFilePath();
    }
    return out;
}
