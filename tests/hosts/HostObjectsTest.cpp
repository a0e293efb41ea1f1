// Host-side VST3 objects of the host program.

#include "hosts/vst3/HostObjects.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvellan::vst3host;

// Calls the host-side VST3 objects directly, as a plug-in would, with no plug-in loaded. The tests
// pin down result codes, what happens to out parameters on failure, and the limits of the
// fixed-size lists. Objects made on the heap are reference counted and end with release(), while
// the others live on the stack of their test.
TEST(HostObjects, HostApplicationNamesItselfAndMakesOnlyMatchingObjects)
{
    HostApplication app;
    String128 name {};
    ASSERT_EQ(kResultOk, app.getName(name));
    EXPECT_EQ(std::u16string(u"Morvellan"), std::u16string(name));

    // Starts as a non-null value, so the null check below proves that a failed call clears it.
    void* obj = reinterpret_cast<void*>(1);
    TUID cid, iid;
    std::memcpy(cid, IMessage_iid.bytes, 16);
    std::memcpy(iid, IAttributeList_iid.bytes, 16);
    // Both ids are known interfaces, but a message class cannot be asked for as an attribute list.
    EXPECT_EQ(kResultFalse, app.createInstance(cid, iid, &obj));
    EXPECT_EQ(nullptr, obj);
    std::memcpy(iid, IMessage_iid.bytes, 16);
    ASSERT_EQ(kResultOk, app.createInstance(cid, iid, &obj));
    auto* msg = static_cast<IMessage*>(obj);
    msg->setMessageID("hello");
    EXPECT_STREQ("hello", msg->getMessageID());
    ASSERT_NE(nullptr, msg->getAttributes());
    // Zero means the caller held the last reference, so msg must not be used after this line.
    EXPECT_EQ(0u, msg->release());
    EXPECT_EQ(kInvalidArgument, app.createInstance(cid, iid, nullptr));

    void* support = nullptr;
    ASSERT_EQ(kResultOk, app.queryInterface(IPlugInterfaceSupport_iid.bytes, &support));
    auto* s = static_cast<IPlugInterfaceSupport*>(support);
    EXPECT_EQ(kResultOk, s->isPlugInterfaceSupported(IMidiMapping_iid.bytes));
    EXPECT_EQ(kResultFalse, s->isPlugInterfaceSupported(IPlugView_iid.bytes));
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(kNoInterface, app.queryInterface(IPlugView_iid.bytes, &none));
    EXPECT_EQ(nullptr, none);
}

TEST(HostObjects, MemoryStreamGrowsWithZerosAndRefusesNegativeSeeks)
{
    MemoryStream s;
    // Seeking past the end is allowed. The gap is filled by the next write: 10 zeros plus 3 bytes
    // make 13.
    ASSERT_EQ(kResultOk, s.seek(10, IBStream::kIBSeekSet, nullptr));
    char data[3] = {'a', 'b', 'c'};
    int32 written = 0;
    ASSERT_EQ(kResultOk, s.write(data, 3, &written));
    ASSERT_EQ(13u, s.bytes.size());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, s.bytes[i]);
    EXPECT_EQ('c', s.bytes[12]);
    EXPECT_EQ(kInvalidArgument, s.seek(-1, IBStream::kIBSeekSet, nullptr));
    // The refused seek left the position where the write ended, at 13.
    int64 pos = 0;
    s.tell(&pos);
    EXPECT_EQ(13, pos);
    // 7 is none of the three seek modes.
    EXPECT_EQ(kInvalidArgument, s.seek(0, 7, nullptr));
    s.seek(11, IBStream::kIBSeekSet, nullptr);
    char out[8] = {};
    int32 got = 0;
    // From 11 to the end at 13 there are 2 bytes. A short read is still a success, and the count
    // tells how much arrived.
    ASSERT_EQ(kResultOk, s.read(out, 8, &got));
    EXPECT_EQ(2, got);
    s.seek(100, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(kResultOk, s.read(out, 8, &got));
    EXPECT_EQ(0, got);
    EXPECT_EQ(kInvalidArgument, s.read(nullptr, 1, &got));
}

TEST(HostObjects, FixedListsAnswerOutOfMemoryWhenFull)
{
    EventList events;
    Event e {};
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(kResultOk, events.addEvent(e));
    EXPECT_EQ(kOutOfMemory, events.addEvent(e));
    EXPECT_EQ(kInvalidArgument, events.getEvent(256, e));

    ParameterChanges changes;
    int32 index = -1;
    for (ParamID id = 0; id < 64; ++id)
        ASSERT_NE(nullptr, changes.addParameterData(id, index));
    EXPECT_EQ(nullptr, changes.addParameterData(64, index));
    EXPECT_EQ(0, index);
    // An id that is already present gets its existing queue even though the list is full. Ids were
    // added in order from 0, so id 5 sits at index 5.
    IParamValueQueue* q = changes.addParameterData(5, index);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(5, index);
    int32 pointIndex = 0;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(kResultOk, q->addPoint(i, 0.5, pointIndex));
    EXPECT_EQ(kOutOfMemory, q->addPoint(64, 0.5, pointIndex));
    EXPECT_EQ(nullptr, changes.getParameterData(64));
}

TEST(HostObjects, AttributeListKeepsKindsApartAndAlwaysTerminatesStrings)
{
    auto* list = new HostAttributeList();
    EXPECT_EQ(kResultOk, list->setInt("a", 1));
    double f = 0;
    EXPECT_EQ(kResultFalse, list->getFloat("a", f));
    int64 i = 0;
    EXPECT_EQ(kResultOk, list->getInt("a", i));
    EXPECT_EQ(1, i);
    EXPECT_EQ(kInvalidArgument, list->setInt(nullptr, 1));

    ASSERT_EQ(kResultOk, list->setString("s", u"abc"));
    TChar small[2] = {'x', 'x'};
    // The size is in bytes, not characters: 4 bytes hold two 16-bit characters, one letter and the
    // terminator.
    ASSERT_EQ(kResultOk, list->getString("s", small, 4));
    // A destination too small for the text still ends with a terminator.
    EXPECT_EQ(u'a', small[0]);
    EXPECT_EQ(0, small[1]);
    TChar big[8] = {};
    ASSERT_EQ(kResultOk, list->getString("s", big, sizeof big));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(big));

    const char bytes[3] = {1, 2, 3};
    list->setBinary("b", bytes, 3);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(kResultOk, list->getBinary("b", data, size));
    EXPECT_EQ(3u, size);
    // The key exists but holds an integer. The failed call also clears the pointer left by the
    // call before.
    EXPECT_EQ(kResultFalse, list->getBinary("a", data, size));
    EXPECT_EQ(nullptr, data);
    list->release();
}
