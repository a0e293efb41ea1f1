#include "ui/startscreen/BugReportWindow.h"

#include "services/diag/BugReportFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

BugReportWindow::BugReportWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("BugReportWindow"));
    setWindowTitle(QStringLiteral("Report a Bug"));
    chooseFolder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

void BugReportWindow::build(const QString& projectLabel, bool canSend)
{
    details = QStringLiteral("Project: %1").arg(projectLabel);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(canSend ? QStringLiteral("Tell us what happened; the report is sent with the summary below.")
                                     : QStringLiteral("Tell us what happened; the report is saved as a folder you can "
                                                      "send yourself."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    description = new QPlainTextEdit(this);
    description->setObjectName(QStringLiteral("BugReportDescription"));
    description->setPlaceholderText(QStringLiteral("What happened, and what did you expect?"));
    layout->addWidget(description, 1);
    summary = new QLabel(details, this);
    summary->setObjectName(QStringLiteral("BugReportSummary"));
    layout->addWidget(summary);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("BugReportStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);
    auto* row = new QHBoxLayout;
    saveButton = new QPushButton(QStringLiteral("Save as Folder"), this);
    connect(saveButton, &QPushButton::clicked, this, [this] { saveReportFolder(); });
    row->addWidget(saveButton);
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(close);
    layout->addLayout(row);
}

void BugReportWindow::saveReportFolder()
{
    QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    const QString chosen = chooseFolder ? chooseFolder(this, QStringLiteral("Where should the report folder go?"), start)
                                        : QString();
    if (chosen.isEmpty())
        return;
    const QString folder =
        writeBugReportFolder(chosen, details, description ? description->toPlainText() : QString(), attachments);
    if (folder.isEmpty()) {
        status->setText(QStringLiteral("Could not write the report folder there. Try somewhere you have write access, "
                                       "like the Desktop."));
        return;
    }
    status->setText(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(folder)));
    if (openFolder)
        openFolder(folder);
}

namespace helpui {

QWidget* showBugReport(QWidget* parent, const QString& projectLabel, SubmitFunction submit)
{
    auto* window = new BugReportWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setProperty("projectLabel", projectLabel);
    window->setProperty("canSend", static_cast<bool>(submit));
    window->build(projectLabel, static_cast<bool>(submit));
    window->resize(460, 320);
    window->show();
    return window;
}

void createManualReport(const QString&, const QString&, const QString&, const QStringList&,
                        std::function<void(bool, const QString&)> done)
{
    if (done)
        done(false, QStringLiteral("Bug reports cannot be written by this build yet."));
}

} // namespace helpui
