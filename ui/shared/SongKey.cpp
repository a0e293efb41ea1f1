/*
 * Keeps the song key in a GUI-thread static and mirrors it into one atomic word for other threads.
 * applyProjectKey is the way in: it normalises the key, stores it, publishes the word and then
 * runs the listeners, which therefore already see the new key in both places.
 */
#include "ui/shared/SongKey.h"

#include "plugins/mvphost/HostServices.h"

#include <QPointer>

#include <vector>

namespace {

struct Listener {
    int id = 0;
    // A listener whose guard is null or destroyed is dropped at the next applyProjectKey, without
    // being called.
    QPointer<QObject> guard;
    std::function<void()> changed;
};

struct SongKeyState {
    int root = 0;
    int scale = 0;
    int nextId = 1;
    std::vector<Listener> listeners;
};

SongKeyState& state()
{
    static SongKeyState s;
    return s;
}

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
    return formatMusicalKey(MusicalKey { ((root % 12) + 12) % 12, scale >= 1 && scale <= 12 ? scale : 0 }, false);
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
    // C++ keeps the sign in %, hence the second step: -1 gives -1, then 11, then 11.
    s.root = ((root % 12) + 12) % 12;
    s.scale = scale >= 1 && scale <= 12 ? scale : 0;
    const std::uint32_t mask = midifx::scaleMaskForNumber(s.scale);
    // The GUI thread is the only writer: the counter in the high half goes up by one.
    std::atomic<std::uint32_t>& word = mvphost::publishedProjectKey();
    const std::uint32_t old = word.load(std::memory_order_relaxed);
    // Adding 0x10000 touches only the counter half, which wraps to 0 after 0xFFFF. Root 2 goes in
    // as 0x2000.
    word.store(((old & 0xFFFF0000u) | mask | (std::uint32_t(s.root) << 12)) + 0x10000u, std::memory_order_release);
    std::vector<Listener> live;
    for (const Listener& l : s.listeners)
        if (l.guard)
            live.push_back(l);
    // The loop below runs over the copy, so a callback may add or remove listeners without
    // upsetting it.
    s.listeners = live;
    for (const Listener& l : live)
        if (l.changed)
            l.changed();
}

MusicalKey publishedSongKey()
{
    const std::uint32_t word = mvphost::publishedProjectKey().load(std::memory_order_acquire);
    const int row = midifx::scaleIndexForMask(int(word & 0xFFFu));
    return MusicalKey { int((word >> 12) & 0xFu), row > 0 ? row : 0 };
}

int addSongKeyListener(QObject* guard, std::function<void()> changed)
{
    SongKeyState& s = state();
    const int id = s.nextId++;
    s.listeners.push_back({ id, QPointer<QObject>(guard), std::move(changed) });
    return id;
}

void removeSongKeyListener(int id)
{
    auto& list = state().listeners;
    std::erase_if(list, [id](const Listener& l) { return l.id == id; });
}
