// Raising an MPE instrument's pitch-bend range when the drawn pitch curves bend
// further than it allows: known instruments get their own parameters raised as
// an undo step, others a warning once per depth.
#include "ui/mainwindow/MainWindow.h"

#include "engine/tuning/Tuning.h"
#include "ui/mainwindow/patterns/BendRange.h"
#include "ui/mainwindow/transport/LiveMidi.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

const char* const kRaiseName = "morvellanBendRaise";

// Lives as a child object of the window, so it goes when the window does and the window class
// needs no member for it.
class BendRaiseState : public QObject
{
public:
    explicit BendRaiseState(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kRaiseName)); }
    QHash<std::int32_t, int> handledDepth; // the depth last raised or warned about
};

// Creates the state on first use. Later calls find it by object name among the direct children, so
// each window keeps one.
BendRaiseState* raiseStateOf(MainWindow& w)
{
    auto* found = w.findChild<BendRaiseState*>(QString::fromLatin1(kRaiseName), Qt::FindDirectChildrenOnly);
    return found ? found : new BendRaiseState(&w);
}

/** The semitones the row's parameter gives at a normalized value. */
double rowSemitones(const bendrange::KnownPlugin& row, double normalized)
{
    // A straight line between the row's ends: with a minimum of 0 and a maximum of 48, a value of
    // 0.25 gives 12.
    return row.upMin + (row.upMax - row.upMin) * normalized;
}

} // namespace

// Compares the bend each plug-in needs, in semitones, with its MPE range. The range is first
// matched to the instrument's own setting where that can be read; if the curves still do not fit,
// it is raised or the user is told.
void MainWindow::checkBendRanges(const std::map<std::int32_t, double>& excursions)
{
    BendRaiseState* state = raiseStateOf(*this);
    bendrange::Calls& calls = liveMidi.bend;
    for (const auto& [id, need] : excursions) {
        std::int32_t range = 48;
        if (!engine::pluginMpe(id, &range))
            continue;
        int r = range;
        const QString title = calls.title ? calls.title(id) : QString();
        const QString base = QFileInfo(title).completeBaseName();
        const QString shown = base.isEmpty() ? title : base;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto seen = liveMidi.ownBendRangeChanges.constFind(id);
        std::optional<bendrange::Description> own;
        std::optional<QList<bendrange::Parameter>> parameters;
        if (id > 0 && !title.isEmpty() && calls.parameters)
            parameters = calls.parameters(id);
        if (parameters)
            own = bendrange::ownBendRangeParams(*parameters, shown);
        // The instrument's own value is read the first time and then only when its last noted
        // change is at least two seconds old, so a range that is just being changed is not
        // overridden. The end test must come first, as there is no time to read without an entry.
        if (seen == liveMidi.ownBendRangeChanges.constEnd() || now - *seen >= 2000) {
            liveMidi.ownBendRangeChanges.insert(id, now);
            if (own) {
                for (const bendrange::Parameter& p : *parameters)
                    if (p.index == own->up) {
                        const int value = std::max(0, int(std::lround(rowSemitones(*own->row, p.normalized))));
                        // If the instrument says 24 while the engine assumes 48, the engine is set
                        // to 24 and the check below uses 24. Values that round to less than 1 are
                        // ignored.
                        if (value >= 1 && value != r) {
                            if (calls.setMpe)
                                calls.setMpe(id, true, value);
                            r = value;
                        }
                    }
            }
        }
        if (need <= r + 0.01) {
            // Forgetting the depth once the curves fit lets the same depth be handled again if
            // they outgrow the range later.
            state->handledDepth.remove(id);
            continue;
        }
        // Needs of 12.3 and 12.8 both give depth 13, so small changes to a curve within one
        // semitone do not repeat the message.
        const int depth = int(std::ceil(need));
        if (state->handledDepth.value(id, -1) == depth)
            continue;
        state->handledDepth.insert(id, depth);
        if (own) {
            // Picks the smallest usual range that fits, capped at what the instrument allows. A
            // need of 14.2 gives 24, or 12 if 12 is its largest; a need above 48 goes straight to
            // the largest.
            int target = own->row->largest;
            for (int step : { 12, 24, 48 })
                if (step >= need - 0.001) {
                    target = std::min(step, own->row->largest);
                    break;
                }
            if (r < target) {
                const QString message = need <= target + 0.01
                    ? QStringLiteral("%1's bend range raised to %2 semitones so the drawn curves fit (Undo puts it back)")
                          .arg(shown)
                          .arg(target)
                    : QStringLiteral("%1's bend range raised to its most, %2 semitones; the drawn curves reach %3")
                          .arg(shown)
                          .arg(target)
                          .arg(depth);
                QPointer<MainWindow> self(this);
                // Runs after the current event is done, so the parameter is not changed in the
                // middle of this check. By then the window may be closing or the range may have
                // been raised already, hence the fresh test.
                QTimer::singleShot(0, this, [self, id = id, target, message] {
                    std::int32_t now = 48;
                    if (!self || !engine::pluginMpe(id, &now) || now >= target)
                        return;
                    static_cast<PluginControllerHost*>(self.data())->setPluginBendRange(id, target, message);
                    self->publishSequencerSnapshot();
                });
                continue;
            }
        }
        // Reached for instruments without a known parameter and for those already at their target,
        // where raising it from here would not help.
        flashStatus(QStringLiteral("The drawn curves bend %1 semitones, past %2's MPE bend range (%3). Raise the range in "
                                   "%2 and in Morvellan (right-click the Pitch knob)")
                        .arg(depth)
                        .arg(shown)
                        .arg(r));
    }
}
