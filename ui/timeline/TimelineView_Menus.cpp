// The timeline's menus: the view's context menu (paste, copy, cut, duplicate,
// delete, select all) and the clip menu with its fade curves, stretch modes,
// time-stretch knob, speed entries, play-through tracks and take rating.
#include "ui/timeline/ClipMenu.h"

#include "model/ClipProps.h"
#include "ui/mainwindow/TimelineCommands.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QActionGroup>
#include <QDial>
#include <QGraphicsScene>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <memory>

const QList<StretchMode>& stretchModeTable()
{
    static const QList<StretchMode> table {
        { 0, QStringLiteral("Tape - Pitch Follows Speed"),
          QStringLiteral("Like a tape or a record: slower is lower. Cheap and artefact-free.") },
        { 1, QStringLiteral("Beats - Keep Pitch, Crisp Attacks"),
          QStringLiteral("Keeps the pitch and puts every drum hit back exactly once.\nBest for drums, loops and full mixes.") },
        { 2, QStringLiteral("Tones - Keep Pitch, Smooth"),
          QStringLiteral("Keeps the pitch with a smooth, seamless stretch.\nBest for vocals, pads and sustained instruments.") },
    };
    return table;
}

bool isValidStretchMode(int n) { return n == 1 || n == 2; }

const QList<QString>& fadeCurveNames()
{
    static const QList<QString> names { QStringLiteral("Linear"), QStringLiteral("Equal Power"),
                                        QStringLiteral("Exponential"), QStringLiteral("Logarithmic"),
                                        QStringLiteral("S-Curve") };
    return names;
}

QString showInFileManagerText() { return QStringLiteral("Show in File Manager"); }

void styleTimelineMenu(QMenu* menu)
{
    if (!menu)
        return;
    if (kitStyleDisabled() || !theme::lookTestHolds(u"popups.style=kit")) {
        const ThemePalette& p = currentPalette();
        auto c = [&p](PaletteRole r) { return p[r].name(); };
        menu->setStyleSheet(
            QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;padding:6px;}"
                           "QMenu::item{padding:6px 24px;border-radius:5px;margin:1px 4px;}"
                           "QMenu::item:selected{background:%4;color:%5;}QMenu::item:disabled{color:%6;}"
                           "QMenu::separator{height:1px;background:%3;margin:5px 10px;}")
                .arg(c(PaletteRole::panelBg), c(PaletteRole::textStandard), c(PaletteRole::border),
                     c(PaletteRole::selectionBg), c(PaletteRole::textActive), c(PaletteRole::textMuted)));
    } else {
        menu->setStyleSheet(expandThemeTemplate(kit::menu()));
    }
}

// ---- The view's context menu.

void TimelineView::showContextMenu(QPoint viewPos, QPoint globalPos)
{
    const QPointF at = mapToScene(viewPos);
    const double t = floorToGrid(std::max(0.0, at.x()) * m_secondsPerPixel);
    int lane = trackRows.trackAtY(at.y());
    if (lane >= m_trackCount)
        lane = -1;
    if (lane >= 0)
        lane = clipLaneNear(lane);
    int n = 0;
    for (QGraphicsItem* g : scene()->selectedItems())
        if (auto* c = dynamic_cast<ClipItem*>(g); c && c->clip)
            ++n;
    const int m = int(m_clipboard.size());

    QMenu menu(this);
    styleTimelineMenu(&menu);
    QAction* paste = menu.addAction(m < 2 ? QStringLiteral("Paste Here") : QStringLiteral("Paste %1 Clips Here").arg(m));
    paste->setEnabled(m > 0 && lane >= 0);
    menu.addSeparator();
    QAction* copy = menu.addAction(n < 2 ? QStringLiteral("Copy") : QStringLiteral("Copy %1 Clips").arg(n));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* duplicate = menu.addAction(QStringLiteral("Duplicate"));
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    for (QAction* a : { copy, cut, duplicate, remove })
        a->setEnabled(n > 0);
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select All Clips"));

    QAction* chosen = framedlg::exec(menu, globalPos);
    if (!chosen)
        return;
    if (chosen == paste && paste->isEnabled()) {
        pasteClipsAt(t, lane);
    } else if (chosen == copy) {
        copySelection();
    } else if (chosen == cut) {
        copySelection();
        if (!m_clipboard.isEmpty())
            deleteSelectedClips();
    } else if (chosen == duplicate) {
        copySelection();
        pasteClipsAt(playheadLineSeconds(), -1);
    } else if (chosen == remove) {
        deleteSelectedClips();
    } else if (chosen == all) {
        for (QGraphicsItem* g : scene()->items())
            if (auto* c = dynamic_cast<ClipItem*>(g); c && c->isVisible() && (c->flags() & QGraphicsItem::ItemIsSelectable))
                c->setSelected(true);
    }
}

QMenu* TimelineView::showClipMenu(ClipItem* item, QPoint globalPos)
{
    if (!item || !item->clip)
        return nullptr;
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    MorvellanClipMenu::populate(menu, item->clip, item, this, nullptr, globalPos);
    menu->popup(globalPos);
    return menu;
}

// ---- The clip menu.

namespace {

/** Finds the menu's clip again when an entry fires: null once it left the view. */
struct ClipRef
{
    QPointer<TimelineView> view;
    int id = 0;
    ClipItem* item() const
    {
        ClipItem* found = view ? view->clipItemForId(id) : nullptr;
        return found && found->clip && view->clips.contains(found->clip) ? found : nullptr;
    }
};

void refreshItem(TimelineView* view, ClipItem* item)
{
    item->refreshContent();
    item->syncGeometry();
    view->relayoutClips();
    item->update();
}

/** A change the menu makes without an undo step of its own. */
void changedWithoutStep(TimelineView* view)
{
    if (view->host())
        view->host()->markChanged();
}

double clipTempoOf(const morvellan::ClipData& clip, double fallback)
{
    const auto& markers = clip.warp.markers;
    const double span = markers.last().sourceSeconds - markers.first().sourceSeconds;
    if (!(span > 0.0))
        return fallback;
    return (markers.last().beat - markers.first().beat) * 60.0 / span;
}

struct KnobState
{
    morvellan::ClipProps before;
    double unstretched = 0.0;
    bool pending = false;
    QTimer timer;
};

} // namespace

void MorvellanClipMenu::populate(QMenu* menu, morvellan::ClipData* clip, ClipItem* item, TimelineView* view,
                                 MainWindow* /*window*/, QPoint /*position*/)
{
    if (!menu || !clip || !view)
        return;
    const ClipRef ref { view, view->assignClipId(clip) };
    const bool pattern = item ? item->isPattern : clip->kind == QLatin1String("pattern");

    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    QObject::connect(copy, &QAction::triggered, view, [ref] {
        if (ClipItem* it = ref.item())
            ref.view->copyClipToClipboard(it->clip);
    });
    QAction* cut = menu->addAction(QStringLiteral("Cut"));
    QObject::connect(cut, &QAction::triggered, view, [ref] {
        if (ClipItem* it = ref.item()) {
            ref.view->copyClipToClipboard(it->clip);
            ref.view->deleteClip(it);
        }
    });
    QMenu* more = menu->addMenu(QStringLiteral("More"));
    QAction* pasteHere = more->addAction(QStringLiteral("Paste at Playhead"));
    pasteHere->setEnabled(!view->clipboard().isEmpty());
    QObject::connect(pasteHere, &QAction::triggered, view, [ref] {
        if (ref.view)
            ref.view->pasteAtPlayhead();
    });

    if (!pattern) {
        for (int side : { 0, 1 }) {
            QMenu* curves = menu->addMenu(side == 0 ? QStringLiteral("Fade In Curve") : QStringLiteral("Fade Out Curve"));
            const int current = side == 0 ? clip->fadeInCurve : clip->fadeOutCurve;
            auto* group = new QActionGroup(curves);
            for (int n = 0; n < fadeCurveNames().size(); ++n) {
                QAction* a = curves->addAction(fadeCurveNames()[n]);
                a->setCheckable(true);
                a->setChecked(n == current);
                group->addAction(a);
                QObject::connect(a, &QAction::triggered, view, [ref, side, n] {
                    ClipItem* it = ref.item();
                    if (!it)
                        return;
                    morvellan::ClipData* c = it->clip;
                    editClipWithUndo(c, it, ref.view, QStringLiteral("Change Fade Curve"), [c, side, n] {
                        (side == 0 ? c->fadeInCurve : c->fadeOutCurve) = n;
                        (side == 0 ? c->fadeInBend : c->fadeOutBend) = 0.0;
                    }, false);
                });
            }
        }

        QMenu* stretch = menu->addMenu(QStringLiteral("Stretch Mode"));
        stretch->setObjectName(QStringLiteral("clipStretchMenu"));
        auto* modes = new QActionGroup(stretch);
        const int shown = isValidStretchMode(clip->stretchMode) ? clip->stretchMode : 0;
        for (const StretchMode& mode : stretchModeTable()) {
            QAction* a = stretch->addAction(mode.name);
            a->setCheckable(true);
            a->setChecked(mode.number == shown);
            a->setToolTip(mode.tooltip);
            modes->addAction(a);
            const int number = mode.number;
            const QString word = mode.name.section(QLatin1Char(' '), 0, 0);
            QObject::connect(a, &QAction::triggered, view, [ref, number, word] {
                if (ClipItem* it = ref.item())
                    editClipWithUndo(it->clip, it, ref.view, QStringLiteral("Stretch Mode: ") + word,
                                     [c = it->clip, number] { c->stretchMode = number; }, true);
                if (ref.view)
                    ref.view->relayoutClips();
            });
        }
        stretch->setToolTipsVisible(true);

        auto knob = std::make_shared<KnobState>();
        knob->before = morvellan::ClipProps::capture(*clip);
        knob->unstretched = std::max(clip->clipLengthSeconds / std::clamp(clip->timeStretchRatio, 0.05, 20.0), 0.000001);
        knob->timer.setSingleShot(true);
        knob->timer.setInterval(70);
        QObject::connect(&knob->timer, &QTimer::timeout, view, [ref, knob] {
            if (ClipItem* it = ref.item(); it && knob->pending)
                refreshItem(ref.view, it);
        });
        if (!clip->warp.isActive()) {
            stretch->addSeparator();
            auto* box = new QWidget(stretch);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(12, 4, 12, 4);
            auto* title = new QLabel(QStringLiteral("Time stretch"), box);
            auto* dial = new QDial(box);
            dial->setObjectName(QStringLiteral("timeStretchKnob"));
            dial->setRange(25, 400);
            dial->setValue(int(std::lround(std::clamp(clip->timeStretchRatio, 0.05, 20.0) * 100.0)));
            dial->setFixedSize(56, 56);
            auto* value = new QLabel(QStringLiteral("%1 %").arg(dial->value()), box);
            column->addWidget(title);
            column->addWidget(dial, 0, Qt::AlignHCenter);
            column->addWidget(value, 0, Qt::AlignHCenter);
            auto* holder = new QWidgetAction(stretch);
            holder->setDefaultWidget(box);
            stretch->addAction(holder);
            QObject::connect(dial, &QDial::valueChanged, view, [ref, knob, value](int v) {
                ClipItem* it = ref.item();
                if (!it)
                    return;
                const double ratio = std::clamp(v / 100.0, 0.05, 20.0);
                it->clip->timeStretchRatio = ratio;
                it->clip->clipLengthSeconds = ratio * knob->unstretched;
                it->syncGeometry();
                knob->pending = true;
                value->setText(QStringLiteral("%1 %").arg(v));
                knob->timer.start();
            });
        }
        QObject::connect(stretch, &QMenu::aboutToHide, view, [ref, knob] {
            ClipItem* it = ref.item();
            if (!it)
                return;
            if (knob->pending) {
                knob->timer.stop();
                refreshItem(ref.view, it);
            }
            knob->pending = false;
            const morvellan::ClipProps now = morvellan::ClipProps::capture(*it->clip);
            if (!(now == knob->before)) {
                if (QUndoStack* stack = ref.view->undoStack())
                    stack->push(new ClipPropsCommand(ref.view, ref.id, knob->before, now, QStringLiteral("Time Stretch")));
                knob->before = now;
            }
        });

        stretch->addSeparator();
        QAction* fit = stretch->addAction(QStringLiteral("Fit to Nearest Bar"));
        QObject::connect(fit, &QAction::triggered, view, [ref] {
            ClipItem* it = ref.item();
            if (!it)
                return;
            morvellan::ClipData* c = it->clip;
            const double length = c->clipLengthSeconds;
            if (length <= 0.000001)
                return;
            const double start = c->timelinePositionSeconds;
            const double b0 = ref.view->barsAtSeconds(start);
            const double n = std::max(1.0, std::round(ref.view->barsAtSeconds(start + length) - b0));
            const double fitted = ref.view->secondsAtBars(b0 + n) - start;
            if (fitted <= 0.000001)
                return;
            if (c->warp.isActive())
                it->rescaleWarpToLength(fitted);
            else
                c->timeStretchRatio = std::clamp(fitted / length * c->timeStretchRatio, 0.05, 20.0);
            refreshItem(ref.view, it);
            changedWithoutStep(ref.view);
        });
        auto speed = [ref](double factor) {
            ClipItem* it = ref.item();
            if (!it)
                return;
            morvellan::ClipData* c = it->clip;
            if (c->warp.isActive())
                it->setClipTempo(factor * clipTempoOf(*c, 120.0));
            else
                c->timeStretchRatio = std::max(std::min(factor * c->timeStretchRatio, 20.0), 0.05);
            refreshItem(ref.view, it);
            changedWithoutStep(ref.view);
        };
        QObject::connect(stretch->addAction(QStringLiteral("Halve Speed (2x longer)")), &QAction::triggered, view,
                         [speed] { speed(2.0); });
        QObject::connect(stretch->addAction(QStringLiteral("Double Speed (1/2 length)")), &QAction::triggered, view,
                         [speed] { speed(0.5); });
        QAction* reset = stretch->addAction(QStringLiteral("Reset Stretch (1.0x)"));
        QObject::connect(reset, &QAction::triggered, view, [ref] {
            ClipItem* it = ref.item();
            if (!it)
                return;
            morvellan::ClipData* c = it->clip;
            if (c->warp.isActive())
                it->setClipTempo(ref.view->tempoMap().bpmAt(c->timelinePositionSeconds));
            else
                c->timeStretchRatio = 1.0;
            refreshItem(ref.view, it);
            changedWithoutStep(ref.view);
        });
    }

    QMenu* through = menu->addMenu(QStringLiteral("Play Through Track"));
    QAction* own = through->addAction(QStringLiteral("Its Own Track"));
    own->setCheckable(true);
    own->setChecked(clip->targetMixerChannel == -1);
    auto route = [ref](int track) {
        ClipItem* it = ref.item();
        if (!it || it->clip->targetMixerChannel == track)
            return;
        it->clip->targetMixerChannel = track;
        if (!ref.view->host() || !ref.view->host()->routeClipToMixerChannel(it->clip))
            ref.view->relayoutClips();
        it->update();
        changedWithoutStep(ref.view);
    };
    QObject::connect(own, &QAction::triggered, view, [route] { route(-1); });
    for (int t = 0; t < view->trackCount(); ++t) {
        if (view->tree.kind(t) == TrackTree::TakenOut)
            continue;
        QAction* a = through->addAction(QStringLiteral("Track %1").arg(t + 1));
        a->setCheckable(true);
        a->setChecked(clip->targetMixerChannel == t);
        QObject::connect(a, &QAction::triggered, view, [route, t] { route(t); });
    }

    if (pattern && clip->pluginId > 0) {
        QMenu* instrument = menu->addMenu(QStringLiteral("Instrument Plays Through"));
        auto send = [ref](int track) {
            if (ClipItem* it = ref.item(); it && ref.view->host())
                ref.view->host()->routePluginToTrack(it->clip, track);
        };
        QObject::connect(instrument->addAction(QStringLiteral("Not routed (sums to Master)")), &QAction::triggered, view,
                         [send] { send(-1); });
        for (int t = 0; t < view->trackCount(); ++t)
            if (view->tree.kind(t) != TrackTree::TakenOut)
                QObject::connect(instrument->addAction(QStringLiteral("Track %1").arg(t + 1)), &QAction::triggered, view,
                                 [send, t] { send(t); });
    }

    QMenu* rate = menu->addMenu(QStringLiteral("Rate Take"));
    auto* ratings = new QActionGroup(rate);
    for (int stars = 0; stars <= 5; ++stars) {
        QAction* a = rate->addAction(stars == 0 ? QStringLiteral("Unrated") : QString(stars, QChar(0x2605)));
        a->setCheckable(true);
        a->setChecked(clip->takeRating == stars);
        ratings->addAction(a);
        QObject::connect(a, &QAction::triggered, view, [ref, stars] {
            if (ClipItem* it = ref.item()) {
                it->clip->takeRating = stars;
                it->update();
                changedWithoutStep(ref.view);
            }
        });
    }

    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    QObject::connect(remove, &QAction::triggered, view, [ref] {
        if (ClipItem* it = ref.item())
            ref.view->deleteClip(it);
    });
    styleTimelineMenu(menu);
    for (QMenu* sub : menu->findChildren<QMenu*>())
        styleTimelineMenu(sub);
}
