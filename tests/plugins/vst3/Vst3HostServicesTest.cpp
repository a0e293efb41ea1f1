// The fault guard and fault lists, the host context and its service objects, the
// process containers and the MVV3 state blob.

#include "plugins/vst3/PluginFaults.h"
#include "plugins/vst3/Vst3HostContext.h"
#include "interchange/presets/Vst3StateBlob.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vst3host;

namespace {

// Ignores its argument, so callers can pass null, and faults on a plain memory store: the case the
// guard reports as 0xC0000005.
void writeNull(void*)
{
    // volatile obliges the compiler to keep the store; without it the null write could be dropped
    // and nothing would fault.
    volatile int* p = nullptr;
    *p = 1;
}

// The second way a plug-in can fail: a C++ exception, which the guard must stop from unwinding
// into the caller and report as 0xE06D7363.
void throwOwn(void*)
{
    throw std::runtime_error("plug-in's own exception");
}

// Shows that the guard hands its context pointer on to the callee; it must point to a bool that
// outlives the call.
void setFlag(void* p)
{
    *static_cast<bool*>(p) = true;
}

} // namespace

TEST(PluginFaults, GuardTurnsAccessViolationsAndExceptionsIntoCodes)
{
    // Starts at 1 so that the zero expected after the good call can only have been written by the
    // guard.
    std::uint32_t code = 1;
    bool ran = false;
    EXPECT_TRUE(callPluginGuarded(setFlag, &ran, &code));
    EXPECT_TRUE(ran);
    EXPECT_EQ(0u, code);

    EXPECT_FALSE(callPluginGuarded(writeNull, nullptr, &code));
    EXPECT_EQ(0xC0000005u, code);
    EXPECT_FALSE(callPluginGuarded(throwOwn, nullptr, &code));
    EXPECT_EQ(0xE06D7363u, code);
    // The code pointer is optional: with null the fault is still caught and only the return value
    // tells of it.
    EXPECT_FALSE(callPluginGuarded(writeNull, nullptr, nullptr));
    // The guard records nothing itself.
    EXPECT_EQ(0, pluginFaultCount());
}

TEST(PluginFaults, FaultListKeepsSixtyFourEntriesAndKeepsCounting)
{
    // Fresh: the list is never emptied, and the ids in it would be faulted instances for later tests.
    testsupport::inFreshProcess([] {
        // Ids 1 to 64 fill the list with kinds i % 4, so id 3 has kind 3 and id 64 has kind 0.
        // Kind 0 is therefore a stored kind, while -1 means the id is not listed.
        for (int i = 1; i <= 64; ++i)
            recordPluginFault(i, i % 4);
        // The 65th fault finds the list full: the count rises to 65, but the id is not stored and
        // does not read as faulted.
        recordPluginFault(65, kFaultProcessing);
        EXPECT_EQ(65, pluginFaultCount());
        EXPECT_TRUE(isPluginFaulted(64));
        EXPECT_EQ(0, pluginFaultKind(64));
        EXPECT_EQ(3, pluginFaultKind(3));
        EXPECT_FALSE(isPluginFaulted(65));
        EXPECT_EQ(-1, pluginFaultKind(65));

        // State-read faults are kept apart from the fault list: id 8 is on that list from the loop
        // above and still has no state-read fault.
        recordStateReadFault(7);
        EXPECT_TRUE(hasStateReadFault(7));
        EXPECT_FALSE(hasStateReadFault(8));
    });
}

TEST(PluginFaults, CallStackCountsPastEightLevels)
{
    EXPECT_FALSE(anyPluginCallActive());
    // Ten nested calls: ids 1 to 8 are stored, 9 and 10 only raise the depth. Each leave lowers
    // the depth by one, so two leaves go from 10 to 8 with id 8 still active, and the third
    // removes it.
    for (int id = 1; id <= 10; ++id)
        enterPluginCall(id);
    EXPECT_TRUE(isInPluginCall(8));
    EXPECT_FALSE(isInPluginCall(9)); // deeper levels are counted, not stored
    leavePluginCall();
    leavePluginCall();
    EXPECT_TRUE(isInPluginCall(8));
    leavePluginCall();
    EXPECT_FALSE(isInPluginCall(8));
    // Seven leaves for the seven levels still open; each enter needs its own leave, even those
    // whose id was not stored.
    for (int i = 0; i < 7; ++i)
        leavePluginCall();
    EXPECT_FALSE(anyPluginCallActive());
    EXPECT_FALSE(isInPluginCall(1));
}

TEST(PluginFaults, LastLoadFaultCodeTurnsZeroIntoAccessViolation)
{
    // Holds only as long as nothing earlier in this process has set a load fault code.
    EXPECT_EQ(0u, lastLoadFaultCode());
    // Zero already means that no load has faulted, so a fault reported with code zero has to read
    // back as something else.
    setLastLoadFaultCode(0);
    EXPECT_EQ(0xC0000005u, lastLoadFaultCode());
    setLastLoadFaultCode(0xC0000094u);
    EXPECT_EQ(0xC0000094u, lastLoadFaultCode());
}

TEST(HostContext, NameInstancesAndInterfaces)
{
    // On the heap because the context deletes itself on its last release; a stack object would not
    // survive the end of this test.
    auto* ctx = new MorvellanHostContext;
    EXPECT_EQ(kInvalidArgument, ctx->getName(nullptr));
    String128 name;
    // Filled with x first, so the zeros checked below must come from getName. The name takes 13
    // characters, indexes 0 to 12, and the rest of the 128 is cleared.
    std::fill(std::begin(name), std::end(name), u'x');
    ASSERT_EQ(kResultOk, ctx->getName(name));
    EXPECT_EQ(std::u16string(u"Morvellan DAW"), std::u16string(name));
    for (int i = 13; i < 128; ++i)
        ASSERT_EQ(0, name[i]);

    TUID msg, attr;
    std::memcpy(msg, IMessage_iid.bytes, 16);
    std::memcpy(attr, IAttributeList_iid.bytes, 16);
    // Points at itself just to be non-null, so the null seen after the refused call shows that
    // createInstance cleared it.
    void* obj = &obj;
    // The first id names the class, the second the interface: a message asked for as an attribute
    // list is refused.
    EXPECT_EQ(kResultFalse, ctx->createInstance(msg, attr, &obj));
    EXPECT_EQ(nullptr, obj);
    ASSERT_EQ(kResultOk, ctx->createInstance(msg, msg, &obj));
    auto* m = static_cast<IMessage*>(obj);
    EXPECT_EQ(nullptr, m->getMessageID());
    m->setMessageID("hello");
    EXPECT_STREQ("hello", m->getMessageID());
    EXPECT_NE(nullptr, m->getAttributes());
    // Repeated calls hand out the same list, so attributes set through one pointer are seen
    // through the next.
    EXPECT_EQ(m->getAttributes(), m->getAttributes());
    m->release();

    void* support = nullptr;
    ASSERT_EQ(kResultOk, ctx->queryInterface(IPlugInterfaceSupport_iid.bytes, &support));
    // The support object does not count on the context, which stays at 1, while the handler
    // queried below raises it to 2 and its release brings it back.
    EXPECT_EQ(1, ctx->refCount.load());
    auto* s = static_cast<IPlugInterfaceSupport*>(support);
    EXPECT_EQ(kResultOk, s->isPlugInterfaceSupported(IMidiMapping_iid.bytes));
    EXPECT_EQ(kResultFalse, s->isPlugInterfaceSupported(IPlugView_iid.bytes));

    void* handler = nullptr;
    ASSERT_EQ(kResultOk, ctx->queryInterface(IComponentHandler_iid.bytes, &handler));
    EXPECT_EQ(2, ctx->refCount.load());
    static_cast<IComponentHandler*>(handler)->release();
    // handler still holds the pointer released above; a failed query must overwrite it with null.
    EXPECT_EQ(kNoInterface, ctx->queryInterface(IPlugView_iid.bytes, &handler));
    EXPECT_EQ(nullptr, handler);

    // A release to zero before the owner gave the context up keeps it alive.
    EXPECT_EQ(0u, ctx->release());
    ctx->addRef();
    // This flag decides what reaching zero means. The release above left the object alive for
    // addRef; with the flag set the next one deletes it, so ctx must not be touched afterwards.
    ctx->ownerReleased = true;
    EXPECT_EQ(0u, ctx->release()); // deleted now (the sanitizer run would report a leak otherwise)
}

TEST(HostContext, AttributeListKeepsKindsAndAlwaysTerminatesStrings)
{
    auto* list = new vst3svc::HostAttributeList;
    EXPECT_EQ(kInvalidArgument, list->setInt(nullptr, 1));
    ASSERT_EQ(kResultOk, list->setInt("a", 42));
    double d = 0;
    std::int64_t i = 0;
    // A name holds one value of one kind, with no conversion: 42 stored as an integer cannot be
    // read as a float, and storing 2.5 replaces the integer.
    EXPECT_EQ(kResultFalse, list->getFloat("a", d));
    ASSERT_EQ(kResultOk, list->setFloat("a", 2.5));
    EXPECT_EQ(kResultFalse, list->getInt("a", i));
    EXPECT_EQ(kResultOk, list->getFloat("a", d));
    EXPECT_EQ(2.5, d);

    ASSERT_EQ(kResultOk, list->setString("s", u"abc"));
    char16_t small[2] = {u'x', u'x'};
    // The size is in bytes, not characters: 4 bytes are two char16_t, so "abc" is cut to "a" and
    // its terminator, and the call still succeeds.
    EXPECT_EQ(kResultOk, list->getString("s", small, 4));
    EXPECT_EQ(u'a', small[0]);
    EXPECT_EQ(0, small[1]); // a short buffer still ends with a zero
    char16_t big[8] = {};
    EXPECT_EQ(kResultOk, list->getString("s", big, sizeof big));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(big));
    EXPECT_EQ(kResultFalse, list->getString("missing", big, sizeof big));

    const std::uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(kResultOk, list->setBinary("b", bytes, 3));
    const void* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(kResultOk, list->getBinary("b", data, size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0, std::memcmp(data, bytes, 3));
    // A value of another kind fails and resets both outputs, which still held the pointer and size
    // 3 from the read before.
    EXPECT_EQ(kResultFalse, list->getBinary("s", data, size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
    list->release();
}

TEST(HostContext, ContextMenuRemovesOnlyTheMatchingTarget)
{
    struct Target final : IContextMenuTarget
    {
        // Lives on the stack, so release only counts down and deletes nothing; the count shows
        // which references the menu holds.
        int refs = 1;
        int executed = -1;
        tresult queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 addRef() override { return static_cast<uint32>(++refs); }
        uint32 release() override { return static_cast<uint32>(--refs); }
        tresult executeMenuItem(int32 tag) override
        {
            executed = tag;
            return kResultOk;
        }
    } a, b;
    auto* menu = new vst3svc::HostContextMenu(3, 9);
    IContextMenuItem item{};
    item.tag = 5;
    menu->addItem(item, &a);
    EXPECT_EQ(2, a.refs);
    // Same tag but another target: both must match, so the entry stays.
    EXPECT_EQ(kResultFalse, menu->removeItem(item, &b));
    EXPECT_EQ(1, menu->getItemCount());

    // The handler captures nothing, so what it sees is passed out through statics: the 3 and 9
    // given to the menu's constructor.
    static std::int32_t seenId = 0, seenParam = 0;
    setParameterMenuHandler([](std::int32_t id, std::uint32_t param, const PopupMenuItem*, std::int32_t n) {
        seenId = id;
        seenParam = static_cast<std::int32_t>(param);
        // The answer is the index of the chosen entry. With one entry n - 1 is 0, and popup then
        // runs its target with tag 5.
        return n - 1;
    });
    EXPECT_EQ(kResultOk, menu->popup(0, 0));
    EXPECT_EQ(3, seenId);
    EXPECT_EQ(9, seenParam);
    EXPECT_EQ(5, a.executed);
    // The handler is shared by later menus, so it has to be cleared; without one, popup reports
    // kResultFalse.
    setParameterMenuHandler(nullptr);
    EXPECT_EQ(kResultFalse, menu->popup(0, 0));

    EXPECT_EQ(kResultOk, menu->removeItem(item, &a));
    EXPECT_EQ(1, a.refs);
    menu->release();
}

TEST(HostContext, MemoryStreamGrowsWithZerosPastTheEnd)
{
    InProcMemoryStream s;
    std::int64_t pos = 0;
    // Seeking past the end is allowed and does not grow the data; the later write of 4 bytes at 10
    // makes it 14 long, with a zero-filled gap.
    ASSERT_EQ(kResultOk, s.seek(10, IBStream::kIBSeekSet, &pos));
    EXPECT_EQ(10, pos);
    std::uint8_t four[4] = {9, 9, 9, 9};
    std::int32_t written = 0;
    ASSERT_EQ(kResultOk, s.write(four, 4, &written));
    ASSERT_EQ(14u, s.data.size());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, s.data[static_cast<std::size_t>(i)]);
    EXPECT_EQ(kInvalidArgument, s.seek(-1, IBStream::kIBSeekSet, nullptr));
    EXPECT_EQ(kInvalidArgument, s.seek(0, 7, nullptr));
    // Two back from 14 is 12, so a read of 8 gets 2 bytes. A read at the end also succeeds, with a
    // count of 0, so callers must look at the count.
    ASSERT_EQ(kResultOk, s.seek(-2, IBStream::kIBSeekEnd, nullptr));
    std::uint8_t out[8] = {};
    std::int32_t read = 0;
    ASSERT_EQ(kResultOk, s.read(out, 8, &read));
    EXPECT_EQ(2, read);
    ASSERT_EQ(kResultOk, s.read(out, 8, &read));
    EXPECT_EQ(0, read);
    EXPECT_EQ(kInvalidArgument, s.read(nullptr, 1, &read));
}

TEST(HostContext, ProcessContainersDropWhatDoesNotFit)
{
    auto list = std::make_unique<MorvellanEventList>();
    // The counter is shared and other tests raise it too, so only the difference is compared.
    const std::uint64_t dropped = droppedEventCount().load();
    Event e{};
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(kResultOk, list->addEvent(e));
    // A full list still answers kResultOk; the drop shows only in the counter.
    EXPECT_EQ(kResultOk, list->addEvent(e));
    EXPECT_EQ(512, list->getEventCount());
    EXPECT_EQ(dropped + 1, droppedEventCount().load());
    EXPECT_EQ(kResultFalse, list->getEvent(512, e));

    auto changes = std::make_unique<MorvellanParamChanges>();
    std::int32_t index = -1;
    for (std::uint32_t id = 0; id < 32; ++id)
        ASSERT_NE(nullptr, changes->addParameterData(id, index));
    EXPECT_EQ(changes->getParameterData(3), changes->addParameterData(3u, index));
    EXPECT_EQ(3, index);
    // With 32 queues in use a new id gets null, while an id already present still finds its queue.
    // The index is 0 here, a valid index, so callers have to test the pointer.
    EXPECT_EQ(nullptr, changes->addParameterData(99u, index));
    EXPECT_EQ(0, index);

    IParamValueQueue* q = changes->getParameterData(0);
    // 33 points for 32 places: the last add leaves index at 32, one past the last readable point,
    // 31.
    for (int i = 0; i < 33; ++i)
        q->addPoint(i, i / 100.0, index);
    EXPECT_EQ(32, index);
    EXPECT_EQ(32, q->getPointCount());
    std::int32_t offset = 0;
    double value = 0;
    EXPECT_EQ(kInvalidArgument, q->getPoint(32, offset, value));
}

TEST(HostContext, Utf16TitlesJoinPairsAndDropLoneSurrogates)
{
    // 0xD83D and 0xDE00 form one pair, U+1F600, which takes four bytes in UTF-8. The 0xDC00 after
    // it has no first half and vanishes without a replacement character.
    const char16_t text[] = {u'A', 0xD83D, 0xDE00, 0xDC00, u'B', 0};
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // last escape.
    EXPECT_EQ(std::string("A\xF0\x9F\x98\x80" "B"), utf16ToUtf8(text));
}

TEST(StateBlob, PackAndUnpackRoundTripAndForeignBlobsAreComponentState)
{
    const std::vector<std::uint8_t> comp = {1, 2, 3};
    const std::vector<std::uint8_t> ctrl = {4, 5};
    // The leftover 7 shows that packState replaces the contents: 24 header bytes + 3 + 2 = 29, not
    // 30.
    std::vector<std::uint8_t> blob = {7};
    packState(comp, ctrl, blob);
    ASSERT_EQ(29u, blob.size());
    // The header is four letters, a 4-byte 1, then the two lengths as 8-byte little-endian
    // numbers, 3 and 2.
    EXPECT_EQ(0, std::memcmp(blob.data(), "MVV3\x01\0\0\0\x03\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0", 24));

    const std::uint8_t *a = nullptr, *b = nullptr;
    std::size_t na = 0, nb = 0;
    ASSERT_TRUE(vst3state::unpack(blob.data(), blob.size(), a, na, b, nb));
    EXPECT_EQ(comp, std::vector<std::uint8_t>(a, a + na));
    EXPECT_EQ(ctrl, std::vector<std::uint8_t>(b, b + nb));

    // A length field that does not add up makes the whole blob component state.
    blob[8] = 0xFF;
    // Byte 8 is the low byte of the first length, so 3 became 255 and 24 + 255 + 2 no longer
    // equals 29. That is not an error: unpack succeeds, with a covering the header as well.
    ASSERT_TRUE(vst3state::unpack(blob.data(), blob.size(), a, na, b, nb));
    EXPECT_EQ(blob.data(), a);
    EXPECT_EQ(blob.size(), na);
    EXPECT_EQ(0u, nb);
    // Lengths near 2^64 must not wrap into a match.
    std::vector<std::uint8_t> evil;
    packState({}, {}, evil);
    // Sets both lengths to 2^64 - 1; the blob must again come back whole, all 24 bytes of it.
    for (int i = 8; i < 24; ++i)
        evil[static_cast<std::size_t>(i)] = 0xFF;
    ASSERT_TRUE(vst3state::unpack(evil.data(), evil.size(), a, na, b, nb));
    EXPECT_EQ(24u, na);

    // Having no bytes at all, by a null pointer or by size zero, is what makes unpack fail.
    EXPECT_FALSE(vst3state::unpack(nullptr, 5, a, na, b, nb));
    EXPECT_FALSE(vst3state::unpack(blob.data(), 0, a, na, b, nb));
}
