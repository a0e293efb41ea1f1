/*
 * Builds two kinds of popup from what the mixer and the timeline report at the moment of opening.
 * The info card first turns a name, a mixer route and the matching clips into text, then creates
 * the frame, measures it and picks its place. The effects popover turns a track's insert list into
 * rows whose buttons call back into the controller. Both frames delete themselves when closed, so
 * a returned pointer is good only while the popup is open. An open popup does not refresh itself;
 * removing an effect closes the popover and opens a new one.
 */
#include "ui/plugins/controller/PluginInfoCard.h"

#include "model/ClipData.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// The labels start without a parent. Adding them to a layout already installed on the card makes
// the card their parent, and they are deleted with it.
void addInfoSection(QVBoxLayout* layout, const QString& heading, const QString& body)
{
    auto* head = new QLabel(heading);
    applyThemeTemplate(head, QStringLiteral("color: ${textMuted}; background: transparent; border: none; font-size: "
                                            "10px; font-weight: bold; letter-spacing: 1px; margin-top: 4px;"));
    layout->addWidget(head);
    auto* text = new QLabel(body);
    text->setWordWrap(true);
    applyThemeTemplate(text, QStringLiteral("color: ${textSecondary}; background: transparent; border: none; "
                                            "font-size: 12px;"));
    layout->addWidget(text);
}

// The left edge is checked last, so a card wider than the area keeps its left side visible. Where
// right() is 1919, a 300 px card at x 1700 would reach 2000, so it moves to 1919 - 300 - 8 = 1611.
QPoint placeInfoCard(QPoint pos, int anchorHeight, int width, int height, const QRect& area)
{
    int x = pos.x();
    int y = pos.y();
    if (x + width > area.right())
        x = area.right() - width - 8;
    // With an anchor, y already lies 4 px below it, so the 8 px taken off here leave a 4 px gap
    // above it. An anchor at 1000 with height 20 gives y 1024; a 100 px card then starts at 896
    // and ends at 996.
    if (y + height > area.bottom())
        y = y - anchorHeight - height - 8;
    x = std::max(x, area.left() + 8);
    return {x, y};
}

QFrame* showPluginInfoCard(PluginController* controller, std::int32_t pluginId, QWidget* anchor)
{
    if (!controller)
        return nullptr;
    PluginControllerHost* host = controller->host;
    QString name;
    // The live list has first say on the name. If it has no entry or an empty one, the module's
    // base file name is tried and then the bare id, so the title is never blank.
    for (const auto& e : controller->live())
        if (e.first == pluginId)
            name = e.second;
    const QString path = controller->modulePath(pluginId);
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Plugin %1").arg(pluginId);

    PluginMixerAccess* mixer = controller->mixer();
    QString role;
    int track = -1;
    int slot = -1;
    bool bypassed = false;
    // Without a mixer this stays false and track keeps its -1, so the clip search below goes by
    // the plug-in id alone.
    const bool found = mixer && mixer->findPluginSlot(pluginId, &role, &track, &slot, &bypassed);
    QString routed = QStringLiteral("Not routed to a mixer channel");
    // Tracks count from 0 but are shown from 1, so track 2 reads "Track 3". The master has a
    // marker value of its own, tested next; a hit with another negative track is described as a
    // global instrument.
    if (found && track >= 0) {
        const QString trackName = host ? host->trackName(track) : QString();
        routed = QStringLiteral("Track %1%2  -  %3%4")
                     .arg(track + 1)
                     .arg(trackName.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(trackName))
                     .arg(role == QLatin1String("effect") ? QStringLiteral("insert FX") : QStringLiteral("instrument"))
                     .arg(bypassed ? QStringLiteral(", bypassed") : QString());
    } else if (found && track == kMasterTrackId) {
        routed = QStringLiteral("Master  -  %1%2")
                     .arg(role == QLatin1String("effect") ? QStringLiteral("insert FX") : QStringLiteral("instrument"))
                     .arg(bypassed ? QStringLiteral(", bypassed") : QString());
    } else if (found) {
        routed = QStringLiteral("Global instrument (no mixer channel)");
    }

    QStringList lines;
    if (QList<morvellan::ClipData*>* clips = host ? host->timelineClips() : nullptr) {
        for (const morvellan::ClipData* clip : *clips) {
            if (!clip)
                continue;
            // A clip counts if it names this instance or lies on the track where the instance was
            // found, so an insert effect also lists its track's clips. On the master only the
            // direct reference counts.
            if (clip->pluginId != pluginId && !(found && track >= 0 && clip->trackIndex == track))
                continue;
            QString clipName = clip->name;
            if (clipName.isEmpty())
                clipName = QFileInfo(clip->filePath).fileName();
            if (clipName.isEmpty())
                clipName = QStringLiteral("Clip");
            const QString line = QStringLiteral("Track %1 \u00B7 %2").arg(clip->trackIndex + 1).arg(clipName);
            // The finished text is compared, not the clip, so a clip repeated under one name on a
            // track gives a single line.
            if (!lines.contains(line))
                lines.append(line);
        }
    }
    const QString used = lines.isEmpty() ? QStringLiteral("No timeline clips reference this instance yet.")
                                         : lines.join(QLatin1Char('\n'));

    // As a Qt::Popup the card closes on a click outside it, and WA_DeleteOnClose then frees it
    // even though it may have a parent.
    auto* card = new QFrame(host ? host->hostWidget() : nullptr, Qt::Popup);
    card->setObjectName(QStringLiteral("PluginInfoPopover"));
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setFrameShape(QFrame::NoFrame);
    // The selector uses the object name because QLabel is itself a QFrame: a plain frame rule
    // would draw the border around the labels too.
    applyThemeTemplate(card, QStringLiteral("#PluginInfoPopover { background: ${panelBg}; border: 1px solid ${border}; "
                                            "border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(5);
    // The two-argument arg() fills both places in one pass, so a plug-in name that happens to
    // contain "%2" stays as it is.
    auto* title = new QLabel(QStringLiteral("%1  \u00B7  %2").arg(name, pluginui::formatLabelForInstance(pluginId)));
    title->setObjectName(QStringLiteral("PluginInfoTitle"));
    applyThemeTemplate(title, QStringLiteral("color: ${textBright}; background: transparent; border: none; font-size: "
                                             "13px; font-weight: bold;"));
    layout->addWidget(title);
    addInfoSection(layout, QStringLiteral("ROUTED TO"), routed);
    addInfoSection(layout, QStringLiteral("USED BY"), used);
    // Must follow the last section, since the size of the filled card decides below whether it has
    // to move or flip.
    card->adjustSize();

    QPoint pos;
    int anchorHeight = 0;
    if (anchor) {
        anchorHeight = anchor->height();
        // placeInfoCard relies on this 4 px offset when it flips the card above the anchor; change
        // both together.
        pos = anchor->mapToGlobal(QPoint(0, anchorHeight + 4));
    } else {
        // The anchor height stays 0 here, so a flipped card ends 8 px above the cursor.
        pos = QCursor::pos();
    }
    // screenAt() gives null for a point outside every screen, and the position is then used
    // unchanged.
    if (QScreen* screen = QGuiApplication::screenAt(pos)) {
        const QSize hint = card->sizeHint();
        pos = placeInfoCard(pos, anchorHeight, hint.width(), hint.height(), screen->availableGeometry());
    }
    card->move(pos);
    card->show();
    return card;
}

namespace {

// The disabled rule shows on effect rows whose id is below 1.
const char* const kListButton =
    "QPushButton { text-align: left; padding: 5px 10px; border: none; border-radius: 5px;  background: transparent; "
    "color: ${textBright}; font-size: 12px; }QPushButton:hover { background: ${hoverBg}; color: ${accent}; "
    "}QPushButton:disabled { color: ${textMuted}; }";

QPushButton* makePopoverListButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(b, QString::fromLatin1(kListButton));
    return b;
}

} // namespace

// Flipping up puts the bottom edge on the point itself, and the top and left limits win if the
// popover is too big. On an area with right() 1919 and bottom() 1079, a 200 x 300 popover at
// (1800, 1000) goes to (1719, 700).
QPoint TrackFxPopover::place(QPoint pos, int width, int height, const QRect& area)
{
    int x = pos.x();
    int y = pos.y();
    if (x + width > area.right())
        x = area.right() - width;
    x = std::max(x, area.left());
    if (y + height > area.bottom())
        y = y - height;
    y = std::max(y, area.top());
    return {x, y};
}

QFrame* TrackFxPopover::showAt(PluginController* controller, int trackIndex, const QPoint& globalPos)
{
    PluginMixerAccess* mixer = controller ? controller->mixer() : nullptr;
    if (!mixer)
        return nullptr;
    QWidget* parent = controller->host ? controller->host->hostWidget() : nullptr;
    auto* pop = new QFrame(parent, Qt::Popup);
    pop->setObjectName(QStringLiteral("TrackFxPopover"));
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->setFrameShape(QFrame::NoFrame);
    applyThemeTemplate(pop, QStringLiteral("#TrackFxPopover { background: ${panelBg}; border: 1px solid ${border}; "
                                           "border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(pop);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    auto* header = new QLabel(QStringLiteral("Track %1 FX").arg(trackIndex + 1));
    applyThemeTemplate(header, QStringLiteral("color: ${textMuted}; background: transparent; font-size: 10px; "
                                              "font-weight: bold;"));
    layout->addWidget(header);
    // The rows are built from this one reading, so their numbers match the mixer's slots only
    // until the chain changes.
    const QList<QPair<std::int32_t, QString>> slots_ = mixer->insertNames(trackIndex);
    // The handlers can run after the controller is gone, for example when closing the popup has
    // side effects, so they test this pointer before each use.
    QPointer<PluginController> weak(controller);
    if (slots_.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No effects on this track"));
        applyThemeTemplate(empty, QStringLiteral("color: ${textMuted}; background: transparent; font-size: 11px; "
                                                 "padding: 4px 10px;"));
        layout->addWidget(empty);
    } else {
        QVBoxLayout* rows = layout;
        QWidget* body = nullptr;
        QScrollArea* scroll = nullptr;
        // Up to 14 rows go straight into the popover's layout; from the 15th on they all go into a
        // separate body that is put in a scroll area after the loop.
        if (slots_.size() > 14) {
            body = new QWidget;
            body->setObjectName(QStringLiteral("TrackFxListBody"));
            applyThemeTemplate(body, QStringLiteral("#TrackFxListBody { background: transparent; }"));
            rows = new QVBoxLayout(body);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(4);
        }
        QWidget* firstRow = nullptr;
        for (int r = 0; r < slots_.size(); ++r) {
            const std::int32_t id = slots_[r].first;
            auto* row = new QWidget;
            applyThemeTemplate(row, QStringLiteral("background: transparent;"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            QPushButton* nameButton = makePopoverListButton(
                slots_[r].second.isEmpty() ? QStringLiteral("Effect") : slots_[r].second, row);
            // An entry with an id below 1 is listed but can't be opened; its remove button still
            // works.
            nameButton->setEnabled(id >= 1);
            h->addWidget(nameButton, 1);
            auto* remove = new QPushButton(row);
            remove->setFixedSize(22, 22);
            remove->setCursor(Qt::PointingHandCursor);
            remove->setFocusPolicy(Qt::NoFocus);
            remove->setToolTip(QStringLiteral("Remove effect"));
            glyphbutton::install(remove, QStringLiteral("ui.close"), 16, 0, false);
            applyThemeTemplate(remove, QStringLiteral("QPushButton { background: ${surfaceRaised}; color: ${textMuted}; "
                                                      "border: 1px solid ${border};  border-radius: 4px; font-weight: "
                                                      "bold; font-size: 13px; padding: 0; }QPushButton:hover { "
                                                      "background: #4A1F22; color: #FF6B6B; border: 1px solid #FF6B6B; }"));
            h->addWidget(remove);
            rows->addWidget(row);
            if (!firstRow)
                firstRow = row;
            // The raw pop pointer holds during the click because the button is inside the popup,
            // and closing only schedules the deletion. The id is captured by value, so it does not
            // depend on the row.
            QObject::connect(nameButton, &QPushButton::clicked, controller, [pop, weak, id] {
                pop->close();
                if (weak)
                    weak->openPluginEditor(id, QString());
            });
            // The row number is passed as the insert slot. A removal shifts the slots after it, so
            // the old rows must not be used again: the popover closes first and is rebuilt at the
            // same point.
            QObject::connect(remove, &QPushButton::clicked, controller, [pop, weak, trackIndex, r, globalPos] {
                pop->close();
                if (!weak)
                    return;
                if (PluginMixerAccess* m = weak->mixer())
                    m->removeInsertAt(trackIndex, r);
                // Waits for the event loop so the new popover opens after this click handler has
                // returned. The controller as context cancels the call if it is destroyed first.
                QTimer::singleShot(0, weak.data(), [weak, trackIndex, globalPos] {
                    if (weak)
                        TrackFxPopover::showAt(weak.data(), trackIndex, globalPos);
                });
            });
        }
        if (body) {
            scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("TrackFxList"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidgetResizable(true);
            scroll->viewport()->setObjectName(QStringLiteral("TrackFxListViewport"));
            applyThemeTemplate(scroll, QStringLiteral("#TrackFxList, #TrackFxListViewport { background: transparent; "
                                                      "border: none; }"));
            scroll->setWidget(body);
            layout->addWidget(scroll);
            // Polishing applies the style sheets to the popup and its children, so the row's size
            // hint includes padding and fonts. The scroll area must already be in the layout to be
            // reached.
            pop->ensurePolished();
            const int rowHeight = firstRow ? firstRow->sizeHint().height() : 0;
            // Shows 14 rows at a time, taking the first row's height for all. A 30 px row with 4
            // px spacing gives 14 * 34 = 476.
            scroll->setFixedHeight(14 * (rowHeight + rows->spacing()));
            // The horizontal bar is off, so the width must leave room for the vertical bar beside
            // the widest row or the remove buttons would be cut.
            scroll->setMinimumWidth(scroll->verticalScrollBar()->sizeHint().width() + body->sizeHint().width());
        }
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    applyThemeTemplate(line, QStringLiteral("color: ${border}; background: ${border}; max-height: 1px;"));
    layout->addWidget(line);
    QPushButton* add = makePopoverListButton(QStringLiteral("+ Add Effect"), pop);
    layout->addWidget(add);
    QObject::connect(add, &QPushButton::clicked, controller, [pop, add, weak, trackIndex] {
        // The button's position is read before close(), while the popup is still on screen.
        const QPoint at = add->mapToGlobal(QPoint(0, add->height()));
        pop->close();
        if (!weak)
            return;
        QTimer::singleShot(0, weak.data(), [weak, trackIndex, at] {
            if (PluginMixerAccess* m = weak ? weak->mixer() : nullptr)
                m->showAddEffectMenu(trackIndex, at);
        });
    });
    pop->adjustSize();
    QPoint pos = globalPos;
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    // If the point is on no screen, the parent's screen supplies the limits; with neither, the
    // point is used unchanged.
    if (!screen && parent)
        screen = parent->screen();
    if (screen)
        pos = place(globalPos, pop->width(), pop->height(), screen->availableGeometry());
    pop->move(pos);
    pop->show();
    return pop;
}
