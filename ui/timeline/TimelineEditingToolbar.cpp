#include "ui/timeline/TimelineEditingToolbar.h"

#include "ui/theme/StyleTemplate.h"
#include "ui/timeline/EditingTools.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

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
        auto* button = new QPushButton(tool.name.left(2), this);
        button->setCheckable(true);
        button->setFixedSize(28, 28);
        button->setToolTip(tool.name);
        m_group->addButton(button, tool.id);
        m_buttons.insert(tool.id, button);
    }
    for (std::int32_t id : editingtools::arrangementOrder())
        layout->addWidget(m_buttons.value(id));
    m_buttons.value(0)->setChecked(true);

    autoScrollButton = new QPushButton(QStringLiteral("AS"), this);
    autoScrollButton->setCheckable(true);
    autoScrollButton->setFixedSize(28, 28);
    autoScrollButton->setToolTip(QStringLiteral("Auto-scroll: follow the playhead during playback"));
    layout->addWidget(autoScrollButton);

    m_separator = new QFrame(this);
    m_separator->setFixedSize(1, 20);
    layout->addWidget(m_separator);

    snapButton = new QPushButton(QStringLiteral("Sn"), this);
    snapButton->setCheckable(true);
    snapButton->setChecked(true);
    snapButton->setFixedSize(28, 28);
    snapButton->setToolTip(QStringLiteral("Enable snapping"));
    layout->addWidget(snapButton);

    snapDivisionBox = new QComboBox(this);
    snapDivisionBox->addItems({ QStringLiteral("Line"), QStringLiteral("1/2 Step"), QStringLiteral("1/4 Step"),
                                QStringLiteral("1/8 Step"), QStringLiteral("Beat"), QStringLiteral("Bar"),
                                QStringLiteral("Cell"), QStringLiteral("None") });
    snapDivisionBox->setFixedHeight(28);
    layout->addWidget(snapDivisionBox);

    connect(m_group, &QButtonGroup::idToggled, this, &TimelineEditingToolbar::onIdToggled);
    connect(autoScrollButton, &QPushButton::toggled, this, &TimelineEditingToolbar::autoScrollChanged);
    connect(snapButton, &QPushButton::toggled, this, [this] { emit snapSettingsChanged(); });
    connect(snapDivisionBox, &QComboBox::currentIndexChanged, this, [this] { emit snapSettingsChanged(); });
    applyLook();
}

void TimelineEditingToolbar::setEditingContext(std::int32_t editor)
{
    m_editor = editor == 1 ? 1 : 0;
    const bool noteEditing = m_editor == 1;
    const QList<std::int32_t> shown = editingtools::shownTools(noteEditing);
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    for (QPushButton* button : m_buttons)
        layout->removeWidget(button);
    for (int i = 0; i < shown.size(); ++i)
        layout->insertWidget(i, m_buttons.value(shown[i]));
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const editingtools::Tool* tool = editingtools::toolById(it.key());
        it.value()->setVisible(shown.contains(it.key()));
        it.value()->setToolTip(noteEditing ? tool->noteTip : tool->name);
    }
    if (QPushButton* button = m_buttons.value(m_toolFor[std::size_t(m_editor)]))
        button->setChecked(true);
}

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

QList<std::int32_t> TimelineEditingToolbar::visibleTools() const
{
    QList<std::int32_t> ids;
    const QLayout* l = layout();
    for (int i = 0; i < l->count(); ++i) {
        QWidget* w = l->itemAt(i)->widget();
        const std::int32_t id = m_buttons.key(static_cast<QPushButton*>(w), -1);
        if (id >= 0 && !w->isHidden())
            ids.append(id);
    }
    return ids;
}

void TimelineEditingToolbar::onIdToggled(int id, bool checked)
{
    if (!checked || id < 0 || id > 6)
        return;
    m_currentTool = id;
    m_toolFor[std::size_t(m_editor)] = id;
    emit toolChanged(editingtools::toolById(id)->name);
}

void TimelineEditingToolbar::applyLook()
{
    const editingtools::ToolbarStyles& styles = editingtools::capsuleStyles();
    setStyleSheet(expandThemeTemplate(styles.frame));
    for (QPushButton* button : m_buttons)
        button->setStyleSheet(expandThemeTemplate(styles.toolButtons));
    autoScrollButton->setStyleSheet(expandThemeTemplate(styles.toolButtons));
    snapButton->setStyleSheet(expandThemeTemplate(styles.toolButtons));
    m_separator->setStyleSheet(expandThemeTemplate(styles.separator));
    snapDivisionBox->setStyleSheet(expandThemeTemplate(styles.comboBox));
}
