/*
 * Keeps the pattern entries, the user's order over them and the counters that number new ids, and
 * builds the names and messages that go with them. Entries and order are stored apart; orderedIds
 * reconciles the two, and creating and moving patterns both start from its result. Ids come from
 * the counters, so after entries are loaded raiseCountersPastIds has to run before a new id is
 * made, or a new pattern could overwrite a loaded one.
 */
#include "model/PatternLibrary.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace morvellan {

namespace {

// Must match the literal in libraryPatternId; otherwise libraryPatternNumber would not recognise
// the library's own ids and the library counter would not be raised past them.
const QString kLibraryPrefix = QStringLiteral("library_pattern_");

} // namespace

QString libraryPatternId(int number) { return QStringLiteral("library_pattern_%1").arg(number); }
QString defaultPatternName(int number) { return QStringLiteral("Pattern %1").arg(number); }
QString clipPatternId(int number) { return QStringLiteral("pattern_%1").arg(number); }

std::int32_t libraryPatternNumber(const QString& id)
{
    if (!id.startsWith(kLibraryPrefix))
        return std::numeric_limits<std::int32_t>::max();
    bool ok = false;
    const int n = id.mid(kLibraryPrefix.size()).toInt(&ok);
    return ok ? n : std::numeric_limits<std::int32_t>::max();
}

// Counts in sixteenths, four steps to a quarter note. 4/4 has a bar of 16 and gives 16, 3/4 has 12
// and gives 12, 3/8 has 6 and gives two bars, 12, while 5/4 gives its single bar of 20. A
// denominator of 0 or less counts as 4, and the bar's floor of 1 keeps the division below valid.
int newPatternSteps(int numerator, int denominator)
{
    const int d = denominator > 0 ? denominator : 4;
    const int bar = std::max(1, int(std::lround(double(numerator) * 4.0 / d * 4.0)));
    if (bar > 16)
        return bar;
    return (16 / bar) * bar;
}

// Puts "Pattern 2" before "Pattern 10". Names that differ just in leading zeros, such as "a07" and
// "a7", are equivalent: neither is less than the other.
bool naturalLess(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare as text. Nothing is converted to an integer, so long runs cannot
            // overflow.
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode();
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// Strips one copy or number tail to find the base, then goes one past the largest number in use
// instead of filling gaps. A bare base name counts as 1, so a copy of a lone "Bass" becomes "Bass
// 2".
QString uniqueCopyName(const QString& sourceName, const QString& newId, const PatternTable& entries)
{
    QString base = sourceName.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Pattern");
    static const QRegularExpression copyTail(QStringLiteral("^(.*\\S)\\s+copy(\\s+\\d+)?$"));
    static const QRegularExpression numberTail(QStringLiteral("^(.*\\S)\\s+\\d+$"));
    if (const auto m = copyTail.match(base); m.hasMatch())
        base = m.captured(1);
    else if (const auto n = numberTail.match(base); n.hasMatch())
        base = n.captured(1);
    // The base is escaped so that characters such as brackets or dots in a name match literally.
    const QRegularExpression numbered(QStringLiteral("^%1\\s+(\\d+)$").arg(QRegularExpression::escape(base)));
    int largest = 0;
    for (const auto& [id, entry] : entries) {
        if (id == newId)
            continue;
        if (entry.name == base)
            largest = std::max(largest, 1);
        else if (const auto m = numbered.match(entry.name); m.hasMatch())
            largest = std::max(largest, m.captured(1).toInt());
    }
    return QStringLiteral("%1 %2").arg(base).arg(std::max(2, largest + 1));
}

QString deletePatternQuestion(const QString& name, int placements)
{
    QString text = QStringLiteral("Delete the pattern \"%1\"?").arg(name);
    if (placements > 0)
        text += QStringLiteral("\n\n%1 placement%2 on the arrangement will be removed with it.")
                    .arg(placements)
                    .arg(placements == 1 ? QString() : QStringLiteral("s"));
    return text + QStringLiteral("\n\nUndo restores the clips, but not the pattern itself.");
}

QString deletedPatternMessage(const QString& name, int placements)
{
    if (placements <= 0)
        return QStringLiteral("Deleted pattern \"%1\"").arg(name);
    return QStringLiteral("Deleted pattern \"%1\" and %2 placement%3")
        .arg(name)
        .arg(placements)
        .arg(placements == 1 ? QString() : QStringLiteral("s"));
}

QString uniqueAssetName(const QString& name, const QStringList& otherNames)
{
    if (!otherNames.contains(name))
        return name;
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!otherNames.contains(candidate))
            return candidate;
    }
    // Reached when all 9999 numbered names are taken as well; the result is then a name already in
    // use.
    return name;
}

// The pointer refers into the map, so it stays valid while other entries are added or removed,
// until this entry is erased.
const PatternLibraryEntry* PatternLibrary::find(const QString& id) const
{
    const auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

// Also changes the stored order: entries it lacks are appended, so their place is fixed from the
// first call on. Ids without an entry are left out of the result but stay in the stored order.
QStringList PatternLibrary::orderedIds()
{
    QStringList out;
    for (const QString& id : std::as_const(order))
        if (entries.count(id) && !out.contains(id))
            out.append(id);
    QStringList missing;
    for (const auto& [id, entry] : entries)
        if (!out.contains(id))
            missing.append(id);
    // Map order is plain text order, which would put library_pattern_10 before library_pattern_2.
    std::stable_sort(missing.begin(), missing.end(), naturalLess);
    out += missing;
    order += missing;
    return out;
}

QString PatternLibrary::create(const QColor& colour, const QString& afterId, int steps, double secondsPerBeat,
                               const QString& samplePath, std::int32_t instrument)
{
    const int k = libraryCounter++;
    PatternLibraryEntry entry;
    entry.id = libraryPatternId(k);
    entry.name = defaultPatternName(k);
    entry.samplePath = samplePath;
    // An instrument takes precedence over a sample: the path is dropped when both are given.
    if (instrument > 0) {
        entry.pluginId = instrument;
        entry.samplePath.clear();
    }
    entry.steps = std::max(1, steps);
    // Four steps make a beat, so 16 steps at 0.5 s per beat last 4 beats, or 2 s.
    entry.beats = entry.steps * 0.25;
    entry.durationSeconds = secondsPerBeat * entry.beats;
    entry.color = colour;
    const QString id = entry.id;
    // Taken before the entry is inserted, so the new id is not yet in the list and cannot end up
    // in it twice.
    QStringList ordered = orderedIds();
    entries[id] = std::move(entry);
    if (!afterId.isEmpty()) {
        const qsizetype i = ordered.indexOf(afterId);
        // When afterId is empty, unknown or last, the stored order is left alone and the next
        // orderedIds call appends the new id.
        if (i >= 0 && i + 1 < ordered.size()) {
            ordered.insert(i + 1, id);
            order = ordered;
        }
    }
    return id;
}

// Index names a gap in the list before the removal, from 0 to its size, and is clamped to that
// range. The new order is returned, not stored; the caller has to assign it.
std::optional<QStringList> PatternLibrary::movedOrder(const QString& id, int index)
{
    QStringList o = orderedIds();
    const qsizetype b = o.indexOf(id);
    if (b < 0)
        return std::nullopt;
    const qsizetype t = std::clamp<qsizetype>(index, 0, o.size());
    // The gaps just before and just after the item both leave it where it is.
    if (t == b || t == b + 1)
        return std::nullopt;
    o.removeAt(b);
    // Removing the item shifts later gaps down by one. Moving A to gap 2 in A, B, C inserts it at
    // 1 and gives B, A, C.
    o.insert(t > b ? t - 1 : t, id);
    return o;
}

QString PatternLibrary::nextClipPatternId()
{
    return clipPatternId(clipCounter++);
}

// Counters are raised, never lowered. The clip counter looks at the number after the last
// underscore of any id, so "library_pattern_7" lifts both counters to at least 8, while
// "pattern_7" lifts just the clip counter.
void PatternLibrary::raiseCountersPastIds()
{
    for (const auto& [id, entry] : entries) {
        const std::int32_t n = libraryPatternNumber(id);
        if (n != std::numeric_limits<std::int32_t>::max() && n >= libraryCounter)
            libraryCounter = n + 1;
        const qsizetype cut = id.lastIndexOf(u'_');
        if (cut < 0)
            continue;
        bool ok = false;
        const int tail = id.mid(cut + 1).toInt(&ok);
        if (ok && tail >= clipCounter)
            clipCounter = tail + 1;
    }
}

// The entries may be a table the owner keeps, which is then emptied too.
void PatternLibrary::clear()
{
    entries.clear();
    order.clear();
    libraryCounter = 1;
}

} // namespace morvellan
