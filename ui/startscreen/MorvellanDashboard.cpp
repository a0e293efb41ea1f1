#include "ui/startscreen/MorvellanDashboard.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

MorvellanDashboard::MorvellanDashboard(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                          QCoreApplication::applicationVersion()), this);
    title->setObjectName(QStringLiteral("dashboardTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    title->setFont(font);
    layout->addWidget(title);
}
