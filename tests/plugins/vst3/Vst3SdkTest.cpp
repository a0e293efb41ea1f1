// Our own VST3 declarations against the travesty headers of Debian's dpf-source.

#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/unit.h"
#include "travesty/view.h"

using namespace vst3sdk;

// Each row's 16 bytes are compared in memory order, so an id with the right digits but its groups
// stored in the other platform's byte order fails too. Nothing finds new interfaces by itself: one
// that is added to our headers is checked only once it has a row here.
TEST(Vst3Sdk, InterfaceIdsMatchTheLinuxByteOrderOfTravesty)
{
    struct Row
    {
        const char* name;
        const Uid& ours;
        // v3_tuid is a plain array, which cannot be initialised from another array, so the row
        // binds a reference to it.
        const v3_tuid& theirs;
    };
    const Row rows[] = {
        {"FUnknown", FUnknown_iid, v3_funknown_iid},
        {"IPluginBase", IPluginBase_iid, v3_plugin_base_iid},
        {"IPluginFactory", IPluginFactory_iid, v3_plugin_factory_iid},
        {"IPluginFactory2", IPluginFactory2_iid, v3_plugin_factory_2_iid},
        {"IComponent", IComponent_iid, v3_component_iid},
        {"IAudioProcessor", IAudioProcessor_iid, v3_audio_processor_iid},
        {"IEditController", IEditController_iid, v3_edit_controller_iid},
        {"IMidiMapping", IMidiMapping_iid, v3_midi_mapping_iid},
        {"IConnectionPoint", IConnectionPoint_iid, v3_connection_point_iid},
        {"IPlugView", IPlugView_iid, v3_plugin_view_iid},
        {"IPlugFrame", IPlugFrame_iid, v3_plugin_frame_iid},
        {"IUnitInfo", IUnitInfo_iid, v3_unit_information_iid},
        {"IProcessContextRequirements", IProcessContextRequirements_iid, v3_process_context_requirements_iid},
        {"IHostApplication", IHostApplication_iid, v3_host_application_iid},
        {"IComponentHandler", IComponentHandler_iid, v3_component_handler_iid},
        {"IComponentHandler2", IComponentHandler2_iid, v3_component_handler2_iid},
        {"IMessage", IMessage_iid, v3_message_iid},
        {"IAttributeList", IAttributeList_iid, v3_attribute_list_iid},
        {"IBStream", IBStream_iid, v3_bstream_iid},
        {"IEventList", IEventList_iid, v3_event_list_iid},
        {"IParameterChanges", IParameterChanges_iid, v3_param_changes_iid},
        {"IParamValueQueue", IParamValueQueue_iid, v3_param_value_queue_iid},
    };
    // EXPECT keeps the loop going after a mismatch, and the streamed name tells which interface
    // failed.
    for (const Row& r : rows)
        EXPECT_EQ(0, std::memcmp(r.ours.bytes, r.theirs, 16)) << r.name;
}

TEST(Vst3Sdk, ResultCodesAndRecordLayoutsMatchTheLinuxAbi)
{
    // Results cross the plug-in boundary as bare integers, so a wrong value would still compile
    // and would only show as a misread answer at run time.
    EXPECT_EQ(kNoInterface, V3_NO_INTERFACE);
    EXPECT_EQ(kResultOk, V3_OK);
    EXPECT_EQ(kResultFalse, V3_FALSE);
    EXPECT_EQ(kInvalidArgument, V3_INVALID_ARG);
    EXPECT_EQ(kNotImplemented, V3_NOT_IMPLEMENTED);
    EXPECT_EQ(kInternalError, V3_INTERNAL_ERR);
    EXPECT_EQ(kNotInitialized, V3_NOT_INITIALIZED);
    EXPECT_EQ(kOutOfMemory, V3_NOMEM);

    // Host and plug-in fill and read these records in each other's memory. Equal sizes catch a
    // missing member or different padding, but not two members of equal size that traded places,
    // so some records get offset checks as well.
    EXPECT_EQ(sizeof(PClassInfo), sizeof(v3_class_info));
    EXPECT_EQ(sizeof(PClassInfo2), sizeof(v3_class_info_2));
    EXPECT_EQ(sizeof(PFactoryInfo), sizeof(v3_factory_info));
    EXPECT_EQ(sizeof(BusInfo), sizeof(v3_bus_info));
    EXPECT_EQ(sizeof(ParameterInfo), sizeof(v3_param_info));
    // A matching offset shows that everything declared before this member takes up the same room
    // on both sides.
    EXPECT_EQ(offsetof(ParameterInfo, defaultNormalizedValue), offsetof(v3_param_info, default_normalised_value));
    EXPECT_EQ(sizeof(ProcessSetup), sizeof(v3_process_setup));
    EXPECT_EQ(sizeof(AudioBusBuffers), sizeof(v3_audio_bus_buffers));
    EXPECT_EQ(sizeof(ProcessData), sizeof(v3_process_data));
    EXPECT_EQ(offsetof(ProcessData, processContext), offsetof(v3_process_data, ctx));
    EXPECT_EQ(sizeof(ProcessContext), sizeof(v3_process_context));
    EXPECT_EQ(offsetof(ProcessContext, tempo), offsetof(v3_process_context, bpm));
    EXPECT_EQ(offsetof(ProcessContext, samplesToNextClock), offsetof(v3_process_context, samples_to_next_clock));
    EXPECT_EQ(sizeof(Event), sizeof(v3_event));
    // This is where the payload begins, after the header fields that every kind of event shares.
    EXPECT_EQ(offsetof(Event, noteOn), offsetof(v3_event, note_on));
    // The payload's start plus the member's place inside it gives the distance from the start of
    // the whole event, which is what the other side reads from.
    EXPECT_EQ(offsetof(Event, noteOn) + offsetof(NoteOnEvent, velocity),
              offsetof(v3_event, note_on) + offsetof(v3_event_note_on, velocity));
    EXPECT_EQ(offsetof(Event, noteOff) + offsetof(NoteOffEvent, noteId),
              offsetof(v3_event, note_off) + offsetof(v3_event_note_off, note_id));
    EXPECT_EQ(sizeof(ViewRect), sizeof(v3_view_rect));
}

TEST(Vst3Sdk, VtableSlotsFollowDeclarationOrder)
{
    // The slot of a method is its index in the C vtable of travesty after FUnknown's three.
    struct Probe final : IAudioProcessor
    {
        // Each override returns 100 plus its expected slot, from 100 for queryInterface to 110 for
        // getTailSamples, so a returned number names the slot that was reached. The order is set
        // by the interface declarations, not by the order of these overrides.
        tresult queryInterface(const TUID, void**) override { return 100; }
        uint32 addRef() override { return 101; }
        uint32 release() override { return 102; }
        tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return 103; }
        tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return 104; }
        tresult canProcessSampleSize(int32) override { return 105; }
        uint32 getLatencySamples() override { return 106; }
        tresult setupProcessing(ProcessSetup&) override { return 107; }
        tresult setProcessing(TBool) override { return 108; }
        tresult process(ProcessData&) override { return 109; }
        uint32 getTailSamples() override { return 110; }
    } probe;
    // Call through the C view of the same object, as a plug-in built with travesty would.
    struct CView
    {
        const v3_funknown* unknown; // first three slots
    };
    // Under the C++ ABI used on Linux the object's first word points to its vtable, whose entry 0
    // is the first virtual method. A virtual destructor declared in an interface would take up
    // slots too and shift the methods after it.
    void** vtable = *reinterpret_cast<void***>(&probe);
    using ProcessFn = v3_result (*)(void*, v3_process_data*);
    using LatencyFn = uint32_t (*)(void*);
    // The travesty struct is a row of function pointers, so offset divided by pointer size is an
    // index. process has index 6, and 3 + 6 = 9 is the override that returns 109.
    const std::size_t processSlot = 3 + offsetof(v3_audio_processor, process) / sizeof(void*);
    // Index 3 here, so slot 6 and the answer 106.
    const std::size_t latencySlot = 3 + offsetof(v3_audio_processor, get_latency_samples) / sizeof(void*);
    // The object goes in explicitly as the first argument, where a C++ call passes this. Null data
    // does no harm because Probe::process never touches its argument.
    EXPECT_EQ(109, reinterpret_cast<ProcessFn>(vtable[processSlot])(&probe, nullptr));
    EXPECT_EQ(106u, reinterpret_cast<LatencyFn>(vtable[latencySlot])(&probe));
    (void)sizeof(CView);
}
