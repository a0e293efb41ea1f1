// The reconciliation of instrument twins over a view of the clips.
#include "ui/mainwindow/plugins/TwinTables.h"

#include <algorithm>

namespace twins {

// Clips of one pattern share its id as key and so share a twin. A clip without a pattern stands
// alone, with a key such as "uid:7".
QString twinKey(const QString& patternId, std::int32_t clipId)
{
    return patternId.isEmpty() ? QStringLiteral("uid:%1").arg(clipId) : patternId;
}

namespace {

// What a key asks for. Needs with equal tags share one twin, so the tag, not the key, names the
// entry in the link and parked tables.
struct Need {
    std::int32_t instrument = 0;
    QString tag;
};

struct ChannelEntry {
    int channel = -1;
    double start = 0.0;
    double end = 0.0;
    QString key;
};

// Reads the number after the last colon: "12:40" gives 40. A tag without a colon, or with no
// number after it, gives 0.
int effectNumber(const QString& tag)
{
    const qsizetype colon = tag.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? 0 : tag.mid(colon + 1).toInt();
}

void removeParked(Tables& t, const Host& h, const QString& tag)
{
    const auto it = t.parked.find(tag);
    if (it == t.parked.end())
        return;
    // The twin's id is read from the entry, so the instance has to go before the entry is erased.
    if (h.remove)
        h.remove(it->twin);
    t.parked.erase(it);
}

// Keeps a retired twin, bypassed, for a quick return. An older twin parked under the same tag is
// removed first, since the insert would otherwise overwrite its entry and lose track of the
// instance.
void park(Tables& t, const Host& h, const QString& tag, const Link& link, qint64 now)
{
    removeParked(t, h, tag);
    // Evicts the longest parked twins until one place is free, so the insert below does not exceed
    // kMaxParked.
    while (t.parked.size() >= kMaxParked) {
        auto oldest = t.parked.begin();
        for (auto it = t.parked.begin(); it != t.parked.end(); ++it)
            if (it->parkedAtMs < oldest->parkedAtMs)
                oldest = it;
        removeParked(t, h, oldest.key());
    }
    if (h.bypass)
        h.bypass(link.twin, true);
    t.parked.insert(tag, { link.source, link.twin, now });
}

} // namespace

// Collects the needs, expires parked twins, decides who keeps each source, retires links, creates
// the missing ones and rebuilds clipTwins from the result. Host callbacks may be unset: without
// alive each id above 0 counts as living, without clone no copy is made.
Outcome reconcile(const QList<ClipView>& timelineClips, const QList<ClipView>& libraryClips, Tables& t,
                  const Host& h)
{
    Outcome out;
    auto alive = [&h](std::int32_t id) { return id > 0 && (!h.alive || h.alive(id)); };
    // Nothing changed since a settled run: no work and no instance call.
    if (t.settled && t.parked.isEmpty() && timelineClips == t.lastTimeline && libraryClips == t.lastLibrary) {
        bool sourcesAlive = true;
        // A source can die without a change in the views, and its twin must then still be retired.
        for (const Link& link : std::as_const(t.links))
            if (link.twin > 0 && !alive(link.source)) {
                sourcesAlive = false;
                break;
            }
        if (sourcesAlive)
            return out;
    }
    t.lastTimeline = timelineClips;
    t.lastLibrary = libraryClips;
    // Stays false until each needed tag has a link or has failed, so a copy that was held back is
    // tried again on the next call with the same views.
    t.settled = false;
    const qint64 now = h.now ? h.now() : 0;

    // Pattern-effect needs: the first clip of a key that switches an effect decides.
    QHash<QString, Need> needs;
    // The hash has no fixed order; this list keeps the order in which needs were met, and with it
    // the order of cloning.
    QStringList needOrder;
    auto record = [&](const QString& key, std::int32_t instrument, const QString& tag) {
        needs.insert(key, { instrument, tag });
        needOrder << key;
    };
    // The timeline comes first, so the library only adds keys the timeline has not decided.
    // Instrument 12 with effect 40 gives the tag "12:40".
    for (const QList<ClipView>* list : { &timelineClips, &libraryClips })
        for (const ClipView& c : *list)
            if (!needs.contains(c.key) && c.lowestEffect > 0 && c.instrument > 0)
                record(c.key, c.instrument, QStringLiteral("%1:%2").arg(c.instrument).arg(c.lowestEffect));

    // Channel needs: a key off the instrument's home channel that overlaps another channel in time.
    QList<std::int32_t> instruments;
    QHash<std::int32_t, QList<ChannelEntry>> entries;
    for (const ClipView& c : timelineClips) {
        if (c.instrument <= 0 || (h.isInsert && h.isInsert(c.instrument)))
            continue;
        if (!entries.contains(c.instrument))
            instruments << c.instrument;
        entries[c.instrument].append({ c.channel, c.start, c.end, c.key });
    }
    for (std::int32_t instrument : std::as_const(instruments)) {
        const QList<ChannelEntry>& list = entries[instrument];
        // Home is the channel of the instrument's first clip in list order, not of the earliest in
        // time. Clips there can stay on the source.
        const int home = list.first().channel;
        QHash<QString, int> firstChannel;
        QStringList keys;
        QSet<QString> onTwo;
        for (const ChannelEntry& e : list) {
            const auto it = firstChannel.constFind(e.key);
            if (it == firstChannel.constEnd()) {
                firstChannel.insert(e.key, e.channel);
                keys << e.key;
            } else if (*it != e.channel) {
                // A key whose clips lie on two channels fits no single channel twin, so it gets no
                // channel need.
                onTwo.insert(e.key);
            }
        }
        for (const QString& key : std::as_const(keys)) {
            const int channel = firstChannel.value(key);
            // A key that already has a pattern-effect need keeps it, as a key can hold one need
            // only.
            if (channel == home || channel < 0 || onTwo.contains(key) || needs.contains(key))
                continue;
            bool overlaps = false;
            for (const ChannelEntry& a : list) {
                if (a.key != key)
                    continue;
                for (const ChannelEntry& b : list)
                    if (b.channel != a.channel && a.start < b.end && b.start < a.end) {
                        overlaps = true;
                        break;
                    }
                if (overlaps)
                    break;
            }
            // The tag names the channel, not the key, so two patterns of instrument 12 on channel
            // 3 share the twin "trk:12:3".
            if (overlaps)
                record(key, instrument, QStringLiteral("trk:%1:%2").arg(instrument).arg(channel));
        }
    }

    // Parked twins expire after 60 s or with their source.
    for (auto it = t.parked.begin(); it != t.parked.end();) {
        if (now - it->parkedAtMs < kParkMs && alive(it->source)) {
            ++it;
            continue;
        }
        if (h.remove)
            h.remove(it->twin);
        it = t.parked.erase(it);
    }

    // With no need and no link there is nothing to retire or create. Twins still parked keep the
    // shortcut above closed, so later calls go on to expire them.
    if (needs.isEmpty() && t.links.isEmpty()) {
        t.clipTwins.clear();
        t.settled = true;
        return out;
    }

    // Users: the tags of each source's clips, a clip without a need standing as "p:" + key.
    QSet<std::int32_t> sources;
    for (const Need& n : std::as_const(needs))
        sources.insert(n.instrument);
    QHash<std::int32_t, QStringList> users;
    auto use = [&](std::int32_t instrument, const QString& tag) {
        if (sources.contains(instrument) && !users[instrument].contains(tag))
            users[instrument] << tag;
    };
    for (const ClipView& c : timelineClips) {
        const auto need = needs.constFind(c.key);
        const QString tag = need != needs.constEnd() ? need->tag : QStringLiteral("p:") + c.key;
        use(c.instrument, tag);
        // A clip counts as a user of its own instrument and of those its notes play, under the
        // same tag; a note id of 0 or less stands for the clip's instrument.
        for (std::int32_t note : c.noteInstruments)
            use(note > 0 ? note : c.instrument, tag);
    }

    // The primary pattern-effect tag keeps the source: the smallest effect id among the users.
    QHash<std::int32_t, QString> primary;
    for (const QString& key : std::as_const(needOrder)) {
        const Need& n = needs[key];
        // Channel tags cannot keep the source, nor can a tag that no timeline clip uses, such as
        // one met only in the library.
        if (n.tag.startsWith(QLatin1String("trk:")) || !users.value(n.instrument).contains(n.tag))
            continue;
        const auto it = primary.constFind(n.instrument);
        // Compared as numbers: with "12:9" and "12:10" the first keeps source 12, where text order
        // would pick the second.
        if (it == primary.constEnd() || effectNumber(n.tag) < effectNumber(*it))
            primary.insert(n.instrument, n.tag);
    }

    // The tags that need a twin, in the order they were met.
    QHash<QString, std::int32_t> needed;
    QStringList neededOrder;
    auto need = [&](const QString& tag, std::int32_t source) {
        if (!needed.contains(tag)) {
            needed.insert(tag, source);
            neededOrder << tag;
        }
    };
    bool plain = false;
    for (const QString& key : std::as_const(needOrder)) {
        const Need& n = needs[key];
        // A source with a single user tag can serve it directly. From two tags on, each need but
        // the primary one gets a twin.
        if (users.value(n.instrument).size() > 1 && n.tag != primary.value(n.instrument))
            need(n.tag, n.instrument);
    }
    for (auto it = primary.cbegin(); it != primary.cend(); ++it) {
        const QStringList& u = users.value(it.key());
        // The primary tag holds the source, so clips without a need move to one shared twin, such
        // as "plain:12". Sources with channel needs alone have no primary tag, and their plain
        // clips stay on the source.
        if (std::any_of(u.cbegin(), u.cend(), [](const QString& tag) { return tag.startsWith(QLatin1String("p:")); })) {
            need(QStringLiteral("plain:%1").arg(it.key()), it.key());
            plain = true;
        }
    }

    // Retire what is no longer needed: parked while the source lives, else removed.
    const QStringList linked = t.links.keys();
    for (const QString& tag : linked) {
        const Link link = t.links.value(tag);
        if (link.twin > 0 && needed.value(tag, 0) == link.source && alive(link.source))
            continue;
        t.links.remove(tag);
        out.linksChanged = true;
        if (link.twin <= 0)
            continue;
        if (alive(link.source))
            park(t, h, tag, link, now);
        else if (h.remove)
            h.remove(link.twin);
    }

    // Create: a parked twin of the tag comes back, else a clone unless held back.
    if (!h.statesWaiting) {
        for (const QString& tag : std::as_const(neededOrder)) {
            if (t.links.contains(tag) || t.failed.contains(tag))
                continue;
            const std::int32_t source = needed.value(tag);
            if (t.parked.contains(tag)) {
                // take removes the entry from the parked table, so the twin must be linked or
                // removed right here or nothing would track it.
                const Parked p = t.parked.take(tag);
                if (p.source == source && (!h.reported || h.reported(p.twin))) {
                    // Undoes the bypass that park set.
                    if (h.bypass)
                        h.bypass(p.twin, false);
                    t.links.insert(tag, { source, p.twin });
                    out.linksChanged = true;
                    continue;
                }
                if (h.remove)
                    h.remove(p.twin);
            }
            // Holding back stops new clones only; a parked twin has already returned above.
            if (h.holdBack || (h.reported && !h.reported(source)) || !h.clone)
                continue;
            const std::int32_t twin = h.clone(source);
            if (twin > 0) {
                t.links.insert(tag, { source, twin });
                out.linksChanged = true;
            } else {
                t.failed.insert(tag);
                out.failedSources << source;
            }
        }
    }

    // A failed tag counts as answered, otherwise it would force a full run on each call.
    t.settled = std::all_of(neededOrder.cbegin(), neededOrder.cend(), [&t](const QString& tag) {
        return t.links.contains(tag) || t.failed.contains(tag);
    });

    // Which clip plays which twin.
    t.clipTwins.clear();
    for (auto it = needs.cbegin(); it != needs.cend(); ++it) {
        const auto link = t.links.constFind(it->tag);
        if (link != t.links.cend())
            t.clipTwins.insert(it.key(), *link);
    }
    if (plain) {
        auto plainOf = [&t](std::int32_t instrument) {
            return t.links.value(QStringLiteral("plain:%1").arg(instrument));
        };
        for (const ClipView& c : timelineClips) {
            // A clip whose need has no link is meant to play the source, so it must not take the
            // plain twin.
            if (needs.contains(c.key) || t.clipTwins.contains(c.key))
                continue;
            Link link = plainOf(c.instrument);
            // The clip's own instrument is asked first, then those of its notes, and the first
            // plain twin found is used, as a key holds one link.
            for (qsizetype i = 0; link.twin <= 0 && i < c.noteInstruments.size(); ++i)
                link = plainOf(c.noteInstruments[i]);
            if (link.twin > 0)
                t.clipTwins.insert(c.key, link);
        }
    }
    return out;
}

} // namespace twins
