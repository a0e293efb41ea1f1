// Editor views of in-process instances: attaching a view to a native X11 child window
// of ours, size requests in both directions, the check after a resize and the stretch
// log. GUI thread, under instancesLock with the id on the plug-in call stack; every call
// into the view or controller is guarded, and a fault quarantines the instance.

#include "plugins/vst3/InProcHost.h"

#include "plugins/vst3/Vst3Logs.h"
#include "plugins/vst3/Vst3X11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vst3host {

namespace {

// The cast prints a negative result as its 32-bit pattern, so -1 becomes FFFFFFFF; small values
// are not padded.
std::string hex(tresult v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<std::uint32_t>(v));
    return buf;
}

/** The editor fault handler: the instance is quarantined with an editor fault. */
void editorFault(InProcInstance& r, std::uint32_t code, bool opening)
{
    if (opening)
        debugLine("DEBUG: VST3 faulted while opening its window (0x" + hex(static_cast<tresult>(code)) + ")");
    suspendInstance(r);
    r.quarantined = true;
    // A blob left by an earlier fault while loading state is not overwritten. Otherwise the last
    // applied state is stored, because captureOne answers from vaultedState once the instance is
    // quarantined.
    if (r.vaultedState.empty())
        r.vaultedState = r.lastAppliedState;
    recordPluginFault(r.id, kFaultEditor);
    r.view = nullptr; // never called again
    if (r.hostContext != nullptr)
        r.hostContext->setEditorWindow(nullptr);
}

/** One guarded call into the view or controller of r; false after a fault (handled). */
template <class F>
bool guarded(InProcInstance& r, bool opening, F&& f)
{
    std::uint32_t code = 0;
    if (callPluginGuardedFn(std::forward<F>(f), &code))
        return true;
    // By the time a caller sees false, the instance is suspended and quarantined and r.view is
    // null, so the caller only has to return and must not call the plug-in again.
    editorFault(r, code, opening);
    return false;
}

// Asks for the mapping of bus 0, channel 0, then has the per-channel tables filled. It calls the
// plug-in directly, so the caller must wrap it in guarded. A controller the plug-in does not
// assign leaves its earlier entry unchanged.
void readEditorMidiMapping(InProcInstance& r, IEditController* controller)
{
    IMidiMapping* mapping = nullptr;
    if (controller->queryInterface(IMidiMapping_iid.bytes, reinterpret_cast<void**>(&mapping)) != kResultOk
        || mapping == nullptr)
        return;
    ParamID pid = 0;
    // VST3 numbers pitch bend above 127, so the loop over the MIDI controllers below does not
    // reach it.
    if (mapping->getMidiControllerAssignment(0, 0, kPitchBend, pid) == kResultOk) {
        r.pitchBendParam = pid;
        r.hasPitchBendParam = true;
    }
    for (int cc = 0; cc < 128; ++cc) {
        if (mapping->getMidiControllerAssignment(0, 0, static_cast<CtrlNumber>(cc), pid) == kResultOk) {
            r.ccParams[cc] = pid;
            r.ccMapped[cc] = true;
        }
    }
    readChannelMidiMapping(mapping, r.channelControllerParams, r.channelControllerMapped);
    mapping->release();
}

// Subtracts the edges, so a rectangle need not start at zero: left 10 and right 810 give 800.
std::int32_t rectWidth(const ViewRect& v)
{
    return v.right - v.left;
}

std::int32_t rectHeight(const ViewRect& v)
{
    return v.bottom - v.top;
}

} // namespace

// Finds a controller, gives it the handler, removes any old view, then creates, checks and
// attaches a new one. The local controller pointer holds one reference of its own throughout, and
// r.view and r.controller are set only after attaching has succeeded. A refusal releases what was
// obtained; a fault returns at once, since the plug-in may not be called again.
bool showEditor(InProcHost& h, std::int32_t id, void* parent)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    if (isInPluginCall(id))
        return false;
    PluginCallScope scope(id);
    InProcInstance* found = findLive(h, id);
    if (found == nullptr) {
        debugLine("DEBUG: Plugin not initialized for UI sequence.");
        return false;
    }
    InProcInstance& r = *found;
    if (r.quarantined)
        return false;
    if (r.factory == nullptr || r.component == nullptr || r.hostContext == nullptr) {
        debugLine("DEBUG: Plugin not initialized for UI sequence.");
        return false;
    }
    if (parent == nullptr || !x11::isWindow(parent)) {
        debugLine("DEBUG: Invalid editor parent window.");
        return false;
    }
    MorvellanHostContext* ctx = r.hostContext;
    // Set before the view gets its frame, so the host context already knows the window when the
    // plug-in first asks it for something.
    ctx->setEditorWindow(parent);

    // The controller: the one wired at load, the component itself, or one made here.
    IEditController* controller = nullptr;
    // Decides what happens to the held reference after attaching. With 1 it is given back, because
    // r.controller has its own; with 2 and 3 it passes to r.controller. Only 3 sets
    // separateController, which means the controller needs its own terminate before release.
    int source = 0; // 1 reused, 2 the component, 3 made here
    if (r.controller != nullptr) {
        IEditController* wired = r.controller;
        // The extra reference lets the failure paths below release the controller in the same way
        // whatever its source.
        if (!guarded(r, true, [&] { wired->addRef(); }))
            return false;
        controller = wired;
        source = 1;
        debugLine("DEBUG: Reusing edit controller wired at load.");
        debugLine("DEBUG: Skipping controller initialize (reused-from-load or belongs to component).");
    } else {
        IComponent* component = r.component;
        void* obj = nullptr;
        // obj is reset when the query is refused, so a value the plug-in may have left there is
        // not taken for a controller.
        if (!guarded(r, true, [&] {
                if (component->queryInterface(IEditController_iid.bytes, &obj) != kResultOk)
                    obj = nullptr;
            }))
            return false;
        if (obj != nullptr) {
            controller = static_cast<IEditController*>(obj);
            source = 2;
            debugLine("DEBUG: Using IEditController from initialized component.");
            debugLine("DEBUG: Skipping controller initialize (reused-from-load or belongs to component).");
        } else {
            debugLine("DEBUG: Component has no controller interface; trying factory + connection point link.");
            IPluginFactory* factory = r.factory;
            // Finds the controller by trial: the factory's classes are asked in turn to create an
            // IEditController, and the first that does ends the loop. Classes that refuse are
            // simply passed over.
            if (!guarded(r, true, [&] {
                    IConnectionPoint* a = nullptr;
                    if (component->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&a))
                        != kResultOk)
                        a = nullptr;
                    const std::int32_t n = factory->countClasses();
                    for (std::int32_t i = 0; i < n && controller == nullptr; ++i) {
                        PClassInfo info{};
                        if (factory->getClassInfo(i, &info) != kResultOk)
                            continue;
                        void* made = nullptr;
                        if (factory->createInstance(info.cid, IEditController_iid.bytes, &made) == kResultOk
                            && made != nullptr)
                            controller = static_cast<IEditController*>(made);
                        else if (made != nullptr)
                            static_cast<FUnknown*>(made)->release();
                    }
                    if (controller != nullptr && a != nullptr) {
                        IConnectionPoint* b = nullptr;
                        if (controller->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&b))
                                == kResultOk
                            && b != nullptr) {
                            // Each connect serves one direction only, so both sides have to be
                            // told about the other.
                            a->connect(b);
                            b->connect(a);
                            b->release();
                        }
                    }
                    if (a != nullptr)
                        a->release();
                }))
                return false;
            if (controller == nullptr) {
                debugLine("DEBUG: Failed to find/create edit controller.");
                return false;
            }
            tresult init = kResultFalse;
            // Only a controller made here needs this; one from the load or from the component is
            // already initialised.
            if (!guarded(r, true, [&] { init = controller->initialize(ctx->unknown()); }))
                return false;
            if (init != kResultOk) {
                debugLine("DEBUG: editController->initialize(host) failed. result=0x" + hex(init));
                // Released without terminate, because initialize did not succeed.
                guarded(r, true, [&] { controller->release(); });
                return false;
            }
            source = 3;
        }
    }

    tresult result = kResultFalse;
    // Also done for a reused controller. The result is only logged, so a refusal does not stop the
    // editor from opening.
    if (!guarded(r, true, [&] { result = controller->setComponentHandler(ctx->componentHandler()); }))
        return false;
    debugLine("DEBUG: setComponentHandler result=0x" + hex(result));

    startImeGuard();

    if (r.view != nullptr) {
        IPlugView* old = r.view;
        // Cleared before the calls, so that nothing reached during them finds a view that is being
        // taken down. The old view goes before a new one is created, which means a failure further
        // down leaves the instance with no view.
        r.view = nullptr;
        if (!guarded(r, true, [&] {
                old->removed();
                old->release();
            }))
            return false;
    }

    IPlugView* view = nullptr;
    const double t0 = loadTimingNowMs();
    if (!guarded(r, true, [&] { view = controller->createView("editor"); }))
        return false;
    const double t1 = loadTimingStage("vst3 editor createView", t0);
    // For refusals, where the plug-in is still fit to be called. The view goes before the
    // controller that created it, and withView is false when there is none.
    auto releaseBoth = [&](bool withView) {
        guarded(r, true, [&] {
            if (withView)
                view->release();
            controller->release();
        });
    };
    if (view == nullptr) {
        debugLine("DEBUG: createView(kEditor) returned nullptr!");
        releaseBoth(false);
        return false;
    }
    if (!guarded(r, true, [&] { result = view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID); }))
        return false;
    if (result != kResultOk) {
        debugLine(std::string("DEBUG: ") + kPlatformTypeX11EmbedWindowID + " platform not supported by view. result=0x"
                  + hex(result));
        releaseBoth(true);
        return false;
    }
    // The frame is how a view asks for a new size, and it may do so while attaching, so it has to
    // be set first.
    if (!guarded(r, true, [&] { result = view->setFrame(ctx->plugFrame()); }))
        return false;
    debugLine("DEBUG: setFrame result=0x" + hex(result));

    int childrenBefore = 0;
    int childrenAfter = 0;
    // The window's children are counted immediately before and after attaching, so the difference
    // shows whether the view put up a window.
    if (!guarded(r, true, [&] {
            childrenBefore = x11::childCount(parent);
            result = view->attached(parent, kPlatformTypeX11EmbedWindowID);
            childrenAfter = x11::childCount(parent);
        }))
        return false;
    // kResultFalse passes only if a child window appeared: 0 children before and 1 after is kept,
    // 0 and 0 stays a failure. Other error codes are not reconsidered.
    if (result == kResultFalse && childrenAfter > childrenBefore) {
        result = kResultOk;
        debugLine("DEBUG: View->attached said 0x1 but its window is up: kept, as JUCE hosts do");
    }
    loadTimingStage("vst3 editor attached (builds its window)", t1);
    if (result != kResultOk) {
        debugLine("DEBUG: View->attached failed! result=0x" + hex(result));
        // removed is not called, since the view never counted as attached.
        releaseBoth(true);
        return false;
    }
    debugLine("DEBUG: View attached successfully!");
    r.view = view;
    r.pendingEditorWidth = r.pendingEditorHeight = 0; // asked of an earlier view
    if (source == 1) {
        guarded(r, true, [&] { controller->release(); });
    } else {
        // r.controller was null when this branch was chosen, so there is a previous one only if it
        // was set during the plug-in calls since then.
        if (r.controller != nullptr && r.controller != controller) {
            IEditController* previous = r.controller;
            const bool separate = r.separateController;
            guarded(r, true, [&] {
                if (separate)
                    previous->terminate();
                previous->release();
            });
        }
        r.controller = controller;
        r.separateController = source == 3;
    }
    // The release above may itself have faulted, and then the controller must not be called again.
    // A fault while reading the mapping also turns the result into false, although the view had
    // attached.
    if (!r.quarantined)
        guarded(r, true, [&] { readEditorMidiMapping(r, controller); });
    return !r.quarantined;
}

bool showEditorById(std::int32_t id, void* parent)
{
    return showEditor(host(), id, parent);
}

// True means the instance no longer has a view, including when it was quarantined or faulted while
// closing. False is left for an id that is not live or whose plug-in is being called.
bool hideEditor(InProcHost& h, std::int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    if (isInPluginCall(id))
        return false;
    PluginCallScope scope(id);
    InProcInstance* found = findLive(h, id);
    if (found == nullptr)
        return false;
    InProcInstance& r = *found;
    // The view of a quarantined plug-in is forgotten without removed or release, as both would
    // call into it.
    if (r.quarantined) {
        r.view = nullptr;
        return true;
    }
    if (r.view != nullptr) {
        IPlugView* view = r.view;
        r.view = nullptr;
        if (!guarded(r, false, [&] {
                view->removed();
                view->release();
            }))
            return true;
    }
    // The component handler wired at load stays: latency and bus restarts must still reach us.
    if (r.hostContext != nullptr)
        r.hostContext->setEditorWindow(nullptr);
    return true;
}

bool hideEditorById(std::int32_t id)
{
    return hideEditor(host(), id);
}

// Asks the plug-in what it allows, sizes our window, then the view, and checks whether the view
// followed. Width and height are overwritten only on success, with the size granted: asking for
// 800x600 from a view that allows 800x500 returns 800x500.
bool resizeEditor(InProcHost& h, std::int32_t id, std::int32_t* width, std::int32_t* height, bool force)
{
    if (width == nullptr || height == nullptr || *width <= 0 || *height <= 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    if (isInPluginCall(id))
        return false;
    PluginCallScope scope(id);
    InProcInstance* found = findLive(h, id);
    if (found == nullptr || found->quarantined || found->view == nullptr || found->hostContext == nullptr)
        return false;
    InProcInstance& r = *found;
    IPlugView* view = r.view;
    void* window = r.hostContext->editorWindowNow();
    const std::int32_t wantW = *width;
    const std::int32_t wantH = *height;

    // force skips this question only; the probe and the size constraint below still apply.
    if (!force) {
        tresult can = kResultFalse;
        if (!guarded(r, false, [&] { can = view->canResize(); }))
            return false;
        if (can != kResultOk) {
            stretchLog("engine: plug-in %d answered canResize = no", id);
            return false;
        }
    }

    ViewRect current{};
    tresult got = kResultFalse;
    if (!guarded(r, false, [&] { got = view->getSize(&current); }))
        return false;
    // When the view already has the wanted size, success would say nothing about whether it can
    // resize, so sizes 64 pixels up and down are tried. At 800x600 these are 864x664 and 736x536;
    // if both come back as 800x600, the view is fixed. Checking a constraint does not resize
    // anything.
    if (got == kResultOk && rectWidth(current) == wantW && rectHeight(current) == wantH) {
        ViewRect larger{0, 0, wantW + 64, wantH + 64};
        ViewRect smaller{0, 0, std::max(1, wantW - 64), std::max(1, wantH - 64)};
        if (!guarded(r, false, [&] {
                view->checkSizeConstraint(&larger);
                view->checkSizeConstraint(&smaller);
            }))
            return false;
        const bool stuck = rectWidth(larger) == wantW && rectHeight(larger) == wantH && rectWidth(smaller) == wantW
                           && rectHeight(smaller) == wantH;
        if (stuck) {
            stretchLog("engine: plug-in %d says it resizes but allows only %dx%d", id, wantW, wantH);
            return false;
        }
    }

    ViewRect granted{0, 0, wantW, wantH};
    // The return value is ignored and the rectangle counts as the plug-in leaves it; an untouched
    // one grants the size asked for.
    if (!guarded(r, false, [&] { view->checkSizeConstraint(&granted); }))
        return false;
    const std::int32_t grantW = rectWidth(granted);
    const std::int32_t grantH = rectHeight(granted);
    if (grantW <= 0 || grantH <= 0)
        return false;

    ViewRect before{};
    tresult beforeOk = kResultFalse;
    // Must be read before anything is resized, as it is the size to return to if the view refuses
    // or does not follow.
    if (!guarded(r, false, [&] { beforeOk = view->getSize(&before); }))
        return false;
    // Our window changes first, so the view is told its new size when the window around it already
    // has it.
    if (window != nullptr)
        x11::resizeWindow(window, grantW, grantH);
    ViewRect asked{0, 0, grantW, grantH};
    tresult sized = kResultFalse;
    if (!guarded(r, false, [&] { sized = view->onSize(&asked); }))
        return false;
    // 0 means the size was taken, 1 that it was refused or not followed; the log line prints this
    // value.
    int answer = sized == kResultOk ? 0 : 1;
    // A refused size leaves our window at the view's size, not at the refused one.
    if (sized != kResultOk && window != nullptr && beforeOk == kResultOk && rectWidth(before) > 0
        && rectHeight(before) > 0)
        x11::resizeWindow(window, rectWidth(before), rectHeight(before));
    ViewRect now{};
    if (sized == kResultOk) {
        tresult nowOk = kResultFalse;
        if (!guarded(r, false, [&] { nowOk = view->getSize(&now); }))
            return false;
        // A view can accept a size and still keep another. Up to 2 pixels of difference is
        // tolerated: for a granted 800x600, a reported 798x601 passes and 797x600 does not.
        if (nowOk == kResultOk
            && (std::abs(rectWidth(now) - grantW) > 2 || std::abs(rectHeight(now) - grantH) > 2)) {
            // Without a usable earlier size, our window is fitted to what the view reports now.
            ViewRect back = (beforeOk == kResultOk && rectWidth(before) > 0 && rectHeight(before) > 0) ? before : now;
            if (window != nullptr)
                x11::resizeWindow(window, rectWidth(back), rectHeight(back));
            if (!guarded(r, false, [&] { view->onSize(&back); }))
                return false;
            answer = 1;
        }
    }
    // Read for the log line only; if the plug-in does not fill it in, the log shows 0x0.
    ViewRect finalSize{};
    if (!guarded(r, false, [&] { view->getSize(&finalSize); }))
        return false;
    long childW = 0, childH = 0;
    x11::firstChildSize(window, childW, childH);
    stretchLog("engine: asked %dx%d, onSize %d, plug-in says %dx%d, its window %ldx%ld", grantW, grantH, answer,
               rectWidth(finalSize), rectHeight(finalSize), childW, childH);
    if (answer != 0) {
        // Nothing is left for verifyEditorResize to judge, not even an earlier request.
        r.pendingEditorWidth = r.pendingEditorHeight = 0;
        return false;
    }
    // The answer is judged again later (verifyEditorResize): a view may still fall
    // back from the size it took; it is then put back to the size it had before.
    r.pendingEditorWidth = grantW;
    r.pendingEditorHeight = grantH;
    if (beforeOk == kResultOk && rectWidth(before) > 0 && rectHeight(before) > 0) {
        r.lastEditorWidth = rectWidth(before);
        r.lastEditorHeight = rectHeight(before);
    } else {
        // With no usable earlier size the granted one stands in, so that putting back never uses
        // an empty size.
        r.lastEditorWidth = grantW;
        r.lastEditorHeight = grantH;
    }
    *width = grantW;
    *height = grantH;
    return true;
}

// Accepts ids 1 to 99999 only; 100000, the first id that captureAll skips, returns false before
// the lock is taken.
bool resizeEditorIfAllowed(std::int32_t id, std::int32_t* width, std::int32_t* height)
{
    // CLAP ids belong to the CLAP host, which sizes its own editors.
    if (id < 1 || id > 99999)
        return false;
    return resizeEditor(host(), id, width, height, false);
}

// Same id range, but goes ahead even if the plug-in would answer no to canResize.
bool forceEditorSize(std::int32_t id, std::int32_t* width, std::int32_t* height)
{
    if (id < 1 || id > 99999)
        return false;
    return resizeEditor(host(), id, width, height, true);
}

// Returns 1 when the view has reached the pending size, 0 when it was put back, 2 when the
// question stays open and -1 when there is nothing to judge or reading the size faulted. With
// putBack false it can be called repeatedly, because a mismatch keeps the request pending; a call
// with putBack true settles it.
std::int8_t verifyEditorResize(InProcHost& h, std::int32_t id, bool putBack)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    if (isInPluginCall(id))
        return 2;
    PluginCallScope scope(id);
    InProcInstance* found = findLive(h, id);
    if (found == nullptr)
        return -1;
    InProcInstance& r = *found;
    if (r.pendingEditorWidth <= 0 || r.pendingEditorHeight <= 0)
        return -1;
    if (r.quarantined || r.view == nullptr || r.hostContext == nullptr) {
        r.pendingEditorWidth = r.pendingEditorHeight = 0;
        return -1;
    }
    IPlugView* view = r.view;
    ViewRect size{};
    if (!guarded(r, false, [&] { view->getSize(&size); }))
        return -1;
    // Uses the same 2-pixel tolerance as resizeEditor, so 801x598 still counts as 800x600.
    if (std::abs(rectWidth(size) - r.pendingEditorWidth) <= 2 && std::abs(rectHeight(size) - r.pendingEditorHeight) <= 2) {
        r.pendingEditorWidth = r.pendingEditorHeight = 0;
        stretchLog("engine: its answer caught up: %dx%d", rectWidth(size), rectHeight(size));
        return 1;
    }
    if (!putBack)
        return 2;
    const std::int32_t pendingW = r.pendingEditorWidth;
    const std::int32_t pendingH = r.pendingEditorHeight;
    // Cleared before the view is called, so the same request is not judged twice; the copies above
    // are for the log line.
    r.pendingEditorWidth = r.pendingEditorHeight = 0;
    if (void* window = r.hostContext->editorWindowNow())
        x11::resizeWindow(window, r.lastEditorWidth, r.lastEditorHeight);
    ViewRect back{0, 0, r.lastEditorWidth, r.lastEditorHeight};
    if (!guarded(r, false, [&] { view->onSize(&back); }))
        return 0;
    stretchLog("engine: its answer stayed %dx%d (asked %dx%d): put back to %dx%d", rectWidth(size), rectHeight(size),
               pendingW, pendingH, r.lastEditorWidth, r.lastEditorHeight);
    return 0;
}

// Asks the view itself rather than using remembered values, and writes width and height only when
// both are positive.
bool editorSize(InProcHost& h, std::int32_t id, std::int32_t& width, std::int32_t& height)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    if (isInPluginCall(id))
        return false;
    PluginCallScope scope(id);
    InProcInstance* found = findLive(h, id);
    if (found == nullptr || found->quarantined || found->view == nullptr)
        return false;
    InProcInstance& r = *found;
    IPlugView* view = r.view;
    ViewRect size{};
    tresult got = kResultFalse;
    if (!guarded(r, false, [&] { got = view->getSize(&size); }) || got != kResultOk)
        return false;
    if (rectWidth(size) <= 0 || rectHeight(size) <= 0)
        return false;
    width = rectWidth(size);
    height = rectHeight(size);
    return true;
}

// Makes no call into the plug-in, so it needs neither the call check nor a scope and also works
// while the plug-in is being called.
bool takeEditorResize(InProcHost& h, std::int32_t id, std::int32_t& width, std::int32_t& height)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    if (r == nullptr || r->hostContext == nullptr)
        return false;
    // The exchange reads and clears the flag in one step, so a request is handed out once. One
    // with an unusable size is used up as well, and returns false.
    if (!r->hostContext->sizeRequested.exchange(false))
        return false;
    width = r->hostContext->requestedWidth;
    height = r->hostContext->requestedHeight;
    return width > 0 && height > 0;
}

} // namespace vst3host
