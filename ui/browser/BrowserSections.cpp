/*
 * Keeps the sections in registration order with ids and titles both unique. The list is already
 * updated when `changed` runs, and a refused add or a failed remove doesn't call it.
 */
#include "ui/browser/BrowserSections.h"

#include <algorithm>

namespace browsersections {

bool Registry::add(const Section& section)
{
    if (section.id.isEmpty() || section.title.isEmpty() || !section.open)
        return false;
    for (const Section& s : sections)
        if (s.id == section.id || s.title == section.title)
            return false;
    Section copy = section;
    // Overwrites any seq the caller set; refused sections use up no number.
    copy.seq = nextSeq++;
    sections.append(copy);
    if (changed)
        changed();
    return true;
}

bool Registry::remove(const QString& id)
{
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (sections[i].id == id) {
            sections.removeAt(i);
            if (changed)
                changed();
            return true;
        }
    }
    return false;
}

// The pointer leads into the list's own storage, so don't hold it across an add or remove.
Section* Registry::find(const QString& title)
{
    for (Section& s : sections)
        if (s.title == title)
            return &s;
    return nullptr;
}

QList<Section> Registry::sorted() const
{
    QList<Section> out = sections;
    // std::sort is not stable, so seq decides between equal orders.
    std::sort(out.begin(), out.end(), [](const Section& a, const Section& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    return out;
}

} // namespace browsersections
