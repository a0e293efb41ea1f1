// The mixer view's inspector: head, counts, routing, sends, the insert chain
// and the assigned sources of the selected track.
#include "ui/mixer/MixerView.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/InsertChainMap.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The returned text goes into a placeholder of a theme template through arg before
// applyThemeTemplate sees the string. Panel, head, count row, routing box and sources box all take
// their border from here, so one change keeps the dividers alike.
QString borderSwitch()
{
    return kit::tokenSwitch("borderSubtle", "border");
}

// The label's look comes from two places: the template sets only colours, while size and weight
// come from the font object. Changing the title's size therefore means changing the makeUiFont
// arguments, not the template.
QLabel* sectionTitle(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    applyThemeTemplate(label, QStringLiteral("color: ${textSecondary}; background: transparent;"));
    label->setFont(makeUiFont(12, 500, true));
    return label;
}

// The label starts without text, for values that are filled in after the panel is built. The
// template must already be complete, since no placeholders are filled here.
QLabel* styledLabel(QWidget* parent, const QString& templ, int px, int weight)
{
    auto* label = new QLabel(parent);
    applyThemeTemplate(label, templ);
    label->setFont(makeUiFont(px, weight, true));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return label;
}

// Box must already be installed on a widget: the row layout and the caption have no parent when
// they are made, and addLayout is what hands them to that widget. The caption keeps a fixed 48
// pixels and the control takes the rest of the width.
void addInspectorRow(MixerInspectorParts& parts, QVBoxLayout* box, const QString& caption, QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QLabel(caption);
    label->setFixedWidth(48);
    applyThemeTemplate(label, QStringLiteral("color: ${textMuted}; background: transparent;"));
    label->setFont(makeUiFont(11, 400, true));
    // An explicit hide makes Qt keep the caption hidden when its parent is shown later. The
    // pointer saved in rowCaptions is the way to turn the captions on afterwards.
    label->hide();
    parts.rowCaptions.append(label);
    row->addWidget(label);
    row->addWidget(widget, 1);
    box->addLayout(row);
}

} // namespace

// The strip is looked up again on each call rather than cached, so a change of selection or of the
// strips cannot leave an old pointer behind. The result can be null, and callers in this file test
// it before use.
MixerView::Strip* MixerView::selectedStrip()
{
    return stripFor(selectedTrackId);
}

// Builds the fixed frame once and stores in the inspector member the widgets that are refilled
// later. From top to bottom the panel holds the head, the count row and a horizontal pair of
// scroll area and chain map. Routing with sends, the insert host and the assigned sources share
// one scrolling body, while head and count row stay in place above it. The send rows, source rows
// and insert host are left empty here, and the finished panel is returned to the caller.
QWidget* MixerView::buildInspector()
{
    // A reference, not a copy: what is assigned through parts is what rebuildSends and the lambdas
    // below read from inspector.
    MixerInspectorParts& parts = inspector;
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Inspector"));
    // Asks Qt to paint the style sheet's background and border on a plain QWidget. The other boxes
    // that draw a divider line set it for the same reason.
    panel->setAttribute(Qt::WA_StyledBackground);
    // The object name selector keeps the rule on this one widget. Qt style sheets cascade to
    // children, so a rule without a selector would put the top border on the child widgets too.
    applyThemeTemplate(panel, QStringLiteral("#Inspector { background: ${panelBg}; border-top: 1px solid %1; }")
                                  .arg(borderSwitch()));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Head.
    auto* head = new QWidget(panel);
    head->setObjectName(QStringLiteral("InspectorHead"));
    head->setFixedHeight(44);
    // The two-argument arg fills both placeholders in one pass, so text brought in by the first
    // value is not searched for the second placeholder.
    applyThemeTemplate(head, QStringLiteral("#InspectorHead { background: %1; border-bottom: 1px solid %2; }")
                                 .arg(kit::tokenSwitch("panelBg", "panelBgAlt"), borderSwitch()));
    head->setAttribute(Qt::WA_StyledBackground);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 0, 16, 0);
    headRow->setSpacing(9);
    auto* dot = new QLabel(head);
    dot->setFixedSize(10, 10);
    applyThemeTemplate(dot, QStringLiteral("background: ${accent}; border-radius: 2px;"));
    headRow->addWidget(dot, 0, Qt::AlignVCenter);
    parts.title = new QLabel(QStringLiteral("Channel Effects"), head);
    applyThemeTemplate(parts.title, QStringLiteral("color: ${textBright}; font-family: %1; font-size: 14px; "
                                                   "font-weight: 300; background: transparent;")
                                        .arg(cssFontFamilies(300)));
    headRow->addWidget(parts.title, 1);
    layout->addWidget(head);

    // Count row.
    auto* count = new QWidget(panel);
    count->setObjectName(QStringLiteral("InspectorCount"));
    count->setAttribute(Qt::WA_StyledBackground);
    count->setFixedHeight(34);
    applyThemeTemplate(count, QStringLiteral("#InspectorCount { background: ${panelBg}; border-bottom: 1px solid %1; }")
                                  .arg(borderSwitch()));
    auto* countRow = new QHBoxLayout(count);
    countRow->setContentsMargins(16, 0, 16, 0);
    countRow->setSpacing(6);
    parts.countNumber = styledLabel(count, QStringLiteral("color: ${textBright}; background: transparent;"), 17, 500);
    parts.countNumber->setObjectName(QStringLiteral("InspectorCountNum"));
    parts.countNoun = styledLabel(count, QStringLiteral("color: ${textSecondary}; background: transparent;"), 12, 500);
    parts.countBypassed = styledLabel(count, QStringLiteral("color: ${textMuted}; background: transparent;"), 11, 400);
    countRow->addWidget(parts.countNumber, 0, Qt::AlignVCenter);
    countRow->addWidget(parts.countNoun, 0, Qt::AlignVCenter);
    // The stretch keeps number and noun together at the left and pushes the bypassed label to the
    // right edge.
    countRow->addStretch(1);
    countRow->addWidget(parts.countBypassed, 0, Qt::AlignVCenter);
    layout->addWidget(count);

    // Routing box.
    auto* routing = new QWidget(panel);
    routing->setObjectName(QStringLiteral("InspectorRouting"));
    routing->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(routing, QStringLiteral("#InspectorRouting { background: ${panelBg}; border-bottom: 1px solid %1; }")
                                    .arg(borderSwitch()));
    auto* box = new QVBoxLayout(routing);
    box->setContentsMargins(14, 10, 14, 12);
    box->setSpacing(6);
    box->addWidget(sectionTitle(routing, QStringLiteral("Input / Output")));
    // The starting texts name their own row, so both rows read complete while the captions from
    // addInspectorRow are hidden.
    parts.inputButton = makeInspectorMenuButton(routing, QStringLiteral("Input:   L + R"));
    parts.outputButton = makeInspectorMenuButton(routing, QStringLiteral("Output:  Main"));
    addInspectorRow(parts, box, QStringLiteral("Input"), parts.inputButton);
    addInspectorRow(parts, box, QStringLiteral("Output"), parts.outputButton);
    connect(parts.outputButton, &QPushButton::clicked, this, [this] { showOutputMenu(); });

    // The sends get a container of their own so that rebuildSends can hide the title, the add
    // button and the rows in one step for tracks that show no sends.
    parts.sendsSection = new QWidget(routing);
    parts.sendsSection->setObjectName(QStringLiteral("InspectorSends"));
    parts.sendsSection->setStyleSheet(QStringLiteral("#InspectorSends { background: transparent; }"));
    auto* sends = new QVBoxLayout(parts.sendsSection);
    sends->setContentsMargins(0, 4, 0, 2);
    sends->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(sectionTitle(parts.sendsSection, QStringLiteral("Sends")), 1);
    parts.addSendButton = new QToolButton(parts.sendsSection);
    parts.addSendButton->setText(QStringLiteral("+  Add Send"));
    parts.addSendButton->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was. The controls inside the send
    // rows do the same.
    parts.addSendButton->setFocusPolicy(Qt::NoFocus);
    parts.addSendButton->setToolTip(QStringLiteral("Send a copy of this track to another track, at its own level"));
    applyThemeTemplate(parts.addSendButton,
                       controlsKitSwitch(kit::action(QStringLiteral("QToolButton"),
                                                     QStringLiteral("font-size: 11px; font-weight: 500; padding: 2px 8px;"),
                                                     QString()),
                                         QStringLiteral("QToolButton { background: transparent; color: ${textSecondary}; "
                                                        "border: 1px dashed ${border}; border-radius: "
                                                        "${radius.control|5px}; font-size: 10px; font-weight: 700; "
                                                        "padding: 2px 8px; }QToolButton:hover { color: ${accent}; "
                                                        "border-color: ${accent}; background: ${hoverBg}; "
                                                        "}QToolButton:disabled { color: ${textMuted}; border-color: "
                                                        "${border}; }")));
    header->addWidget(parts.addSendButton);
    connect(parts.addSendButton, &QToolButton::clicked, this, [this] { showAddSendMenu(); });
    sends->addLayout(header);
    // This layout holds nothing but what rebuildSends puts in, and that method empties it
    // completely on each run. A permanent widget added here would be deleted at the next rebuild;
    // the header stays because it sits in a separate layout.
    parts.sendRows = new QVBoxLayout;
    parts.sendRows->setContentsMargins(0, 0, 0, 0);
    parts.sendRows->setSpacing(3);
    sends->addLayout(parts.sendRows);
    box->addWidget(parts.sendsSection);

    // Scroll area and body.
    parts.scroll = new QScrollArea(panel);
    parts.scroll->setObjectName(QStringLiteral("InspectorScroll"));
    // The body follows the width of the viewport, which goes with the horizontal scroll bar being
    // switched off: content has to fit the width and can only overflow downwards.
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.scroll->setFrameShape(QFrame::NoFrame);
    // The kit style test is made once, here, while the scrollBars.style condition stays in the
    // string as template text. It must therefore be inserted with arg before applyThemeTemplate
    // expands the template.
    const QString hover = kitStyleDisabled()
        ? QStringLiteral("${accentDim}")
        : QStringLiteral("${if scrollBars.style=flat}${scrollOutline}${else}${accentDim}${end}");
    applyThemeTemplate(parts.scroll,
                       QStringLiteral("#InspectorScroll { background: transparent; }QScrollBar:vertical { background: "
                                      "${scrollTrough}; width: 9px; margin: 4px 2px; border-radius: 4px; "
                                      "}QScrollBar::handle:vertical { background: ${scrollHandle}; border-radius: "
                                      "4px; min-height: 24px; }QScrollBar::handle:vertical:hover { background: %1; "
                                      "}QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
                           .arg(hover));
    // Created without a parent because setWidget below takes ownership of it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("InspectorBody"));
    applyThemeTemplate(body, QStringLiteral("#InspectorBody { background: transparent; }"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Routing was created as a child of panel; adding it to this layout moves it under body, which
    // is why it scrolls together with the inserts and the sources.
    bodyLayout->addWidget(routing);
    parts.host = new QWidget(body);
    parts.host->setObjectName(QStringLiteral("InspectorHost"));
    applyThemeTemplate(parts.host, QStringLiteral("#InspectorHost { background: transparent; }"));
    parts.hostLayout = new QVBoxLayout(parts.host);
    parts.hostLayout->setContentsMargins(14, 12, 14, 14);
    parts.hostLayout->setSpacing(9);
    parts.hostLayout->setAlignment(Qt::AlignTop);
    bodyLayout->addWidget(parts.host);

    // Assigned sources.
    auto* sources = new QWidget(body);
    sources->setObjectName(QStringLiteral("InspectorSources"));
    sources->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(sources, QStringLiteral("#InspectorSources { background: ${panelBg}; border-top: 1px solid %1; }")
                                    .arg(borderSwitch()));
    auto* sourcesLayout = new QVBoxLayout(sources);
    sourcesLayout->setContentsMargins(14, 10, 14, 12);
    sourcesLayout->setSpacing(6);
    sourcesLayout->addWidget(sectionTitle(sources, QStringLiteral("Assigned Sources")));
    auto* assign = new QToolButton(sources);
    assign->setText(QStringLiteral("+  Assign Clip / Instrument"));
    assign->setCursor(Qt::PointingHandCursor);
    assign->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    assign->setToolButtonStyle(Qt::ToolButtonTextOnly);
    applyThemeTemplate(assign,
                       controlsKitSwitch(kit::action(QStringLiteral("QToolButton"),
                                                     QStringLiteral("font-size: 11px; font-weight: 500; padding: 6px;"),
                                                     QString()),
                                         QStringLiteral("QToolButton { background: ${surfaceRaised}; color: "
                                                        "${textSecondary}; border: 1px dashed ${border}; "
                                                        "border-radius: ${radius.control|6px}; font-size: 11px; "
                                                        "font-weight: 700; padding: 6px; }QToolButton:hover { color: "
                                                        "${accent}; border-color: ${accent}; background: ${hoverBg}; }")));
    sourcesLayout->addWidget(assign);
    connect(assign, &QToolButton::clicked, this, [this] { showAssignMenu(); });
    parts.sourceRows = new QVBoxLayout;
    parts.sourceRows->setContentsMargins(0, 2, 0, 0);
    parts.sourceRows->setSpacing(2);
    sourcesLayout->addLayout(parts.sourceRows);
    bodyLayout->addWidget(sources);
    // When the content is shorter than the viewport, the stretch takes the spare height and the
    // three sections stay packed at the top.
    bodyLayout->addStretch(1);
    // Called after the body has its layout and sections, as QScrollArea expects: a layout given to
    // the widget later would leave it without a proper size.
    parts.scroll->setWidget(body);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(parts.scroll, 1);
    // The map is placed beside the scroll area, not in its body, so it stays put while the content
    // moves. It starts hidden, and the scroll bar connections below drive its later updates.
    parts.chainMap = new InsertChainMap(panel);
    parts.chainMap->hide();
    parts.chainMap->jump = [this](int index) { jumpToInsert(index); };
    // Resolves the index against the strip selected at the time of the call, so the map needs no
    // copy of the names. The bounds test covers an index that outlives a change of the chain: with
    // three inserts, 0 to 2 give names, while -1 and 3 give an empty string, as does having no
    // selected strip.
    parts.chainMap->nameOf = [this](int index) {
        const Strip* strip = selectedStrip();
        return strip && index >= 0 && index < strip->inserts.size() ? strip->inserts[index].name : QString();
    };
    // The map is not inside the scroll area, so wheel events over it would not scroll the inserts
    // by themselves. sendEvent delivers at once and does not take ownership, so the event stays
    // with the caller.
    parts.chainMap->wheel = [this](QWheelEvent* event) {
        if (inspector.scroll)
            QCoreApplication::sendEvent(inspector.scroll->viewport(), event);
    };
    // Scrolling changes the bar's value, while content or viewport growing or shrinking changes
    // its range. The two signals are kept apart because only the second can alter whether there is
    // anything to scroll.
    connect(parts.scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateChainMapRange(); });
    connect(parts.scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateChainMapVisibility(); });
    middle->addWidget(parts.chainMap);
    layout->addLayout(middle, 1);
    return panel;
}

// The provider is stored before the inserts section is built again, so that the rebuild runs with
// the new one in place. It takes an integer id and returns a set of hooks, which lets one provider
// serve many tracks.
void MixerView::installMidiFxHooks(std::function<midifxui::Hooks(std::int32_t)> provider)
{
    instrumentPanelHooks = std::move(provider);
    buildInsertsSection();
}

// The level and pre-fader handlers call this after editing a send in place. It publishes one
// track's strip and leaves the rows alone, so the slider being dragged is not replaced under the
// mouse.
void MixerView::pushSends(std::int32_t trackId)
{
    publishStripSends(stripFor(trackId));
}

// Sends are identified by source and destination, not by position, and the search stops at the
// first match. An unknown track changes nothing and emits nothing. The signal goes out before the
// rows are rebuilt, so a listener sees the shortened list while the old row is still on screen.
void MixerView::removeSend(std::int32_t trackId, std::int32_t targetId)
{
    MixerStripState* strip = stripFor(trackId);
    if (!strip)
        return;
    QList<MixerSend>& sends = strip->sends;
    for (int i = 0; i < sends.size(); ++i)
        if (sends[i].dest == targetId) {
            sends.removeAt(i);
            break;
        }
    publishAllSends();
    // The call usually comes from the remove button inside a row that the rebuild takes away.
    // Waiting for the event loop lets that click finish first. With this as context object, the
    // timer does nothing if the view is destroyed in between.
    QTimer::singleShot(0, this, [this] { rebuildSends(); });
    emit channelSendsChanged(trackId);
}

// Throws away all rows and makes new ones from the selected strip, so it must run after a send is
// added or removed or the selection changes. Old rows go first, before the early returns, so a
// track without sends cannot show those of the previous one.
void MixerView::rebuildSends()
{
    MixerInspectorParts& parts = inspector;
    // The pointer is null until buildInspector has run; before that there is nothing to fill.
    if (!parts.sendRows)
        return;
    while (QLayoutItem* item = parts.sendRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so the row is hidden now to keep it from
            // showing beside the new ones. Deleting the layout item below frees only the item, not
            // the widget.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    Strip* strip = selectedStrip();
    const std::int32_t track = selectedTrackId;
    const int kind = strip ? laneKind(track) : 0;
    // The master strip, negative track ids and lanes of kind 2, 3 or 4 get no sends section at
    // all. This differs from a track that may have sends but has none, which shows the section
    // with the word None.
    if (!strip || strip->isMaster || track < 0 || kind == 2 || kind == 3 || kind == 4) {
        parts.sendsSection->hide();
        return;
    }
    parts.sendsSection->show();
    // A track can hold eight sends through this button: with seven it is still enabled, with eight
    // it is greyed out until one is removed.
    parts.addSendButton->setEnabled(strip->sends.size() < 8);
    if (strip->sends.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("None"));
        applyThemeTemplate(none, QStringLiteral("color: ${textMuted}; background: transparent; font-size: 11px; "
                                                "padding-left: 2px;"));
        parts.sendRows->addWidget(none);
        return;
    }
    for (int i = 0; i < strip->sends.size(); ++i) {
        const MixerSend send = strip->sends[i];
        const std::int32_t target = send.dest;
        // A send found in feedbackSends keeps its row, struck through and with its slider
        // disabled, so the user can see and remove it. The PRE and remove buttons stay usable.
        const bool inactive = feedbackSends.contains(sendKey(track, target));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("SendRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        applyThemeTemplate(row, QStringLiteral("#SendRow { background: ${surfaceRaised}; border: 1px solid %1; "
                                               "border-radius: ${radius.control|5px}; }")
                                    .arg(kit::tokenSwitch("surfaceRaised", "border")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 2, 3, 2);
        line->setSpacing(5);

        QString name = trackName(target);
        if (name.isEmpty())
            name = defaultTrackName(target);
        auto* label = new QLabel(row);
        label->setFixedWidth(66);
        // The text is cut to the same 66 pixels as the fixed label width; the tooltip carries the
        // full name.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 66));
        label->setToolTip(inactive ? QStringLiteral("%1 — not active: this send would feed back into itself with the "
                                                    "current folders. Remove it or change the grouping.")
                                         .arg(name)
                                   : QStringLiteral("Sends to %1").arg(name));
        applyThemeTemplate(label, inactive ? QStringLiteral("color: ${textMuted}; background: transparent; font-size: "
                                                            "11px; text-decoration: line-through;")
                                           : QStringLiteral("color: ${textStandard}; background: transparent; "
                                                            "font-size: 11px;"));
        line->addWidget(label);

        auto* slider = new SendLevelSlider(row);
        // The value is set before valueChanged is connected below. In the other order, filling the
        // row would run the handler, write the slider's rounding of the level back into the send
        // and report a change nobody made. The PRE button is checked before its connection for the
        // same reason.
        slider->setValue(sendSliderValue(send.level));
        slider->setFocusPolicy(Qt::NoFocus);
        slider->setToolTip(QStringLiteral("Send level (double-click for 0 dB)"));
        slider->setMinimumWidth(40);
        slider->setEnabled(!inactive);
        // One arg call replaces each occurrence of the placeholder, so the selector name is given
        // only once.
        applyThemeTemplate(slider, controlsKitSwitch(QStringLiteral(
            "%1 { background: transparent; }%1::groove:horizontal { height: 2px; background: ${fieldBg}; border: "
            "none; border-radius: 1px; }%1::sub-page:horizontal { background: ${textSecondary}; border-radius: 1px; "
            "}%1::handle:horizontal { width: 4px; margin: -6px 0px; background: ${textBright}; border-radius: 1px; "
            "}%1::sub-page:horizontal:disabled { background: ${textMuted}; }%1::handle:horizontal:disabled { "
            "background: ${textMuted}; }").arg(QStringLiteral("QSlider")), QString()));
        line->addWidget(slider, 1);

        auto* readout = new QLabel(formatSendLevel(send.level), row);
        readout->setFixedWidth(40);
        readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        applyThemeTemplate(readout, QStringLiteral("color: ${textSecondary}; background: transparent; font-size: 10px;"));
        line->addWidget(readout);

        auto* pre = new QToolButton(row);
        pre->setText(QStringLiteral("PRE"));
        pre->setCheckable(true);
        pre->setChecked(send.preFader);
        pre->setFocusPolicy(Qt::NoFocus);
        pre->setCursor(Qt::PointingHandCursor);
        pre->setToolTip(QStringLiteral("Pre-fader: the send ignores this track's fader and pan"));
        applyThemeTemplate(pre, controlsKitSwitch(kit::toggle(QStringLiteral("QToolButton"),
                                                              QStringLiteral("font-size: 9px; font-weight: 700; padding: 1px 3px;"),
                                                              QStringLiteral("${radius.chip|3px}")),
                                                  QStringLiteral("QToolButton { background: transparent; color: "
                                                                 "${textMuted}; border: 1px solid ${border}; "
                                                                 "border-radius: ${radius.chip|3px}; font-size: 9px; "
                                                                 "font-weight: 700; padding: 1px 3px; "
                                                                 "}QToolButton:checked { color: ${accent}; "
                                                                 "border-color: ${accent}; }")));
        line->addWidget(pre);

        auto* remove = new QToolButton(row);
        remove->setFixedSize(18, 18);
        glyphbutton::install(remove, QStringLiteral("ui.close"), 16, glyphbutton::Danger, true);
        remove->setFocusPolicy(Qt::NoFocus);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setToolTip(QStringLiteral("Remove send"));
        applyThemeTemplate(remove, QStringLiteral("QToolButton { background: transparent; color: ${textMuted}; "
                                                  "border: none; font-size: 11px; padding: 0 3px; "
                                                  "}QToolButton:hover { color: ${textActive}; }"));
        line->addWidget(remove);

        // Each handler finds its send again by the destination: one removed meanwhile is left alone.
        auto sendTo = [this](std::int32_t source, std::int32_t dest) -> SendState* {
            MixerStripState* s = stripFor(source);
            if (!s)
                return nullptr;
            for (SendState& send : s->sends)
                if (send.dest == dest)
                    return &send;
            return nullptr;
        };
        // Track and target are captured as ids, so an edit reaches the track the row was built for
        // even if the selection has moved on. The readout is a sibling in the same row and is
        // deleted with it. Its text comes from the stored level, not the slider position, so it
        // shows what is published.
        connect(slider, &QSlider::valueChanged, this, [this, sendTo, track, target, readout](int v) {
            SendState* send = sendTo(track, target);
            if (!send)
                return;
            send->level = sendLevelForSlider(v);
            readout->setText(formatSendLevel(send->level));
            pushSends(track);
            emit channelSendsChanged(track);
        });
        connect(pre, &QToolButton::toggled, this, [this, sendTo, track, target](bool on) {
            SendState* send = sendTo(track, target);
            if (!send)
                return;
            send->preFader = on;
            pushSends(track);
            emit channelSendsChanged(track);
        });
        // Only the ids are passed on; removeSend puts off the rebuild, so this button still exists
        // when the handler returns.
        connect(remove, &QToolButton::clicked, this, [this, track, target] { removeSend(track, target); });
        parts.sendRows->addWidget(row);
    }
}
