/*
 * Works out what a list of sample names has in common and cuts it from the shown text, and
 * supplies duration labels, waveform peaks and tab titles. rebuild() looks at all names and stores
 * a rule of three parts: a shared ending, frequent dash tags and a number prefix. displayName()
 * then applies that rule to one name, so it gives useful results only after a rebuild with the
 * current names. The peak cache and the count scheduler both exist to avoid repeated work.
 */
#include "ui/mainwindow/layout/LeftSidebarNames.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace leftsidebar {

namespace {

constexpr int kPeakSpans = 220;

int alnumCount(QStringView text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }));
}

bool hasAlnum(QStringView text)
{
    return alnumCount(text) > 0;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
}

// Digits count as a prefix only with a separator after them: "01 - Kick" matches "01 - ", while
// "808Kick" doesn't match.
const QRegularExpression& prefixPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\d+[ _.\\-]+"));
    return re;
}

// Needs at least one name. Starts from the first name and shrinks it against each one:
// "Kick_A.wav" and "Snare_A.wav" leave "_A.wav". Case matters.
QString longestCommonSuffix(const QStringList& names)
{
    QString suffix = names.front();
    for (const QString& name : names) {
        int n = 0;
        while (n < suffix.size() && n < name.size() && suffix[suffix.size() - 1 - n] == name[name.size() - 1 - n])
            ++n;
        suffix = suffix.right(n);
    }
    return suffix;
}

QString withoutEnd(const QString& text, const QString& end)
{
    return text.endsWith(end) ? text.left(text.size() - end.size()) : text;
}

} // namespace

// For "01 Kick - Vinyl.wav", "02 Snare - Vinyl.wav" and "03 Hat - Vinyl.wav" the shared ending is
// " - Vinyl.wav" and numberPrefix is true, so the rows read Kick, Snare and Hat.
void DisplayNames::rebuild(const QStringList& names)
{
    commonSuffix.clear();
    numberPrefix = false;
    dashTags.clear();
    // One or two names share too much by chance, so they are shown in full.
    if (names.size() <= 2)
        return;

    const QString suffix = longestCommonSuffix(names);
    const qsizetype dot = suffix.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? suffix.mid(dot) : QString();
    QString stem = dot >= 0 ? suffix.left(dot) : suffix;
    // Starts the stem at its first separator so that no word is cut in half: "Bigroom_Loop.wav"
    // and "Ballroom_Loop.wav" share "room_Loop", of which "_Loop" is kept.
    const qsizetype sep = std::find_if(stem.begin(), stem.end(), isSeparator) - stem.begin();
    stem = sep < stem.size() ? stem.mid(sep) : QString();
    // A shared stem with fewer than four letters or digits, such as "_A", stays visible.
    if (alnumCount(stem) < 4)
        stem.clear();

    // An ending is accepted only if each name still has a letter or digit without it; otherwise
    // the extension alone is tried.
    auto allKeepText = [&](const QString& end) {
        return std::all_of(names.begin(), names.end(), [&](const QString& n) { return hasAlnum(withoutEnd(n, end)); });
    };
    if (!stem.isEmpty() && allKeepText(stem + extension))
        commonSuffix = stem + extension;
    else if (!extension.isEmpty() && allKeepText(extension))
        commonSuffix = extension;

    // Tags are looked for only when no shared stem was found, as in a list mixing several packs. A
    // tag runs from the last dash to the end, extension included, and must occur at least three
    // times: "-Dusty.wav" can qualify, "-01.wav" has too few characters.
    if (commonSuffix.size() <= extension.size()) {
        QHash<QString, int> tails;
        for (const QString& name : names) {
            const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
            if (dash > 0)
                ++tails[name.mid(dash)];
        }
        for (auto it = tails.cbegin(); it != tails.cend(); ++it) {
            const qsizetype tailDot = it.key().lastIndexOf(QLatin1Char('.'));
            if (it.value() > 2 && alnumCount(tailDot >= 0 ? it.key().left(tailDot) : it.key()) >= 4)
                dashTags.insert(it.key());
        }
    }

    // Numbers go only if all names have one and keep some text without it. With "01.wav" the match
    // "01." is longer than the remaining "01"; the min() limits the cut, nothing is left, and the
    // numbers stay.
    numberPrefix = std::all_of(names.begin(), names.end(), [&](const QString& name) {
        const QRegularExpressionMatch m = prefixPattern().match(name);
        if (!m.hasMatch())
            return false;
        QString rest = withoutEnd(name, commonSuffix);
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        if (dash > 0 && dashTags.contains(name.mid(dash)))
            rest = rest.left(std::min(rest.size(), dash));
        return hasAlnum(QStringView(rest).mid(std::min<qsizetype>(m.capturedLength(), rest.size())));
    });
}

// The ending goes first, then the tag, then the number. With ending ".wav" and tag "-Dusty.wav",
// "03 Snare-Dusty.wav" becomes "03 Snare-Dusty", "03 Snare" and, if numberPrefix is set, "Snare".
QString DisplayNames::displayName(const QString& text) const
{
    QString out = text;
    QString removed;
    if (!commonSuffix.isEmpty() && out.endsWith(commonSuffix) && out.size() > commonSuffix.size()) {
        out.chop(commonSuffix.size());
        removed = commonSuffix;
    }
    // A tag is counted with the name's ending, which the common suffix may have taken.
    const qsizetype dash = out.lastIndexOf(QLatin1Char('-'));
    if (dash > 0 && (dashTags.contains(out.mid(dash)) || dashTags.contains(out.mid(dash) + removed)))
        out.truncate(dash);
    if (numberPrefix) {
        const QRegularExpressionMatch m = prefixPattern().match(out);
        if (m.hasMatch() && m.capturedLength() < out.size())
            out.remove(0, m.capturedLength());
    }
    while (!out.isEmpty() && isSeparator(out.back()))
        out.chop(1);
    return out.isEmpty() ? text : out;
}

QString durationText(double seconds)
{
    // Written as a negation so that NaN gives an empty label too.
    if (!(seconds > 0.0))
        return {};
    if (seconds < 10.0)
        return QString::number(seconds, 'f', 1) + QLatin1Char('s');
    // Rounds before splitting into minutes and seconds, so 59.6 becomes 60 and reads "1:00", not
    // "0:60".
    const qint64 whole = qint64(std::floor(seconds + 0.5));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Each span ends where the next begins, so no sample is skipped or read twice. With fewer than 220
// samples some spans are empty and stay 0; a count of 0 gives 220 zeros without touching the
// pointer.
QVector<float> waveformPeaks(const float* samples, qint64 count)
{
    QVector<float> peaks(kPeakSpans, 0.0f);
    for (int i = 0; i < kPeakSpans; ++i) {
        const qint64 from = qint64(std::floor(double(i) / kPeakSpans * double(count)));
        const qint64 to = qint64(std::floor(double(i + 1) / kPeakSpans * double(count)));
        float peak = 0.0f;
        for (qint64 s = from; s < to && s < count; ++s)
            peak = std::max(peak, std::fabs(samples[s]));
        peaks[i] = std::min(peak, 1.0f);
    }
    return peaks;
}

// Only a loader result is stored, so a file still loading is asked for again, while a stored entry
// is returned from then on without calling the loader.
QVector<float> PeakCache::peaks(const QString& path, const Loader& load)
{
    const QString key = QDir::cleanPath(path);
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    const std::optional<QVector<float>> audio = load ? load(key) : std::nullopt;
    if (!audio)
        return {};
    QVector<float> result = waveformPeaks(audio->constData(), audio->size());
    m_cache.insert(key, result);
    return result;
}

TabCountScheduler::TabCountScheduler(std::function<void()> update, QObject* parent)
    : QObject(parent), m_update(std::move(update))
{
}

void TabCountScheduler::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update runs, so a request made during the update queues another one
        // instead of being lost.
        m_pending = false;
        if (m_update)
            m_update();
    });
}

QString patternsTabTitle(int count)
{
    return QStringLiteral("Patterns %1").arg(count);
}

QString samplesTabTitle(int count)
{
    return QStringLiteral("Samples %1").arg(count);
}

} // namespace leftsidebar
