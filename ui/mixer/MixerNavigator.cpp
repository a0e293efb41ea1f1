// The mixer's track list: one checkable button per strip (the master in the
// accent colour), shown while the mixer has its own page.
#include "ui/mixer/MixerView.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/timeline/TrackTree.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Builds the lasting part of the list: a title above a scroll area, whose host widget carries
// m_trackListLayout. The buttons come from rebuildTrackNavigator(), which returns at once until
// this layout exists.
QWidget* MixerView::buildTrackListPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("TrackListPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(panel, QStringLiteral("#TrackListPanel { background: ${panelBgAlt}; }"));
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Tracks"), panel);
    title->setFixedHeight(28);
    applyThemeTemplate(title, QStringLiteral("color: ${textMuted}; padding-left: 14px; background: ${panelBg}; "
                                             "border-bottom: 1px solid ${border};"));
    title->setFont(makeUiFont(12, 500, true));
    box->addWidget(title);

    m_trackListScroll = new QScrollArea(panel);
    m_trackListScroll->setObjectName(QStringLiteral("TrackListScroll"));
    // The host follows the viewport's width, so the expanding buttons fill the row and no
    // horizontal scroll bar is needed.
    m_trackListScroll->setWidgetResizable(true);
    m_trackListScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_trackListScroll->setFrameShape(QFrame::NoFrame);
    // The view's eventFilter() sees the viewport's events before the viewport does.
    m_trackListScroll->viewport()->installEventFilter(this);
    applyThemeTemplate(m_trackListScroll,
                       QStringLiteral("#TrackListScroll { background: transparent; }QScrollBar:vertical { background: "
                                      "${scrollTrough}; width: 9px; margin: 4px 2px; border-radius: 4px; "
                                      "}QScrollBar::handle:vertical { background: ${scrollHandle}; border-radius: "
                                      "4px; min-height: 24px; }QScrollBar::handle:vertical:hover { background: "
                                      "${accentDim}; }QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { "
                                      "height: 0; }"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("TrackListHost"));
    applyThemeTemplate(host, QStringLiteral("#TrackListHost { background: transparent; }"));
    m_trackListLayout = new QVBoxLayout(host);
    m_trackListLayout->setContentsMargins(6, 6, 6, 6);
    m_trackListLayout->setSpacing(2);
    m_trackListLayout->setAlignment(Qt::AlignTop);
    m_trackListScroll->setWidget(host);
    box->addWidget(m_trackListScroll, 1);
    return panel;
}

void MixerView::rebuildTrackNavigator()
{
    if (!m_trackListLayout)
        return;
    // takeAt() only detaches an item, so the item and its widget must both be disposed of here.
    // The stretch added at the end of the last rebuild has no widget and is simply deleted.
    while (QLayoutItem* item = m_trackListLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, and until then the old button is still a child of
            // the host; hiding it keeps it from showing among the new ones.
            w->hide();
            w->deleteLater(); // a button may be inside its own click
        }
        delete item;
    }
    // Old buttons awaiting deletion must leave this list, or checkNavigatorButtons() would go on
    // updating them.
    navigatorButtons.clear();
    QWidget* host = m_trackListScroll ? m_trackListScroll->widget() : nullptr;
    for (const MixerStripState& s : strips) {
        // The master is tested first, so it keeps its button whatever laneKind() gives for its id.
        if (!s.isMaster && laneKind(s.trackId) == TrackTree::TakenOut)
            continue;
        auto* button = new QPushButton(s.name, host);
        button->setObjectName(s.isMaster ? QStringLiteral("TrackNavMaster") : QStringLiteral("TrackNavItem"));
        button->setCheckable(true);
        // setChecked() does not emit clicked, so filling the list does not call selectStrip().
        button->setChecked(s.trackId == selectedTrackId);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("chIndex", s.trackId);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applyThemeTemplate(button, QStringLiteral(
            "QPushButton { text-align: left; background: transparent; color: ${textSecondary}; border: none; "
            "border-radius: 4px; padding: 4px 10px; font-size: 12px; min-height: 18px; }QPushButton:hover { "
            "background: ${hoverBg}; color: ${textStandard}; }QPushButton:checked { background: ${selectionBg}; "
            "color: ${textActive}; font-weight: 700; }#TrackNavMaster { color: ${accent}; font-weight: 700; }"));
        // The id is copied for the lambda, since s refers to an element of strips that may be gone
        // by the time of the click.
        const int track = s.trackId;
        connect(button, &QPushButton::clicked, this, [this, track] { selectStrip(track); });
        m_trackListLayout->addWidget(button);
        navigatorButtons.append(button);
    }
    m_trackListLayout->addStretch(1);
}

// Brings the checked states back in line with selectedTrackId. This matters after a click too,
// because a checkable button toggles itself, even when its track is already selected. A QPointer
// whose button has been destroyed reads as null and is skipped.
void MixerView::checkNavigatorButtons()
{
    for (const QPointer<QPushButton>& b : navigatorButtons)
        if (b)
            b->setChecked(b->property("chIndex").toInt() == selectedTrackId);
}
