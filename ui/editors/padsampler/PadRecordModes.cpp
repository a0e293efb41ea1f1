#include "ui/editors/padsampler/PadRecordModes.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace padrec {

QPushButton* ModeDialog::addOption(QVBoxLayout* layout, int mode, const QString& heading, const QString& detail,
                                   int currentMode)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("PadRecOption"));
    button->setProperty("current", mode == currentMode);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(66);
    auto* inside = new QVBoxLayout(button);
    inside->setContentsMargins(16, 10, 16, 10);
    inside->setSpacing(2);
    auto* head = new QLabel(heading, button);
    head->setObjectName(QStringLiteral("PadRecHeading"));
    auto* body = new QLabel(detail, button);
    body->setObjectName(QStringLiteral("PadRecDetail"));
    body->setWordWrap(true);
    for (QLabel* label : { head, body }) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(label);
    }
    connect(button, &QPushButton::clicked, this, [this, mode] {
        m_chosen = mode;
        accept();
    });
    if (layout)
        layout->addWidget(button);
    return button;
}

} // namespace padrec
