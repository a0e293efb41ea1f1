#pragma once
// The bug report window as the start screen opens it: the summary it
// includes, the reporter's words, and saving the report as a folder; the
// upload comes with the crash reporter. [[ gui_thread ]]

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

/** The "Report a Bug" window: the details included automatically, the
    reporter's description, the files attached, a status line and a button
    that saves all of it as a folder. */
class BugReportWindow : public QWidget
{
public:
    explicit BugReportWindow(QWidget* parent = nullptr);

    /** Builds the window's rows for the project label. */
    void build(const QString& projectLabel, bool canSend);

    QString details;            // included automatically
    QStringList attachments;
    QPlainTextEdit* description = nullptr;
    QLabel* summary = nullptr;
    QLabel* status = nullptr;
    QPushButton* saveButton = nullptr;

    /** Asks where the folder goes (title, start folder); empty when cancelled. */
    std::function<QString(QWidget*, const QString&, const QString&)> chooseFolder;
    /** Shows a folder in the system's file browser (QDesktopServices by default). */
    std::function<void(const QString&)> openFolder;

    /** Saves the report as a folder where the user chooses and says where. */
    void saveReportFolder();
};

namespace helpui {

/** Hands a report on: three texts, attachments, and the completion (ok, message). */
using SubmitFunction = std::function<void(const QString&, const QString&, const QString&, const QStringList&,
                                          std::function<void(bool, const QString&)>)>;

/** Opens the window over `parent` with the project label in its summary;
    without a submit function it offers only saving the report. The window
    deletes itself when closed. */
QWidget* showBugReport(QWidget* parent, const QString& projectLabel, SubmitFunction submit);

/** Writes a manual bug report; this build has no report folder yet and says so. */
void createManualReport(const QString& summary, const QString& steps, const QString& notes,
                        const QStringList& attachments, std::function<void(bool, const QString&)> done);

} // namespace helpui
