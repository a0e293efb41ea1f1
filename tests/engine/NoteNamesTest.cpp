// An instrument's named notes through the engine: the back end's answer comes
// back bounded, terminated and with out-of-range keys and empty names left out.
#include "engine/instances/NoteNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Registers a fake note-name source for the CLAP back end and checks how pluginNoteNames cleans up
// its answer. The source, tell, fills the whole capacity with good and deliberately bad rows, then
// claims whatever count the test put in Told. The engine has to limit that count, drop bad rows,
// close the gaps and end each name within its bytes. Told also records how often and for which id
// the source was called, which shows when the engine never asked.
struct Told {
    int count = 0;                 // what the source claims to have written
    int asked = 0;
    engine::PluginId lastId = 0;
};

int tell(void* user, engine::PluginId id, std::int32_t* notes, char* names, int nameBytes, std::uint32_t* colours,
         int capacity)
{
    auto* told = static_cast<Told*>(user);
    ++told->asked;
    told->lastId = id;
    const auto put = [&](int i, int key, const std::string& name, std::uint32_t colour) {
        notes[i] = key;
        // Writes no terminator, even for short names. "Kick" can read back right, and the empty
        // name be seen as empty, only if the buffer handed in was zeroed first.
        std::memcpy(names + std::size_t(i) * std::size_t(nameBytes), name.data(),
                    std::min(name.size(), std::size_t(nameBytes)));
        colours[i] = colour;
    };
    put(0, 36, "Kick", 0xFF112233u);
    put(1, 38, std::string(std::size_t(nameBytes), 'S'), 0); // fills its bytes with no terminator
    put(2, 200, "Out of range", 0);
    put(3, -1, "Below range", 0);
    put(4, 42, "", 0);
    // Fills up to the capacity whatever count is claimed, so each row the engine may read holds
    // known data.
    for (int i = 5; i < capacity; ++i)
        put(i, 60, "Tom", 0);
    return told->count;
}

class NoteNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.user = &told;
        source.names = &tell;
        engine::setNoteNameSource(engine::BackendKind::Clap, &source);
    }
    // The registered source and its user pointer live in this fixture, so they must be withdrawn
    // before it is destroyed.
    void TearDown() override { engine::setNoteNameSource(engine::BackendKind::Clap, nullptr); }

    int ask(engine::PluginId id)
    {
        // Non-zero filler, so a name returned without a terminator would run on and fail the
        // comparison.
        std::memset(names, 0x7f, sizeof names);
        return engine::pluginNoteNames(id, notes, names, colours);
    }

    Told told;
    engine::NoteNameSource source;
    std::int32_t notes[engine::kNoteNameCapacity] = {};
    char names[engine::kNoteNameCapacity * engine::kNoteNameBytes] = {};
    std::uint32_t colours[engine::kNoteNameCapacity] = {};
};

TEST_F(NoteNames, TheAnswerIsBoundedTerminatedAndChecked)
{
    // Covers rows 0 to 5. Rows 2, 3 and 4 are dropped, so Kick, the S row and the first Tom
    // remain, moved up to 0, 1 and 2.
    told.count = 6;
    ASSERT_EQ(ask(810001), 3);
    EXPECT_EQ(told.lastId, 810001);
    EXPECT_EQ(notes[0], 36);
    EXPECT_STREQ(names, "Kick");
    EXPECT_EQ(colours[0], 0x112233u) << "an RGB colour";
    EXPECT_EQ(notes[1], 38);
    // A name that fills its bytes loses its last character to the terminator.
    EXPECT_EQ(std::string(names + engine::kNoteNameBytes), std::string(engine::kNoteNameBytes - 1, 'S'));
    EXPECT_EQ(colours[1], 0u);
    EXPECT_EQ(notes[2], 60) << "keys outside 0..127 and empty names are left out";

    // A count beyond what the source may write, or below 0.
    told.count = 100000;
    // The claim is cut to the capacity first, then the three bad rows go.
    EXPECT_EQ(ask(810001), engine::kNoteNameCapacity - 3);
    told.count = -5;
    EXPECT_EQ(ask(810001), 0);
}

TEST_F(NoteNames, OnlyTheIdsBackEndIsAskedAndOnlyForAnInstance)
{
    told.count = 1;
    const struct {
        engine::PluginId id;
        bool asked;
    } cases[] = {
        { 810001, true },   // CLAP
        { 900001, false },  // in-house: no source registered here
        { 0, false },
        { -3, false },
        { 750000, false },  // reserved
        { engine::kPadSamplerTarget, false },
    };
    for (const auto& c : cases) {
        told.asked = 0;
        EXPECT_EQ(ask(c.id), c.asked ? 1 : 0) << c.id;
        // A result of 0 alone could also come from filtering; the call counter shows that the
        // source was not asked at all.
        EXPECT_EQ(told.asked, c.asked ? 1 : 0) << c.id;
    }
}

} // namespace
