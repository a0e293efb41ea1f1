/*
 * Settles what happens to each stored crash suspect that the project being opened uses. decide()
 * matches the suspects to the project's plug-ins and takes an answer from an environment variable
 * or from the host. It then fills the host's left-out keys, switches the plug-in to a separate
 * process or changes nothing. A settled suspect leaves the store, and the outcome goes to the
 * black box and the host. The two message box functions put the same question in a modal box and
 * return the same answer codes.
 */
#include "ui/plugins/CrashGuard.h"

#include "model/ProjectState.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "services/crash/Blackbox.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// Without a stored name the file name stands in, less its last suffix: "Foo.vst3" gives "Foo".
// With no path either, the result is empty and the question box uses the suspect's own name.
QString displayNameOf(const morvellan::PluginState& p)
{
    return !p.name.isEmpty() ? p.name : QFileInfo(p.path).completeBaseName();
}

} // namespace

// The caller shows the box and may delete it; until then a given parent owns it.
QMessageBox* makeCrashedPluginBox(QWidget* parent, const CrashGuard::Suspect& suspect, const QString& displayName,
                                  bool offerIsolate)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Plugin Problem Last Time"));
    box->setText(crash::describePluginFault(suspect) + QLatin1Char('.'));
    QString info = QStringLiteral("This project uses %1. ").arg(displayName.isEmpty() ? suspect.name : displayName);
    if (offerIsolate)
        info += QStringLiteral("You can leave it out for now (its notes stay in the project and it is tried again "
                               "next time you open it), or load it in a separate process, where a crash closes only "
                               "the plugin, not Morvellan. A separate process adds a little latency to that plugin; "
                               "you can switch it back from the plugin's menu.");
    else
        info += QStringLiteral("You can leave it out for now: its notes and settings stay in the project and it is "
                               "tried again the next time you open it.");
    box->setInformativeText(info);
    QPushButton* leave = box->addButton(QStringLiteral("Leave It Out for Now"), QMessageBox::RejectRole);
    QPushButton* isolate = nullptr;
    if (offerIsolate)
        isolate = box->addButton(QStringLiteral("Load It in a Separate Process"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Load As Usual"), QMessageBox::DestructiveRole);
    // Enter takes the separate process when that is offered, otherwise leaving out. Escape or
    // closing the window always leaves the plug-in out, so dismissing the question never loads it.
    box->setDefaultButton(isolate ? isolate : leave);
    box->setEscapeButton(leave);
    return box;
}

int askAboutCrashedPlugin(QWidget* parent, const CrashGuard::Suspect& suspect, const QString& displayName,
                          bool offerIsolate)
{
    QMessageBox* box = makeCrashedPluginBox(parent, suspect, displayName, offerIsolate);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // The text is copied before the box and its buttons are deleted. The choice is told by the
    // label, so the strings compared below must stay equal to those in makeCrashedPluginBox().
    const QString text = clicked ? clicked->text() : QString();
    delete box;
    if (text == QLatin1String("Load It in a Separate Process"))
        return 2;
    if (text == QLatin1String("Load As Usual"))
        return 0;
    return 1;
}

namespace CrashGuard {

void decide(CrashGuardHost& host, const morvellan::ProjectState& state)
{
    QSet<QString>& leftOut = host.crashGuardLeftOutKeys();
    // Cleared before the early return, so keys from an earlier opening never carry over to a
    // project without suspects.
    leftOut.clear();
    const QList<Suspect> suspects = loadSuspects();
    if (suspects.isEmpty())
        return;
    // A set variable answers for every suspect and is read before the unattended check, so it
    // works there too. Text other than "leave" or "isolate" means load as usual.
    const QString envAnswer = qEnvironmentVariable("MORVELLAN_CRASH_GUARD_ANSWER").trimmed().toLower();

    for (const Suspect& suspect : suspects) {
        QList<const morvellan::PluginState*> matches;
        for (const morvellan::PluginState& p : state.plugins) {
            // A suspect without a hash can only be matched by its module's file name, ignoring
            // case, so plug-ins without a path are passed over. Several matches still lead to one
            // question.
            if (suspect.hash.isEmpty()) {
                if (!p.path.isEmpty() && QFileInfo(p.path).fileName().compare(suspect.module, Qt::CaseInsensitive) == 0)
                    matches << &p;
            } else if (crashHash(crash::pluginKey(p.path, p.stockUid, p.auId)) == suspect.hash) {
                matches << &p;
            }
        }
        // A suspect this project does not use stays stored.
        if (matches.isEmpty())
            continue;
        const morvellan::PluginState& first = *matches.first();
        const QString name = displayNameOf(first);
        const QString format = crash::pluginFormat(first.path, first.stockUid, first.auId);
        const bool offerIsolate = format == QLatin1String("vst3") && isolatedHostModeFor(first.path) != 1;

        int answer = 0;
        if (envAnswer.isEmpty()) {
            if (host.crashGuardUnattended())
                continue; // no way to ask: the suspect stays
            answer = host.crashGuardAnswer(suspect, name, offerIsolate);
        } else if (envAnswer == QLatin1String("leave")) {
            answer = 1;
        } else if (envAnswer == QLatin1String("isolate")) {
            // Where a separate process is not on offer, "isolate" falls back to loading as usual.
            answer = offerIsolate ? 2 : 0;
        }

        QString message;
        if (answer == 1) {
            for (const morvellan::PluginState* p : matches)
                leftOut.insert(crash::pluginKey(p->path, p->stockUid, p->auId));
            message = QStringLiteral("%1 left out for now (it took Morvellan down last time)").arg(name);
        } else if (answer == 2) {
            readycopy::setIsolatedHost(first.path, true);
            message = QStringLiteral("%1 now runs in a separate process").arg(name);
        } else {
            message = QStringLiteral("%1 loaded as usual after last time's crash").arg(name);
        }

        // Any answer removes the suspect, so leaving out lasts for this opening only. The store is
        // read again and written per suspect, so answers already given hold if the program ends
        // during a later question; the list being looped over stays untouched.
        QList<Suspect> remaining = loadSuspects();
        remaining.erase(std::remove_if(remaining.begin(), remaining.end(),
                                       [&](const Suspect& s) { return sameSuspect(s, suspect); }),
                        remaining.end());
        saveSuspects(remaining);
        blackbox::noteText(QStringLiteral("crash guard: %1").arg(message).toStdString());
        host.noteCrashGuardOutcome(message);
    }
}

} // namespace CrashGuard
