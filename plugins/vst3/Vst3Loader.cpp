// Loading an in-process VST3 instance: module, class walk, controller, buses,
// processing set-up and the new record. Every call into the plug-in is guarded; a
// fault ends the load with -9 and abandons the module.

#include "plugins/vst3/InProcHost.h"

#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/Vst3Logs.h"
#include "plugins/vst3/Vst3Module.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vst3host {

namespace {

// Highest id handed out here. The check in loadInProcess runs before an id is taken, so 99999 is
// still granted and a next id of 100000 ends the load with -10.
constexpr std::int32_t kLastInProcessId = 99999;

// Upper-case digits without prefix or padding, so 255 gives "FF". A 32-bit value needs at most
// eight digits, which fit the buffer with room to spare.
std::string hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// Taken from the steady clock, so a change of the system time cannot shift the stored activation
// time.
std::int64_t steadyNowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

/** Guarded calls of one load; the first fault is kept and ends the load. */
struct LoadGuard
{
    // Meaningful only while faulted is set; a code of 0 alone does not mean that all went well.
    std::uint32_t code = 0;
    bool faulted = false;

    // Returns whether f ran to its end, which says nothing about the plug-in's own result; that
    // comes back through a variable f captures. After a fault f is not run at all, so calls can
    // follow each other untested, but the captured variables then keep their earlier values.
    template <class F>
    bool operator()(F&& f)
    {
        if (faulted)
            return false;
        std::uint32_t c = 0;
        if (!callPluginGuardedFn(std::forward<F>(f), &c)) {
            faulted = true;
            code = c;
            return false;
        }
        return true;
    }
};

// Filled inside one guarded call and copied into the record later. Parameter id 0 can be a real
// id, so the bool members, not the ids, tell whether an assignment exists.
struct ControllerResult
{
    IEditController* controller = nullptr;
    // True only when the factory made the controller as an object of its own; false when the
    // component itself answers as controller.
    bool separate = false;
    std::uint32_t pitchBendParam = 0;
    bool hasPitchBendParam = false;
    // Indexed by controller number 0 to 127, as answered for bus 0, channel 0.
    std::uint32_t ccParams[128] = {};
    bool ccMapped[128] = {};
    // First index is the MIDI channel, second the position in channelControllers below, so [3][1]
    // is aftertouch on the fourth channel.
    std::uint32_t channelParams[16][7] = {};
    bool channelMapped[16][7] = {};
};

// Creates or finds the edit controller, connects and synchronises it, installs the
// component handler and reads the MIDI mapping. Runs inside one guarded call.
void connectControllerBody(IPluginFactory* factory, IComponent* component, MorvellanHostContext* ctx,
                           ControllerResult& out)
{
    IEditController* controller = nullptr;
    // A component that is its own controller answers here. The query hands over a reference, just
    // as createInstance does further down, so both ways leave one controller reference to keep.
    if (component->queryInterface(IEditController_iid.bytes, reinterpret_cast<void**>(&controller)) != kResultOk)
        controller = nullptr;
    if (controller == nullptr) {
        TUID cid = {};
        if (component->getControllerClassId(cid) == kResultOk) {
            void* obj = nullptr;
            if (factory->createInstance(cid, IEditController_iid.bytes, &obj) == kResultOk && obj != nullptr) {
                auto* c = static_cast<IEditController*>(obj);
                // A separate controller needs its own initialize, with the same host context as
                // the component. If it refuses, it is released and the load goes on without a
                // controller.
                if (c->initialize(ctx->unknown()) != kResultOk) {
                    c->release();
                } else {
                    IConnectionPoint* a = nullptr;
                    IConnectionPoint* b = nullptr;
                    if (component->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&a))
                            == kResultOk
                        && a != nullptr)
                        c->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&b));
                    // Messages between the two halves travel through these interfaces, and each
                    // side has to be told of the other. With only one side offering the interface
                    // neither is connected.
                    if (a != nullptr && b != nullptr) {
                        a->connect(b);
                        b->connect(a);
                    }
                    // The queries added references that were needed only for connecting; both are
                    // dropped whether or not the connection was made.
                    if (a != nullptr)
                        a->release();
                    if (b != nullptr)
                        b->release();
                    // A fresh controller knows only its defaults, so it is given the component's
                    // current state. Writing leaves the stream position at the end; without the
                    // seek to 0 the controller would find nothing to read.
                    InProcMemoryStream stream;
                    if (component->getState(&stream) == kResultOk) {
                        stream.seek(0, IBStream::kIBSeekSet, nullptr);
                        c->setComponentState(&stream);
                    }
                    controller = c;
                    out.separate = true;
                }
            } else if (obj != nullptr) {
                static_cast<FUnknown*>(obj)->release();
            }
        }
    }
    // Stored even when null: a plug-in without a controller still loads, with no handler installed
    // and nothing mapped.
    out.controller = controller;
    if (controller == nullptr)
        return;
    controller->setComponentHandler(ctx->componentHandler());
    IMidiMapping* mapping = nullptr;
    if (controller->queryInterface(IMidiMapping_iid.bytes, reinterpret_cast<void**>(&mapping)) == kResultOk
        && mapping != nullptr) {
        // Shared by the queries below and read only after kResultOk, so an id left over from an
        // earlier answer is not recorded for a controller that has none.
        ParamID pid = 0;
        if (mapping->getMidiControllerAssignment(0, 0, kPitchBend, pid) == kResultOk) {
            out.pitchBendParam = pid;
            out.hasPitchBendParam = true;
        }
        // Pitch bend lies outside 0 to 127 in the VST3 numbering, which is why it has its own
        // query above.
        for (int cc = 0; cc < 128; ++cc) {
            if (mapping->getMidiControllerAssignment(0, 0, static_cast<CtrlNumber>(cc), pid) == kResultOk) {
                out.ccParams[cc] = pid;
                out.ccMapped[cc] = true;
            }
        }
        // The order fixes the second index of channelParams and channelMapped, and through them of
        // the record's arrays. A change here must be matched by their size and by whoever reads
        // them.
        static const CtrlNumber channelControllers[7] = {kPitchBend, kAfterTouch, 74, 100, 101, 6, 38};
        for (int ch = 0; ch < 16; ++ch) {
            for (int s = 0; s < 7; ++s) {
                if (mapping->getMidiControllerAssignment(0, static_cast<int16>(ch), channelControllers[s], pid) == kResultOk) {
                    out.channelParams[ch][s] = pid;
                    out.channelMapped[ch][s] = true;
                }
            }
        }
        mapping->release();
    }
}

// What busSetupBody learns about the plug-in's buses. The defaults describe a plug-in without any
// bus, and a sidechainBus of -1 means that no side-chain input was found.
struct BusResult
{
    std::int32_t audioIn = 0, audioOut = 0, eventIn = 0;
    std::int32_t mainIn = 0, mainOut = 0;
    std::int32_t sidechainBus = -1, sidechainChannels = 0;
    std::vector<OutputPair> pairs;
    // One entry for each output bus looked at, 0 where the bus information could not be read, so
    // that the index is the bus number.
    std::vector<std::int32_t> outputBusChannels;
};

// Channel count of bus 0 in the given direction. A missing bus, a failed query and a negative
// count all come back as 0, so callers need no error case.
std::int32_t mainChannels(IComponent* c, BusDirection dir)
{
    if (c->getBusCount(kAudio, dir) < 1)
        return 0;
    BusInfo info{};
    if (c->getBusInfo(kAudio, dir, 0, info) != kResultOk || info.channelCount < 0)
        return 0;
    return info.channelCount;
}

// Runs inside one guarded call, before the component is activated. The order matters: arrangements
// are settled first, the bus details are read after that, and the buses are switched on or off
// last.
void busSetupBody(IComponent* c, IAudioProcessor* p, BusResult& out)
{
    out.audioIn = c->getBusCount(kAudio, kInput);
    out.audioOut = c->getBusCount(kAudio, kOutput);
    out.eventIn = c->getBusCount(kEvent, kInput);
    // The counts size the vectors below, where a negative number would turn into a huge size.
    if (out.audioIn < 0)
        out.audioIn = 0;
    if (out.audioOut < 0)
        out.audioOut = 0;
    if (out.eventIn < 0)
        out.eventIn = 0;
    out.mainIn = mainChannels(c, kInput);
    out.mainOut = mainChannels(c, kOutput);

    if (out.audioIn + out.audioOut > 0) {
        std::vector<SpeakerArrangement> ins(static_cast<std::size_t>(out.audioIn), 0);
        std::vector<SpeakerArrangement> outs(static_cast<std::size_t>(out.audioOut), 0);
        // The answer's result is not looked at: an entry the plug-in leaves alone stays 0, which
        // the fallbacks below take as unknown.
        for (std::int32_t i = 0; i < out.audioIn; ++i)
            p->getBusArrangement(kInput, i, ins[static_cast<std::size_t>(i)]);
        for (std::int32_t i = 0; i < out.audioOut; ++i)
            p->getBusArrangement(kOutput, i, outs[static_cast<std::size_t>(i)]);
        // Only the first bus gets a fallback arrangement; further buses are passed back just as
        // reported. A main input of one channel becomes mono, any other unknown main input stereo.
        if (!outs.empty() && outs[0] == 0)
            outs[0] = kStereo;
        if (!ins.empty() && ins[0] == 0)
            ins[0] = out.mainIn == 1 ? kMono : kStereo;
        // A plug-in may refuse or adjust the proposal. The result is not needed, because the
        // channel counts are read afresh afterwards.
        p->setBusArrangements(ins.empty() ? nullptr : ins.data(), out.audioIn, outs.empty() ? nullptr : outs.data(),
                              out.audioOut);
    }

    // Bus 0 is the main input, so the search starts at 1. The first auxiliary input with at least
    // one channel becomes the side-chain and later ones are ignored.
    for (std::int32_t i = 1; i < out.audioIn; ++i) {
        BusInfo info{};
        if (c->getBusInfo(kAudio, kInput, i, info) == kResultOk && info.busType == kAux && info.channelCount >= 1) {
            out.sidechainBus = i;
            out.sidechainChannels = info.channelCount;
            break;
        }
    }

    // At most 16 output buses are described, though out.audioOut keeps the full count and all of
    // them are given an activation state below.
    for (std::int32_t bus = 0; bus < out.audioOut && bus < 16; ++bus) {
        BusInfo info{};
        if (c->getBusInfo(kAudio, kOutput, bus, info) != kResultOk) {
            out.outputBusChannels.push_back(0);
            continue;
        }
        const std::int32_t channels = std::clamp(info.channelCount, 0, 16);
        out.outputBusChannels.push_back(channels);
        std::string label = utf16ToUtf8(info.name, 128);
        // An unnamed second bus (index 1) is shown as "Out 2".
        if (label.empty())
            label = "Out " + std::to_string(bus + 1);
        // The first two channels of bus 0 are left out, as they are the main output. A six-channel
        // bus 0 named "Mix" gives "Mix 3-4" and "Mix 5-6"; a three-channel bus 1 named "Aux" gives
        // "Aux 1-2" and the single "Aux 3". The list stops at 31 pairs over all buses.
        for (std::int32_t first = bus == 0 ? 2 : 0; first < channels && out.pairs.size() < 31; first += 2) {
            OutputPair pair;
            pair.bus = bus;
            pair.firstChannel = first;
            pair.channelCount = std::min(2, channels - first);
            // Such a bus yields just one pair, so its name needs no channel numbers.
            if (channels <= 2)
                pair.label = label;
            else if (pair.channelCount == 1)
                pair.label = label + " " + std::to_string(first + 1);
            else
                pair.label = label + " " + std::to_string(first + 1) + "-" + std::to_string(first + 2);
            out.pairs.push_back(std::move(pair));
        }
    }

    // The first bus of each kind is switched on and the others explicitly off, so side-chain and
    // additional outputs start inactive whatever the plug-in's own default is.
    const std::pair<MediaType, BusDirection> kinds[3] = {{kAudio, kInput}, {kAudio, kOutput}, {kEvent, kInput}};
    const std::int32_t counts[3] = {out.audioIn, out.audioOut, out.eventIn};
    for (int k = 0; k < 3; ++k)
        for (std::int32_t i = 0; i < counts[k]; ++i)
            c->activateBus(kinds[k].first, kinds[k].second, i, i == 0 ? 1 : 0);

    // Read a second time because setBusArrangements may have changed the channel counts since the
    // first reading, which served only to choose the input fallback.
    out.mainIn = mainChannels(c, kInput);
    out.mainOut = mainChannels(c, kOutput);
}

// Off when the variable is unset, empty or begins with 0; "1" and "yes" both turn it on, "01" does
// not.
bool initOnWorkerWanted()
{
    const char* v = std::getenv("MORVELLAN_VST3_INIT_ON_THREAD");
    return v != nullptr && v[0] != 0 && v[0] != '0';
}

} // namespace

// Walks the classes until one can be created and initialised as a component, and leaves it in w
// with its class id. The caller keeps w alive and must not read the results before done is set.
// Nothing found leaves w.component null, which is not a fault.
void initComponentOnWorker(WorkerHandover& w)
{
    // Guarded on this thread too: a fault here must not end the program either.
    std::uint32_t code = 0;
    const bool ok = callPluginGuardedFn(
        [&] {
            const std::int32_t n = w.factory->countClasses();
            for (std::int32_t i = 0; i < n && w.component == nullptr; ++i) {
                PClassInfo info{};
                if (w.factory->getClassInfo(i, &info) != kResultOk)
                    continue;
                void* obj = nullptr;
                if (w.factory->createInstance(info.cid, IComponent_iid.bytes, &obj) != kResultOk || obj == nullptr) {
                    if (obj != nullptr)
                        static_cast<FUnknown*>(obj)->release();
                    continue;
                }
                auto* comp = static_cast<IComponent*>(obj);
                w.initResult = comp->initialize(w.hostContext->unknown());
                // A class that refuses to initialise is let go and the next one is tried; only a
                // successful one ends the loop.
                if (w.initResult != kResultOk) {
                    comp->release();
                    continue;
                }
                w.component = comp;
                // The class walk in loadInProcess uses this id to find the entry that belongs to
                // the finished component.
                std::memcpy(w.classId, info.cid, 16);
            }
        },
        &code);
    if (!ok) {
        w.faulted = true;
        w.faultCode = code;
    }
    // Has to be the last write: the release store makes the fields above visible to the thread
    // that loads done with acquire. It is also reached after a fault, since the waiting loop would
    // otherwise not end.
    w.done.store(1, std::memory_order_release);
}

int loadVst3InProcess(const char* path, int channel)
{
    std::uint8_t classId[16];
    // classId is filled only when this returns true, hence the null pointer in the other case,
    // which lets loadInProcess pick the first usable class.
    const bool hasClassId = engine::takePendingVst3ClassId(classId);
    return loadInProcess(host(), path, channel, engine::sampleRate(), hasClassId ? classId : nullptr);
}

// Returns the new id, or a negative status: -1 for bad arguments or no binary at the path, -6 when
// no class offers an audio processor, -8 while another plug-in call is active, -9 after a fault,
// -10 when the ids are used up, and otherwise the status of openModule. A plug-in that loads but
// refuses its processing set-up still gets an id, with processingReady false.
int loadInProcess(InProcHost& h, const char* path, int channel, double sampleRate, const std::uint8_t* classId)
{
    if (path == nullptr || *path == 0 || channel < -1)
        return -1;
    // Tested before anything is opened, so a refusal leaves nothing to undo.
    if (anyPluginCallActive()) {
        debugLine("DEBUG: VST3 load refused: another plug-in is still being called");
        return -8;
    }
    const std::u16string modulePath = bundleBinaryPath(path);
    if (modulePath.empty())
        return -1;

    // The code is stored first and then read back, so both logs show the value that was actually
    // kept.
    auto reportFault = [&](std::uint32_t code) {
        setLastLoadFaultCode(code);
        const std::uint32_t shown = lastLoadFaultCode();
        debugLine("DEBUG: VST3 faulted while loading (0x" + hex(shown) + "): " + path);
        engine::ipdbgLog("LOAD FAULT 0x" + hex(shown) + " " + path);
    };

    loadTimingMark(std::string("vst3 load begins: ") + path);
    const double loadStart = loadTimingNowMs();

    MorvellanHostContext* workerContext = nullptr;
    IComponent* readyComponent = nullptr;
    std::uint8_t readyClassId[16] = {};
    bool usedReadyCopy = false;
    ModuleResult mod;
    // A prepared copy is considered only when no particular class was asked for, since the copy
    // already holds a component of one fixed class.
    if (classId == nullptr) {
        waitForReadyCopy(h, modulePath);
        TakenReadyCopy copy;
        if (takeReadyCopy(h, modulePath, copy)) {
            loadTimingMark("vst3 using the READY COPY");
            if (auto hook = h.readyCopyUsedHook.load())
                hook(path);
            usedReadyCopy = true;
            // Module, factory, component and host context belong together. The component was
            // initialised with this context, so the load must go on using it instead of making a
            // new one.
            mod.module = copy.module;
            mod.factory = copy.factory;
            readyComponent = copy.component;
            workerContext = copy.hostContext;
            std::memcpy(readyClassId, copy.classId, 16);
        }
    }
    if (!usedReadyCopy) {
        mod = openModule(modulePath);
        // Only -9 comes with a fault code; the other failures are returned without a report.
        if (mod.status == -9) {
            reportFault(mod.faultCode);
            return -9;
        }
        if (mod.status != 0)
            return mod.status;
    }

    // Optionally create and initialise the component on a worker thread while this
    // thread keeps handling its events.
    if (!usedReadyCopy && classId == nullptr && initOnWorkerWanted()) {
        // The worker refers to this local, so the block must not be left before the thread has
        // been joined.
        WorkerHandover w;
        w.factory = mod.factory;
        w.hostContext = new MorvellanHostContext;
        bool started = false;
        std::thread worker;
        try {
            worker = std::thread([&w] { initComponentOnWorker(w); });
            started = true;
        } catch (const std::system_error&) {
            // No thread to be had: initialise the ordinary way below.
        }
        if (started) {
            // Polls instead of joining at once, because a plain join would stop event handling on
            // this thread for as long as the plug-in initialises.
            while (w.done.load(std::memory_order_acquire) == 0) {
                if (QCoreApplication::instance() != nullptr)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            worker.join();
        }
        // Nothing is released after a fault, as the plug-in's state is unknown; the context and
        // the module are left as they are.
        if (w.faulted) {
            reportFault(w.faultCode);
            return -9;
        }
        if (w.component != nullptr) {
            readyComponent = w.component;
            std::memcpy(readyClassId, w.classId, 16);
            workerContext = w.hostContext;
        } else {
            // Reached when the thread could not start or found no component. The unused context is
            // given up, and the class walk below tries again on this thread with a new one.
            w.hostContext->ownerReleased.store(true);
            w.hostContext->release();
        }
    }

    // Held until the function returns, so taking the id, adding the record and publishing it are
    // one step for other threads that take this lock.
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    // Ids above the in-process range would be routed to another back end.
    if (h.nextId > kLastInProcessId) {
        releaseModule(mod.module);
        return -10;
    }
    // The number is used up even when the load fails later, so a failed attempt's id is not given
    // to the next plug-in.
    const std::int32_t id = h.nextId++;
    PluginCallScope scope(id);

    LoadGuard g;
    MorvellanHostContext* ctx = workerContext != nullptr ? workerContext : new MorvellanHostContext;
    IPluginFactory* factory = mod.factory;

    std::int32_t classCount = 0;
    // A fault leaves classCount at 0, so the loop is skipped and the fault is reported after it.
    g([&] { classCount = factory->countClasses(); });

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    std::uint8_t chosenCid[16] = {};
    std::string className;
    // Takes the first class that gives both a component and an audio processor. A refusal by one
    // class moves on to the next, while a fault ends the walk.
    for (std::int32_t i = 0; i < classCount && !g.faulted && component == nullptr; ++i) {
        PClassInfo info{};
        tresult r = kResultFalse;
        if (!g([&] { r = factory->getClassInfo(i, &info); }) || r != kResultOk)
            continue;
        // With an explicit class id the other classes are not even instantiated.
        if (classId != nullptr && std::memcmp(info.cid, classId, 16) != 0)
            continue;
        IComponent* comp = nullptr;
        if (readyComponent != nullptr) {
            // Only the entry of the component that is already initialised matters; the others are
            // passed over without creating anything.
            if (std::memcmp(info.cid, readyClassId, 16) != 0)
                continue;
            comp = readyComponent; // created and initialised on the worker
        } else {
            void* obj = nullptr;
            if (!g([&] { r = factory->createInstance(info.cid, IComponent_iid.bytes, &obj); }))
                break;
            if (r != kResultOk || obj == nullptr) {
                if (obj != nullptr)
                    g([&] { static_cast<FUnknown*>(obj)->release(); });
                continue;
            }
            comp = static_cast<IComponent*>(obj);
            // Initialising comes before the processor is queried, and the context passed here is
            // the one the record later keeps.
            if (!g([&] { r = comp->initialize(ctx->unknown()); }))
                break;
            if (r != kResultOk) {
                g([&] { comp->release(); });
                continue;
            }
        }
        void* proc = nullptr;
        if (!g([&] { r = comp->queryInterface(IAudioProcessor_iid.bytes, &proc); }))
            break;
        if (r != kResultOk || proc == nullptr) {
            g([&] {
                comp->terminate();
                comp->release();
                if (proc != nullptr)
                    static_cast<FUnknown*>(proc)->release();
            });
            continue;
        }
        component = comp;
        processor = static_cast<IAudioProcessor*>(proc);
        std::memcpy(chosenCid, info.cid, 16);
        // The name may fill its array without a terminating zero, so its length is limited to the
        // array.
        className.assign(info.name, strnlen(info.name, sizeof info.name));
    }

    if (g.faulted) {
        reportFault(g.code);
        return -9; // the module, component and host context of the attempt are abandoned
    }
    if (readyComponent != nullptr && component != readyComponent) {
        g([&] {
            readyComponent->terminate();
            readyComponent->release();
        });
        if (g.faulted) {
            reportFault(g.code);
            return -9;
        }
    }
    if (component == nullptr) {
        ctx->ownerReleased.store(true);
        ctx->release();
        // The factory's code lives in the module, so its reference has to go before the module is
        // released.
        if (!g([&] { factory->release(); })) {
            reportFault(g.code);
            return -9;
        }
        releaseModule(mod.module);
        return -6;
    }

    ControllerResult ctl;
    // This step and the next share the guard: if the controller step faults, the bus step is
    // skipped and the single check before the record is made ends the load.
    g([&] { connectControllerBody(factory, component, ctx, ctl); });
    BusResult buses;
    g([&] { busSetupBody(component, processor, buses); });

    // Becomes true only when each step succeeds in turn: 32-bit sample support, setupProcessing,
    // setActive and setProcessing. A refusal is logged and stops the sequence but not the load, so
    // the plug-in's editor and parameters can still be reached.
    bool processingReady = false;
    if (!g.faulted) {
        tresult r = kResultFalse;
        g([&] { r = processor->canProcessSampleSize(kSample32); });
        if (!g.faulted && r != kResultOk) {
            debugLine("DEBUG: processor cannot process kSample32 result=0x" + hex(static_cast<std::uint32_t>(r)));
        } else if (!g.faulted) {
            // The third value is the largest block, in samples, that the processor is told to
            // expect.
            ProcessSetup setup{kRealtime, kSample32, 2048, sampleRate};
            g([&] { r = processor->setupProcessing(setup); });
            // An internal error gets one second chance: the component is switched on and off once
            // and then set up again. It must be inactive again by then, because VST3 allows
            // setupProcessing only in the inactive state.
            if (!g.faulted && r == kInternalError) {
                tresult active = kResultFalse;
                g([&] { active = component->setActive(1); });
                if (!g.faulted && active == kResultOk) {
                    g([&] {
                        component->setActive(0);
                        r = processor->setupProcessing(setup);
                    });
                }
            }
            if (!g.faulted && r != kResultOk) {
                debugLine("DEBUG: processor->setupProcessing failed result=0x" + hex(static_cast<std::uint32_t>(r)));
            } else if (!g.faulted) {
                g([&] { r = component->setActive(1); });
                if (!g.faulted && r != kResultOk) {
                    debugLine("DEBUG: component->setActive(true) failed result=0x"
                              + hex(static_cast<std::uint32_t>(r)));
                } else if (!g.faulted) {
                    g([&] { r = processor->setProcessing(1); });
                    // Implementing setProcessing is optional for a processor, so kNotImplemented
                    // counts as success here.
                    if (!g.faulted && (r == kResultOk || r == kNotImplemented)) {
                        processingReady = true;
                    } else if (!g.faulted) {
                        // Undoes the activation, so that a component without a processing path is
                        // not left active.
                        g([&] { component->setActive(0); });
                        debugLine("DEBUG: processor->setProcessing(true) failed result=0x"
                                  + hex(static_cast<std::uint32_t>(r)));
                    }
                }
            }
        }
    }
    // Stays 0 when processing could not be started. Otherwise it is asked after activation, when
    // the set-up it may depend on is in place.
    std::uint32_t latency = 0;
    if (processingReady)
        g([&] { latency = processor->getLatencySamples(); });
    if (g.faulted) {
        reportFault(g.code);
        return -9;
    }

    // The record is added only after the last guarded call of the load, so a fault cannot leave a
    // half-filled entry in the live list.
    InProcInstance& rec = h.live.emplace_back();
    rec.midiRing = std::make_shared<PluginMidiRing>();
    rec.id = id;
    rec.module = mod.module;
    rec.factory = factory;
    rec.component = component;
    rec.processor = processor;
    rec.controller = ctl.controller;
    rec.separateController = ctl.separate;
    rec.pitchBendParam = ctl.pitchBendParam;
    rec.hasPitchBendParam = ctl.hasPitchBendParam;
    // The copies take their size from the record's arrays, so these and the arrays of
    // ControllerResult must keep the same dimensions.
    std::memcpy(rec.ccParams, ctl.ccParams, sizeof rec.ccParams);
    std::memcpy(rec.ccMapped, ctl.ccMapped, sizeof rec.ccMapped);
    std::memcpy(rec.channelControllerParams, ctl.channelParams, sizeof rec.channelControllerParams);
    std::memcpy(rec.channelControllerMapped, ctl.channelMapped, sizeof rec.channelControllerMapped);
    std::memcpy(rec.classId, chosenCid, 16);
    rec.hasClassId = true;
    rec.hostContext = ctx;
    // The context was made before the instance existed as a record and learns its id only here.
    ctx->instanceId = id;
    rec.processingReady = processingReady;
    rec.activatedAt = steadyNowNs();
    // Clamped so that delay compensation never sees an absurd latency (at most 10 s at 192 kHz).
    rec.latencySamples = static_cast<std::int32_t>(std::min<std::uint32_t>(latency, 1920000));
    rec.audioInputBuses = buses.audioIn;
    rec.audioOutputBuses = buses.audioOut;
    rec.eventInputBuses = buses.eventIn;
    rec.mainInputChannels = buses.mainIn;
    rec.mainOutputChannels = buses.mainOut;
    rec.sidechainBus = buses.sidechainBus;
    rec.sidechainChannels = buses.sidechainChannels;
    rec.outputPairs = std::move(buses.pairs);
    rec.outputBusChannels = std::move(buses.outputBusChannels);
    rec.modulePath = modulePath;
    // One module can hold several classes, so an explicitly chosen one goes by its class name.
    // Otherwise the binary's file name without extension is used: "/p/Foo.so" gives "Foo".
    if (classId != nullptr && !className.empty())
        rec.name = className;
    else
        rec.name = std::filesystem::path(toUtf8(modulePath)).stem().string();

    if (!processingReady)
        debugLine("DEBUG: Plugin loaded without active audio processing path.");
    engine::ipdbgLog("LOAD vst3 id=" + std::to_string(id) + " ready=" + (processingReady ? "1" : "0")
                     + " outBuses=" + std::to_string(rec.audioOutputBuses) + " outCh="
                     + std::to_string(rec.mainOutputChannels) + " evBuses=" + std::to_string(rec.eventInputBuses)
                     + " sepController=" + (rec.controller != nullptr ? "1" : "0"));
    {
        // Taken while instancesLock is held, so code that needs both must take them in this order.
        // The map and the record share ownership of the ring.
        std::lock_guard<std::mutex> rings(h.ringsLock);
        h.ringsById[id] = rec.midiRing;
    }
    // Follows the filling of the record and the registration of its ring, so that what is
    // published is complete.
    publishSnapshot(h);
    loadTimingStage("vst3 load TOTAL (engine side)", loadStart);
    // The next load of this plug-in finds a copy again.
    if (usedReadyCopy)
        startReadyCopyBuild(h, path, false);
    // Reclaiming waits until this load has left the call stack.
    return id;
}

// Returns 1 for an instrument, 0 for an effect and -1 when undecided or when the instance cannot
// be asked. The class's own category text is preferred; the bus layout is consulted only when that
// text settles nothing.
std::int8_t instanceIsInstrument(InProcHost& h, std::int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    // The lock is recursive, so a call made from inside this plug-in's own callback would get past
    // it; the last test keeps the plug-in from being entered a second time.
    if (r == nullptr || r->quarantined || r->component == nullptr || isInPluginCall(id))
        return -1;
    PluginCallScope scope(id);
    std::int8_t answer = -1;
    bool decided = false;
    std::uint32_t code = 0;
    InProcInstance& rec = *r;
    const bool ok = callPluginGuardedFn(
        [&] {
            IPluginFactory2* f2 = nullptr;
            if (rec.factory != nullptr
                && rec.factory->queryInterface(IPluginFactory2_iid.bytes, reinterpret_cast<void**>(&f2)) == kResultOk
                && f2 != nullptr) {
                const std::int32_t n = f2->countClasses();
                for (std::int32_t i = 0; i < n; ++i) {
                    PClassInfo2 info{};
                    if (f2->getClassInfo2(i, &info) != kResultOk || std::memcmp(info.cid, rec.classId, 16) != 0)
                        continue;
                    const std::string subs(info.subCategories, strnlen(info.subCategories, sizeof info.subCategories));
                    // Tested before "Fx", so a class listed as "Fx|Instrument" counts as an
                    // instrument, while "Fx|Delay" gives 0.
                    if (subs.find("Instrument") != std::string::npos) {
                        answer = 1;
                        decided = true;
                    } else if (subs.find("Fx") != std::string::npos) {
                        answer = 0;
                        decided = true;
                    }
                    // The matching class has been found; if its text named neither kind, answer is
                    // still -1 and the buses decide.
                    break;
                }
                // Comes before the early return, so the queried interface is given back on either
                // path.
                f2->release();
                if (decided)
                    return;
            }
            // Event input without audio input means an instrument, and no event input an effect.
            // With both, as in an effect played by notes, the answer stays -1.
            if (rec.component->getBusCount(kEvent, kInput) > 0)
                answer = rec.component->getBusCount(kAudio, kInput) > 0 ? -1 : 1;
            else
                answer = 0;
        },
        &code);
    // A fault marks the instance as quarantined, so later queries stop at the test above without
    // calling into the plug-in again.
    if (!ok) {
        rec.quarantined = true;
        rec.suspended.store(true);
        recordPluginFault(id, kFaultOther);
        return -1;
    }
    return answer;
}

} // namespace vst3host
