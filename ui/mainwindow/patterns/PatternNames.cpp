// Default names of new patterns, kept apart from the names already in use.
#include "ui/mainwindow/patterns/PatternNames.h"

#include "model/PatternLibrary.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <QSet>

#include <algorithm>

namespace patternnames {

QString freeDefaultName(const MainWindow& w, int number, const QString& leaveOutId)
{
    // The pattern to leave out is skipped in both sources, so its present name does not count as
    // taken and can be given to it again.
    QSet<QString> taken;
    for (const auto& [id, entry] : w.patternBook.entries)
        if (id != leaveOutId)
            taken.insert(entry.name);
    if (w.timeline)
        for (const morvellan::ClipData* clip : std::as_const(w.timeline->clips))
            if (clip && clip->kind == QLatin1String("pattern") && clip->patternId != leaveOutId)
                taken.insert(clip->name);
    // Counting starts at 1 at the least. With 3 asked for and the default names of 3 and 4 taken,
    // n stops at 5.
    int n = std::max(number, 1);
    while (taken.contains(morvellan::defaultPatternName(n)))
        ++n;
    return morvellan::defaultPatternName(n);
}

} // namespace patternnames
