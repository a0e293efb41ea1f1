// Before a plug-in is added: the question about a plug-in that failed last
// time, and the advisories for plug-ins known to trouble the program's process.

#include "ui/plugins/controller/PluginController.h"

#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "ui/plugins/controller/PluginControllerHost.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

// An entry with a hash must match the key built from path, uid and auId. An entry without one,
// such as recordCaughtCrash builds, can only be compared by file name, ignoring case, so the same
// file in another folder also matches and an empty path does not.
bool suspectMatches(const CrashGuard::Suspect& s, const QString& path, const QString& uid, const QString& auId)
{
    if (s.hash.isEmpty())
        return !path.isEmpty() && QFileInfo(path).fileName().compare(s.module, Qt::CaseInsensitive) == 0;
    return s.hash == crashHash(crash::pluginKey(path, uid, auId));
}

// Both advisory kinds keep their cleaned paths in this one setting, so a plug-in asked about by
// either kind is not raised again.
QStringList askedList(QSettings& settings)
{
    return settings.value(QStringLiteral("plugins/advisoryAsked")).toStringList();
}

// Rows are tried from the top and the first match wins. Each issue text is a fragment that has to
// read on from the plug-in's name: offerStabilityAdvisory puts "has" between the two,
// showInterfaceAdvisory puts nothing there, so word a new row for the box that will show it.
const PluginAdvisory kAdvisories[] = {
    {"serum2",
     "runs its own high-rate interface timers, which are handled on Morvellan's UI thread when it is hosted inside "
     "Morvellan",
     true, false},
    {"Splice Sounds",
     "crashed Morvellan from one of its own background threads, which no host can survive when the plugin runs "
     "inside it",
     false, true},
};

} // namespace

// Builds the question without running it. The caller owns the returned box and must delete it, as
// askAboutLastCrash does. The object names set on the buttons are what that function reads to
// learn the answer, so they have to change together.
QMessageBox* makeLastCrashBox(QWidget* parent, const CrashGuard::Suspect& entry, const QString& name, bool canIsolate)
{
    CrashGuard::Suspect copy = entry;
    // The name of the file being added now replaces the one stored with the crash, so the fault
    // text and the advice below name the plug-in alike.
    if (!name.isEmpty())
        copy.name = name;
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Plugin Problem Last Time"));
    box->setText(crash::describePluginFault(copy) + QLatin1Char('.'));
    box->setInformativeText(
        canIsolate ? QStringLiteral("You can load %1 in a separate process, where a crash closes only the plugin, not "
                                    "Morvellan. A separate process adds a little latency to that plugin; you can switch "
                                    "it back from the plugin's menu.")
                         .arg(copy.name)
                   : QStringLiteral("Loading %1 again may close Morvellan the same way. Save your project first if it "
                                    "has changes.")
                         .arg(copy.name));
    // Stays null when isolation is not on offer, which the choice of default button below relies
    // on.
    QPushButton* isolate = nullptr;
    if (canIsolate) {
        isolate = box->addButton(QStringLiteral("Load It in a Separate Process"), QMessageBox::AcceptRole);
        isolate->setObjectName(QStringLiteral("isolate"));
    }
    QPushButton* anyway =
        box->addButton(canIsolate ? QStringLiteral("Load As Usual") : QStringLiteral("Load It Anyway"),
                       QMessageBox::DestructiveRole);
    anyway->setObjectName(QStringLiteral("asUsual"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Enter never picks the plain load: it goes to the separate process when that is offered,
    // otherwise to Cancel.
    box->setDefaultButton(isolate ? isolate : cancel);
    box->setEscapeButton(cancel);
    return box;
}

// Returns 0 to load as usual, 1 to cancel and 2 to load in a separate process. crashGuardAllowsAdd
// uses the same numbers for answers taken from the environment.
int askAboutLastCrash(QWidget* parent, const CrashGuard::Suspect& entry, const QString& name, bool canIsolate)
{
    QMessageBox* box = makeLastCrashBox(parent, entry, name, canIsolate);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // The name is copied out before the box is deleted, because the button is a child of the box
    // and goes with it. No clicked button gives an empty name, which ends as 1, cancel.
    const QString which = clicked ? clicked->objectName() : QString();
    delete box;
    if (which == QLatin1String("isolate"))
        return 2;
    if (which == QLatin1String("asUsual"))
        return 0;
    return 1;
}

// Works on a freshly loaded list rather than the one the caller searched, so entries added while
// the question was open are kept. Each entry that sameSuspect equates with this one is dropped.
void clearCrashSuspect(const CrashGuard::Suspect& entry)
{
    QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
    list.removeIf([&entry](const CrashGuard::Suspect& s) { return CrashGuard::sameSuspect(s, entry); });
    CrashGuard::saveSuspects(list);
}

// Returns false only when the add is cancelled. With no matching suspect, or nobody to ask, the
// add goes ahead. When the choice is a separate process, that setting is stored before returning,
// so the caller should load only after this call.
bool crashGuardAllowsAdd(QWidget* parent, const QString& path, const QString& uid, const QString& auId)
{
    const QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
    const CrashGuard::Suspect* found = nullptr;
    for (const CrashGuard::Suspect& s : list)
        if (suspectMatches(s, path, uid, auId)) {
            found = &s;
            break;
        }
    if (!found)
        return true;
    const CrashGuard::Suspect entry = *found;
    // A separate process is offered for VST3 alone, and not when the path's mode is already 1,
    // since the choice would change nothing.
    const bool canIsolate =
        crash::pluginFormat(path, uid, auId) == QLatin1String("vst3") && isolatedHostModeFor(path) != 1;
    const QString name = path.isEmpty() ? entry.name : QFileInfo(path).completeBaseName();
    // A non-empty value answers in place of the box. It is trimmed and lower-cased, so " Isolate "
    // counts as "isolate". Any word other than "leave" or "isolate" keeps answer at 0 and loads as
    // usual.
    const QString told = qEnvironmentVariable("MORVELLAN_CRASH_GUARD_ANSWER").trimmed().toLower();
    int answer = 0;
    if (told.isEmpty()) {
        // Without a visible window no box can be shown, so the add proceeds. The suspect stays on
        // the list, and the question comes up at a later add.
        if (!parent || !parent->isVisible())
            return true;
        answer = askAboutLastCrash(parent, entry, name, canIsolate);
    } else if (told == QLatin1String("leave")) {
        answer = 1;
    } else if (told == QLatin1String("isolate")) {
        // Falls back to a usual load when this plug-in cannot be isolated.
        answer = canIsolate ? 2 : 0;
    }
    // Cancelling leaves the suspect in place, so the next attempt asks again.
    if (answer == 1) {
        blackbox::note("crash guard: add of %s cancelled", name.toUtf8().constData());
        return false;
    }
    if (answer == 2)
        readycopy::setIsolatedHost(path, true);
    // Once the user has chosen to load, the entry is spent; another question needs a newly
    // recorded crash.
    clearCrashSuspect(entry);
    blackbox::note("crash guard: %s added %s", name.toUtf8().constData(),
                   answer == 2 ? "in a separate process" : "as usual");
    return true;
}

// Compares the file name without folder or last suffix, ignoring case: "/x/Serum2.vst3" is tested
// as "Serum2". The result points into the static table, so it stays valid and must not be deleted;
// null means no advisory.
const PluginAdvisory* findPluginAdvisory(const QString& path)
{
    const QString base = QFileInfo(path).completeBaseName();
    if (path.isEmpty() || base.isEmpty())
        return nullptr;
    for (const PluginAdvisory& row : kAdvisories) {
        const QString pattern = QString::fromLatin1(row.pattern);
        // A whole-name row needs equality; for other rows the pattern may sit anywhere in the
        // name, so variants with a prefix or suffix match too.
        if (row.wholeName ? base.compare(pattern, Qt::CaseInsensitive) == 0 : base.contains(pattern, Qt::CaseInsensitive))
            return &row;
    }
    return nullptr;
}

// Asks at most once per path, before the plug-in loads, so a choice to isolate can apply to this
// very load. Rows marked interface are left to noteInterfaceAdvisory, which queues them instead of
// interrupting.
void offerStabilityAdvisory(QWidget* parent, const QString& path)
{
    const PluginAdvisory* row = findPluginAdvisory(path);
    if (!row || row->interface)
        return;
    // These exits come before the path is marked as asked, so a plug-in added while no window is
    // visible can still be asked about later.
    if (crash::pluginFormat(path, QString(), QString()) != QLatin1String("vst3") ||
        isolatedHostModeFor(path) == 1 || !parent || !parent->isVisible())
        return;
    const QString key = QDir::cleanPath(path);
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    QStringList asked = askedList(settings);
    if (asked.contains(key))
        return;
    // Marked before the box runs, because exec() keeps handling events: a second add of the same
    // path meanwhile finds the key and opens no second box. Either answer counts as asked.
    asked.append(key);
    settings.setValue(QStringLiteral("plugins/advisoryAsked"), asked);
    const QString base = QFileInfo(path).completeBaseName();
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Plugin stability"));
    box.setText(QStringLiteral("%1 has %2.").arg(base, QString::fromLatin1(row->issue)));
    box.setInformativeText(QStringLiteral(
        "Running it in a separate process means a crash closes only the plugin, not Morvellan. The trade is a little "
        "extra latency on that plugin; it can be changed at any time from the plugin's tab menu or its row in the "
        "browser."));
    QPushButton* isolate = box.addButton(QStringLiteral("Run in a Separate Process"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Load As Usual"), QMessageBox::RejectRole);
    box.setDefaultButton(isolate);
    box.exec();
    const bool chosen = box.clickedButton() == isolate;
    if (chosen)
        readycopy::setIsolatedHost(path, true);
    blackbox::note("stability advisory: %s %s", base.toUtf8().constData(), chosen ? "isolated" : "loaded as usual");
}

// Only queues the path; scheduleInterfaceAdvisory shows the box later. The path is not marked as
// asked here, so one that never reaches the box can be queued again in another session.
void PluginController::noteInterfaceAdvisory(const QString& path)
{
    if (path.isEmpty())
        return;
    const PluginAdvisory* row = findPluginAdvisory(path);
    if (!row || !row->interface || isolatedHostModeFor(path) == 1)
        return;
    const QString key = QDir::cleanPath(path);
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    if (askedList(settings).contains(key))
        return;
    // Several instances of one plug-in share a path and get a single line in the box.
    if (!interfaceAdvisoryPending.contains(key))
        interfaceAdvisoryPending.append(key);
}

namespace {

// Shows one box for all queued paths, and the answer applies to every one of them. The paths are
// already cleaned by noteInterfaceAdvisory, so they serve directly as keys in the asked list.
void showInterfaceAdvisory(PluginController* controller, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    {
        // The inner scope ends the settings object, which writes its changes out, before the modal
        // box opens.
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        QStringList asked = askedList(settings);
        for (const QString& p : paths)
            if (!asked.contains(p))
                asked.append(p);
        settings.setValue(QStringLiteral("plugins/advisoryAsked"), asked);
    }
    QString info;
    for (const QString& p : paths) {
        const PluginAdvisory* row = findPluginAdvisory(p);
        info += QStringLiteral("\u2022  %1 %2.\n\n")
                    .arg(QFileInfo(p).completeBaseName(), row ? QString::fromLatin1(row->issue) : QString());
    }
    info += QStringLiteral(
        "Running it in a separate process moves that work off Morvellan's interface thread. The trade is a little "
        "extra audio latency on that plugin, so this is offered rather than done automatically, and it can be changed "
        "at any time from the plugin's tab menu or its row in the browser.");
    QMessageBox box(controller->host ? controller->host->hostWidget() : nullptr);
    box.setIcon(QMessageBox::Information);
    if (paths.size() == 1) {
        box.setWindowTitle(QStringLiteral("Plugin performance"));
        box.setText(QStringLiteral("%1 is known to slow Morvellan's interface.").arg(QFileInfo(paths[0]).completeBaseName()));
    } else {
        box.setWindowTitle(QStringLiteral("Plugin performance (%1 plugins)").arg(paths.size()));
        box.setText(QStringLiteral("Some loaded plugins are known to slow Morvellan's interface."));
    }
    box.setInformativeText(info);
    QPushButton* isolate = box.addButton(QStringLiteral("Run in a separate process"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Leave as is"), QMessageBox::RejectRole);
    box.setDefaultButton(isolate);
    box.exec();
    // Closing the box counts as leaving things as they are, and the paths are not offered again.
    if (box.clickedButton() != isolate)
        return;
    for (const QString& p : paths)
        readycopy::setIsolatedHost(p, true);
    // Only the setting has changed; instances already running stay where they are, hence the
    // request to reopen the project.
    emit controller->statusMessage(
        paths.size() == 1
            ? QStringLiteral("%1 will run in a separate process. Reopen the project to apply.")
                  .arg(QFileInfo(paths[0]).completeBaseName())
            : QStringLiteral("%1 plugins will run in separate processes. Reopen the project to apply.").arg(paths.size()));
}

} // namespace

// Waits until no loads are pending, so a project with several such plug-ins yields one box rather
// than one per plug-in. It has to be called again after loads finish, as nothing here retries.
void PluginController::scheduleInterfaceAdvisory()
{
    if (!pendingLoads.isEmpty() || interfaceAdvisoryPending.isEmpty() || interfaceAdvisoryArmed)
        return;
    interfaceAdvisoryArmed = true;
    // The zero delay lets the current call finish before a modal box opens, and passing this as
    // context drops the call if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The queue is copied and cleared, and the flag reset, before the box runs its own event
        // loop. Paths noted while it is open then wait for a new round instead of being lost.
        const QStringList paths = interfaceAdvisoryPending;
        interfaceAdvisoryPending.clear();
        interfaceAdvisoryArmed = false;
        showInterfaceAdvisory(this, paths);
    });
}
