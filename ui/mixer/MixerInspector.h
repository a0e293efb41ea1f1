/*
 * Groups the widgets and layouts that the mixer view creates when it builds the inspector and
 * refills as the selected track changes. The struct owns none of them, since Qt parents do, and
 * the null defaults let code such as rebuildSends tell that nothing is built yet.
 */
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
class InsertChainMap;
namespace midifxui {
class Panel;
}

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
    InsertChainMap* chainMap = nullptr;
    midifxui::Panel* midiFxPanel = nullptr;
    QLabel* insertsHeading = nullptr;
    QToolButton* addInsertButton = nullptr;
    QToolButton* addRackButton = nullptr;
    int panelPluginId = 0;
    QVBoxLayout* sourceRows = nullptr;
    QList<QLabel*> rowCaptions;
    // Guarded pointers turn null when a card is destroyed, so test each entry before use.
    QList<QPointer<InsertCardWidget>> cards;
};
