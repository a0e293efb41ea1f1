// The in-house interface's tables of virtual operations keep their slot order.
#include "mvp/MvpInterface.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvellan::mvp;

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its slot in the table.
template <typename F>
long slotOf(F member)
{
    // Mirrors the two words of a member pointer: the slot code and an adjustment to `this`, which
    // is not needed here. The bytes are copied because a member pointer cannot be cast to an
    // integer.
    struct Raw {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    // Stops the build where member pointers have another size and this reading of them could not
    // work.
    static_assert(sizeof(F) == sizeof(Raw));
    std::memcpy(&raw, &member, sizeof raw);
    // With 8-byte pointers slot 2 is stored as 17, and (17 - 1) / 8 gives 2 again. This works for
    // virtual functions only; for others the word is a code address.
    return long((raw.ptr - 1) / sizeof(void*));
}

} // namespace

TEST(MvpInterface, PluginSlotsAreInTheirFixedOrder)
{
    // Binaries built separately call these functions by position, so moving, inserting or removing
    // one would make existing callers reach the wrong function.
    EXPECT_EQ(slotOf(&IMorvellanPlugin::getDescriptor), 0);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::getParameterInfo), 1);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::prepare), 2);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::reset), 3);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::process), 4);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::setParameter), 5);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::getParameter), 6);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::getState), 7);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::setState), 8);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::createEditor), 9);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::editorClosed), 10);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::destroy), 11);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::noteOn), 12);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::noteOff), 13);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::allNotesOff), 14);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::pitchBend), 15);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::controlChange), 16);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::sidechainChannel), 17);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::processSidechain), 18);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::latency), 19);
    EXPECT_EQ(slotOf(&IMorvellanPlugin::keyName), 20);
}

TEST(MvpInterface, HostSlotsAreInTheirFixedOrder)
{
    EXPECT_EQ(slotOf(&IMorvellanHost::abiVersion), 0);
    EXPECT_EQ(slotOf(&IMorvellanHost::getTransport), 1);
    EXPECT_EQ(slotOf(&IMorvellanHost::parameterTouched), 2);
    EXPECT_EQ(slotOf(&IMorvellanHost::reserved), 3);
    EXPECT_EQ(slotOf(&IMorvellanHost::accentColour), 4);
}

TEST(MvpInterface, TagsAreReadWithTheFirstCharacterLowest)
{
    EXPECT_EQ(kBootstrapTag, 0x3150564Du);
    // 'M' is 0x4D and lands in the lowest byte, 'E' is 0x45 and lands in the highest. Stored
    // lowest byte first, the number reads "MVDE" in memory.
    EXPECT_EQ(fourCharTag("MVDE"), 0x4544564Du);
}
