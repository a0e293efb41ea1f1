// The ruler's pointer gestures, its three context menus and the tempo,
// time-signature and curve dialogs.
#include "ui/timeline/TimelineRuler.h"

#include "model/MarkerState.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineView.h"

#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QGraphicsLineItem>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// Turns mouse input on the ruler into edits of the view's markers, loop, punch range and playhead.
// A press records what was grabbed in member state, moves apply it live, and the release commits
// or cancels it and clears that state, so each flag set on press needs its matching reset on
// release. Marker edits copy the whole list, change one entry by id and hand the list back:
// setMarkers for live previews, editMarkers with an undo text for finished changes. Menus and
// double clicks lead into the same dialogs, where marker id 0 means that nothing exists there yet
// and a new change is added at the given beat.
QString tempoLockMessage()
{
    return QStringLiteral("The song tempo is locked: right-click it and untick Lock the Song Tempo to change it");
}

// The limits in this text are checked by hand in applyTimeSignatureText, so both must change
// together.
QString badTimeSignatureMessage()
{
    return QStringLiteral("A time signature is 1-32 beats over 1, 2, 4, 8, 16 or 32");
}

namespace {

// Returns a pointer into the caller's list, good only while that list lives and stays unmodified.
// An id that is not in the list gives null, which callers use to tell adding from changing.
const TimelineMarker* findMarker(const TimelineMarkers& list, int id)
{
    for (const TimelineMarker& m : list)
        if (m.id == id)
            return &m;
    return nullptr;
}

// The finite test has to come first because std::clamp passes NaN straight through. So 5 becomes
// 20, 2000 becomes 999, and NaN or infinity becomes 120.
double cleanTempo(double t) { return std::isfinite(t) ? std::clamp(t, 20.0, 999.0) : 120.0; }

} // namespace

// Goes from seconds to pixels and back, so the marker lands on the playhead's own time without
// snapping. Without a playhead line the marker goes to time 0.
void TimelineRuler::addMarkerAtPlayhead()
{
    if (!m_view)
        return;
    // The floor keeps a zero zoom scale from dividing by zero.
    const double x = m_view->hasPlayheadLine() ? m_view->playheadSeconds() / std::max(m_view->secondsPerPixel(), 1e-12)
                                               : 0.0;
    m_view->addMarker(beatsAtSeconds(std::max(x, 0.0) * m_view->secondsPerPixel()), QString());
    update();
}

// Only markers in group 1 can be locked, and only while the view's song tempo lock is on. Markers
// in other groups stay editable, and id 0 or an unknown id counts as unlocked.
bool TimelineRuler::isLockedTempoChange(int markerId) const
{
    if (!m_view || markerId == 0)
        return false;
    const TimelineMarker* m = findMarker(m_view->markers(), markerId);
    return m && m->group == 1 && m_view->songTempoLocked();
}

// Mouse moves arrive many times during a drag, so m_lockShown lets the message through once.
// pressMarker and the double-click handler clear the flag to allow it again.
void TimelineRuler::showTempoLockMessage()
{
    if (m_lockShown)
        return;
    m_lockShown = true;
    if (statusFlash)
        statusFlash(tempoLockMessage());
}

// Edits the tempo of an existing marker, or adds a tempo change at beats when the id matches none.
// For an existing marker beats only helps pick the starting value; the marker keeps its own
// position.
void TimelineRuler::editTempoAt(int markerId, double beats)
{
    if (!m_view)
        return;
    const TimelineMarker* marker = findMarker(m_view->markers(), markerId);
    // A marker without a tempo of its own offers the tempo already in force there. bpmAt wants
    // seconds, hence the conversion from beats first.
    const double initial = marker && marker->tempo > 0.0
        ? marker->tempo
        : m_view->tempoMap().bpmAt(m_view->tempoMap().secondsAt(beats));
    uisheet::detail::InputSheet sheet(this, QStringLiteral("Tempo Change"), QStringLiteral("Tempo from this point (BPM):"),
                                      SheetIconKind::Number);
    auto* spin = new QDoubleSpinBox(&sheet);
    spin->setDecimals(2);
    spin->setRange(20.0, 999.0);
    spin->setSingleStep(1.0);
    spin->setValue(initial);
    spin->selectAll();
    sheet.addEditor(spin);
    // The dialog runs its own event loop, in which other things can happen, so m_view is tested
    // again before it is used.
    if (framedlg::exec(sheet) != QDialog::Accepted || !m_view)
        return;
    const double value = cleanTempo(spin->value());
    if (marker) {
        // Tells a changed tempo from a first one on a marker that so far held only a name or a
        // signature; it only picks the undo text.
        const bool had = marker->tempo > 0.0;
        TimelineMarkers next = m_view->markers();
        for (TimelineMarker& m : next)
            if (m.id == markerId)
                m.tempo = value;
        m_view->editMarkers(next, had ? QStringLiteral("Change Tempo") : QStringLiteral("Add Tempo Change"));
    } else {
        m_view->addTempoChange(beats, value, 0);
    }
    update();
}

// Only gathers the text, prefilled with the signature in force; parsing, range checks and the edit
// itself belong to applyTimeSignatureText.
void TimelineRuler::editTimeSignatureAt(int markerId, double beats)
{
    if (!m_view)
        return;
    const TimelineMarker* marker = findMarker(m_view->markers(), markerId);
    int num = 4, den = 4;
    if (marker && marker->sigNum > 0 && marker->sigDen > 0) {
        num = marker->sigNum;
        den = marker->sigDen;
    } else {
        // There is no break, so the last segment that starts at or before the beat wins, which
        // relies on the segments being in ascending order. With 4/4 from beat 0 and 3/4 from beat
        // 16, beat 20 offers 3/4. The 1e-9 lets a beat that falls just short of a boundary through
        // rounding still count as on it.
        for (const MeterSegment& s : m_view->meterMap().segments)
            if (s.startBeats <= beats + 1e-9) {
                num = s.numerator;
                den = s.denominator;
            }
    }
    uisheet::detail::InputSheet sheet(this, QStringLiteral("Time Signature Change"),
                                      QStringLiteral("Beats per bar / note value from this bar (e.g. 3/4, 6/8, 7/8):"),
                                      SheetIconKind::Edit);
    auto* edit = new QLineEdit(QStringLiteral("%1/%2").arg(num).arg(den), &sheet);
    edit->setEchoMode(QLineEdit::Normal);
    edit->setInputMethodHints(Qt::ImhNone);
    edit->selectAll();
    sheet.addEditor(edit);
    if (framedlg::exec(sheet) != QDialog::Accepted)
        return;
    applyTimeSignatureText(markerId, beats, edit->text());
}

// Returns true only once an edit has been handed to the view. Spaces around either number are
// accepted, so " 7 / 8 " reads as 7 over 8.
bool TimelineRuler::applyTimeSignatureText(int markerId, double beats, const QString& text)
{
    if (!m_view)
        return false;
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 2)
        return false;
    // Text that is not a number converts to 0, which the range check below then rejects, so no
    // separate success flag is needed.
    const int num = parts[0].trimmed().toInt(nullptr, 10);
    const int den = parts[1].trimmed().toInt(nullptr, 10);
    const bool denOk = den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32;
    if (num < 1 || num > 32 || !denOk) {
        if (statusFlash)
            statusFlash(badTimeSignatureMessage());
        return false;
    }
    const TimelineMarker* marker = findMarker(m_view->markers(), markerId);
    // As with tempo, an existing marker gains or changes the signature in place, and beats matters
    // only when there is no marker.
    if (marker) {
        const bool had = marker->sigNum > 0 && marker->sigDen > 0;
        TimelineMarkers next = m_view->markers();
        for (TimelineMarker& m : next)
            if (m.id == markerId) {
                m.sigNum = num;
                m.sigDen = den;
            }
        m_view->editMarkers(next, had ? QStringLiteral("Change Time Signature")
                                      : QStringLiteral("Add Time Signature Change"));
    } else {
        m_view->addTimeSignatureChange(beats, num, den);
    }
    update();
    return true;
}

// The marker must be in the list before it can be renamed, so it goes in through setMarkers, which
// takes no undo text. The list from before the insertion and the undo text go to beginMarkerRename
// instead. Negative beats are raised to 0.
void TimelineRuler::addMarkerWithRename(double beats)
{
    const TimelineMarkers before = m_view->markers();
    TimelineMarker m;
    m.id = m_view->nextMarkerId();
    m.beats = std::max(beats, 0.0);
    m.name = m_view->defaultMarkerName();
    TimelineMarkers next = before;
    next.append(m);
    m_view->setMarkers(next);
    beginMarkerRename(m.id, before, QStringLiteral("Add Marker"));
}

// Strips one property from a marker and keeps the marker if it still holds something else. The
// tempo flag chooses between the tempo and the time signature.
void TimelineRuler::removeFromMarker(int id, bool tempo, const QString& undoText)
{
    TimelineMarkers next = m_view->markers();
    for (TimelineMarker& m : next)
        if (m.id == id) {
            if (tempo) {
                // Shape and bend are reset with the tempo so that a tempo added later starts as a
                // plain jump rather than inheriting an old curve.
                m.tempo = 0.0;
                m.tempoShape = 0;
                m.tempoBend = 0.0;
            } else {
                m.sigNum = m.sigDen = 0;
            }
        }
    // Must follow the clearing above, since emptiness is judged on what is left. The id test keeps
    // other markers out of it even if they are empty too.
    next.removeIf([id](const TimelineMarker& m) { return m.id == id && isEmptyMarker(m); });
    m_view->editMarkers(next, undoText);
    update();
}

// Shows the stored bend, a fraction from -1 to 1, as a whole percentage. Shapes other than the
// curve open at 0.
void TimelineRuler::setCurveAmount(int id)
{
    const TimelineMarker* marker = findMarker(m_view->markers(), id);
    if (!marker)
        return;
    // Rounding matters because 0.29 * 100 comes out slightly below 29 in floating point, and a
    // plain int conversion would show 28.
    const int value = marker->tempoShape == 2 ? int(std::lround(marker->tempoBend * 100)) : 0;
    uisheet::detail::InputSheet sheet(this, QStringLiteral("Tempo Curve"),
                                      QStringLiteral("Bend from -100 (change late) to 100 (change early); 0 is a "
                                                     "straight ramp:"),
                                      SheetIconKind::Number);
    auto* spin = new QSpinBox(&sheet);
    spin->setRange(-100, 100);
    spin->setSingleStep(5);
    spin->setValue(value);
    spin->selectAll();
    sheet.addEditor(spin);
    if (framedlg::exec(sheet) != QDialog::Accepted || !m_view)
        return;
    const int v = spin->value();
    // Zero bend is stored as shape 1, the straight ramp, not as a curve with no bend. An entry of
    // 60 becomes shape 2 with bend 0.6.
    setTempoShape(id, v != 0 ? 2 : 1, v / 100.0, QStringLiteral("Tempo Curve"));
}

// The menu's Default entry passes an invalid QColor here to stand for no colour of its own.
void TimelineRuler::setMarkerColour(int id, const QColor& colour)
{
    TimelineMarkers next = m_view->markers();
    for (TimelineMarker& m : next)
        if (m.id == id)
            m.colour = colour;
    m_view->editMarkers(next, QStringLiteral("Marker Colour"));
    update();
}

void TimelineRuler::deleteMarker(int id)
{
    TimelineMarkers next = m_view->markers();
    next.removeIf([id](const TimelineMarker& m) { return m.id == id; });
    m_view->editMarkers(next, QStringLiteral("Delete Marker"));
    update();
}

// Takes an id as tabAt gives it: -1 for the song tempo badge, 0 for empty space, otherwise a
// marker. The badge and group 1 markers are passed on to the song tempo menu. pressX is used only
// when there is no marker to supply a beat.
void TimelineRuler::showMarkerMenu(const QPoint& globalPos, double pressX, int markerId)
{
    if (!m_view)
        return;
    if (markerId == -1)
        return showSongTempoMenu(globalPos, 0);
    const TimelineMarker* found = findMarker(m_view->markers(), markerId);
    if (found && found->group == 1)
        return showSongTempoMenu(globalPos, markerId);
    // Copied by value because the menu's event loop runs before this function ends, and a pointer
    // into the list need not survive that.
    const TimelineMarker marker = found ? *found : TimelineMarker();
    const bool has = found != nullptr;
    // An existing marker acts at its exact beat, while an empty spot uses the press position
    // snapped.
    const double beats = has ? marker.beats : beatsAtSeconds(m_view->snapSeconds(secondsAtX(pressX, false)));

    QMenu menu(this);
    QList<std::pair<QAction*, std::function<void()>>> acts;
    // Pairs each entry with the work it stands for. Nothing runs until the menu has closed, so the
    // callbacks capture ids and values rather than pointers to markers and look the marker up
    // afresh.
    auto add = [&](QMenu* into, const QString& text, std::function<void()> f) {
        QAction* a = into->addAction(text);
        acts.append({ a, std::move(f) });
        return a;
    };
    const int id = markerId;
    if (has) {
        add(&menu, QStringLiteral("Rename Marker..."),
            [this, id] { beginMarkerRename(id, m_view->markers(), QStringLiteral("Rename Marker")); });
        QMenu* colours = menu.addMenu(QStringLiteral("Marker Colour"));
        add(colours, QStringLiteral("Default"), [this, id] { setMarkerColour(id, QColor()); });
        colours->addSeparator();
        const QList<QColor>& palette = markers::paletteColors();
        // Spreads up to eight swatches over the palette: 24 colours give a step of 3 and show
        // entries 0, 3, 6 and so on to 21. With fewer than eight colours the step stays 1 and all
        // are shown.
        const int step = std::max(int(palette.size()) / 8, 1);
        for (int i = 0, n = 0; i < palette.size() && n < 8; i += step, ++n) {
            QPixmap swatch(14, 14);
            swatch.fill(palette[i]);
            QAction* a = add(colours, QString(), [this, id, c = palette[i]] { setMarkerColour(id, c); });
            a->setIcon(QIcon(swatch));
        }
        menu.addSeparator();
        if (marker.tempo > 0.0) {
            add(&menu, QStringLiteral("Change Tempo (%1)...").arg(formatBpm(marker.tempo)),
                [this, id, beats] { editTempoAt(id, beats); });
            QMenu* shapes = menu.addMenu(QStringLiteral("Tempo to Next Change"));
            struct Shape { const char* text; int shape; double bend; const char* undo; bool checked; };
            // The ticks describe the marker's present shape, and the curve entries look only at
            // the sign of the bend. A custom bend of 0.25 therefore ticks Change Early, though
            // choosing that entry sets 0.6.
            const Shape list[] = {
                { "Jump (Instant Change)", 0, 0.0, "Tempo Jump", marker.tempoShape == 0 },
                { "Straight Ramp", 1, 0.0, "Tempo Ramp", marker.tempoShape == 1 },
                { "Straight Ramp - Even in Time", 3, 0.0, "Tempo Ramp", marker.tempoShape == 3 },
                { "Curved Ramp - Change Early", 2, 0.6, "Tempo Curve", marker.tempoShape == 2 && marker.tempoBend > 0 },
                { "Curved Ramp - Change Late", 2, -0.6, "Tempo Curve", marker.tempoShape == 2 && marker.tempoBend <= 0 },
            };
            for (const Shape& s : list) {
                // Capturing s copies the Shape itself, so the callback does not depend on the loop
                // variable.
                QAction* a = add(shapes, QString::fromLatin1(s.text), [this, id, s] {
                    setTempoShape(id, s.shape, s.bend, QString::fromLatin1(s.undo));
                });
                a->setCheckable(true);
                a->setChecked(s.checked);
            }
            shapes->addSeparator();
            add(shapes, QStringLiteral("Set Curve Amount..."), [this, id] { setCurveAmount(id); });
            add(&menu, QStringLiteral("Remove Tempo Change"),
                [this, id] { removeFromMarker(id, true, QStringLiteral("Remove Tempo Change")); });
        } else {
            add(&menu, QStringLiteral("Add Tempo Change Here..."), [this, id, beats] { editTempoAt(id, beats); });
        }
        if (marker.sigNum < 1 || marker.sigDen < 1) {
            add(&menu, QStringLiteral("Add Time Signature Change Here..."),
                [this, id, beats] { editTimeSignatureAt(id, beats); });
        } else {
            add(&menu, QStringLiteral("Change Time Signature (%1/%2)...").arg(marker.sigNum).arg(marker.sigDen),
                [this, id, beats] { editTimeSignatureAt(id, beats); });
            add(&menu, QStringLiteral("Remove Time Signature"),
                [this, id] { removeFromMarker(id, false, QStringLiteral("Remove Time Signature")); });
        }
        menu.addSeparator();
        add(&menu, QStringLiteral("Delete Marker"), [this, id] { deleteMarker(id); });
        menu.addSeparator();
    }
    add(&menu, QStringLiteral("Add Marker Here"), [this, beats] { addMarkerWithRename(beats); });
    if (!has) {
        add(&menu, QStringLiteral("Add Tempo Change Here..."), [this, beats] { editTempoAt(0, beats); });
        add(&menu, QStringLiteral("Add Time Signature Change Here..."), [this, beats] { editTimeSignatureAt(0, beats); });
    }
    QAction* chosen = framedlg::exec(menu, globalPos);
    // A dismissed menu gives no chosen action and so matches nothing. Some callbacks open a
    // further dialog, so the loop stops after the one match.
    for (const auto& [a, f] : acts)
        if (a == chosen && m_view) {
            f();
            break;
        }
    update();
}

// Shows options for the whole song tempo, plus change and remove entries when markerId names a
// marker with a tempo. With no tempo changes in the view it opens nothing.
void TimelineRuler::showSongTempoMenu(const QPoint& globalPos, int markerId)
{
    if (!m_view || !m_view->hasTempoChanges())
        return;
    QMenu menu(this);
    QAction* title = menu.addAction(songTempoBadgeText());
    title->setEnabled(false);
    menu.addSeparator();
    QAction* tabs = menu.addAction(QStringLiteral("Show Every Change as a Tab"));
    tabs->setCheckable(true);
    // The entry is worded the opposite way round to the stored flag, so it is ticked when the tabs
    // are not collapsed.
    tabs->setChecked(!m_view->tempoTabsCollapsed());
    QAction* row = menu.addAction(QStringLiteral("Edit in the Tempo Row"));
    row->setCheckable(true);
    row->setChecked(m_view->songTempoRowShown());
    QAction* lock = menu.addAction(QStringLiteral("Lock the Song Tempo"));
    lock->setCheckable(true);
    lock->setChecked(m_view->songTempoLocked());
    // These stay null when no tempo marker was given. The comparisons further down remain correct
    // because chosen is known to be non-null by then.
    QAction* change = nullptr;
    QAction* remove = nullptr;
    const TimelineMarker* marker = findMarker(m_view->markers(), markerId);
    if (marker && marker->tempo > 0.0) {
        menu.addSeparator();
        change = menu.addAction(QStringLiteral("Change This Tempo (%1)...").arg(formatBpm(marker->tempo)));
        remove = menu.addAction(QStringLiteral("Remove This Tempo Change"));
        const bool locked = isLockedTempoChange(markerId);
        change->setEnabled(!locked);
        remove->setEnabled(!locked);
    }
    menu.addSeparator();
    QAction* removeSong = menu.addAction(QStringLiteral("Remove the Song Tempo"));
    const double beats = marker ? marker->beats : 0.0;
    QAction* chosen = framedlg::exec(menu, globalPos);
    if (!chosen || !m_view)
        return;
    // setSongTempoView takes all three settings at once, so each toggle flips its own and passes
    // the other two unchanged. They are read after the menu closes, so the flip applies to the
    // current state.
    const bool collapsed = m_view->tempoTabsCollapsed(), locked = m_view->songTempoLocked(),
               shown = m_view->songTempoRowShown();
    if (chosen == tabs)
        m_view->setSongTempoView(!collapsed, locked, shown);
    else if (chosen == row)
        m_view->setSongTempoView(collapsed, locked, !shown);
    else if (chosen == lock)
        m_view->setSongTempoView(collapsed, !locked, shown);
    else if (chosen == change)
        editTempoAt(markerId, beats);
    else if (chosen == remove)
        removeFromMarker(markerId, true, QStringLiteral("Remove Tempo Change"));
    else if (chosen == removeSong)
        m_view->removeSongTempo();
    update();
}

// Offers punch, loop and marker actions at time t, which arrives unsnapped from the right press.
// Loop and punch edges use t as it is, while a new marker or tempo change snaps it first.
void TimelineRuler::showRegionMenu(const QPoint& globalPos, double t)
{
    if (!m_view)
        return;
    TimelineView* v = m_view;
    QMenu menu(this);
    QAction* punchIn = menu.addAction(QStringLiteral("Set Punch In Here"));
    QAction* punchOut = menu.addAction(QStringLiteral("Set Punch Out Here"));
    menu.addSeparator();
    // A range of 0.1 ms or less counts as no range here, the same threshold the drag handlers use,
    // and disables the entries that need one.
    const bool hasPunch = v->punchOutSeconds() - v->punchInSeconds() > 1e-4;
    const bool hasLoop = v->loopEndSeconds() - v->loopStartSeconds() > 1e-4;
    QAction* punchOn = menu.addAction(QStringLiteral("Punch Enabled"));
    punchOn->setCheckable(true);
    punchOn->setChecked(v->punchEnabled());
    punchOn->setEnabled(hasPunch);
    QAction* punchClear = menu.addAction(QStringLiteral("Clear Punch Region"));
    punchClear->setEnabled(hasPunch);
    menu.addSeparator();
    QAction* loopStart = menu.addAction(QStringLiteral("Set Loop Start Here"));
    QAction* loopEnd = menu.addAction(QStringLiteral("Set Loop End Here"));
    QAction* loopOn = menu.addAction(QStringLiteral("Loop Enabled"));
    loopOn->setCheckable(true);
    loopOn->setChecked(v->loopEnabled());
    loopOn->setEnabled(hasLoop);
    QAction* loopClear = menu.addAction(QStringLiteral("Clear Loop Region"));
    loopClear->setEnabled(hasLoop);
    if (!hasLoop)
        menu.addAction(QStringLiteral("Ctrl+drag the ruler to draw a loop"))->setEnabled(false);
    menu.addSeparator();
    QAction* marker = menu.addAction(QStringLiteral("Add Marker Here"));
    QAction* tempo = menu.addAction(QStringLiteral("Add Tempo Change Here..."));
    QAction* metre = menu.addAction(QStringLiteral("Add Time Signature Change Here..."));
    QAction* chosen = framedlg::exec(menu, globalPos);
    if (!chosen || !m_view)
        return;
    // Keeps the range at least 0.05 s long by pushing the far edge when needed. Punch in at 10
    // with punch out at 4 gives 10 to 10.05; with punch out at 15 it stays 10 to 15.
    if (chosen == punchIn)
        v->setPunchRange(t, std::max(v->punchOutSeconds(), t + 0.05));
    else if (chosen == punchOut)
        v->setPunchRange(std::min(std::max(t - 0.05, 0.0), v->punchInSeconds()), t);
    else if (chosen == punchOn)
        v->setPunchEnabled(!v->punchEnabled());
    else if (chosen == punchClear)
        v->clearPunch();
    else if (chosen == loopStart)
        v->setLoopRange(t, std::max(v->loopEndSeconds(), t + 0.05));
    else if (chosen == loopEnd)
        v->setLoopRange(std::min(std::max(t - 0.05, 0.0), v->loopStartSeconds()), t);
    else if (chosen == loopOn)
        v->setLoopEnabled(!v->loopEnabled());
    else if (chosen == loopClear)
        v->clearLoop();
    else if (chosen == marker)
        v->addMarker(beatsAtSeconds(v->snapSeconds(t)), QString());
    else if (chosen == tempo)
        editTempoAt(0, beatsAtSeconds(v->snapSeconds(t)));
    else if (chosen == metre)
        editTimeSignatureAt(0, beatsAtSeconds(t));
    update();
}

// Opens a scrub that mouseReleaseEvent must close, since it clears both flags and calls
// resumeAfterScrub. Playback is paused before the first seek.
void TimelineRuler::startScrub(double x)
{
    m_scrubbing = true;
    m_view->setRulerScrubbing(true);
    if (pauseForScrub)
        pauseForScrub();
    // seekToX wants a position along the whole timeline, so the scroll offset is added to the
    // widget x.
    m_view->seekToX(scrollValue() + x, false, false, true);
}

// Starts what may become a click or a drag; nothing moves until mouseMoveEvent sees enough travel.
// The list is saved so that the release can compare with it and build one undo step from it.
void TimelineRuler::pressMarker(int id, const QPointF& pos)
{
    m_lockShown = false;
    m_pressedId = id;
    m_dragStarted = false;
    m_pressPos = pos;
    m_beforeDrag = m_view->markers();
    const TimelineMarker* m = findMarker(m_beforeDrag, id);
    // Remembers how far from the marker's beat the pointer took hold, so the marker does not jump
    // on the first move. Grabbing at beat 8.25 a marker at beat 8 stores 0.25, which each move
    // subtracts.
    m_grabOffset = beatsAtSeconds(secondsAtX(pos.x(), false)) - (m ? m->beats : 0.0);
    setCursor(Qt::ClosedHandCursor);
    update();
}

// Decides which gesture begins, and the order of tests is the priority: tempo row, badge, marker
// tabs, Ctrl for a loop, Alt for a punch range, loop handles, punch edges, and scrubbing for
// whatever is left.
void TimelineRuler::mousePressEvent(QMouseEvent* event)
{
    if (!m_view)
        return QWidget::mousePressEvent(event);
    const QPointF pos = event->position();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // A right press may turn into a menu or a loop drag, so it only records positions here. The
    // move and release handlers decide.
    if (event->button() == Qt::RightButton) {
        m_rightPressed = true;
        m_rightDragging = false;
        double anchor = secondsAtX(pos.x(), true);
        const double ls = m_view->loopStartSeconds(), le = m_view->loopEndSeconds();
        // Pressing outside an existing loop anchors at its far edge, so the drag extends the loop.
        // With a loop from 4 to 8, pressing at 2 anchors at 8 and gives 2 to 8; pressing at 10
        // anchors at 4 and gives 4 to 10. A press inside keeps its own point and draws a new loop.
        if (le - ls > 1e-4) {
            if (anchor < ls)
                anchor = le;
            else if (anchor > le)
                anchor = ls;
        }
        m_rightAnchor = anchor;
        m_rightPos = pos.toPoint();
        m_rightGlobal = event->globalPosition().toPoint();
        m_rightSeconds = secondsAtX(pos.x(), false);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    if (inTempoRow(pos)) {
        if (const int id = tempoPointAt(pos))
            pressMarker(id, pos);
        else
            startScrub(pos.x());
        return;
    }
    const int tab = tabAt(pos);
    if (tab == -1) {
        const QRectF badge = songTempoBadgeRect();
        showSongTempoMenu(mapToGlobal(QPoint(int(badge.left()), int(badge.bottom()) + 2)), 0);
        return;
    }
    if (tab > 0) {
        pressMarker(tab, pos);
        return;
    }
    if (mods & Qt::ControlModifier) {
        m_drawingLoop = true;
        m_loopAnchor = secondsAtX(pos.x(), true);
        // Begins with an empty range at the anchor; if it is still empty on release, the loop is
        // cleared.
        m_view->setLoopRange(m_loopAnchor, m_loopAnchor);
    } else if (mods & Qt::AltModifier) {
        m_drawingPunch = true;
        m_punchAnchor = secondsAtX(pos.x(), true);
        m_view->setPunchRange(m_punchAnchor, m_punchAnchor);
    } else if (pos.y() <= 11 && loopHitAt(pos.x()) != 0) {
        m_loopDrag = loopHitAt(pos.x());
        // Hit 3 is the loop's body, while 1 and 2 are its start and end edges. The length is kept
        // in beats so the loop covers the same music wherever it lands: 4 beats last 2 s at 120
        // BPM but 4 s at 60.
        if (m_loopDrag == 3) {
            const double start = beatsAtSeconds(m_view->loopStartSeconds());
            m_loopGrab = beatsAtSeconds(secondsAtX(pos.x(), false)) - start;
            m_loopLength = beatsAtSeconds(m_view->loopEndSeconds()) - start;
            setCursor(Qt::ClosedHandCursor);
        }
    } else if (const int edge = punchEdgeAt(pos.x())) {
        m_punchEdge = edge;
    } else {
        startScrub(pos.x());
    }
}

// Runs the gesture the press began, each branch returning early. The hover feedback at the end is
// reached when no gesture claims the move.
void TimelineRuler::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_view)
        return QWidget::mouseMoveEvent(event);
    const QPointF pos = event->position();
    const TempoMap& tempo = m_view->tempoMap();
    event->accept();
    if (m_pressedId && (event->buttons() & Qt::LeftButton)) {
        if (!m_dragStarted) {
            // Under 3 pixels of total travel the press still counts as a click, so a slightly
            // shaky click does not shift the marker.
            if ((pos - m_pressPos).manhattanLength() < 3)
                return;
            // Checked before m_dragStarted is set, so a locked change never moves and the release
            // still handles the press as a click.
            if (isLockedTempoChange(m_pressedId)) {
                showTempoLockMessage();
                return;
            }
            m_dragStarted = true;
        }
        const TimelineMarker* marker = findMarker(m_view->markers(), m_pressedId);
        if (!marker)
            return;
        double t = std::max(beatsAtSeconds(secondsAtX(pos.x(), false)) - m_grabOffset, 0.0);
        // A marker with a time signature may only sit on a bar line, whatever Alt says. The bars
        // are worked out without the marker itself, or its own signature would shape the grid it
        // is being placed on.
        if (marker->sigNum > 0 && marker->sigDen > 0) {
            TimelineMarkers others = m_view->markers();
            const int id = m_pressedId;
            others.removeIf([id](const TimelineMarker& m) { return m.id == id; });
            const MeterMap map = meterMapFromMarkers(m_view->meterNumerator(), m_view->meterDenominator(), others);
            const BarInfo bar = map.barAt(t);
            const double s = bar.startBeats, n = bar.lengthBeats;
            // Picks the nearer end of the bar, with a tie going to its start. In a bar from beat 8
            // to 12, 9.5 and 10 give 8, and 10.5 gives 12.
            t = (s + n) - t >= t - s ? s : s + n;
        } else if (!(event->modifiers() & Qt::AltModifier)) {
            // Snapping works in seconds, so the beat is converted there and back.
            t = beatsAtSeconds(m_view->snapSeconds(tempo.secondsAt(t)));
        }
        TimelineMarkers next = m_view->markers();
        for (TimelineMarker& m : next)
            if (m.id == m_pressedId)
                m.beats = t;
        // A live preview without an undo text; the release turns the whole drag into a single
        // edit.
        m_view->setMarkers(next);
        update();
        return;
    }
    if (m_rightPressed && (event->buttons() & Qt::RightButton)) {
        // Only sideways travel counts, and once past 3 pixels the gesture stays a drag even if the
        // pointer returns.
        if (!m_rightDragging && std::abs(pos.x() - m_rightPos.x()) > 3)
            m_rightDragging = true;
        if (m_rightDragging) {
            m_view->setLoopRange(m_rightAnchor, secondsAtX(pos.x(), true));
            return;
        }
    }
    if (m_drawingLoop) {
        m_view->setLoopRange(m_loopAnchor, secondsAtX(pos.x(), true));
        return;
    }
    if (m_loopDrag == 1) {
        m_view->setLoopRange(secondsAtX(pos.x(), true), m_view->loopEndSeconds());
        return;
    }
    if (m_loopDrag == 2) {
        m_view->setLoopRange(m_view->loopStartSeconds(), secondsAtX(pos.x(), true));
        return;
    }
    if (m_loopDrag == 3) {
        double u = tempo.secondsAt(std::max(beatsAtSeconds(secondsAtX(pos.x(), false)) - m_loopGrab, 0.0));
        if (!(event->modifiers() & Qt::AltModifier))
            u = m_view->snapSeconds(u);
        const double v = std::max(u, 0.0);
        // Snapping makes many moves resolve to the same start, and those need no new range. The
        // end is rebuilt from the length in beats, not from the old end time.
        if (std::abs(v - m_view->loopStartSeconds()) > 1e-9)
            m_view->setLoopRange(v, tempo.secondsAt(beatsAtSeconds(v) + m_loopLength));
        return;
    }
    if (m_drawingPunch) {
        m_view->setPunchRange(m_punchAnchor, secondsAtX(pos.x(), true));
        return;
    }
    if (m_punchEdge == 1) {
        m_view->setPunchRange(secondsAtX(pos.x(), true), m_view->punchOutSeconds());
        return;
    }
    if (m_punchEdge == 2) {
        m_view->setPunchRange(m_view->punchInSeconds(), secondsAtX(pos.x(), true));
        return;
    }
    if (m_scrubbing) {
        m_view->seekToX(scrollValue() + pos.x(), true, false, true);
        return;
    }
    if (inTempoRow(pos)) {
        // The tab band's highlight must go when the pointer crosses into the tempo row, and
        // exchange limits the repaint to the moment it changes.
        if (std::exchange(m_hoverBand, false))
            update();
        const int id = tempoPointAt(pos);
        if (!id) {
            setCursor(Qt::ArrowCursor);
            QToolTip::hideText();
            return;
        }
        setCursor(isLockedTempoChange(id) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        const TimelineMarker* m = findMarker(m_view->markers(), id);
        const double s = std::max(tempo.secondsAt(m->beats), 0.0);
        const int minutes = int(s / 60.0);
        // Pads the seconds to four characters, so 65.5 s reads 1:05.5.
        const QString time = QStringLiteral("%1:%2").arg(minutes).arg(s - minutes * 60.0, 4, 'f', 1, QLatin1Char('0'));
        QToolTip::showText(event->globalPosition().toPoint(), QStringLiteral("%1 from %2").arg(formatBpm(m->tempo), time),
                           this);
        return;
    }
    const bool band = pos.y() >= 22 && pos.y() < 36;
    // Repaints only when the pointer enters or leaves the tab band, not on each move inside it.
    if (band != m_hoverBand) {
        m_hoverBand = band;
        update();
    }
    if (!band) {
        const int loop = pos.y() <= 11 ? loopHitAt(pos.x()) : 0;
        if (loop == 3)
            setCursor(Qt::OpenHandCursor);
        else if (loop != 0 || punchEdgeAt(pos.x()) != 0)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    const int tab = tabAt(pos);
    if (tab == -1) {
        setCursor(Qt::PointingHandCursor);
        QToolTip::showText(event->globalPosition().toPoint(),
                           m_view->songTempoLocked()
                               ? QStringLiteral("The tempo your song follows, locked. Click for options.")
                               : QStringLiteral("The tempo your song follows. Click for options."),
                           this);
    } else {
        setCursor(tab ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
}

// Finishes whichever gesture is active and resets its state. The right button is settled first,
// then the left-button gestures in turn, each returning once handled.
void TimelineRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_view)
        return QWidget::mouseReleaseEvent(event);
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton && m_rightPressed) {
        event->accept();
        m_rightPressed = false;
        const bool dragged = std::exchange(m_rightDragging, false);
        if (dragged) {
            const double ls = m_view->loopStartSeconds(), le = m_view->loopEndSeconds();
            // A drag that leaves a real range enables the loop and replaces the selection with the
            // clips under it; a collapsed one clears the loop.
            if (le - ls > 1e-4) {
                m_view->setLoopEnabled(true);
                if (QGraphicsScene* scene = m_view->scene()) {
                    scene->clearSelection();
                    for (ClipItem* item : m_view->clipItems()) {
                        const morvellan::ClipData* c = item ? item->clip : nullptr;
                        if (!c || c->detached)
                            continue;
                        // Any overlap selects a clip, but touching does not: a clip from 2 to 4 is
                        // left out of a loop from 4 to 8.
                        if (c->timelinePositionSeconds < le && c->timelinePositionSeconds + c->clipLengthSeconds > ls)
                            item->setSelected(true);
                    }
                }
            } else {
                m_view->clearLoop();
            }
            return;
        }
        // The menu is chosen from where the button went down, not from where it came up.
        const QPointF at = m_rightPos;
        if (inTempoRow(at)) {
            const int id = tempoPointAt(at);
            const TimelineMarker* m = findMarker(m_view->markers(), id);
            if (m && m->group != 1)
                showMarkerMenu(m_rightGlobal, at.x(), id);
            else
                showSongTempoMenu(m_rightGlobal, id);
        } else if (at.y() >= 22 && at.y() < 36) {
            showMarkerMenu(m_rightGlobal, at.x(), tabAt(at));
        } else {
            showRegionMenu(m_rightGlobal, m_rightSeconds);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    if (m_pressedId) {
        // The id and drag flag are taken and cleared up front, so the press is over before any
        // seek or callback below runs.
        const int id = std::exchange(m_pressedId, 0);
        const bool dragged = std::exchange(m_dragStarted, false);
        setCursor(Qt::OpenHandCursor);
        const TimelineMarker* before = findMarker(m_beforeDrag, id);
        const TimelineMarker* now = findMarker(m_view->markers(), id);
        if (dragged) {
            if (before && now && std::abs(before->beats - now->beats) > 1e-9) {
                // The preview has already changed the list, so the saved one is put back first and
                // the edit then goes from the pre-drag state to the final one. The moved list has
                // to be copied before that restore. A marker dropped back on its starting beat
                // records nothing.
                const TimelineMarkers moved = m_view->markers();
                m_view->setMarkers(m_beforeDrag);
                m_view->editMarkers(moved, QStringLiteral("Move Marker"));
            }
        } else if (now) {
            if (pauseForScrub)
                pauseForScrub();
            // A click without a drag moves the playhead to the marker. The x comes from the
            // marker's time, not the pointer, so no scroll offset is added.
            const double s = std::max(m_view->tempoMap().secondsAt(now->beats), 0.0);
            m_view->seekToX(s / std::max(m_view->secondsPerPixel(), 1e-9), true, true, false);
            if (resumeAfterScrub)
                resumeAfterScrub();
        }
        m_beforeDrag.clear();
        update();
        return;
    }
    if (m_drawingLoop || m_loopDrag) {
        setCursor(Qt::OpenHandCursor);
        const bool drawn = std::exchange(m_drawingLoop, false);
        m_loopDrag = 0;
        // Only a newly drawn loop changes whether looping is on. Moving or resizing an existing
        // one leaves that setting alone.
        if (drawn) {
            if (m_view->loopEndSeconds() - m_view->loopStartSeconds() <= 1e-4)
                m_view->clearLoop();
            else
                m_view->setLoopEnabled(true);
        }
        return;
    }
    if (m_drawingPunch) {
        m_drawingPunch = false;
        m_punchEdge = 0;
        if (m_view->punchOutSeconds() - m_view->punchInSeconds() > 1e-4)
            m_view->setPunchEnabled(true);
        else
            m_view->clearPunch();
        return;
    }
    if (m_punchEdge) {
        m_punchEdge = 0;
        return;
    }
    if (m_scrubbing) {
        // The scrubbing state is dropped before the final seek, and playback resumes only after
        // that seek has set the position.
        m_scrubbing = false;
        m_view->setRulerScrubbing(false);
        m_view->seekToX(scrollValue() + pos.x(), true, true, true);
        if (resumeAfterScrub)
            resumeAfterScrub();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Qt sends this event in place of the second press, after a full first click, so a click's seek to
// the marker has already happened and no new gesture is begun here.
void TimelineRuler::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_view || event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    event->accept();
    const QPointF pos = event->position();
    if (inTempoRow(pos)) {
        if (const int id = tempoPointAt(pos)) {
            if (isLockedTempoChange(id)) {
                // Clearing the flag lets each double click on a locked change show the message
                // again.
                m_lockShown = false;
                showTempoLockMessage();
            } else if (const TimelineMarker* m = findMarker(m_view->markers(), id)) {
                editTempoAt(id, m->beats);
            }
        }
        return;
    }
    if (pos.y() < 22 || pos.y() >= 36)
        return;
    const int tab = tabAt(pos);
    // Empty space in the tab band adds a marker at the pointer, snapped unless Alt is held.
    if (tab == 0) {
        const bool snap = !(event->modifiers() & Qt::AltModifier);
        addMarkerWithRename(beatsAtSeconds(secondsAtX(pos.x(), snap)));
        return;
    }
    // The badge's menu belongs to the single press, so a double click on it does nothing more.
    if (tab == -1)
        return;
    const TimelineMarker* m = findMarker(m_view->markers(), tab);
    if (!m)
        return;
    if (isLockedTempoChange(tab)) {
        m_lockShown = false;
        // Opens the editor for what the tab stands for: an unnamed tempo change opens the tempo
        // dialog, an unnamed time signature its own, and a named or otherwise empty marker the
        // rename. An unnamed marker with both goes to the tempo.
        showTempoLockMessage();
    } else if (m->name.isEmpty() && m->tempo > 0.0) {
        editTempoAt(tab, m->beats);
    } else if (m->name.isEmpty() && m->sigNum > 0 && m->sigDen > 0) {
        editTimeSignatureAt(tab, m->beats);
    } else {
        beginMarkerRename(tab, m_view->markers(), QStringLiteral("Rename Marker"));
    }
}

// No move event arrives once the pointer is outside, so the band highlight has to be dropped here.
void TimelineRuler::leaveEvent(QEvent* event)
{
    if (std::exchange(m_hoverBand, false))
        update();
    QWidget::leaveEvent(event);
}
