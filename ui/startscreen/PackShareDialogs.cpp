/*
 * Holds the dialogs that share a sound pack by link, choose which pack to share, and add a pack
 * from a link someone sent. A share goes through packing on a pool thread, a create request and an
 * upload in parts, and is remembered once the upload has finished; widgets are shown or hidden to
 * match the step. Adding reads the link's details first and fetches the zip on a further press.
 * Answers arrive after the call that asked for them, so the server handlers hold a QPointer to
 * their dialog and stop when it is gone.
 */
#include "ui/startscreen/PackShareDialogs.h"

#include "services/collab/Links.h"
#include "services/collab/ServiceAddress.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace libshare {

namespace {

using startscreen::ts;

// Used in the notes shown to the user. It has to agree with the longest choice in makeDaysCombo.
constexpr int kMostDays = 30;

// Fills the theme's colours into the template once, when a dialog is built. The ShareNote and
// ShareError rules match labels by object name, so those names must stay the same in both places.
void applyShareStyle(QWidget* dialog)
{
    dialog->setStyleSheet(expandThemeTemplate(QStringLiteral(R"(
QDialog { background: ${panelBg}; }
QLabel { color: ${textStandard}; font-size: 12px; background: transparent; }
QLabel#ShareNote { color: ${textMuted}; }
QLabel#ShareError { color: ${danger}; }
QLineEdit, QListWidget, QComboBox { background: ${surfaceRaised}; color: ${textBright}; border: 1px solid ${border};
  border-radius: 6px; padding: 5px; font-size: 12px; }
QPushButton { background: transparent; color: ${textStandard}; border: 1px solid ${border}; border-radius: 6px;
  padding: 6px 14px; font-size: 12px; }
QPushButton:hover { color: ${textBright}; border-color: ${borderActive}; }
QPushButton:default { background: ${accent}; color: ${panelBg}; border-color: ${accent}; font-weight: 600; }
QPushButton:disabled { color: ${textMuted}; }
QProgressBar { background: ${surfaceRaised}; border: none; border-radius: 4px; }
QProgressBar::chunk { background: ${accent}; border-radius: 4px; }
)")));
}

/** A dialog's error line: hidden until there is something to say. */
QLabel* makeErrorLine(QWidget* dialog)
{
    auto* line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("ShareError"));
    line->setWordWrap(true);
    line->hide();
    return line;
}

} // namespace

// Keeps the number of days as item data, which is what the requests send, so the labels can be
// translated freely. A preferred value that is not in the list falls back to index 1, 7 days.
QComboBox* makeDaysCombo(QWidget* parent, int preferredDays)
{
    auto* combo = new QComboBox(parent);
    combo->addItem(ts("1 day"), 1);
    combo->addItem(ts("7 days"), 7);
    combo->addItem(ts("30 days"), 30);
    const int index = combo->findData(preferredDays);
    combo->setCurrentIndex(index >= 0 ? index : 1);
    return combo;
}

// Gives the size in units of 1048576 bytes with one decimal: 5242880 bytes reads as 5.0 MB. The
// number of sounds is named only when it is above zero.
QString describePackInfo(const LinkInfo& info)
{
    const QString mb = QString::number(static_cast<double>(info.bytes) / 1048576.0, 'f', 1);
    if (info.sounds > 0)
        return ts("%1: %2 sounds, %3 MB.").arg(info.name).arg(info.sounds).arg(mb);
    return ts("%1: %2 MB.").arg(info.name, mb);
}

// Builds the widgets for both the shared and the unshared state once. The show functions then only
// change texts and visibility, so a widget added here needs a place in them too.
ShareDialog::ShareDialog(const PackRef& p, QWidget* parent)
    : QDialog(parent)
    , pack(p)
    , network(new QNetworkAccessManager(this))
{
    setWindowTitle(ts("Share %1").arg(pack.name));
    applyShareStyle(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    intro = new QLabel(this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* linkRow = new QHBoxLayout;
    linkField = new QLineEdit(this);
    linkField->setReadOnly(true);
    copyButton = new QPushButton(ts("Copy Link"), this);
    linkRow->addWidget(linkField, 1);
    linkRow->addWidget(copyButton);
    layout->addLayout(linkRow);
    auto* daysRow = new QHBoxLayout;
    daysLabel = new QLabel(this);
    daysCombo = makeDaysCombo(this, 7);
    changeButton = new QPushButton(ts("Change"), this);
    daysRow->addWidget(daysLabel);
    daysRow->addWidget(daysCombo);
    daysRow->addWidget(changeButton);
    daysRow->addStretch(1);
    layout->addLayout(daysRow);
    progress = new QProgressBar(this);
    // Counts in thousandths, to suit both users of the bar: packing scales its fraction by 1000
    // and the upload reports permille.
    progress->setRange(0, 1000);
    progress->setFixedHeight(8);
    progress->setTextVisible(false);
    layout->addWidget(progress);
    note = new QLabel(this);
    note->setObjectName(QStringLiteral("ShareNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
    error = makeErrorLine(this);
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    stopButton = new QPushButton(ts("Stop Sharing"), this);
    openButton = new QPushButton(ts("Open Link"), this);
    closeButton = new QPushButton(ts("Cancel"), this);
    createButton = new QPushButton(ts("Create Link"), this);
    createButton->setDefault(true);
    buttons->addWidget(stopButton);
    buttons->addWidget(openButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    buttons->addWidget(createButton);
    layout->addLayout(buttons);

    connect(copyButton, &QPushButton::clicked, this, [this] { copyLink(); });
    connect(openButton, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl(linkField->text())); });
    connect(changeButton, &QPushButton::clicked, this, [this] { changeDays(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { stopSharing(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(createButton, &QPushButton::clicked, this, [this] { createLink(); });

    // Runs work on a pool thread and brings its result back to the application's thread, where
    // done may touch widgets. Work itself must not use the dialog, which can be destroyed while it
    // runs.
    runPacking = [this](std::function<PackResult()> work, std::function<void(PackResult)> done) {
        QPointer<ShareDialog> self(this);
        QThreadPool::globalInstance()->start([self, work, done] {
            PackResult result = work();
            QMetaObject::invokeMethod(qApp, [self, done, result] {
                if (self)
                    done(result);
                else if (!result.zipPath.isEmpty())
                    QDir(QFileInfo(result.zipPath).absolutePath()).removeRecursively();
            });
        });
    };

    // A pack that already has a remembered link opens on that link instead of offering to make
    // another.
    if (const auto record = findSharedPack(pack.folder)) {
        share = *record;
        showShared();
    } else {
        showNotShared();
    }
}

ShareDialog::~ShareDialog()
{
    if (upload)
        upload->cancel();
    dropWorkFolder();
}

// The state before a link exists, also used after a failure or once sharing has stopped. It leaves
// the error line alone, so callers can set their message afterwards.
void ShareDialog::showNotShared()
{
    busy = false;
    intro->setText(ts("Morvellan uploads this pack and gives you a link. Anyone you send it to can add the pack to "
                      "their Library."));
    for (QWidget* w : {static_cast<QWidget*>(linkField), static_cast<QWidget*>(copyButton), static_cast<QWidget*>(progress),
                       static_cast<QWidget*>(stopButton), static_cast<QWidget*>(openButton), static_cast<QWidget*>(changeButton)})
        w->hide();
    daysLabel->setText(ts("The link works for"));
    daysLabel->show();
    daysCombo->show();
    daysCombo->setEnabled(true);
    note->setText(ts("Links end after %1 days at most, and you can stop one at any time. Only share sounds you have "
                     "the right to share.")
                      .arg(kMostDays));
    createButton->show();
    createButton->setEnabled(true);
    closeButton->setText(ts("Cancel"));
    adjustSize();
}

// Fills the dialog from share, which must be set beforehand. It also resets the copy button's
// label and the note, so callers wanting other texts there must set them after this call.
void ShareDialog::showShared()
{
    busy = false;
    intro->setText(ts("Send this link to anyone. Opening it lets them add the pack to Morvellan in one click, and shows "
                      "people who don't have Morvellan yet where to get it."));
    linkField->setText(share.url);
    // Shows the start of a link that is longer than the field.
    linkField->setCursorPosition(0);
    linkField->show();
    copyButton->setText(ts("Copy Link"));
    copyButton->show();
    progress->hide();
    daysLabel->setText(ts("Works until %1. Make it work for")
                           .arg(QLocale().toString(share.expires.toLocalTime(), QLocale::ShortFormat)));
    daysCombo->show();
    daysCombo->setEnabled(true);
    changeButton->show();
    changeButton->setEnabled(true);
    note->setText(ts("From now. Links end after %1 days at most.").arg(kMostDays));
    stopButton->show();
    stopButton->setEnabled(true);
    openButton->show();
    createButton->hide();
    closeButton->setText(ts("Close"));
    adjustSize();
}

// Used for both packing and uploading. The busy flag is what makes reject() cancel the attempt
// instead of just closing.
void ShareDialog::showBusy(const QString& text)
{
    busy = true;
    intro->setText(text);
    for (QWidget* w : {static_cast<QWidget*>(linkField), static_cast<QWidget*>(copyButton), static_cast<QWidget*>(stopButton),
                       static_cast<QWidget*>(openButton), static_cast<QWidget*>(changeButton)})
        w->hide();
    // requestShare reads this choice only after packing has ended, so it is locked to stay as it
    // was when the user pressed Create Link.
    daysCombo->setEnabled(false);
    progress->show();
    createButton->setEnabled(false);
    closeButton->setText(ts("Cancel"));
}

// Empty text hides the line, which is how a new action clears the last error.
void ShareDialog::showError(const QString& text)
{
    error->setText(text);
    error->setVisible(!text.isEmpty());
}

void ShareDialog::copyLink()
{
    QGuiApplication::clipboard()->setText(linkField->text());
    copyButton->setText(ts("Copied"));
}

void ShareDialog::dropWorkFolder()
{
    if (!m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
    m_workFolder.clear();
}

// Ends an attempt that went wrong. The id and owner live in the upload, so the server is asked to
// drop the share before the upload is released. The error comes last, over the restored first
// state.
void ShareDialog::failAttempt(const QString& text)
{
    if (upload && !upload->id.isEmpty())
        stopQuietly(SharedPack{upload->id, upload->owner, pack.folder, pack.name, QString(), QDateTime()});
    upload.reset();
    dropWorkFolder();
    showNotShared();
    showError(text);
}

// Starts an attempt: packing here, then requestShare, then the upload, then completed. A failure
// at any of these steps goes through failAttempt.
void ShareDialog::createLink()
{
    showError(QString());
    cancelledAttempt = false;
    progress->setValue(0);
    showBusy(ts("Packing %1...").arg(pack.name));
    m_workFolder = makeShareWorkFolder();
    // The worker gets its own copies of these values, so it has no need to read the dialog's
    // fields from another thread.
    const QString work = m_workFolder;
    const QString folder = pack.folder;
    const QString name = pack.name;
    QPointer<QProgressBar> bar(progress);
    auto work_ = [folder, name, work, bar] {
        return packPack(folder, name, [bar](double f) {
            // Progress is reported on the packing thread, so the bar is moved by a call posted to
            // the application's thread. A fraction of 0.25 sets the bar to 250.
            QMetaObject::invokeMethod(qApp, [bar, f] {
                if (bar)
                    bar->setValue(static_cast<int>(f * 1000));
            });
        }, work);
    };
    runPacking(work_, [this](PackResult result) {
        // Packing is not interrupted by a cancel; its result is simply ignored when it arrives.
        if (cancelledAttempt)
            return;
        packed = result;
        if (!result.ok) {
            failAttempt(result.error);
            return;
        }
        requestShare();
    });
}

// Announces the packed file to the server, and starts the upload with the id, owner key and part
// size that come back. It needs packed to hold a good result.
void ShareDialog::requestShare()
{
    showBusy(ts("Uploading %1...").arg(pack.name));
    progress->setValue(0);
    const QJsonObject body{{QStringLiteral("name"), pack.name},
                           {QStringLiteral("bytes"), static_cast<double>(packed.bytes)},
                           {QStringLiteral("sha256"), packed.sha256},
                           {QStringLiteral("sounds"), packed.sounds},
                           {QStringLiteral("days"), daysCombo->currentData().toInt()}};
    QPointer<ShareDialog> self(this);
    reply = postJson(network, QStringLiteral("/share/create"), body,
                     [self](int, const QJsonObject& answer, const QString& err) {
                         if (!self || self->cancelledAttempt)
                             return;
                         if (!err.isEmpty()) {
                             self->failAttempt(err);
                             return;
                         }
                         auto up = std::make_unique<PartUpload>();
                         up->network = self->network;
                         up->zipPath = self->packed.zipPath;
                         up->fileBytes = self->packed.bytes;
                         up->id = answer.value(QStringLiteral("id")).toString();
                         up->owner = answer.value(QStringLiteral("owner")).toString();
                         up->partBytes = static_cast<qint64>(answer.value(QStringLiteral("partBytes")).toDouble());
                         // Filled in now, while the answer is at hand, but not remembered until
                         // completed() runs, so an unfinished upload leaves no record behind.
                         self->share = SharedPack{up->id, up->owner, self->pack.folder, self->pack.name,
                                                  answer.value(QStringLiteral("url")).toString(),
                                                  QDateTime::fromString(answer.value(QStringLiteral("expires")).toString(),
                                                                        Qt::ISODate)};
                         up->progress = [self](int permille) {
                             if (self)
                                 self->progress->setValue(permille);
                         };
                         up->finished = [self](const QString& e, const QJsonObject& done) {
                             if (!self)
                                 return;
                             if (!e.isEmpty())
                                 self->failAttempt(e);
                             else
                                 self->completed(done);
                         };
                         // The upload is stored before its first part is sent, because failAttempt
                         // and reject look for it in this member. Parts are counted from 1.
                         self->upload = std::move(up);
                         self->upload->sendPart(1);
                     });
}

// The zip is no longer needed once it is uploaded, so the work folder goes first. The share is
// then remembered and shown, and its link is put on the clipboard without a further press.
void ShareDialog::completed(const QJsonObject&)
{
    upload.reset();
    dropWorkFolder();
    rememberSharedPack(share);
    showShared();
    // Comes after showShared, which fills the link field that is copied and would set the button's
    // label back from "Copied".
    copyLink();
    // Replaces the note that showShared has just written. One file and several have separate
    // sentences so that each can be translated properly.
    if (packed.leftOut == 1)
        note->setText(ts("1 file was left out: a pack can only hold sounds and their pictures and notes, not programs or "
                         "other archives."));
    else if (packed.leftOut > 1)
        note->setText(ts("%1 files were left out: a pack can only hold sounds and their pictures and notes, not programs "
                         "or other archives.")
                          .arg(packed.leftOut));
    adjustSize();
    if (onChanged)
        onChanged();
}

// Asks the server for a new end date counted from now. The button stays off until the answer, so
// the request is not sent twice.
void ShareDialog::changeDays()
{
    showError(QString());
    changeButton->setEnabled(false);
    QPointer<ShareDialog> self(this);
    reply = postJson(network, QStringLiteral("/share/expiry"),
                     QJsonObject{{QStringLiteral("id"), share.id},
                                 {QStringLiteral("owner"), share.owner},
                                 {QStringLiteral("days"), daysCombo->currentData().toInt()}},
                     [self](int status, const QJsonObject& answer, const QString& err) {
                         if (!self)
                             return;
                         // Checked before the general error, because a 404 here means the link is
                         // gone: the record is forgotten and the dialog returns to its first
                         // state.
                         if (status == 404) {
                             forgetSharedPack(self->share.id);
                             self->share = SharedPack();
                             if (self->onChanged)
                                 self->onChanged();
                             self->showNotShared();
                             self->showError(ts("That link had already ended. Make a new one."));
                             return;
                         }
                         if (!err.isEmpty()) {
                             self->changeButton->setEnabled(true);
                             self->showError(err);
                             return;
                         }
                         const QDateTime expires =
                             QDateTime::fromString(answer.value(QStringLiteral("expires")).toString(), Qt::ISODate);
                         // An answer without a readable date keeps the old one, so the shown end
                         // date never becomes blank through this call.
                         if (expires.isValid())
                             self->share.expires = expires;
                         rememberSharedPack(self->share);
                         self->showShared();
                         if (self->onChanged)
                             self->onChanged();
                     });
}

// The local record is forgotten only after the server has agreed. On an error the link stays
// listed and the button works again, so the user can retry.
void ShareDialog::stopSharing()
{
    showError(QString());
    stopButton->setEnabled(false);
    QPointer<ShareDialog> self(this);
    reply = postJson(network, QStringLiteral("/share/stop"),
                     QJsonObject{{QStringLiteral("id"), share.id}, {QStringLiteral("owner"), share.owner}},
                     [self](int, const QJsonObject&, const QString& err) {
                         if (!self)
                             return;
                         if (!err.isEmpty()) {
                             self->stopButton->setEnabled(true);
                             self->showError(err);
                             return;
                         }
                         forgetSharedPack(self->share.id);
                         self->share = SharedPack();
                         self->showNotShared();
                         // Set after showNotShared, which writes its own note. The dialog is then
                         // sized again for the shorter text.
                         self->note->setText(ts("Sharing stopped: the old link no longer works."));
                         self->adjustSize();
                         if (self->onChanged)
                             self->onChanged();
                     });
}

// Cancels a running attempt before closing. When nothing is being packed or uploaded it just
// closes, and an existing link goes on working.
void ShareDialog::reject()
{
    if (busy) {
        // Must be set before the abort: abort() makes the reply finish at once, and the answer
        // handler would otherwise treat it as a failed attempt.
        cancelledAttempt = true;
        if (reply)
            reply->abort();
        if (upload) {
            upload->cancel();
            // The server already knows this share, so it is told to drop it. The id and owner have
            // to be read before the upload is released.
            if (!upload->id.isEmpty())
                stopQuietly(SharedPack{upload->id, upload->owner, pack.folder, pack.name, QString(), QDateTime()});
            upload.reset();
        }
        dropWorkFolder();
        busy = false;
    }
    QDialog::reject();
}

// Lists the packs with a search field above. The chosen pack is left in chosen when the dialog is
// accepted.
PickPackDialog::PickPackDialog(const QList<PackRef>& list, QWidget* parent)
    : QDialog(parent)
    , packs(list)
{
    setWindowTitle(ts("Share a pack"));
    applyShareStyle(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    search = new QLineEdit(this);
    search->setPlaceholderText(ts("Search your packs"));
    // Lets eventFilter see the arrow keys while the search field has the focus, so the user can
    // type and move through the list without leaving the field.
    search->installEventFilter(this);
    layout->addWidget(search);
    this->list = new QListWidget(this);
    for (int i = 0; i < packs.size(); ++i) {
        auto* item = new QListWidgetItem(packs[i].name, this->list);
        // Stores the position in packs, so two packs with the same name still lead to the right
        // one.
        item->setData(Qt::UserRole, i);
    }
    layout->addWidget(this->list, 1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(ts("Cancel"), this);
    okButton = new QPushButton(ts("Share..."), this);
    okButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(okButton, &QPushButton::clicked, this, [this] { pickCurrent(); });
    connect(this->list, &QListWidget::itemDoubleClicked, this, [this] { pickCurrent(); });
    connect(this->list, &QListWidget::currentRowChanged, this, [this] { updateOk(); });
    // Hides the rows that do not match and removes none, so row numbers stay the same. Case and
    // outer spaces do not matter, and an empty search shows the whole list again.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (int i = 0; i < this->list->count(); ++i)
            this->list->item(i)->setHidden(!this->list->item(i)->text().contains(text.trimmed(), Qt::CaseInsensitive));
        updateOk();
    });
    if (this->list->count() > 0)
        this->list->setCurrentRow(0);
    updateOk();
    resize(380, 420);
}

// The search can hide the current row without changing which row is current, so having a current
// item is not enough.
void PickPackDialog::updateOk()
{
    QListWidgetItem* item = list->currentItem();
    okButton->setEnabled(item && !item->isHidden());
}

// Tests for a hidden row again, as a double click gets here without going through the Share
// button.
void PickPackDialog::pickCurrent()
{
    QListWidgetItem* item = list->currentItem();
    if (!item || item->isHidden())
        return;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || index >= packs.size())
        return;
    chosen = packs[index];
    accept();
}

// Moves among the rows the search has left visible. With rows 0, 3 and 7 visible and 3 current, a
// step of 1 goes to 7, and a step of 8 stops there too. If the current row is hidden, the first
// visible one is taken.
void PickPackDialog::moveSelection(int step)
{
    QList<int> visible;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            visible.append(i);
    if (visible.isEmpty())
        return;
    const qsizetype at = visible.indexOf(list->currentRow());
    const qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + step, 0, visible.size() - 1);
    list->setCurrentRow(visible[next]);
    list->scrollToItem(list->item(visible[next]));
}

// Up, Down and the page keys are used up here and move the list by 1 or 8 rows; other keys go on
// to the search field as usual.
bool PickPackDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down: moveSelection(1); return true;
        case Qt::Key_Up: moveSelection(-1); return true;
        case Qt::Key_PageDown: moveSelection(8); return true;
        case Qt::Key_PageUp: moveSelection(-8); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Sets up a button with two stages: while info has no id it reads the link's details, and once
// they are shown it downloads the pack.
AddFromLinkDialog::AddFromLinkDialog(QWidget* parent, const QString& text, bool fromOutside)
    : QDialog(parent)
    , network(new QNetworkAccessManager(this))
{
    setWindowTitle(ts("Add from a Link"));
    applyShareStyle(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ts("Paste the link of a sound pack someone shared with you:"), this));
    linkField = new QLineEdit(text, this);
    layout->addWidget(linkField);
    infoLine = new QLabel(this);
    infoLine->setWordWrap(true);
    infoLine->hide();
    layout->addWidget(infoLine);
    error = makeErrorLine(this);
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(ts("Cancel"), this);
    addButton = new QPushButton(ts("Add to Library"), this);
    addButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(addButton);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Details belong to the link they were read from, so an edit drops them and the next press
    // reads again. textEdited reports typing by the user, not text set by code.
    connect(linkField, &QLineEdit::textEdited, this, [this] {
        info = LinkInfo();
        infoLine->hide();
    });
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (info.id.isEmpty()) {
            readFirst();
            return;
        }
        // The pack file: read whole, checked against the size and digest the link gave.
        addButton->setEnabled(false);
        QPointer<AddFromLinkDialog> self(this);
        QNetworkReply* r = network->get(makeRequest(QStringLiteral("/l/%1/file").arg(info.id)));
        reply = r;
        connect(r, &QNetworkReply::finished, this, [self, r] {
            r->deleteLater();
            if (!self)
                return;
            // Cleared first, so that reject() does not abort a reply that has already finished.
            self->reply = nullptr;
            const QByteArray bytes = r->readAll();
            // A transfer error, a wrong length and a wrong digest share one message, and in these
            // cases nothing is written to disk.
            if (r->error() != QNetworkReply::NoError || bytes.size() != self->info.bytes
                || QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != self->info.sha256) {
                self->error->setText(ts("The pack could not be downloaded."));
                self->error->show();
                self->addButton->setEnabled(true);
                return;
            }
            const QString work = makeShareWorkFolder();
            const QString path = work + QLatin1Char('/') + packSafeName(self->info.name) + QStringLiteral(".zip");
            QFile out(path);
            // The order matters: with no work folder the file is never opened. A short write, as
            // on a full disk, counts as a failure too.
            if (work.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
                self->error->setText(ts("The pack could not be downloaded."));
                self->error->show();
                self->addButton->setEnabled(true);
                return;
            }
            // Closed before the path is handed on, so the bytes have left the file's buffer when
            // the receiver opens it.
            out.close();
            // Called before accept(), while the dialog is still open. The dialog does not delete
            // the zip, so the receiver can go on using the path.
            if (self->completion)
                self->completion(path);
            self->accept();
        });
    });
    // A link that came from outside is locked and its details are read straight away, but the pack
    // itself is not fetched until the user presses the button.
    if (fromOutside && !links::packIdFromText(text).isEmpty()) {
        linkField->setReadOnly(true);
        // Waits until the constructor has returned and the event loop runs again.
        QTimer::singleShot(0, this, [this] { readFirst(); });
    }
}

// Reads the details for the link in the field and shows them for the user to confirm. Text without
// a pack id changes nothing.
void AddFromLinkDialog::readFirst()
{
    const QString id = links::packIdFromText(linkField->text());
    if (id.isEmpty())
        return;
    infoLine->setText(ts("Reading the link..."));
    infoLine->show();
    // Capturing this is enough here, because readInfo checks that the dialog still exists before
    // it calls back.
    readInfo(id, [this](const LinkInfo& read) {
        info = read;
        infoLine->setText(describePackInfo(read));
        addButton->setEnabled(true);
        addButton->setFocus();
    });
}

// Fetches a pack's details and calls then only when they could be read; errors are shown here
// instead. The field and the button are off meanwhile, so the link cannot change under the
// request.
void AddFromLinkDialog::readInfo(const QString& id, std::function<void(const LinkInfo&)> then)
{
    error->hide();
    addButton->setEnabled(false);
    linkField->setEnabled(false);
    QNetworkReply* r = network->get(makeRequest(QStringLiteral("/l/%1/info").arg(id)));
    reply = r;
    QPointer<AddFromLinkDialog> self(this);
    describeServerError(r, [self, id, then](int, const QJsonObject& answer, const QString& err) {
        if (!self)
            return;
        self->reply = nullptr;
        self->linkField->setEnabled(true);
        if (!err.isEmpty()) {
            self->error->setText(err);
            self->error->show();
            return;
        }
        // An answer can arrive without an error and still lack usable details, so this case has
        // its own message.
        const std::optional<LinkInfo> read = readLinkInfo(id, answer);
        if (!read) {
            self->error->setText(ts("That link's details could not be read."));
            self->error->show();
            return;
        }
        then(*read);
    });
}

// Aborts a details request or a download still under way. The reply's handler runs during abort(),
// while the dialog still exists, and only then does the dialog close.
void AddFromLinkDialog::reject()
{
    if (reply)
        reply->abort();
    QDialog::reject();
}

} // namespace libshare
