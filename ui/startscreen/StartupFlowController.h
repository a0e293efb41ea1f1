#pragma once

// The start-up flow window. Until the start screen lands it is a plain
// window with the program's name and version; it remembers the project and
// links handed to it at start.

#include <QStringList>
#include <QWidget>

class StartupFlowController : public QWidget
{
public:
    StartupFlowController();

    /** Remembers a project path to open once the main window is ready; an empty
        path is ignored and a later call replaces the earlier one. [[ gui_thread ]] */
    void openFileWhenReady(const QString& path);

    /** Queues a project or pack link; empty text is ignored. [[ gui_thread ]] */
    void openLinkWhenReady(const QString& link);

    /** Centres `window` on the primary screen's available area and shows it from
        a zero-delay single shot. [[ gui_thread ]] */
    static void centreAndShow(QWidget* window);

    QString pendingFile() const { return m_pendingFile; }
    QStringList pendingLinks() const { return m_pendingLinks; }

private:
    QString m_pendingFile;
    QStringList m_pendingLinks;
};
