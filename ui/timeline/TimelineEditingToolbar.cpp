/*
 * Runs one row of tool buttons for two editors, 0 the arrangement and 1 note editing, next to the
 * auto-scroll and snap controls. m_editor says which editor is served and m_toolFor remembers a
 * tool for each. Tool changes pass through the exclusive button group: code checks a button, the
 * group signals onIdToggled, and that stores the tool and emits toolChanged. setEditingContext
 * emits by itself when the wanted button is already checked. applyLook dresses the same widgets in
 * either the capsule or the recessed look.
 */
#include "ui/timeline/TimelineEditingToolbar.h"

#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/StyleTemplate.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/EditingTools.h"
#include "ui/topbar/HoverButton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

// The result is the place in this list, not in the combo box: "Line" comes first there but gives
// 5. The numbers 0 to 6 are the kinds divisionBeats takes; "None" gives 7, and an unknown text
// counts as "Beat".
int snapModeFromText(const QString& text)
{
    static const char* const names[] = { "Bar", "Beat", "1/2 Step", "1/4 Step", "1/8 Step", "Line", "Cell", "None" };
    for (int i = 0; i < 8; ++i)
        if (text == QLatin1String(names[i]))
            return i;
    return 1;
}

// The list is ordered by tool id, so 4 gives "DRAW"; an id outside 0..6 gives "SELECT".
QString toolNameFor(int id)
{
    static const char* const names[] = { "SELECT", "SLIP", "STRETCH", "CUT", "DRAW", "ERASE", "MUTE" };
    return QString::fromLatin1(names[id >= 1 && id <= 6 ? id : 0]);
}

// Gives the style rule for the combo box arrow: an icon tinted in the theme's ink, or a triangle
// drawn from borders when no tinted file can be made. The triangle still holds a ${iconInk}
// placeholder, so the result has to pass through expandThemeTemplate, as applyLook does.
QString trayChevronStyle()
{
    const QString fallback = QStringLiteral(
        "QComboBox::down-arrow {  image: none;  width: 0; height: 0;  border-left: 4px solid transparent;  "
        "border-right: 4px solid transparent;  border-top: 5px solid ${iconInk};}");
    const QString icon = iconFileFor(QStringLiteral("ui.chevronDown"), 16);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (icon.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return fallback;
    // The colour is part of the file name, so each ink gets its own file and a theme change never
    // shows the old tint: #1a2b3c is kept as tray-chevron-1a2b3c.svg.
    const QString colour = currentPalette()[PaletteRole::iconInk].name();
    const QString path = QDir(folder).filePath(QStringLiteral("tray-chevron-%1.svg").arg(colour.mid(1)));
    if (!QFile::exists(path)) {
        QFile in(icon);
        if (!in.open(QIODevice::ReadOnly))
            return fallback;
        QString svg = QString::fromUtf8(in.readAll());
        // Tints only what the icon draws in exactly #000000; other colours stay.
        svg.replace(QStringLiteral("#000000"), colour);
        // QSaveFile puts the file in place only on commit, so a failed write leaves no partial
        // file for the exists test above to accept later.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(svg.toUtf8()) < 0 || !out.commit())
            return fallback;
    }
    return QStringLiteral("QComboBox::down-arrow { image: url(\"%1\"); width: 16px; height: 16px; }")
        .arg(QDir::fromNativeSeparators(path));
}

namespace {

HoverButton* toolbarButton(const QString& rest, const QString& hover, const QString& glyph, const QString& fallback,
                           QWidget* parent)
{
    auto* button = new HoverButton(parent);
    button->setIconNames(rest, hover);
    // The text appears only when setGlyph reports false and there is no resting icon either.
    if (!button->setGlyph(glyph, 20) && button->restIcon.isNull())
        button->setText(fallback); // no picture in the icon set yet
    button->setCheckable(true);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

TimelineEditingToolbar::TimelineEditingToolbar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TimelineEditingToolbar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const editingtools::Tool& tool : editingtools::toolTable()) {
        HoverButton* button = toolbarButton(tool.icon, tool.hoverIcon, tool.actionId, tool.name.left(2), this);
        button->setToolTip(tool.name);
        // The group id is the tool id, so idToggled hands onIdToggled the tool directly.
        m_group->addButton(button, tool.id);
        m_buttons.insert(tool.id, button);
    }
    // The order on screen comes from its own list, independent of the table's order.
    for (std::int32_t id : editingtools::arrangementOrder())
        layout->addWidget(m_buttons.value(id));
    // Checked before the group is connected below, so building the toolbar does not emit
    // toolChanged.
    m_buttons.value(0)->setChecked(true);

    autoScrollButton = toolbarButton(QStringLiteral("auto-scroll-timeline.svg"), QStringLiteral("auto-scroll-timeline-hover.svg"),
                                     QStringLiteral("tool.autoScroll"), QStringLiteral("AS"), this);
    autoScrollButton->setToolTip(QStringLiteral("Auto-scroll: follow the playhead during playback"));
    layout->addWidget(autoScrollButton);

    m_separator = new QFrame(this);
    m_separator->setFixedSize(1, 20);
    layout->addWidget(m_separator);

    snapButton = toolbarButton(QStringLiteral("snap-magnet.svg"), QStringLiteral("snap-magnet-hover.svg"),
                               QStringLiteral("tool.snap"), QStringLiteral("Sn"), this);
    snapButton->setChecked(true);
    snapButton->setToolTip(QStringLiteral("Enable snapping"));
    layout->addWidget(snapButton);

    snapDivisionBox = new QComboBox(this);
    // The entries may be reordered freely, but their texts must match the names in
    // snapModeFromText, or the choice reads as "Beat".
    snapDivisionBox->addItems({ QStringLiteral("Line"), QStringLiteral("1/2 Step"), QStringLiteral("1/4 Step"),
                                QStringLiteral("1/8 Step"), QStringLiteral("Beat"), QStringLiteral("Bar"),
                                QStringLiteral("Cell"), QStringLiteral("None") });
    snapDivisionBox->setFixedHeight(28);
    snapDivisionBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(snapDivisionBox);

    connect(m_group, &QButtonGroup::idToggled, this, &TimelineEditingToolbar::onIdToggled);
    connect(autoScrollButton, &QPushButton::toggled, this, &TimelineEditingToolbar::autoScrollChanged);
    connect(snapButton, &QPushButton::toggled, this, [this] { emit snapSettingsChanged(); });
    connect(snapDivisionBox, &QComboBox::currentIndexChanged, this, [this] { emit snapSettingsChanged(); });
    // Comes last because it styles the widgets created above.
    applyLook();
}

void TimelineEditingToolbar::setEditingContext(std::int32_t editor)
{
    // Set before a button is checked further down, because onIdToggled files the tool under
    // m_editor.
    m_editor = editor == 1 ? 1 : 0;
    const bool noteEditing = m_editor == 1;
    const QList<std::int32_t> shown = editingtools::shownTools(noteEditing);
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // Taking out all the tool buttons first lets the shown ones go back in at 0, 1, 2 and so on,
    // ahead of the auto-scroll button. Removal from the layout does not hide a widget, so
    // visibility is set separately below.
    for (QPushButton* button : m_buttons)
        layout->removeWidget(button);
    for (int i = 0; i < shown.size(); ++i)
        layout->insertWidget(i, m_buttons.value(shown[i]));
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const editingtools::Tool* tool = editingtools::toolById(it.key());
        it.value()->setVisible(shown.contains(it.key()));
        it.value()->setToolTip(noteEditing ? tool->noteTip : tool->name);
    }
    m_separator->show();
    snapButton->show();
    snapDivisionBox->show();
    layout->activate();
    adjustSize();
    std::int32_t tool = m_toolFor[std::size_t(m_editor)];
    // A remembered tool that note editing does not offer gives way to 4, "DRAW".
    if (noteEditing && !shown.contains(tool))
        tool = 4;
    QPushButton* button = m_buttons.value(tool);
    if (!button)
        return;
    if (button->isChecked()) {
        // A repeated check would not signal.
        m_currentTool = tool;
        m_toolFor[std::size_t(m_editor)] = tool;
        emit toolChanged(toolNameFor(tool));
    } else {
        // onIdToggled stores the tool and emits toolChanged from here.
        button->setChecked(true);
    }
}

// Changes only the memory; the checked button stays until setEditingContext or another call reads
// it. The starting tools are "SELECT" for the arrangement and "DRAW" for note editing.
void TimelineEditingToolbar::resetRememberedTool(std::int32_t editor)
{
    if (editor == 0 || editor == 1)
        m_toolFor[std::size_t(editor)] = editor == 1 ? 4 : 0;
}

void TimelineEditingToolbar::setCurrentTool(std::int32_t tool)
{
    if (QPushButton* button = m_buttons.value(tool); button && !button->isChecked())
        button->setChecked(true);
}

int TimelineEditingToolbar::currentSnapMode() const
{
    return snapModeFromText(snapDivisionBox->currentText());
}

// For the editor not being served the tool is just remembered until setEditingContext switches to
// it; for the current one the button is checked as well. An unknown editor or tool is ignored.
void TimelineEditingToolbar::setToolForEditor(std::int32_t editor, std::int32_t tool)
{
    if (editor < 0 || editor > 1 || !m_buttons.contains(tool))
        return;
    m_toolFor[std::size_t(editor)] = tool;
    if (editor == m_editor)
        m_buttons.value(tool)->setChecked(true);
}

std::int32_t TimelineEditingToolbar::toolForEditor(std::int32_t editor) const
{
    return editor == 1 ? m_toolFor[1] : m_toolFor[0];
}

// A button signals toggled only on a real change, so setting the state it already has emits
// nothing.
void TimelineEditingToolbar::applyAutoScroll(bool on)
{
    autoScrollButton->setChecked(on);
}

bool TimelineEditingToolbar::snapEnabled() const
{
    return snapButton->isChecked();
}

bool TimelineEditingToolbar::autoScrollEnabled() const
{
    return autoScrollButton && autoScrollButton->isChecked();
}

// Walks the layout instead of the button map, so the ids come in left-to-right order. Other
// widgets are not in the map and give -1; the cast serves only that lookup.
QList<std::int32_t> TimelineEditingToolbar::visibleTools() const
{
    QList<std::int32_t> ids;
    const QLayout* l = layout();
    for (int i = 0; i < l->count(); ++i) {
        QWidget* w = l->itemAt(i)->widget();
        const std::int32_t id = m_buttons.key(static_cast<QPushButton*>(w), -1);
        // isHidden looks at the button's own state, so the answer also holds while the toolbar
        // itself is not on screen.
        if (id >= 0 && !w->isHidden())
            ids.append(id);
    }
    return ids;
}

void TimelineEditingToolbar::onIdToggled(int id, bool checked)
{
    // An exclusive group reports the button going off as well as the one coming on; only the
    // latter is a tool choice.
    if (!checked || id < 0 || id > 6)
        return;
    m_currentTool = id;
    m_toolFor[std::size_t(m_editor)] = id;
    emit toolChanged(toolNameFor(id));
}

void TimelineEditingToolbar::applyButtonLook(QPushButton* button, bool recessed)
{
    const editingtools::ToolbarStyles& styles = recessed ? editingtools::recessedStyles() : editingtools::capsuleStyles();
    button->setFixedSize(28, recessed ? 24 : 28);
    button->setStyleSheet(expandThemeTemplate(styles.toolButtons));
    // The map holds plain QPushButton pointers, while the draw modes belong to HoverButton.
    if (auto* hover = dynamic_cast<HoverButton*>(button))
        hover->setDrawModes(recessed, recessed);
}

void TimelineEditingToolbar::applyLook()
{
    const bool recessed = theme::lookTestHolds(u"tray.style=recessed");
    // Done on every call, ahead of the early return, because trayChevronStyle ties the arrow to a
    // file in the current ink colour.
    if (recessed)
        snapDivisionBox->setStyleSheet(expandThemeTemplate(
            QStringLiteral("QComboBox {  background-color: transparent;  color: ${textStandard};  border: none;  "
                           "border-radius: 5px;  padding: 0 4px 0 8px;  font-size: 12px;}"
                           "QComboBox:hover {  background-color: ${iconHoverPlate};}"
                           "QComboBox::drop-down {  border: none;  width: 18px;}")
            + trayChevronStyle() + editingtools::comboListStyle()));
    // The rest is needed only when the look switches. m_styled lets the first call through even if
    // m_recessed already has the right value.
    if (m_styled && recessed == m_recessed)
        return;
    m_styled = true;
    m_recessed = recessed;
    const editingtools::ToolbarStyles& styles = recessed ? editingtools::recessedStyles() : editingtools::capsuleStyles();
    setStyleSheet(expandThemeTemplate(styles.frame));
    if (auto* l = layout()) {
        l->setContentsMargins(recessed ? QMargins(3, 2, 3, 2) : QMargins(6, 4, 6, 4));
        l->setSpacing(recessed ? 2 : 4);
    }
    for (QPushButton* button : std::as_const(m_buttons))
        applyButtonLook(button, recessed);
    applyButtonLook(autoScrollButton, recessed);
    applyButtonLook(snapButton, recessed);
    m_separator->setFixedHeight(recessed ? 18 : 20);
    m_separator->setStyleSheet(expandThemeTemplate(styles.separator));
    snapDivisionBox->setFixedHeight(recessed ? 24 : 28);
    // The recessed box already got its style above, which this one would overwrite.
    if (!recessed)
        snapDivisionBox->setStyleSheet(expandThemeTemplate(styles.comboBox));
    updateGeometry();
}
