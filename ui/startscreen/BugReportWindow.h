#pragma once
// The "Report a Bug" window: the reporter's words and attachments, the
// summary included automatically, and saving it all as a folder or sending
// it. [[ gui_thread ]]

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace helpui {

class AttachmentBar;

/** Hands a report on: summary, notes, e-mail, files and the outcome (ok, text). */
using SubmitFunction = std::function<void(const QString&, const QString&, const QString&, const QStringList&,
                                          std::function<void(bool, const QString&)>)>;

/** The notes editor. */
class BugNotes;
/** The window's body. */
class BugBody;

/** The plain-text summary of machine, session and the files that go along. */
QString buildBugSummary(const QString& audioText);
/** The logs, the newest crash dump of each log folder and the newest hang or
    stall file. */
QStringList collectBugReportFiles();

} // namespace helpui

class BugReportWindow : public QWidget
{
public:
    explicit BugReportWindow(QWidget* parent = nullptr);

    /** Builds the rows; without a send function only saving is offered. */
    void build(const QString& audioText, helpui::SubmitFunction send);

    QString details; // the summary, made once
    QPlainTextEdit* description = nullptr;
    QPlainTextEdit* detailsBox = nullptr;
    helpui::AttachmentBar* attachmentBar = nullptr;
    QLabel* intro = nullptr;
    QLabel* status = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* logsButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* sendButton = nullptr;

    /** Asks where the folder goes (title, start folder); empty when cancelled. */
    std::function<QString(QWidget*, const QString&, const QString&)> chooseFolder;
    /** Shows a folder in the system's file browser (QDesktopServices by default). */
    std::function<void(const QString&)> openFolder;

    QStringList attachments() const;
    void copyDetails();
    void saveReportFolder();
    void sendReport();

private:
    helpui::SubmitFunction m_send;
};

namespace helpui {

/** Opens the window over `parent`; without a send function it offers only
    saving the report. The window deletes itself when closed. */
QWidget* showBugReport(QWidget* parent, const QString& audioText, SubmitFunction send);

} // namespace helpui
