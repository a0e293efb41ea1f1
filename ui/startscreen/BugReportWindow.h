#pragma once
// The bug report window as the start screen opens it. The full window, its
// report folder and the upload come with the crash reporter; until then this
// window shows the summary it would include and says how the report leaves.
// [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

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
