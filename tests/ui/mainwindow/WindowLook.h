#pragma once
// What a musician can see of a main window, read back for the table tests of
// actions and menus: the project text, the undo stack, the status line and
// toast, which named widgets show, and the timeline's and transport's state.

#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonDocument>
#include <QSet>
#include <QUndoStack>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>

namespace windowlook {

// What a musician can see of the window.
struct Look
{
    QByteArray project;
    int undoCount = 0;
    int undoIndex = 0;
    QString status;
    QString toast;
    std::map<QString, bool> shown; // named widgets of the window and whether they show
    double zoom = 0.0;
    bool solid = false;
    bool typing = false;
    bool metronome = false;
    bool loop = false;
    bool playing = false;
    int tracks = 0;
    int markers = 0;

    bool viewEquals(const Look& o) const
    {
        return status == o.status && toast == o.toast && shown == o.shown && zoom == o.zoom && solid == o.solid
            && typing == o.typing && metronome == o.metronome && loop == o.loop && playing == o.playing;
    }
};

inline Look lookOf(MainWindow& w)
{
    Look l;
    l.project = QJsonDocument(w.buildProjectState().toJson()).toJson(QJsonDocument::Compact);
    l.undoCount = w.undoStack->count();
    l.undoIndex = w.undoStack->index();
    l.status = w.statusText;
    l.toast = w.lastToast;
    for (QWidget* child : w.findChildren<QWidget*>())
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            l.shown[child->objectName()] = l.shown[child->objectName()] || child->isVisible();
    if (TimelineView* view = w.timeline.data()) {
        l.zoom = view->zoomFactor();
        l.solid = view->solidClips();
        l.loop = view->loopEnabled();
        l.tracks = view->tree.count();
        l.markers = int(view->markers().size());
    }
    l.typing = w.typingKeyboard;
    l.metronome = w.metronomeOn;
    l.playing = engine::isPlaying() || w.patternPlaying;
    return l;
}

// Where two project texts first differ, with a little of each around it.
inline std::string difference(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    return "\n  now:    ..." + a.mid(from, 160).toStdString() + "\n  wanted: ..." + b.mid(from, 160).toStdString();
}

inline QSet<QWidget*> shownWindows()
{
    QSet<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            out.insert(top);
    return out;
}

} // namespace windowlook
