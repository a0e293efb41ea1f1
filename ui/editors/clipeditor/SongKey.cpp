/*
 * Keeps one process-wide song key and tells others when it is set. applyProjectKey() stores root
 * and scale, publishes them as one packed word, then calls the listeners, while the other key
 * functions read the stored state on demand. Nothing here locks that state, so calls belong on one
 * thread.
 */
#include "ui/editors/clipeditor/SongKey.h"

#include "plugins/mvphost/HostServices.h"

#include <QPointer>

#include <vector>

namespace {

struct Listener {
    int id = 0;
    QPointer<QObject> guard;
    std::function<void()> changed;
};

struct SongKeyState {
    int root = 0;
    int scale = 0;
    int serial = 0;
    int nextId = 1;
    std::vector<Listener> listeners;
};

SongKeyState& state()
{
    static SongKeyState s;
    return s;
}

const char* const kRootNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

} // namespace

pitchedit::ScaleKey songKeyScale()
{
    const SongKeyState& s = state();
    const auto& table = pitchedit::scaleTable();
    pitchedit::ScaleKey key;
    key.root = s.root;
    if (s.scale <= 0)
        key.mask = 0;
    else if (s.scale < int(table.size()))
        key.mask = table[std::size_t(s.scale)].mask;
    else
        key.mask = 4095;
    return key;
}

QString formatMusicalKey(int root, int scale)
{
    const auto& table = pitchedit::scaleTable();
    if (scale <= 0 || scale >= int(table.size()))
        return QStringLiteral("No key");
    const QString name = QString::fromLatin1(table[std::size_t(scale)].name).toLower();
    // The double modulo brings a negative root into 0..11 too: -1 % 12 is -1, plus 12 is 11, which
    // gives B.
    return QStringLiteral("%1 %2").arg(QLatin1String(kRootNames[((root % 12) + 12) % 12]), name);
}

QString formatSongKey()
{
    return formatMusicalKey(state().root, state().scale);
}

bool songHasKey()
{
    return state().scale > 0;
}

void applyProjectKey(int root, int scale)
{
    SongKeyState& s = state();
    s.root = ((root % 12) + 12) % 12;
    s.scale = scale;
    ++s.serial;
    const std::uint32_t mask = std::uint32_t(mvphost::scaleMask(scale)) & 0xFFFu;
    // Mask in bits 0-11, root in 12-15, low half of the serial in 16-31: mask 0xFFF, root 2,
    // serial 1 give 0x12FFF. The serial changes the word even when the same key is set again.
    mvphost::publishedProjectKey().store(mask | (std::uint32_t(s.root) << 12) | (std::uint32_t(s.serial & 0xFFFF) << 16));
    std::vector<Listener> live;
    for (const Listener& l : s.listeners)
        if (l.guard)
            live.push_back(l);
    s.listeners = live;
    // Runs over the copy, so a callback may add or remove listeners without invalidating this
    // loop.
    for (const Listener& l : live)
        if (l.changed)
            l.changed();
}

int addSongKeyListener(QObject* guard, std::function<void()> changed)
{
    SongKeyState& s = state();
    const int id = s.nextId++;
    // A null guard counts as dead, so such an entry is dropped uncalled at the next key change.
    s.listeners.push_back({ id, QPointer<QObject>(guard), std::move(changed) });
    return id;
}

void removeSongKeyListener(int id)
{
    auto& list = state().listeners;
    std::erase_if(list, [id](const Listener& l) { return l.id == id; });
}
