#pragma once

// The start-up flow window. Until the start screen lands it is a plain
// window with the program's name and version; it remembers the project and
// links handed to it at start. The program shows the main window in its place.

#include <QStringList>
#include <QWidget>

#include <memory>

class MainWindow;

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

    /** Builds the main window on an empty project with its devices, centres and
        shows it, then opens the remembered project in it. [[ gui_thread ]] */
    MainWindow* showMainWindow();

    ~StartupFlowController() override;

    QString pendingFile() const { return m_pendingFile; }
    QStringList pendingLinks() const { return m_pendingLinks; }

private:
    QString m_pendingFile;
    QStringList m_pendingLinks;
    std::unique_ptr<MainWindow> m_mainWindow;
};
