#include "ui/mixer/InsertCardWidget.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

InsertCardWidget::InsertCardWidget(const QString& name, int slot, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("InsertCard"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(38);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(6);
    grip = new QLabel(QStringLiteral("⋮"), this);
    grip->setObjectName(QStringLiteral("InsertGrip"));
    power = new QCheckBox(this);
    power->setChecked(true);
    power->setFocusPolicy(Qt::NoFocus);
    nameLabel = new QLabel(name, this);
    nameLabel->setObjectName(QStringLiteral("InsertName"));
    slotLabel = new QLabel(QString::number(slot + 1), this);
    slotLabel->setObjectName(QStringLiteral("InsertSlot"));
    row->addWidget(grip);
    row->addWidget(power);
    row->addWidget(nameLabel, 1);
    row->addWidget(slotLabel);
    connect(power, &QCheckBox::toggled, this, [this](bool on) { setBypassed(!on); });
    restyle();
}

void InsertCardWidget::setBypassed(bool on)
{
    bypassed = on;
    restyle();
}

void InsertCardWidget::setDragging(bool on)
{
    dragging = on;
    restyle();
}

void InsertCardWidget::restyle()
{
    const QString nameColour = bypassed ? QStringLiteral("${textMuted}") : QStringLiteral("${textStandard}");
    const QString names = QStringLiteral("#InsertName { background: transparent; color: %1; font-size: 12px; "
                                         "font-weight: 500; }#InsertSlot { background: transparent; color: "
                                         "${textMuted}; font-size: 11px; }#InsertGrip { background: transparent; }")
                              .arg(nameColour);
    const QString classic = QStringLiteral("#InsertCard { background: ${surfaceRaised}; border: 1px solid %1; "
                                           "border-radius: ${radius.panel|8px}; }#InsertCard:hover { background: "
                                           "${hoverBg}; border-color: ${accentDim}; }")
                                .arg(dragging ? QStringLiteral("${accent}") : QStringLiteral("${border}"));
    const QString kitSheet = QStringLiteral("#InsertCard { background: ${surfaceRaised}; border: 1px solid %1; "
                                            "border-radius: ${radius.control|5px}; }#InsertCard:hover { background: "
                                            "${buttonBg}; border-color: %2; }")
                                 .arg(dragging ? QStringLiteral("${accent}") : QStringLiteral("${surfaceRaised}"),
                                      dragging ? QStringLiteral("${accent}") : QStringLiteral("${buttonBg}"));
    applyThemeTemplate(this, controlsKitSwitch(kitSheet, classic) + names);
}
