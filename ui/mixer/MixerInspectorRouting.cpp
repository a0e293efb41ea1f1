// The inspector's routing rows: the Input and Output buttons and their texts,
// the output label, the assigned-source row, and the assign, output and
// add-send menus.
#include "ui/mixer/MixerView.h"

#include "ui/mixer/MixerHelpers.h"
#include "ui/mixer/MixerSends.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TrackTree.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

bool detailedStrips()
{
    // Matches by key, and a missing key counts as not detailed. refreshIoSection() uses the answer
    // to choose between separate captions and prefixed button texts.
    for (const LookOption& option : lookOptionTable())
        if (std::strcmp(option.key, "mixerStrip.style") == 0)
            return option.get(currentPalette().look) == 1;
    return false;
}

} // namespace

// Returns -1 for a missing tree, a track the tree does not know, a top-level track and a parent
// that is not a folder. Callers can therefore test for a value of 0 or more and treat the rest as
// going to Main.
int MixerView::folderParentOf(int track) const
{
    if (!m_tree || !m_tree->contains(track))
        return -1;
    const int parent = m_tree->parent(track);
    return m_tree->contains(parent) && m_tree->kind(parent) == TrackTree::Folder ? parent : -1;
}

// The order of the tests decides the text. The master is answered before the tree is consulted,
// and a track of kind 2 or 4 is reported as carrying no audio whatever its mainOutput flag says.
// The folder's name appears only when the main output is on, so a track inside a folder with it
// switched off reads as sends only.
QString MixerView::outputLabel(const MixerStripState* strip) const
{
    if (!strip)
        return QStringLiteral("Main");
    if (strip->isMaster)
        return QStringLiteral("Speakers");
    if (m_tree && (m_tree->kind(strip->trackId) == 2 || m_tree->kind(strip->trackId) == 4))
        return QStringLiteral("None (a VCA carries no audio)");
    if (!strip->mainOutput)
        return QStringLiteral("None (sends only)");
    const int folder = folderParentOf(strip->trackId);
    if (folder >= 0)
        return trackName(folder);
    return QStringLiteral("Main");
}

// When the captions are visible the buttons show the bare value; otherwise the text carries its
// own prefix, so "Main" becomes "Output:  Main". A strip without a source name, or no selection at
// all, shows "L + R".
void MixerView::refreshIoSection()
{
    MixerInspectorParts& parts = inspector;
    const bool detailed = detailedStrips();
    for (QLabel* caption : parts.rowCaptions)
        if (caption)
            caption->setVisible(detailed);
    const Strip* strip = selectedStrip();
    const QString source = strip && !strip->sourceName.isEmpty() ? strip->sourceName : QStringLiteral("L + R");
    if (parts.inputButton)
        parts.inputButton->setText(detailed ? source : QStringLiteral("Input:   %1").arg(source));
    if (parts.outputButton)
        parts.outputButton->setText(detailed ? outputLabel(strip) : QStringLiteral("Output:  %1").arg(outputLabel(strip)));
}

// Empties the source rows and fills them again from the selected strip: one button for its source,
// or a placeholder label when the source has no name.
void MixerView::rebuildInputSources()
{
    MixerInspectorParts& parts = inspector;
    if (!parts.sourceRows)
        return;
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The widget goes through deleteLater() because the rebuild may have been started
    // from a row's own click.
    while (QLayoutItem* item = parts.sourceRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Strip* strip = selectedStrip();
    const QString name = strip ? strip->sourceName : QString();
    if (name.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("(no assigned sources)"));
        applyThemeTemplate(none, QStringLiteral("color:${textMuted}; font-size:10px; font-style:italic; "
                                                "background:transparent;"));
        parts.sourceRows->addWidget(none);
        return;
    }
    auto* row = new QPushButton(name);
    row->setCursor(Qt::PointingHandCursor);
    row->setFocusPolicy(Qt::NoFocus);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setToolTip(QStringLiteral("Jump to this source on the timeline"));
    applyThemeTemplate(row, controlsKitSwitch(kit::action(QStringLiteral("QPushButton"),
                                                          QStringLiteral("text-align:left; padding:4px 10px; font-size:11px;"),
                                                          QString()),
                                              QStringLiteral("QPushButton { text-align:left; background:${surfaceRaised}; "
                                                             "color:${textStandard}; border:1px solid ${border}; "
                                                             "border-radius:${radius.control|5px}; padding:4px 10px; "
                                                             "font-size:11px; }QPushButton:hover { "
                                                             "border-color:${accent}; color:${textActive}; }")));
    // Copied for the click handler, so the row jumps to the track it was built for even if the
    // selection has changed since.
    const int track = selectedTrackId;
    connect(row, &QPushButton::clicked, this, [this, track] { emit sourceJumpRequested(track); });
    parts.sourceRows->addWidget(row);
}

// The choices act on the strip selected when they are triggered. Choosing an instrument goes
// through assignInstrument(), which takes it off any other strip that plays it. An empty list gets
// a disabled placeholder, so the submenu still opens and explains itself.
QMenu* MixerView::makeAssignMenu()
{
    auto* menu = new QMenu(this);
    menu->setStyleSheet(QString());
    QMenu* clips = menu->addMenu(QStringLiteral("Route Audio Clip  ->"));
    if (inputSources.isEmpty())
        clips->addAction(QStringLiteral("(bin is empty)"))->setEnabled(false);
    for (const auto& [path, display] : inputSources)
        clips->addAction(display, this, [this, path = path, display = display] {
            setStripAudioFile(selectedTrackId, path, display);
            rebuildInputSources();
        });
    QMenu* instruments = menu->addMenu(QStringLiteral("Route Instrument  ->"));
    const QList<QPair<std::int32_t, QString>> available = availableInstruments();
    if (available.isEmpty())
        instruments->addAction(QStringLiteral("(no loaded instruments)"))->setEnabled(false);
    for (const auto& [id, label] : available)
        instruments->addAction(label, this, [this, id = id, label = label] {
            assignInstrument(selectedTrackId, id, label, true);
            rebuildInputSources();
        });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Clear Routing / Unlink"), this, [this] { clearStripSource(selectedTrackId); });
    return menu;
}

void MixerView::showAssignMenu()
{
    QMenu* menu = makeAssignMenu();
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

// Returns null when there is no output to choose: no selection, the master, a negative track id,
// or a track of kind 2 or 4. Callers have to test for that. The main entry is named after the
// enclosing folder when there is one, since that is where the main output leads.
QMenu* MixerView::makeOutputMenu()
{
    const Strip* strip = selectedStrip();
    const int track = selectedTrackId;
    if (!strip || strip->isMaster || track < 0 || (m_tree && (m_tree->kind(track) == 2 || m_tree->kind(track) == 4)))
        return nullptr;
    auto* menu = new QMenu(this);
    applyMixerMenuStyle(menu);
    const int folder = folderParentOf(track);
    QAction* main = menu->addAction(folder >= 0 ? QStringLiteral("%1 (folder bus)").arg(trackName(folder))
                                                : QStringLiteral("Main"));
    main->setCheckable(true);
    main->setChecked(strip->mainOutput);
    QAction* none = menu->addAction(QStringLiteral("None — only through sends"));
    none->setCheckable(true);
    none->setChecked(!strip->mainOutput);
    // Looks the strip up by id when triggered, as the pointer from building the menu may be stale
    // by then. Choosing the state already in force returns early, so it raises no stamp and sends
    // no signal.
    auto choose = [this, track](bool toMain) {
        MixerStripState* s = stripFor(track);
        if (!s || s->mainOutput == toMain)
            return;
        s->mainOutput = toMain;
        ++changeStamp;
        // The engine side is told before the inspector is rebuilt and the signal goes out, so
        // listeners find the new output already published.
        publishStripSends(s);
        buildInsertsSection();
        emit channelSendsChanged(track);
    };
    connect(main, &QAction::triggered, this, [choose] { choose(true); });
    connect(none, &QAction::triggered, this, [choose] { choose(false); });
    return menu;
}

void MixerView::showOutputMenu()
{
    QMenu* menu = makeOutputMenu();
    if (!menu)
        return;
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

// Lists the tracks that can receive a send from the selected strip, or returns null for no
// selection or the master. Blocked targets stay visible but disabled, with the reason in brackets.
QMenu* MixerView::makeAddSendMenu()
{
    const Strip* source = selectedStrip();
    if (!source || source->isMaster)
        return nullptr;
    const int from = selectedTrackId;
    auto* menu = new QMenu(this);
    applyMixerMenuStyle(menu);
    QList<int> candidates;
    if (m_tree)
        candidates = m_tree->displayOrder;
    // Tracks in the tree come first, in display order; strips the tree does not list are appended
    // after them. The contains() test keeps a track from appearing twice.
    for (const MixerStripState& s : strips)
        if (!s.isMaster && s.trackId >= 0 && !candidates.contains(s.trackId))
            candidates.append(s.trackId);
    int entries = 0;
    for (const int to : candidates) {
        if (to == from)
            continue;
        const Strip* target = stripFor(to);
        if (!target || target->isMaster)
            continue;
        if (m_tree) {
            const int kind = m_tree->kind(to);
            // Targets of these three kinds are left out altogether, rather than shown as disabled
            // entries.
            if (kind == 2 || kind == 3 || kind == 4)
                continue;
        }
        const QString label = target->name.isEmpty() ? defaultTrackName(to) : target->name;
        QString reason;
        // Counted before the block test, so a menu holding nothing but blocked targets does not
        // also claim that there are no other tracks.
        ++entries;
        // Despite its name the call returns true when the send is allowed; on false it has filled
        // in the reason.
        if (!sendBlockReason(from, to, &reason)) {
            menu->addAction(QStringLiteral("%1  (%2)").arg(label, reason))->setEnabled(false);
            continue;
        }
        menu->addAction(label, this, [this, from, to] {
            MixerStripState* s = stripFor(from);
            // Tested again on choice, because the routing may have changed since the menu was
            // built. No reason text is needed here, hence the null pointer.
            if (!s || !sendBlockReason(from, to, nullptr))
                return;
            MixerSend send;
            send.dest = to;
            // A new send starts at a linear level of 1 and is taken after the fader.
            send.level = 1.0f;
            send.preFader = false;
            s->sends.append(send);
            ++changeStamp;
            publishAllSends();
            buildInsertsSection();
            emit channelSendsChanged(from);
        });
    }
    if (entries == 0)
        menu->addAction(QStringLiteral("(no other tracks)"))->setEnabled(false);
    return menu;
}

void MixerView::showAddSendMenu()
{
    QMenu* menu = makeAddSendMenu();
    // makeAddSendMenu() gives null for the master or an empty selection, and then there is nothing
    // to show.
    if (!menu)
        return;
    menu->exec(QCursor::pos());
    menu->deleteLater();
}
