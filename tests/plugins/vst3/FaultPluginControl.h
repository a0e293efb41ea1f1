#pragma once
// Shared between the fault-injection test plug-in and the tests that drive it: the
// plug-in exports one of these ("faultPluginControl") and reads its commands from it.

#include <cstddef>
#include <cstdint>

struct FaultPluginEvent
{
    std::int32_t type; // 0 note-on, 1 note-off
    std::int32_t offset;
    std::int32_t pitch;
    std::int32_t channel;
};

struct FaultPluginPoint
{
    std::uint32_t paramId;
    std::int32_t offset;
    double value;
};

struct FaultPluginControl
{
    // Commands. crash names the entries that fault: a space-separated list of
    // "entry", "factory", "classes", "create", "initialize", "connect", "buses",
    // "setupProcessing", "setActive", "process", "getState", "setState", "setParam",
    // "paramCount", "terminate", "exit"; "all" means every one. "nullfactory" and
    // "entryfalse" make GetPluginFactory answer null and ModuleEntry false.
    char crash[256];
    bool throwInsteadOfCrash;  // raise a C++ exception instead of a null write
    std::int32_t slowProcessMs; // sleep this long in process
    bool nanOutput;
    bool mono;
    std::int32_t extraOutputChannels; // second output bus with this many channels (0: none)
    std::int32_t processResult;
    std::int32_t setActiveResult;
    std::int32_t setProcessingResult;
    bool echoParamEdits; // performEdit from setParamNormalized
    bool controllerClassFirst; // class 0 is an edit-controller class, the component is class 1

    // Counters and the last block's contents.
    std::int32_t entryCalls;
    std::int32_t exitCalls;
    std::int32_t processCalls;
    std::int32_t terminateCalls;
    std::int32_t noteOns;
    std::int32_t noteOffs;
    std::int32_t lastEventCount;
    FaultPluginEvent lastEvents[64];
    std::int32_t lastPointCount;
    FaultPluginPoint lastPoints[64];
    double gain;
    unsigned long initializeThread; // pthread_self() of the last initialize

    // Lifecycle commands.
    std::int32_t initializeDelayMs;    // a slow plug-in: initialize sleeps this long
    std::int32_t initializeResult;     // what initialize answers
    std::uint32_t latency;             // getLatencySamples
    bool restartFromSetActive;         // restartComponent(kLatencyChanged) from inside setActive(true)
    bool setupFailsUntilActive;        // setupProcessing answers kInternalError until everActive
    bool everActive;                   // set by setActive(true)
    std::int32_t setupProcessingResult; // what setupProcessing answers otherwise (0: ok)
    std::int32_t mainOutputBuses;      // audio output bus count when not 0

    // Lifecycle counters.
    std::int32_t initializeCalls;
    std::int32_t setActiveTrueCalls;
    std::int32_t setupProcessingCalls;
    double lastSampleRate;

    // Editor view (X11): made by createView when hasView is set.
    bool hasView;
    std::int32_t attachedResult;  // what attached answers
    bool viewMakesWindow;         // attached creates a child window of the parent
    bool viewResizable;           // canResize
    bool viewFixedSize;           // checkSizeConstraint always answers the current size
    bool viewKeepsSize;           // onSize answers ok but keeps the old size
    std::int32_t viewSlackPx;     // onSize takes the asked size plus this many pixels
    std::int32_t viewWidth;       // the view's size (400 x 300 at first)
    std::int32_t viewHeight;
    std::int32_t viewsAlive;
    std::int32_t removedCalls;
    std::int32_t onSizeCalls;
    std::int32_t lastOnSizeWidth;
    std::int32_t lastOnSizeHeight;
    bool viewUsesRunLoop;         // attached registers a 5 ms timer with the frame's run loop
    std::int32_t timerTicks;      // its onTimer calls ("timer" in crash faults there)
    bool hasHandler;              // the controller holds a component handler now
    // How the view answers a host size (onSize), after the switches above:
    // 0 accept: takes the size and keeps it;
    // 1 refuse: answers kResultFalse and keeps its size;
    // 2 late: takes it, its layout falls back to the old size some 60 ms later and
    //   settles on the asked size viewAnswerMs (300 when 0) after onSize;
    // 3 never: takes it, falls back to the old size some 60 ms later and stays there.
    std::int32_t viewAnswer;
    std::int32_t viewAnswerMs;
};

/** Makes the last plug-in given a component handler call restartComponent(flags); the
    handler's answer, or -100 when there is none. */
extern "C" std::int32_t faultPluginRequestRestart(std::int32_t flags);

/** Makes the open view ask its frame for {left, top, right, bottom}; the frame's answer,
    or -100 when no view is open. */
extern "C" std::int32_t faultPluginViewResize(std::int32_t left, std::int32_t top, std::int32_t right,
                                              std::int32_t bottom);

extern "C" FaultPluginControl* faultPluginControl();

/** Puts every command and counter back to what the module starts with. */
extern "C" void faultPluginResetControl();

/** Sets the crash list byte by byte with atomic stores: a ready-copy builder thread
    may be reading it inside the plug-in at the time. */
inline void setFaultPluginCrash(FaultPluginControl* control, const char* list)
{
    std::size_t i = 0;
    for (; list[i] != 0 && i + 1 < sizeof control->crash; ++i)
        __atomic_store_n(&control->crash[i], list[i], __ATOMIC_RELAXED);
    __atomic_store_n(&control->crash[i], char(0), __ATOMIC_RELEASE);
}

/** initializeThread, read while another thread may be in initialize. */
inline unsigned long faultPluginInitializeThread(const FaultPluginControl* control)
{
    return __atomic_load_n(&control->initializeThread, __ATOMIC_ACQUIRE);
}
