#pragma once
// The offer of crash reports at start: stale and surplus reports go unasked,
// the newest fresh one is asked about in the Send Crash Report dialog (or sent
// at once with "crash/autoSend"), retries go along silently. Fixed English
// texts. [[ gui_thread ]]

#include "services/crash/PendingReports.h"

#include <QDialog>
#include <QList>
#include <QSettings>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace crashreports {

/** What the offer uses of the crash handling; each empty member is the
    crash handling's own. */
struct OfferHooks
{
    std::function<void()> review;
    std::function<bool()> uploadConfigured;
    std::function<bool()> installedCopy;
    std::function<QList<Pending>()> pending;
    std::function<void(const QList<Pending>&, const QString& notes, const QString& email,
                       std::function<void(int, int)> done)>
        upload;
};
OfferHooks& offerHooks();

/** Build number of this program, as its reports carry it. */
inline constexpr int kBuildNumber = 22;

/** The settings store of the crash keys. */
QSettings* openSettings();

void offerPending(QWidget* parent);

/** "%1 B", "%1 KB" (whole KiB) or "%1 MB" (one decimal). */
QString sizeText(qint64 bytes);
/** A plug-in file: ".vst3", ".clap", ".component" or ".mvp" in any case. */
bool isPluginModule(const QString& module);

class SendDialog : public QDialog
{
public:
    SendDialog(QWidget* parent, const QList<Pending>& reports);

    QString detailsText() const;
    void toggleDetails();

    QList<Pending> reports;
    QPlainTextEdit* notesEdit = nullptr;
    QLineEdit* emailEdit = nullptr;
    QPlainTextEdit* detailsView = nullptr;
    QPushButton* detailsLink = nullptr;
    QPushButton* folderLink = nullptr;
    QCheckBox* autoSendBox = nullptr;
    QPushButton* dontSendButton = nullptr;
    QPushButton* sendButton = nullptr;
};

} // namespace crashreports
