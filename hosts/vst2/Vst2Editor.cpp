// The VST2 host program's editor windows: the container under the SHOW window,
// the editor's opening and closing, and the space-bar forwarding.

#include "hosts/vst2/Vst2Editor.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/X11Windows.h"
#include "hosts/vst2/Vst2Instance.h"
#include "hosts/vst2/Vst2Stretch.h"

#include <algorithm>
#include <vector>

namespace morvellan::vst2host {

using namespace hostproto;
using hostcommon::logLine;

namespace {

// Ties a grabbed container window to the block whose key ring gets its presses.
struct KeyPair
{
    std::uint64_t container;
    // Not owned, and may be null; presses are then taken but written nowhere.
    Vst2SharedBlock* block;
};

std::vector<KeyPair> gKeyPairs;
// True once a grab has succeeded, until the last pair is gone; it only steers the log lines.
bool gKeyHook = false;

/** Width and height of the plug-in's editor rectangle, or 0 and 0. */
void editorRect(vst2::AEffect* effect, std::int32_t* width, std::int32_t* height)
{
    // Stays null when the plug-in gives no rectangle. The caller's values are then left as they
    // were, so showEditor starts from 0 and 0.
    vst2::ERect* rect = nullptr;
    effect->dispatcher(effect, vst2::effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect != nullptr) {
        *width = std::max(rect->right - rect->left, 1);
        *height = std::max(rect->bottom - rect->top, 1);
    }
}

} // namespace

// The only place here that advances keyWrite. The counters run on without being reduced to the
// ring size.
bool writeSpaceKey(Vst2SharedBlock& block)
{
    Vst2Header& h = block.header;
    const std::uint32_t written = loadAcquire(h.keyWrite);
    // Unsigned subtraction gives the number of unread entries even after the counter wraps:
    // written 2 and read 0xFFFFFFFF make 3.
    if (written - loadAcquire(h.keyRead) >= kVst2KeyRing)
        return false;
    Vst2KeyEntry& e = h.keyRing[written % kVst2KeyRing];
    e.key = 0x20;
    e.zero = 0;
    // Published last, so a reader that sees the new count also finds the entry filled in.
    storeRelease(h.keyWrite, written + 1);
    return true;
}

void startKeyForwarding(std::uint64_t container, Vst2SharedBlock* block)
{
    // Kept even when the grab fails, so that stopKeyForwarding treats both cases alike.
    gKeyPairs.push_back({container, block});
    const bool grabbed = hostcommon::grabSpaceKey(container);
    // Logs the first success and each failure; further successes stay silent.
    if (!gKeyHook || !grabbed) {
        gKeyHook = gKeyHook || grabbed;
        logLine(std::string("keyboard hook ") + (grabbed ? "installed" : "FAILED"));
    }
}

void stopKeyForwarding(std::uint64_t container)
{
    const auto before = gKeyPairs.size();
    gKeyPairs.erase(std::remove_if(gKeyPairs.begin(), gKeyPairs.end(),
                                   [&](const KeyPair& p) { return p.container == container; }),
                    gKeyPairs.end());
    // Asks for the ungrab only if container was registered, so a repeated stop does nothing.
    if (gKeyPairs.size() != before)
        hostcommon::ungrabSpaceKey(container);
    if (gKeyPairs.empty() && gKeyHook) {
        gKeyHook = false;
        logLine("keyboard hook removed (no editors open)");
    }
}

void stopKeyForwardingForBlock(const Vst2SharedBlock* block)
{
    // Collected first, because stopKeyForwarding erases from gKeyPairs and would invalidate a loop
    // running over it.
    std::vector<std::uint64_t> containers;
    for (const KeyPair& p : gKeyPairs)
        if (p.block == block)
            containers.push_back(p.container);
    for (std::uint64_t c : containers)
        stopKeyForwarding(c);
}

bool forwardKeyPress(std::uint64_t window, bool space)
{
    if (!space)
        return false;
    for (const KeyPair& p : gKeyPairs) {
        if (p.container != window)
            continue;
        // Taken either way; a full ring drops the press.
        if (p.block != nullptr)
            writeSpaceKey(*p.block);
        return true;
    }
    return false;
}

void serviceEditorWindows()
{
    // The result is not needed: a press for an unknown window is simply dropped.
    hostcommon::pumpX11Events([](std::uint64_t window, bool space) { forwardKeyPress(window, space); });
    applyWindowStretch();
}

bool Vst2Instance::showEditor(std::uint64_t parent, std::int32_t* width, std::int32_t* height)
{
    std::string why;
    if (hostcommon::editorDisplay(&why) == nullptr) {
        logLine("showEditor: no X display (" + why + ")");
        logLine("showEditor: no plugin / bad hwnd");
        return false;
    }
    if (m_effect == nullptr || m_effect->dispatcher == nullptr || parent == 0 || !hostcommon::isX11Window(parent)) {
        logLine("showEditor: no plugin / bad hwnd");
        return false;
    }
    if ((m_effect->flags & vst2::effFlagsHasEditor) == 0) {
        logLine("showEditor: plugin has no editor flag");
        return false;
    }
    // An editor that is already open keeps its container; only the stored size is returned and
    // parent is not used.
    if (m_editorOpen != 0) {
        *width = m_editorWidth;
        *height = m_editorHeight;
        return true;
    }
    std::int32_t w = 0, h = 0;
    editorRect(m_effect, &w, &h);
    logLine("showEditor: >createContainer");
    // A provisional size of 100 stands in for a missing dimension until the editor is open.
    const std::uint64_t container =
        hostcommon::createContainerWindow(parent, w > 0 ? w : 100, h > 0 ? h : 100, "MorvellanVst2EditorContainer");
    if (container == 0) {
        logLine("showEditor: container create FAILED gle=X11 error");
        return false;
    }
    // Stored before the plug-in runs: if opening is cut short by a fault, m_editorOpen is still 0,
    // and hideEditor skips effEditClose yet destroys the container.
    m_container = container;
    logLine("showEditor: >EDITOR_OPEN");
    const bool imeGuard = hostcommon::imeGuardEnabled();
    if (imeGuard)
        hostcommon::installImeGuardForThread();
    dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(container)));
    if (imeGuard)
        hostcommon::guardImeWindow(container);
    // Asked again, since a plug-in may know its real size only once its editor is open. Without an
    // answer the first values stand.
    editorRect(m_effect, &w, &h);
    if (w > 0 && h > 0) {
        hostcommon::moveResizeX11Window(container, w, h);
        hostcommon::resizeX11Window(parent, w, h);
    }
    m_editorWidth = w;
    m_editorHeight = h;
    *width = w;
    *height = h;
    m_editorOpen = 1;
    if (m_block != nullptr) {
        Vst2Header& hd = m_block->header;
        // Sizes first, sequence last, so a reader that notices the new sequence finds the matching
        // sizes.
        storeRelease(hd.editorWidth, std::max(0, w));
        storeRelease(hd.editorHeight, std::max(0, h));
        incrementShared(hd.editorSizeSeq);
    }
    startKeyForwarding(container, m_block);
    registerStretchWindow(container, m_block, m_path);
    logLine("showEditor: open, size " + std::to_string(w) + "x" + std::to_string(h));
    return true;
}

// Can be called repeatedly. The plug-in closes its editor while the container still exists, then
// the grab and the stretch entry go, and the window is destroyed last, because ungrabbing needs
// it.
void Vst2Instance::hideEditor()
{
    if (m_effect != nullptr && m_effect->dispatcher != nullptr && m_editorOpen != 0)
        dispatch(vst2::effEditClose);
    if (m_container != 0) {
        stopKeyForwarding(m_container);
        unregisterStretchWindow(m_container);
        hostcommon::destroyX11Window(m_container);
        m_container = 0;
    }
    m_editorOpen = 0;
}

} // namespace morvellan::vst2host
