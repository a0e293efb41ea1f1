#pragma once
// The pieces of the mixer view's inspector that it fills later.

#include "ui/midifx/MidiFxPanelHooks.h"
#include "ui/mixer/MixerSends.h"

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;
class InsertCardWidget;

struct MixerInspectorParts
{
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QLabel* countNumber = nullptr;
    QLabel* countNoun = nullptr;
    QLabel* countBypassed = nullptr;
    QPushButton* inputButton = nullptr;
    QPushButton* outputButton = nullptr;
    QWidget* sendsSection = nullptr;
    QToolButton* addSendButton = nullptr;
    QVBoxLayout* sendRows = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* hostLayout = nullptr;
    QWidget* chainMap = nullptr;
    QVBoxLayout* sourceRows = nullptr;
    QList<QLabel*> rowCaptions;
    QList<QPointer<InsertCardWidget>> cards;
    QList<QPointer<QWidget>> sectionWidgets; // what the inserts section made
};
