/*
 * Goes through the pending crash reports, discards stale ones, asks the user about one at most and
 * hands the agreed ones to the uploader. offerPending() drives this: it reviews the previous
 * session, passes two gates, sorts the reports and then either opens SendDialog or follows the
 * stored auto-send choice. Reports that were already tried go out again without a question. The
 * hooks in offerHooks() can replace the review, the gates, the list and the upload, so they must
 * be set before offerPending() runs. The e-mail address and the auto-send choice live in the
 * settings and carry over to the next offer.
 */
#include "ui/startscreen/CrashOffer.h"

#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "ui/startscreen/RecoveryDialog.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace crashreports {

namespace {

// An uninstaller beside the program marks an installed copy. Other copies need the environment
// variable to be the number 1: " 1 " passes after trimming, while "true" fails to parse and counts
// as no.
bool installedOrAllowed()
{
    if (QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/unins000.exe")))
        return true;
    bool ok = false;
    return qEnvironmentVariable("MORVELLAN_CRASH_ALLOW_DEV").trimmed().toInt(&ok) == 1 && ok;
}

void defaultUpload(const QList<Pending>& list, const QString& notes, const QString& email,
                   std::function<void(int, int)> done)
{
    uploadAll(list, notes, email, std::move(done));
}

// Builds the dialog's style sheet from the current palette; a negative shape token means the
// default radius of 6.
QString sendDialogStyle()
{
    // Shape tokens: 0 the control radius, 1 the field radius.
    const float control = currentPalette().shape[0] >= 0 ? currentPalette().shape[0] : 6.0f;
    const float field = currentPalette().shape[1] >= 0 ? currentPalette().shape[1] : 6.0f;
    bool kitControls = false;
    // Looks the option up by key, so it does not depend on its place in the table. If the key is
    // missing, kitControls stays false and the button text uses the panel colour.
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, "controls.style") == 0)
            kitControls = option.get(currentPalette().look) == 1; // "kit"
    // The numbered markers are filled in ascending order: the field radius goes into each %1, the
    // control radius into %2 and the text colour into %3. The arg() calls below have to keep that
    // order.
    QString s = QStringLiteral(R"(
QDialog { background: ${panelBg}; }
QLabel#CrTitle { color: ${textBright}; font-size: 18px; font-weight: 600; background: transparent; }
QLabel#CrBlurb { color: ${textMuted}; font-size: 12px; background: transparent; }
QLabel#CrLabel { color: ${textStandard}; font-size: 12px; background: transparent; }
QPlainTextEdit#CrField, QLineEdit#CrField { background: ${surfaceRaised}; color: ${textBright};
  border: 1px solid ${border}; border-radius: %1px; padding: 6px; font-size: 12px; }
QPlainTextEdit#CrDetails { background: ${surfaceRaised}; color: ${textStandard}; border: 1px solid ${border};
  border-radius: %1px; padding: 6px; font-family: "Consolas, Menlo, monospace"; font-size: 11px; }
QCheckBox#CrCheck { color: ${textStandard}; font-size: 12px; background: transparent; }
QCheckBox#CrCheck::indicator { width: 13px; height: 13px; border: 1px solid ${border}; border-radius: 3px;
  background: ${surfaceRaised}; }
QCheckBox#CrCheck::indicator:checked { background: ${accent}; border-color: ${accent}; }
QPushButton { border-radius: %2px; padding: 7px 18px; font-size: 13px; }
QPushButton#CrGhost { background: transparent; color: ${textStandard}; border: 1px solid ${border}; }
QPushButton#CrGhost:hover { color: ${textBright}; border-color: ${borderActive}; }
QPushButton#CrPrimary { background: ${accent}; color: %3; border: 1px solid ${accent}; font-weight: 600; }
QPushButton#CrPrimary:hover { background: ${borderActive}; }
QPushButton#CrLink { background: transparent; border: none; padding: 2px 0px; color: ${accent};
  text-decoration: underline; font-size: 12px; text-align: left; }
)")
                    .arg(field)
                    .arg(control)
                    .arg(kitControls ? QStringLiteral("${textOnAccent}") : QStringLiteral("${panelBg}"));
    // Must come after the arg() calls, because %3 is itself replaced by a ${...} token that is
    // resolved here.
    return expandThemeTemplate(s);
}

} // namespace

// One shared set, created at the first call and returned by reference, so a change made anywhere
// holds for later offers.
OfferHooks& offerHooks()
{
    static OfferHooks hooks;
    return hooks;
}

// The caller owns the result; both users here wrap it in a unique_ptr. Organisation and program
// are named outright, so the place does not depend on what QCoreApplication was told.
QSettings* openSettings()
{
    return new QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

// Kilobytes are cut to whole numbers and megabytes get one decimal: 1023 gives "1023 B", 1536
// gives "1 KB" and 1572864 gives "1.5 MB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 MB").arg(QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1));
}

// Judges by the file ending alone, ignoring case, so "Synth.VST3" counts as a plugin.
bool isPluginModule(const QString& module)
{
    const QString m = module.toLower();
    return m.endsWith(QLatin1String(".vst3")) || m.endsWith(QLatin1String(".clap"))
        || m.endsWith(QLatin1String(".component")) || m.endsWith(QLatin1String(".mvp"));
}

// Runs on the calling thread and blocks while the dialog is open. Each hook that is set takes the
// place of the built-in step.
void offerPending(QWidget* parent)
{
    OfferHooks& h = offerHooks();
    // The review stands before the gates, so it also happens in copies that cannot or may not
    // upload.
    if (h.review)
        h.review();
    else
        reviewPreviousSession();
    if (!(h.uploadConfigured ? h.uploadConfigured() : uploadConfigured()))
        return;
    if (!(h.installedCopy ? h.installedCopy() : installedOrAllowed()))
        return;
    const QList<Pending> pending = h.pending ? h.pending() : pendingReports();
    if (pending.isEmpty())
        return;
    QList<Pending> fresh;
    QList<Pending> send;
    // A report without an attempts value reads as 0 and is fresh. One with at least one attempt
    // goes straight to `send` and skips the age check, the build check and the question.
    for (const Pending& p : pending)
        (p.report.value(QStringLiteral("attempts")).toInt() < 1 ? fresh : send).append(p);
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-3);
    for (auto it = fresh.begin(); it != fresh.end();) {
        const QDateTime end = QDateTime::fromString(it->report.value(QStringLiteral("sessionEnd")).toString(), Qt::ISODate);
        // Fresh reports from another build, or whose session ended over three days ago, are
        // deleted from disk too, not merely skipped. A missing or unreadable end time does not
        // count as old, so such a report stays if its build matches.
        if (it->report.value(QStringLiteral("build")).toInt() != kBuildNumber || (end.isValid() && end < cutoff)) {
            QDir(it->dir).removeRecursively();
            it = fresh.erase(it);
        } else {
            ++it;
        }
    }
    // Keeps the last report in list order and deletes the folders of those before it: with A, B
    // and C, just C remains. The dialog therefore gets a single report, and the code below can
    // work with first().
    while (fresh.size() > 1) {
        QDir(fresh.first().dir).removeRecursively();
        fresh.removeFirst();
    }
    QString notes;
    QString email;
    if (!fresh.isEmpty()) {
        std::unique_ptr<QSettings> settings(openSettings());
        // With auto-send on there is no dialog, so notes and e-mail stay empty.
        if (settings->value(QStringLiteral("crash/autoSend"), false).toBool()) {
            send.append(fresh.first());
        } else {
            SendDialog dialog(parent, fresh);
            if (dialog.exec() == QDialog::Accepted) {
                // The fields are read while the dialog is still alive; it is a local object and
                // takes its widgets with it at the end of this block.
                notes = dialog.notesEdit->toPlainText();
                email = dialog.emailEdit->text();
                // Stored even when blank, so clearing the field also forgets the former address.
                settings->setValue(QStringLiteral("crash/email"), email.trimmed());
                // An unticked box writes nothing. This branch is reached just when auto-send is
                // off, so there is no earlier yes to take back.
                if (dialog.autoSendBox->isChecked())
                    settings->setValue(QStringLiteral("crash/autoSend"), true);
                send.append(fresh.first());
            } else {
                // Declining removes the report's folder, so the same crash is not offered again.
                // Reports already in `send` from earlier attempts still go out below.
                QDir(fresh.first().dir).removeRecursively();
            }
        }
    }
    if (send.isEmpty())
        return;
    // Captures nothing, so it stays valid if the upload finishes after this function has returned.
    auto done = [](int sent, int failed) { blackbox::note("crash reports: %d sent, %d failed", sent, failed); };
    if (h.upload)
        h.upload(send, notes, email, done);
    else
        defaultUpload(send, notes, email, done);
}

// Builds the whole dialog for any number of reports, including none, although offerPending()
// passes exactly one. Sending and declining end as accept and reject, which is the answer exec()
// returns; the caller then reads the fields itself.
SendDialog::SendDialog(QWidget* parent, const QList<Pending>& list)
    : QDialog(parent)
    , reports(list)
{
    const int n = static_cast<int>(reports.size());
    setWindowTitle(QStringLiteral("Send Crash Report"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 22, 26, 20);
    // The layout adds no space of its own; each gap is set by addSpacing(), so a new row needs its
    // own.
    layout->setSpacing(0);

    auto label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        // The object name ties the label to its rule in sendDialogStyle(); a name without a rule
        // there would leave the label unstyled.
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        return l;
    };
    // An empty object stands in when there are no reports, since first() must not be called on an
    // empty list.
    const QJsonObject first = n > 0 ? reports.first().report : QJsonObject();
    layout->addWidget(label(n == 1 ? reportTitle(first) + QStringLiteral(" last time")
                                   : QStringLiteral("Morvellan had %1 problems recently").arg(n),
                            "CrTitle"));
    layout->addSpacing(6);
    QString blurb = QStringLiteral("Sending a report helps fix it. It contains what was open, the last things you did "
                                   "and a snapshot of the program's memory at the moment it went wrong. It does not "
                                   "contain your audio or project files.");
    // Names a suspect for a single report, as several could point to different modules. A
    // ready-made suspect sentence goes first; failing that, the module of the fault is named if
    // its ending marks it as a plugin.
    if (n == 1) {
        const QString suspect = first.value(QStringLiteral("suspectSentence")).toString();
        const QString module = first.value(QStringLiteral("faultModule")).toString();
        if (!suspect.isEmpty())
            blurb.prepend(QStringLiteral("%1, so the plugin itself may be the cause. The next time a project that uses "
                                         "it opens, you will be asked whether to leave it out or load it safely.\n\n")
                              .arg(suspect));
        else if (isPluginModule(module))
            blurb.prepend(QStringLiteral("This happened inside the plugin %1, so the plugin itself may be the cause.\n\n")
                              .arg(module));
    }
    layout->addWidget(label(blurb, "CrBlurb"));
    layout->addSpacing(14);
    layout->addWidget(label(QStringLiteral("What were you doing when it happened? (optional)"), "CrLabel"));
    layout->addSpacing(4);
    notesEdit = new QPlainTextEdit(this);
    notesEdit->setObjectName(QStringLiteral("CrField"));
    notesEdit->setFixedHeight(70);
    notesEdit->setPlaceholderText(QStringLiteral("e.g. I opened the mixer and dragged a plugin onto track 3"));
    layout->addWidget(notesEdit);
    layout->addSpacing(10);
    layout->addWidget(label(QStringLiteral("Email, if you'd like a reply (optional)"), "CrLabel"));
    layout->addSpacing(4);
    emailEdit = new QLineEdit(this);
    emailEdit->setObjectName(QStringLiteral("CrField"));
    {
        std::unique_ptr<QSettings> settings(openSettings());
        emailEdit->setText(settings->value(QStringLiteral("crash/email")).toString());
    }
    layout->addWidget(emailEdit);
    layout->addSpacing(12);

    auto* links = new QHBoxLayout();
    links->setSpacing(18);
    detailsLink = new QPushButton(QStringLiteral("Show what will be sent"), this);
    detailsLink->setObjectName(QStringLiteral("CrLink"));
    detailsLink->setFlat(true);
    detailsLink->setCursor(Qt::PointingHandCursor);
    folderLink = new QPushButton(QStringLiteral("Open the folder"), this);
    folderLink->setObjectName(QStringLiteral("CrLink"));
    folderLink->setFlat(true);
    folderLink->setCursor(Qt::PointingHandCursor);
    // Kept as a copy that the click handler captures, so opening the folder does not reach back
    // into the list.
    const QString folder = n > 0 ? reports.first().dir : QString();
    folderLink->setToolTip(QDir::toNativeSeparators(folder));
    links->addWidget(detailsLink);
    links->addWidget(folderLink);
    links->addStretch(1);
    layout->addLayout(links);

    detailsView = new QPlainTextEdit(this);
    detailsView->setObjectName(QStringLiteral("CrDetails"));
    detailsView->setReadOnly(true);
    detailsView->setFixedHeight(220);
    // Filled once, here, from the files as they are now; showing and hiding it later does not read
    // them again.
    detailsView->setPlainText(detailsText());
    detailsView->hide();
    layout->addWidget(detailsView);
    layout->addSpacing(10);
    autoSendBox = new QCheckBox(QStringLiteral("Send reports automatically from now on"), this);
    autoSendBox->setObjectName(QStringLiteral("CrCheck"));
    layout->addWidget(autoSendBox);
    layout->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    dontSendButton = dialogButton(this, QStringLiteral("Don't Send"), QStringLiteral("CrGhost"));
    sendButton = dialogButton(this, QStringLiteral("Send Report"), QStringLiteral("CrPrimary"));
    // Makes Enter in the e-mail field send the report, while in the notes it starts a new line.
    sendButton->setDefault(true);
    buttons->addWidget(dontSendButton);
    buttons->addWidget(sendButton);
    layout->addLayout(buttons);

    connect(detailsLink, &QPushButton::clicked, this, [this] { toggleDetails(); });
    connect(folderLink, &QPushButton::clicked, this,
            [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    connect(dontSendButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(sendButton, &QPushButton::clicked, this, &QDialog::accept);

    // The sheet comes before the sizing because its fonts and padding decide how tall the rows
    // are. The width is fixed first, so adjustSize() settles the height for text wrapped at 560.
    setStyleSheet(sendDialogStyle());
    setFixedWidth(560);
    adjustSize();
}

// Describes the reports for the "Show what will be sent" view: a title, the files with their sizes
// on disk, before compression, and then the recorded session text.
QString SendDialog::detailsText() const
{
    QStringList lines;
    for (const Pending& p : reports) {
        lines.append(QStringLiteral("=== %1 ===").arg(reportTitle(p.report)));
        lines.append(QStringLiteral("Files (%1, dumps are compressed before sending):").arg(sizeText(p.totalBytes)));
        for (const QString& f : p.files) {
            const QFileInfo info(f);
            // The binary form is left out of the listing; the text from blackbox.txt is shown in
            // full below instead.
            if (info.fileName() == QLatin1String("blackbox.bin"))
                continue;
            lines.append(QStringLiteral("  %1  (%2)").arg(info.fileName(), sizeText(info.size())));
        }
        lines.append(QStringLiteral("  report.json  (build, OS, CPU count, exception, an anonymous install id)"));
        QFile blackbox(p.dir + QStringLiteral("/blackbox.txt"));
        // If the text file is absent or cannot be opened, the part is left out and the listing
        // goes on.
        if (blackbox.open(QIODevice::ReadOnly)) {
            lines.append(QString());
            lines.append(QString::fromUtf8(blackbox.readAll()));
        }
        lines.append(QString());
    }
    return lines.join(QLatin1Char('\n'));
}

void SendDialog::toggleDetails()
{
    // isHidden() tells whether the view itself was hidden, whatever the state of the dialog around
    // it, so the toggle also works before the dialog is on screen.
    detailsView->setVisible(detailsView->isHidden());
    // Asks again after the switch, so the link names what the next click will do.
    detailsLink->setText(detailsView->isHidden() ? QStringLiteral("Show what will be sent")
                                                 : QStringLiteral("Hide details"));
    // Lets the dialog grow or shrink by the height of the view; the width stays fixed.
    adjustSize();
}

} // namespace crashreports
