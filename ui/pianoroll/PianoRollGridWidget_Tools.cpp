// The note grid's tools: flips, glue, humanize, strum, slides, folding, the
// quantize with a grid of its own, and rendering MIDI effects into notes.
#include "ui/pianoroll/PianoRollGridWidget.h"

#include "ui/pianoroll/NoteTools.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kMinLength = noteops::kMinLength;

} // namespace

double PianoRollGridWidget::largestToolStart() const
{
    const double last = m_lengthSteps - kMinLength;
    return last > 0.0 ? last : 0.0;
}

#define GRID_TOOL(call, text)                          \
    do {                                               \
        const QHash<int, NoteSnap> before = snapshotNotes(); \
        if (!(call))                                   \
            return false;                              \
        m_indexBuiltAt = -1;                           \
        beginNoteSlide(before);                        \
        update();                                      \
        emit notesEdited(QStringLiteral(text));        \
        return true;                                   \
    } while (false)

bool PianoRollGridWidget::flipNotesInPitch()
{
    GRID_TOOL(notetools::flipInPitch(m_notes, m_selection), "Flip in Pitch");
}

bool PianoRollGridWidget::flipNotesInTime()
{
    GRID_TOOL(notetools::flipInTime(m_notes, m_selection), "Flip in Time");
}

bool PianoRollGridWidget::humanizeNotes(double timeRange, double velocityRange, std::uint32_t seed, double maxStart)
{
    GRID_TOOL(notetools::humanize(m_notes, m_selection, timeRange, velocityRange, seed, maxStart), "Humanize");
}

bool PianoRollGridWidget::foldNotesIntoRange(int low, int high)
{
    GRID_TOOL(notetools::foldIntoRange(m_notes, m_selection, low, high), "Limit to Range");
}

bool PianoRollGridWidget::strumNotes(bool down)
{
    const double spread = m_snap > 0.0 ? m_snap * 0.25 : kMinLength;
    if (down)
        GRID_TOOL(notetools::strum(m_notes, m_selection, true, spread, largestToolStart()), "Strum Down");
    GRID_TOOL(notetools::strum(m_notes, m_selection, false, spread, largestToolStart()), "Strum Up");
}

#undef GRID_TOOL

bool PianoRollGridWidget::setSlideOnSelection(bool on)
{
    if (!notetools::setSlide(m_notes, m_selection, on))
        return false;
    update();
    emit notesEdited(on ? QStringLiteral("Make Slide Notes") : QStringLiteral("Make Ordinary Notes"));
    return true;
}

bool PianoRollGridWidget::glueNotes()
{
    QList<int> removed;
    if (!notetools::glue(m_notes, m_selection, &removed))
        return false;
    m_indexBuiltAt = -1;
    bool selectionChanged = false;
    for (const int id : removed)
        selectionChanged = m_selection.remove(id) || selectionChanged;
    if (selectionChanged)
        emit noteSelectionChanged();
    update();
    emit notesEdited(QStringLiteral("Glue Notes"));
    return true;
}

void PianoRollGridWidget::quantizeWithGrid(double steps)
{
    const double own = m_quantizeGrid;
    m_quantizeGrid = steps;
    quantize(false, QStringLiteral("Quantize Notes"));
    m_quantizeGrid = own;
}

bool PianoRollGridWidget::makeChords(int row, int inversion)
{
    const auto& rows = notetools::chordTable();
    if (row < 0 || row >= rows.size())
        return false;
    return applyMidiEffects({notetools::chordEffect(rows[row], inversion)}, QStringLiteral("Make Chords"), -1,
                            int(m_instrument));
}

bool PianoRollGridWidget::snapNotesToScale(int root, int scaleIndex)
{
    return applyMidiEffects({notetools::scaleEffect(root, scaleIndex)}, QStringLiteral("Snap to Scale"), -1,
                            int(m_instrument));
}

bool PianoRollGridWidget::applyMidiEffects(const midifx::Chain& chain, const QString& text, int instrumentFilter,
                                           int defaultInstrument, const midifx::MidiFxContext* context)
{
    if (std::none_of(chain.begin(), chain.end(), [](const midifx::Effect& e) { return e.on && e.kind != 0; }))
        return false;
    std::vector<midifx::MidiFxNote> input;
    std::vector<char> taking(std::size_t(m_notes.size()), 0);
    for (int i = 0; i < m_notes.size(); ++i) {
        const NoteData& n = m_notes[i];
        if (n.startStep < 0.0 || n.mute || (!m_selection.isEmpty() && !m_selection.contains(n.id)))
            continue;
        const int instrument = n.pluginId != 0 ? n.pluginId : defaultInstrument;
        if (instrumentFilter >= 0 && instrument != instrumentFilter)
            continue;
        taking[std::size_t(i)] = 1;
        input.push_back({n.startStep, std::max(n.lengthSteps, kMinLength), n.note, std::clamp(n.velocity, 1, 127),
                         false, n.slide, i});
    }
    if (input.empty())
        return false;
    midifx::MidiFxContext own;
    own.seed = kRenderSeed;
    const std::vector<midifx::MidiFxNote> output = midifx::processChain(input, chain, context ? *context : own);

    // A chain that leaves every note as it was (only sorted) changes nothing.
    std::vector<midifx::MidiFxNote> sorted = input;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const midifx::MidiFxNote& a, const midifx::MidiFxNote& b) { return a.start < b.start; });
    const bool same = output.size() == sorted.size()
        && std::equal(output.begin(), output.end(), sorted.begin(), [](const auto& a, const auto& b) {
               return a.source == b.source && a.pitch == b.pitch && a.velocity == b.velocity && a.start == b.start
                   && a.length == b.length;
           });
    if (same)
        return false;

    const QHash<int, NoteSnap> before = snapshotNotes();
    QList<NoteData> next;
    next.reserve(m_notes.size() - qsizetype(input.size()) + qsizetype(output.size()));
    for (int i = 0; i < m_notes.size(); ++i)
        if (!taking[std::size_t(i)])
            next.append(m_notes[i]);
    const double last = std::max(m_extent - kMinLength, 0.0);
    std::vector<char> used(std::size_t(m_notes.size()), 0);
    QSet<int> copies;
    for (const midifx::MidiFxNote& o : output) {
        if (o.source < 0 || o.source >= m_notes.size())
            continue;
        NoteData n = m_notes[o.source];
        n.note = o.pitch;
        n.velocity = o.velocity;
        n.startStep = std::clamp(o.start, 0.0, last);
        n.lengthSteps = o.length;
        if (used[std::size_t(o.source)])
            n.id = nextId();
        used[std::size_t(o.source)] = 1;
        copies.insert(n.id);
        next.append(std::move(n));
    }
    m_notes = std::move(next);
    m_indexBuiltAt = -1;
    if (!m_selection.isEmpty()) {
        m_selection = copies;
        emit noteSelectionChanged();
    }
    beginNoteSlide(before);
    update();
    emit notesEdited(text);
    return true;
}
