/*
 * Keeps the panel records in creation order and carries each draw from beginRecording to
 * endRecording, which moves the finished commands into the panel's frame or static list.
 * Additions, updates and removals raise changeCount, so a view compares it with its last seen
 * value to know when to rebuild. The panel in `drawing` is not freed mid-draw by destroy or
 * removeExtension: they mark it orphaned, and endRecording erases it.
 */
#include "extensions/panels/PanelRegistry.h"

#include <utility>

namespace Scripts::Panels {

namespace {

// Mirrors whether `panels` holds a record, orphaned ones included, so panelsExist() answers
// without touching the registry.
bool g_panelsExist = false;

} // namespace

const char* placementName(Placement placement)
{
    switch (placement) {
    case Placement::Sidebar: return "sidebar";
    case Placement::Page: return "page";
    case Placement::Window: return "window";
    case Placement::Dock: break;
    }
    return "dock";
}

Registry& Registry::instance()
{
    static Registry registry;
    return registry;
}

Panel* Registry::find(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    for (const auto& p : panels)
        if (p->id == id)
            return p.get();
    return nullptr;
}

Panel* Registry::createOrUpdate(const QString& extensionId, const QString& localId, const QString& title)
{
    const QString id = extensionId + QLatin1Char('.') + localId;
    if (Panel* p = find(id)) {
        // Joined ids can collide: extension "a.b" with panel "c" and extension "a" with panel
        // "b.c" both give "a.b.c". An orphaned record is refused too, because it disappears when
        // its draw ends.
        if (p->extensionId != extensionId || p->orphaned)
            return nullptr;
        p->title = title;
        p->dirty = true;
        p->failed = false;
        ++changeCount;
        return p;
    }
    auto p = std::make_unique<Panel>();
    p->extensionId = extensionId;
    p->id = id;
    p->localId = localId;
    p->title = title;
    p->serial = ++serialCounter;
    panels.push_back(std::move(p));
    ++changeCount;
    g_panelsExist = true;
    // The pointer survives growth of the vector, which moves only the unique_ptrs, and is valid
    // until the record is erased.
    return panels.back().get();
}

void Registry::erase(std::size_t index)
{
    panels.erase(panels.begin() + std::ptrdiff_t(index));
}

bool Registry::destroy(const QString& id)
{
    for (std::size_t i = 0; i < panels.size(); ++i) {
        Panel* p = panels[i].get();
        if (p->id != id)
            continue;
        // The running draw still uses this record, so it stays in the list until endRecording,
        // which raises changeCount a second time.
        if (p == drawing)
            p->orphaned = true;
        else
            erase(i);
        ++changeCount;
        g_panelsExist = !panels.empty();
        return true;
    }
    return false;
}

void Registry::removeExtension(const QString& extensionId)
{
    bool removed = false;
    // Runs backwards so that an erase shifts only entries already visited.
    for (std::size_t i = panels.size(); i-- > 0;) {
        Panel* p = panels[i].get();
        if (p->extensionId != extensionId)
            continue;
        if (p == drawing) {
            p->orphaned = true; // no owner would ever remove it
            continue;
        }
        erase(i);
        removed = true;
    }
    if (removed) {
        ++changeCount;
        g_panelsExist = !panels.empty();
    }
}

void Registry::beginRecording(Panel* panel, bool isStatic)
{
    scratch.clear();
    recording = &scratch;
    drawing = panel;
    recordingStatic = isStatic;
}

void Registry::endRecording(bool success)
{
    Panel* drawn = drawing;
    if (success && drawn) {
        if (recordingStatic) {
            // Swapping avoids a copy and leaves the panel's previous list in scratch, which the
            // next beginRecording clears. A failed draw skips this, so the panel keeps its last
            // good list.
            std::swap(scratch.commands, drawn->staticList.commands);
            std::swap(scratch.text, drawn->staticList.text);
            std::swap(scratch.points, drawn->staticList.points);
            std::swap(scratch.overflowed, drawn->staticList.overflowed);
            // One counter serves all panels, so two static recordings share no number until
            // reset() restarts it.
            drawn->staticGeneration = ++staticGenerationCounter;
        } else {
            std::swap(scratch.commands, drawn->frameList.commands);
            std::swap(scratch.text, drawn->frameList.text);
            std::swap(scratch.points, drawn->frameList.points);
            std::swap(scratch.overflowed, drawn->frameList.overflowed);
        }
    }
    recording = nullptr;
    drawing = nullptr;
    recordingStatic = false;
    // Comes after `drawing` is cleared, so that pointer does not outlive the erased record.
    if (drawn && drawn->orphaned) {
        for (std::size_t i = 0; i < panels.size(); ++i)
            if (panels[i].get() == drawn) {
                erase(i);
                ++changeCount;
                break;
            }
        g_panelsExist = !panels.empty();
    }
}

int Registry::countOf(const QString& extensionId) const
{
    int n = 0;
    for (const auto& p : panels)
        if (p->extensionId == extensionId && !p->orphaned)
            ++n;
    return n;
}

void Registry::reset()
{
    // The callbacks showPanel, paintHostItem and stripSpans are left installed.
    panels.clear();
    changeCount = 0;
    recording = nullptr;
    drawing = nullptr;
    recordingStatic = false;
    scratch.clear();
    staticGenerationCounter = 0;
    serialCounter = 0;
    g_panelsExist = false;
}

bool panelsExist()
{
    return g_panelsExist;
}

} // namespace Scripts::Panels
