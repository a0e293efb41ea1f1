#include "ui/about/MorvellanAboutDialog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace abouticon {

IconWidget::IconWidget(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(96, 96);
}

void drivePointer(IconWidget* icon, const QPointF&, bool, double)
{
    if (icon)
        icon->repaint();
}

} // namespace abouticon

MorvellanAboutDialog::MorvellanAboutDialog(QWidget* parent)
    : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new abouticon::IconWidget(this));
    layout->addWidget(new QLabel(QStringLiteral("Morvellan"), this));
}
