#include "ui/startscreen/BugReportWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace helpui {

QWidget* showBugReport(QWidget* parent, const QString& projectLabel, SubmitFunction submit)
{
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("BugReportWindow"));
    window->setWindowTitle(QStringLiteral("Report a Bug"));
    window->setProperty("projectLabel", projectLabel);
    window->setProperty("canSend", static_cast<bool>(submit));
    auto* layout = new QVBoxLayout(window);
    auto* intro = new QLabel(submit ? QStringLiteral("Tell us what happened; the report is sent with the summary below.")
                                    : QStringLiteral("Tell us what happened; the report is saved as a folder you can "
                                                     "send yourself."),
                             window);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* summary = new QLabel(QStringLiteral("Project: %1").arg(projectLabel), window);
    summary->setObjectName(QStringLiteral("BugReportSummary"));
    layout->addWidget(summary);
    auto* close = new QPushButton(QStringLiteral("Close"), window);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    layout->addWidget(close);
    window->resize(460, 200);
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
