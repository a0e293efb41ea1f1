#pragma once
// Sharing a sound pack by link: the share dialog (not shared, busy, shared),
// the pack picker, and the Add from a Link dialog that reads what a link
// holds. Packing runs on the global thread pool; requests go to the sharing
// service. [[ gui_thread ]]

#include "services/collab/PackShares.h"
#include "ui/startscreen/PackPacking.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;

namespace libshare {

/** A pack as the Library page lists it. */
struct PackRef
{
    QString name;
    QString folder;
};

/** "1 day", "7 days", "30 days" with the day count as data; the preferred
    count selected, else "7 days". */
QComboBox* makeDaysCombo(QWidget* parent, int preferredDays);

/** "%1: %2 sounds, %3 MB." or "%1: %2 MB." */
QString describePackInfo(const LinkInfo& info);

class ShareDialog : public QDialog
{
public:
    ShareDialog(const PackRef& pack, QWidget* parent);
    ~ShareDialog() override;

    void showNotShared();
    void showShared();
    void showBusy(const QString& text);
    void createLink();
    void copyLink();
    void changeDays();
    void stopSharing();
    void reject() override;

    PackRef pack;
    SharedPack share;
    bool busy = false;
    bool cancelledAttempt = false;
    PackResult packed;
    std::unique_ptr<PartUpload> upload;
    QPointer<QNetworkReply> reply;
    QNetworkAccessManager* network = nullptr;
    std::function<void()> onChanged;
    /** Runs the packing; the default runs it on the global thread pool. */
    std::function<void(std::function<PackResult()> work, std::function<void(PackResult)> done)> runPacking;

    QLabel* intro = nullptr;
    QLineEdit* linkField = nullptr;
    QPushButton* copyButton = nullptr;
    QLabel* daysLabel = nullptr;
    QComboBox* daysCombo = nullptr;
    QPushButton* changeButton = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* note = nullptr;
    QLabel* error = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* createButton = nullptr;

private:
    void showError(const QString& text);
    void failAttempt(const QString& text);
    void requestShare();
    void completed(const QJsonObject& answer);
    void dropWorkFolder();
    QString m_workFolder;
};

class PickPackDialog : public QDialog
{
public:
    PickPackDialog(const QList<PackRef>& packs, QWidget* parent);

    void moveSelection(int step);
    void updateOk();
    void pickCurrent();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<PackRef> packs;
    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QPushButton* okButton = nullptr;
    PackRef chosen;
};

class AddFromLinkDialog : public QDialog
{
public:
    AddFromLinkDialog(QWidget* parent, const QString& text, bool fromOutside);

    void readFirst();
    void readInfo(const QString& id, std::function<void(const LinkInfo&)> then);
    void reject() override;

    QLineEdit* linkField = nullptr;
    QLabel* infoLine = nullptr;
    QLabel* error = nullptr;
    QPushButton* addButton = nullptr;
    QNetworkAccessManager* network = nullptr;
    QPointer<QNetworkReply> reply;
    LinkInfo info;
    std::function<void(const QString& downloadedPath)> completion;
};

} // namespace libshare
