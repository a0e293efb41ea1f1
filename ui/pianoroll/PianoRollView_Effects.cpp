// The roll's side of the effects strip: clip tabs and other clips' regions
// from the track context, and the add-effect menu.
#include "ui/pianoroll/PianoRollView.h"

#include "model/ClipData.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/pianoroll/EffectKindMenu.h"
#include "ui/pianoroll/PatternFxRegions.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

using morvellan::ClipData;

// Builds one tab for each context region whose clip is found, in region order. Fewer than two
// regions give no tabs, since there is nothing to switch between.
QList<PianoRollEffectsStrip::ClipTab> PianoRollView::effectClipTabs() const
{
    QList<PianoRollEffectsStrip::ClipTab> out;
    if (!inContext || contextRegions.size() < 2 || !window)
        return out;
    for (const ContextRegion& r : contextRegions) {
        ClipData* c = window->patternClip(r.clipId, QString());
        // The id must match as well, so that a tab never carries the pointer of another clip.
        if (!c || c->id != r.clipId)
            continue;
        out.append({r.start, r.end, r.name, r.rollClip, c});
    }
    return out;
}

// Gathers the effect regions of the clips shown together with the roll's own, which is left out,
// shifted by each clip's origin and cut to its range.
QList<PianoRollEffectsStrip::OtherRegion> PianoRollView::otherEffectRegions() const
{
    QList<PianoRollEffectsStrip::OtherRegion> out;
    if (!multiClip || !inContext || !grid || !window)
        return out;
    for (const ContextRegion& r : contextRegions) {
        if (!r.together || r.rollClip)
            continue;
        ClipData* c = window->patternClip(r.clipId, QString());
        if (!c || c->id != r.clipId)
            continue;
        for (const effecttabs::Region& x : PatternFxRegions::regions(c->midiEvents)) {
            const double start = std::max(x.start + r.origin, r.start);
            // A negative end means open and runs to the clip's end. With origin 16 and r.end 32,
            // an end of 8 gives 24, while 20 would give 36 and is cut to 32.
            const double end = x.end < 0 || r.end < x.end + r.origin ? r.end : x.end + r.origin;
            // A region wholly outside its clip's range ends up with start at or past end and is
            // dropped.
            if (start < end)
                out.append({x.pluginId, start, end, c});
        }
    }
    return out;
}

// Only hooks up the menu; its entries are made when it is about to show, so the catalogue isn't
// loaded before then.
void PianoRollView::fillAddEffectMenu(QMenu* menu, int startStep, int lengthSteps)
{
    if (!menu || !clip)
        return;
    PianoRollHostGuard win(window);
    QPointer<QMenu> guard(menu);
    QPointer<PianoRollView> self(this);
    const int clipId = clip->id;
    const QString pattern = clip->patternId;
    // The clip is looked up again when the menu opens and when an entry is picked.
    auto find = [win, self, clipId, pattern]() -> ClipData* {
        // With a host the clip is found by both ids; without one, the view's own clip serves if
        // its id still matches.
        if (win)
            return win->patternClip(clipId, pattern);
        return self && self->clip && self->clip->id == clipId ? self->clip : nullptr;
    };
    // A menu that already has entries is left alone, so opening it twice doesn't double them.
    connect(menu, &QMenu::aboutToShow, menu, [self, guard, find, startStep, lengthSteps, win] {
        if (!self || !guard || !guard->actions().isEmpty() || !find())
            return;
        QList<PluginDescriptor> effects;
        if (self->effectCatalogue) {
            effects = self->effectCatalogue();
        } else {
            loadPluginCatalogOnce();
            addLazyCatalogEntries();
            effects = pluginCatalogEffects();
        }
        effectmenu::fillByKind(guard, effects, [win, find, startStep, lengthSteps](const PluginDescriptor& e) {
            ClipData* c = find();
            if (win && c)
                win->addEffectToPattern(c, e, startStep, lengthSteps);
        });
    });
}
