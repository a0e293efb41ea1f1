#pragma once

#include <QWidget>

/** The start screen: for now the program's name and version. */
class MorvellanDashboard : public QWidget
{
public:
    explicit MorvellanDashboard(QWidget* parent = nullptr);
};
