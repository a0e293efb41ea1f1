#pragma once
// A small stand-alone grid of step toggles, one row per track with a mute
// toggle and the track's label.

#include <QList>
#include <QMainWindow>
#include <QString>

class QPushButton;

class ChannelRackWindow : public QMainWindow
{
    Q_OBJECT
public:
    ChannelRackWindow(QWidget* parent, int tracks, int steps);

    int trackCount = 1;
    int stepCount = 1;
    QList<QList<QPushButton*>> stepButtons;
    QList<QPushButton*> muteButtons;
    QString offStyle;
    QString onStyle;

signals:
    void stepToggled(int trackIdx, int stepIdx, bool state);
    void trackMuteToggled(int trackIdx, bool muted);

public slots:
    void onStepToggled(int trackIdx, int stepIdx, bool state);
    void onMuteToggled(int trackIdx, bool state);
};
