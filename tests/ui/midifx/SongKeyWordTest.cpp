// The song key as stored and as published in its one word: mask in bits
// 0-11, root in 12-15 and a counter in 16-31 that every publication raises,
// read whole by another thread while the GUI thread publishes.
#include "ui/shared/SongKey.h"

#include "plugins/mvphost/HostServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::uint32_t word()
{
    return mvphost::publishedProjectKey().load(std::memory_order_acquire);
}

} // namespace

TEST(SongKeyWord, keysAreStoredInRangeAndPublished)
{
    struct Row { int root, scale; std::uint32_t low; int storedRoot, storedScale; const char* name; };
    const Row rows[] = {
        {14, 1, 0x2AB5, 2, 1, "D major"},
        {0, 13, 0x0000, 0, 0, "No key"},
        {0, -1, 0x0000, 0, 0, "No key"},
        {-1, 2, 0xB5AD, 11, 2, "B minor"},
        {9, 12, 0x94E9, 9, 12, "A Blues"},
    };
    for (const Row& r : rows) {
        applyProjectKey(r.root, r.scale);
        EXPECT_EQ(word() & 0xFFFFu, r.low) << r.root << "/" << r.scale;
        EXPECT_EQ(songKeyScale().root, r.storedRoot);
        EXPECT_EQ(songHasKey(), r.storedScale > 0);
        EXPECT_EQ(formatSongKey(), r.name);
        EXPECT_EQ(publishedSongKey(), (MusicalKey {r.storedRoot, r.storedScale}));
    }
    // Plug-ins read "no key" from a mask of 0.
    applyProjectKey(0, 13);
    morvellan::mvp::MvpProjectKey key {};
    EXPECT_EQ(mvphost::hostProjectKey(&key), 0);
    EXPECT_EQ(key.scaleMask, 0);
}

TEST(SongKeyWord, everyPublicationRaisesTheCounterWhileAReaderWatches)
{
    applyProjectKey(4, 1);
    const std::uint32_t before = word() >> 16;
    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    std::atomic<std::uint32_t> lastSeen {before};
    std::thread reader([&] {
        std::uint32_t previous = before;
        while (!done.load(std::memory_order_acquire)) {
            const std::uint32_t w = word();
            // Only whole keys: E major (2741 at root 4) or G minor (1453 at root 7).
            const std::uint32_t low = w & 0xFFFFu;
            if (low != (2741u | 4u << 12) && low != (1453u | 7u << 12))
                torn.fetch_add(1);
            if (((w >> 16) - previous) & 0x8000u) // went backwards
                torn.fetch_add(1);
            previous = w >> 16;
        }
        lastSeen.store(previous);
    });
    for (int i = 0; i < 2000; ++i)
        applyProjectKey(i % 2 ? 4 : 7, i % 2 ? 1 : 2);
    applyProjectKey(4, 1);
    applyProjectKey(4, 1); // the same key twice still counts twice
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(((word() >> 16) - before) & 0xFFFFu, 2002u);
    const std::uint32_t c = word() >> 16;
    applyProjectKey(4, 1);
    applyProjectKey(4, 1);
    EXPECT_EQ(((word() >> 16) - c) & 0xFFFFu, 2u);
}
