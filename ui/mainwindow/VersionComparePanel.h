#pragma once
// The by-ear comparison of two project versions: two slots, each rendered by a
// child process into temporary files and decoded for the audition player.

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

namespace versionab {

class ComparePanel : public QWidget
{
public:
    struct Slot {
        QPointer<QProcess> render;
        QString renderFile;   // temporary files of the slot's render
        QString projectFile;
        std::vector<float> samples;
        bool ready = false;
    };

    explicit ComparePanel(QWidget* parent = nullptr) : QWidget(parent), timer(new QTimer(this)) {}

    /** Stops the comparison: timer, renders and their files, samples, the
        audition player when taken over; back to phase 0. [[ gui_thread ]] */
    void stopAll();

    QTimer* timer;
    std::array<Slot, 2> sides;     // A and B
    int phase = 0;                  // 0 idle; a comparison moves through 1, 3 and 4
    bool running = false;
    QString statusText;
    bool auditionTakenOver = false;
    float savedPreviewVolume = 1.0f;
};

} // namespace versionab
