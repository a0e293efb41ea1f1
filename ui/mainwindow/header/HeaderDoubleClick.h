#pragma once
// A left double-click on a track header opens that track's chain while the
// linear or the simple workflow is active; a double-click over one of the
// header's tip areas is left to the header. [[ gui_thread ]]

#include <QObject>

#include <functional>

class MainWindow;
class TrackHeaderWidget;

class OpenOnDoubleClick : public QObject
{
public:
    /** Made as a child of the header and installed on it. `open` takes the track index;
        `workflow` answers the workflow number in force. */
    OpenOnDoubleClick(TrackHeaderWidget* header, std::function<void(int)> open, std::function<int()> workflow);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrackHeaderWidget* m_header;
    std::function<void(int)> m_open;
    std::function<int()> m_workflow;
};

/** Installs the filter on a header of the window: the chain of an ordinary track opens on
    the next event-loop pass; folders, VCAs and lanes of kind 4 are ignored. */
void installOpenOnDoubleClick(MainWindow& window, TrackHeaderWidget* header);
