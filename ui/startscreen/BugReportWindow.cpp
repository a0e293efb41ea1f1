/*
 * Collects diagnostic files and a system summary and shows them in a window where the user adds
 * notes and attachments, then copies, saves or sends the report. showBugReport creates the window
 * and calls build(), which makes the controls the other methods rely on. The summary is taken once
 * in build() and kept in details, while the list of files is collected afresh at each save or
 * send. A send ends in a callback that may arrive after the window has been closed.
 */
#include "ui/startscreen/BugReportWindow.h"

#include "services/diag/BugReportFolder.h"
#include "services/diag/DiagnosticsFolder.h"
#include "services/diag/TimingScope.h"
#include "ui/browser/library/AttachmentBar.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace helpui {

// The notes field. Files and other attachable data pasted or dropped into it go to the attachment
// bar, and the rest is handled as in a plain text editor.
class BugNotes : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Not owned. While it is null the field behaves like an ordinary QPlainTextEdit; build() sets
    // it once the bar exists.
    AttachmentBar* bar = nullptr;

protected:
    // The editor asks this before it takes a paste or a drop, so attachable data has to be
    // admitted here to reach insertFromMimeData.
    bool canInsertFromMimeData(const QMimeData* data) const override
    {
        return (bar && carriesAttachment(data)) || QPlainTextEdit::canInsertFromMimeData(data);
    }
    void insertFromMimeData(const QMimeData* data) override
    {
        // Data that can be attached may carry text as well. Copied files often bring their paths
        // as text, so URLs decide for the bar; text that comes with attachable data but without
        // URLs is inserted as text. Without the text test, such a paste would lose its words to an
        // attachment.
        if (bar && carriesAttachment(data) && (!data->hasText() || data->hasUrls())) {
            takeAttachments(bar, data);
            return;
        }
        QPlainTextEdit::insertFromMimeData(data);
    }
};

// The area behind the controls. It takes drops that land beside the notes field and hands them to
// the same bar.
class BugBody : public QWidget
{
public:
    using QWidget::QWidget;
    AttachmentBar* bar = nullptr;

protected:
    // Qt delivers the drop only to a widget that accepted the drag on entry, so the decision is
    // made here.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (bar && carriesAttachment(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        if (!bar || !carriesAttachment(event->mimeData())) {
            event->ignore();
            return;
        }
        takeAttachments(bar, event->mimeData());
        event->acceptProposedAction();
    }
};

namespace {

const char* const kSecondary =
    "QPushButton { background: ${surfaceRaised}; color: ${textStandard};  border: 1px solid ${border}; "
    "border-radius: 4px; padding: 7px 14px; font-size: 11px; }QPushButton:hover { background: ${hoverBg}; "
    "color: ${textBright}; }";
const char* const kPrimary =
    "QPushButton { background: ${accent}; color: ${textOnAccent}; border: none;  border-radius: 4px; "
    "padding: 7px 16px; font-size: 11px; font-weight: bold; }QPushButton:hover { background: ${accentBright}; }";
const char* const kHeading = "color: ${textBright}; font-size: 11px; font-weight: bold;";

// The diagnostics folder comes first, followed by the folder of the startup timing log if there is
// such a log and its folder is a different one. The first entry is not checked for being empty;
// collectBugReportFiles does that.
QStringList logFolders()
{
    QStringList folders{ diag::diagnosticsFolder() };
    const QString timing = startup::startupTimingLogPath();
    if (!timing.isEmpty()) {
        const QString folder = QFileInfo(timing).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace

// Returns absolute paths without duplicates: for each folder its logs in name order and its newest
// crash dump, and after them at most one hang or stall file, the newest found anywhere.
QStringList collectBugReportFiles()
{
    QStringList out;
    const auto add = [&out](const QString& path) {
        if (!out.contains(path))
            out.append(path);
    };
    const QStringList folders = logFolders();
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // An empty path has to be skipped, because QDir would take it for the current directory
        // and collect unrelated files.
        if (folder.isEmpty() || !dir.exists())
            continue;
        for (const QFileInfo& f : dir.entryInfoList({ QStringLiteral("*.log"), QStringLiteral("*_log.txt"),
                                                      QStringLiteral("crash_report.txt"),
                                                      QStringLiteral("extension-console.txt") },
                                                    QDir::Files, QDir::Name))
            add(f.absoluteFilePath());
        // QDir::Time sorts the newest first, so first() is the latest dump; older ones are left
        // out of the report.
        const QFileInfoList dumps = dir.entryInfoList({ QStringLiteral("crash-b*.dmp") }, QDir::Files, QDir::Time);
        if (!dumps.isEmpty())
            add(dumps.first().absoluteFilePath());
    }
    // These three kinds compete with each other for a single place, across the log folders and the
    // pending reports.
    const QStringList patterns{ QStringLiteral("hang-b*.dmp"), QStringLiteral("stall-b*.dmp"),
                                QStringLiteral("hang-b*.txt") };
    QFileInfoList candidates;
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            candidates += QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Unsorted);
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!generic.isEmpty()) {
        const QDir pending(generic + QStringLiteral("/Morvellan/Crash Reports/pending"));
        // Looks exactly one level down: files lying directly in "pending" or deeper than its
        // subfolders are not considered.
        for (const QFileInfo& sub : pending.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
            candidates += QDir(sub.absoluteFilePath()).entryInfoList(patterns, QDir::Files, QDir::Unsorted);
    }
    // Points into candidates, so the list must not change from here until the path has been added.
    const QFileInfo* chosen = nullptr;
    // Empty files are passed over, and a tie keeps the earlier candidate. With a stall dump from
    // 10:00 and a zero-byte hang dump from 10:05, the stall dump is chosen.
    for (const QFileInfo& f : candidates)
        if (f.size() >= 1 && (!chosen || f.lastModified() > chosen->lastModified()))
            chosen = &f;
    if (chosen)
        add(chosen->absoluteFilePath());
    return out;
}

// Builds the text shown in the window and put into the report. The display and audio lines are
// left out when there is no primary screen or no audio text.
QString buildBugSummary(const QString& audioText)
{
    QStringList lines;
    lines << QStringLiteral("Morvellan 2027 Beta");
    lines << QStringLiteral("Reported:  %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    lines << QStringLiteral("OS:        %1 (%2)").arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
    lines << QStringLiteral("Qt:        %1").arg(QLatin1String(QT_VERSION_STR));
    // QScreen::size is in logical pixels, so a 3840 x 2160 panel at ratio 2 and 59.94 Hz reads
    // "1920x1080 @ 59.9 Hz, dpr 2.00".
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        lines << QStringLiteral("Display:   %1x%2 @ %3 Hz, dpr %4")
                     .arg(screen->size().width())
                     .arg(screen->size().height())
                     .arg(screen->refreshRate(), 0, 'f', 1)
                     .arg(screen->devicePixelRatio(), 0, 'f', 2);
    }
    if (!audioText.isEmpty())
        lines << QStringLiteral("Audio:     %1").arg(audioText);
    lines << QString() << QStringLiteral("Logs found:");
    const QStringList files = collectBugReportFiles();
    for (const QString& path : files) {
        const QFileInfo f(path);
        // Whole kilobytes, rounded down but at least 1: 5000 bytes show as 4 KB and 300 bytes as 1
        // KB.
        lines << QStringLiteral("  %1  (%2 KB, %3)")
                     .arg(f.fileName(), QString::number(qMax<qint64>(1, f.size() / 1024)),
                          f.lastModified().toString(Qt::ISODate));
    }
    if (files.isEmpty())
        lines << QStringLiteral("  (none yet -- this build has not written any diagnostics)");
    return lines.join(QLatin1Char('\n'));
}

} // namespace helpui

// Creates no controls yet. The folder chooser and the folder opener are function members with
// working defaults, so they can be replaced before use.
BugReportWindow::BugReportWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("BugReportWindow"));
    setWindowTitle(QStringLiteral("Report a Bug"));
    chooseFolder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    };
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

// Call it once, before any other method: the window can hold only one top-level layout, and the
// other methods use the controls made here. An empty `send` gives a window that can only copy and
// save.
void BugReportWindow::build(const QString& audioText, helpui::SubmitFunction send)
{
    // Stored first because the introduction, the button styles and the presence of the Send button
    // all depend on it.
    m_send = std::move(send);
    // A window of its own: it paints the panel colour behind the rows.
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("QWidget#BugReportWindow { background: ${panelBg}; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new helpui::BugBody(this);
    body->setAcceptDrops(true);
    outer->addWidget(body);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    intro = new QLabel(m_send ? QStringLiteral("Describe what happened, then send it straight to the Morvellan team, "
                                               "or save it as a folder you can look through and attach yourself. "
                                               "Nothing is sent until you press Send.")
                              : QStringLiteral("Describe what happened, then save the report. Nothing is sent "
                                               "anywhere -- you get a folder you can look through and attach "
                                               "yourself."),
                       body);
    intro->setWordWrap(true);
    applyThemeTemplate(intro, QStringLiteral("color: ${textSecondary}; font-size: 11px;"));
    layout->addWidget(intro);

    auto* asked = new QLabel(QStringLiteral("What were you doing?"), body);
    applyThemeTemplate(asked, QLatin1String(helpui::kHeading));
    layout->addWidget(asked);
    description = new helpui::BugNotes(body);
    description->setObjectName(QStringLiteral("BugReportDescription"));
    description->setPlaceholderText(QStringLiteral("The more exact the better. What you clicked, what you expected, "
                                                   "what happened instead -- and whether it happens every time."));
    description->setMinimumHeight(90);
    applyThemeTemplate(description,
                       QStringLiteral("QPlainTextEdit { background: ${surfaceRaised}; color: ${textStandard};  border: "
                                      "1px solid ${border}; border-radius: 4px; padding: 6px; font-size: 11px; }"));
    layout->addWidget(description, 1);

    // QTemporaryDir deletes its folder when it is destroyed. Tying it to the bar's destroyed
    // signal keeps the folder for as long as the bar may use it; a local object would remove it at
    // the end of build().
    auto* staging = new QTemporaryDir;
    attachmentBar = new helpui::AttachmentBar(staging->path(), body);
    connect(attachmentBar, &QObject::destroyed, [staging] { delete staging; });
    layout->addWidget(attachmentBar, 0);
    body->bar = attachmentBar;
    // The cast holds because description was created above as a BugNotes.
    static_cast<helpui::BugNotes*>(description)->bar = attachmentBar;

    auto* included = new QLabel(QStringLiteral("Included automatically"), body);
    applyThemeTemplate(included, QLatin1String(helpui::kHeading));
    layout->addWidget(included);
    // Taken once, so the text the user sees is the same text that is copied, saved and sent.
    details = helpui::buildBugSummary(audioText);
    detailsBox = new QPlainTextEdit(details, body);
    detailsBox->setObjectName(QStringLiteral("BugReportSummary"));
    detailsBox->setReadOnly(true);
    detailsBox->setMinimumHeight(90);
    applyThemeTemplate(detailsBox, QStringLiteral("QPlainTextEdit { background: ${panelBgAlt}; color: ${textSecondary}; "
                                                  " border: 1px solid ${border}; border-radius: 4px; padding: 6px;  "
                                                  "font-family: Consolas, Menlo, monospace; font-size: 10px; }"));
    layout->addWidget(detailsBox, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    copyButton = new QPushButton(QStringLiteral("Copy Details"), body);
    applyThemeTemplate(copyButton, QLatin1String(helpui::kSecondary));
    connect(copyButton, &QPushButton::clicked, this, [this] { copyDetails(); });
    row->addWidget(copyButton);
    logsButton = new QPushButton(QStringLiteral("Open Logs Folder"), body);
    applyThemeTemplate(logsButton, QLatin1String(helpui::kSecondary));
    connect(logsButton, &QPushButton::clicked, this, [this] {
        if (openFolder)
            openFolder(diag::diagnosticsFolder());
    });
    row->addWidget(logsButton);
    row->addStretch(1);
    saveButton = new QPushButton(QStringLiteral("Save Report..."), body);
    // Only one button is highlighted: Send when sending is possible, otherwise Save.
    applyThemeTemplate(saveButton, QLatin1String(m_send ? helpui::kSecondary : helpui::kPrimary));
    connect(saveButton, &QPushButton::clicked, this, [this] { saveReportFolder(); });
    row->addWidget(saveButton);
    if (m_send) {
        sendButton = new QPushButton(QStringLiteral("Send to Morvellan"), body);
        applyThemeTemplate(sendButton, QLatin1String(helpui::kPrimary));
        connect(sendButton, &QPushButton::clicked, this, [this] { sendReport(); });
        row->addWidget(sendButton);
    }
    layout->addLayout(row);

    status = new QLabel(body);
    status->setObjectName(QStringLiteral("BugReportStatus"));
    status->setWordWrap(true);
    applyThemeTemplate(status, QStringLiteral("color: ${textMuted}; font-size: 10px;"));
    layout->addWidget(status);
}

QStringList BugReportWindow::attachments() const
{
    return attachmentBar ? attachmentBar->paths : QStringList();
}

// Copies the summary and, unless they are blank, the trimmed notes. Attachments and log files are
// not part of the copied text.
void BugReportWindow::copyDetails()
{
    QString text = details;
    const QString notes = description->toPlainText().trimmed();
    if (!notes.isEmpty())
        text += QStringLiteral("\n\n--- What happened ---\n") + notes;
    QApplication::clipboard()->setText(text);
    copyButton->setText(QStringLiteral("Copied"));
}

void BugReportWindow::saveReportFolder()
{
    QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Falls back to the home folder when the desktop is unknown or does not exist.
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    // A missing chooser counts as a cancelled one: the path is empty, and the method returns
    // without touching the status line.
    const QString chosen = chooseFolder ? chooseFolder(this, QStringLiteral("Where should the report folder go?"), start)
                                        : QString();
    if (chosen.isEmpty())
        return;
    // The logs are collected again here, so files written since the window opened are included.
    const QString folder = helpui::createBugReportFolder(chosen, details, description->toPlainText(),
                                                         helpui::collectBugReportFiles() + attachments());
    // An empty result means failure. The window and its notes stay as they are, so the user can
    // try another place.
    if (folder.isEmpty()) {
        status->setText(QStringLiteral("Could not write the report folder there. Try somewhere you have write access, "
                                       "like the Desktop."));
        return;
    }
    status->setText(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(folder)));
    if (openFolder)
        openFolder(folder);
}

void BugReportWindow::sendReport()
{
    if (!m_send || !sendButton)
        return;
    // Disabled before m_send is called, so a second click cannot start another send. Setting the
    // label first also matters if the callback runs before m_send returns: its result is then the
    // last one written.
    sendButton->setEnabled(false);
    sendButton->setText(QStringLiteral("Sending..."));
    status->clear();
    // The window deletes itself on closing, perhaps before the answer arrives. The callback
    // therefore captures guarded pointers, which turn null with their widgets, and does not
    // capture this.
    QPointer<QPushButton> button = sendButton;
    QPointer<QLabel> line = status;
    m_send(details, description->toPlainText(), QString(), attachments() + helpui::collectBugReportFiles(),
           [button, line](bool ok, const QString& text) {
               if (button) {
                   // After a success the button stays disabled and reads "Sent"; after a failure
                   // it gets its label back and can be pressed again. The callback's text is the
                   // reference in the first case and the reason in the second.
                   button->setText(ok ? QStringLiteral("Sent") : QStringLiteral("Send to Morvellan"));
                   button->setEnabled(!ok);
               }
               if (line)
                   line->setText(ok ? QStringLiteral("Sent. Thank you! Reference: %1").arg(text)
                                    : QStringLiteral("Could not send (%1). It will be retried the next time "
                                                     "Morvellan starts, or save it as a folder.")
                                          .arg(text));
           });
}

namespace helpui {

// The returned window deletes itself when closed, and its parent may delete it earlier, so a
// caller that keeps the pointer needs a guarded one.
QWidget* showBugReport(QWidget* parent, const QString& audioText, SubmitFunction send)
{
    auto* window = new BugReportWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->build(audioText, std::move(send));
    window->resize(640, 620);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace helpui
