/*
 * Decides which plug-in to charge when an earlier session ended badly and keeps a short list of
 * such suspects in QSettings. suspectFromRecord replays the plug-in notes of the session's record
 * to find what was still open at the end, and falls back on the faulting module.
 * notePreviousSession passes a result with a module to addSuspect, which loads, edits and saves
 * the stored list. The operation and kind chosen along the way select the sentence that
 * describePluginFault builds.
 */
#include "services/crash/CrashReports.h"

#include "plugins/load/CrashKeys.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"

#include <QDir>
#include <QFileInfo>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <map>

namespace CrashGuard {

namespace {
constexpr qint64 kSuspectLifetimeMs = 2592000000ll; // 30 days
const QString kSuspectsKey = QStringLiteral("crashGuard/suspects");
} // namespace

Suspect Suspect::fromMap(const QVariantMap& m)
{
    // A missing "when" reads as 0, which loadSuspects then treats as expired.
    Suspect s;
    s.hash = m.value(QStringLiteral("hash")).toString();
    s.module = m.value(QStringLiteral("module")).toString();
    s.name = m.value(QStringLiteral("name")).toString();
    s.format = m.value(QStringLiteral("format")).toString();
    s.operation = m.value(QStringLiteral("op")).toString();
    s.kind = m.value(QStringLiteral("kind")).toString();
    s.time = m.value(QStringLiteral("when")).toLongLong();
    return s;
}

QVariantMap Suspect::toMap() const
{
    // The keys must stay the same as in fromMap; operation is stored as "op" and time as "when".
    return QVariantMap{ { QStringLiteral("hash"), hash },      { QStringLiteral("module"), module },
                        { QStringLiteral("name"), name },      { QStringLiteral("format"), format },
                        { QStringLiteral("op"), operation },   { QStringLiteral("kind"), kind },
                        { QStringLiteral("when"), time } };
}

QList<Suspect> loadSuspects()
{
    QList<Suspect> out;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QVariantList list = QSettings().value(kSuspectsKey).toList();
    for (const QVariant& v : list) {
        const Suspect s = Suspect::fromMap(v.toMap());
        // Expired entries are only left out of the result here; they stay in the settings until
        // the next saveSuspects.
        if (s.module.isEmpty() || s.time < now - kSuspectLifetimeMs)
            continue;
        out.append(s);
    }
    return out;
}

void saveSuspects(const QList<Suspect>& suspects)
{
    QSettings settings;
    if (suspects.isEmpty()) {
        settings.remove(kSuspectsKey);
        return;
    }
    QVariantList list;
    for (const Suspect& s : suspects)
        list.append(s.toMap());
    settings.setValue(kSuspectsKey, list);
}

bool sameSuspect(const Suspect& a, const Suspect& b)
{
    // With both hashes present the module name no longer counts: two builds of Synth.vst3 with
    // different hashes are separate suspects. A suspect charged by module alone has no hash, so it
    // is matched by name.
    if (!a.hash.isEmpty() && !b.hash.isEmpty())
        return a.hash == b.hash;
    return a.module.compare(b.module, Qt::CaseInsensitive) == 0;
}

void addSuspect(const Suspect& suspect)
{
    QList<Suspect> list = loadSuspects();
    // Removing equal entries before the prepend lets a repeated fault move to the front with its
    // new details instead of taking a second place.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Suspect& s) { return sameSuspect(s, suspect); }),
               list.end());
    list.prepend(suspect);
    // The newest entry is first, so trimming from the end drops the oldest additions.
    while (list.size() > 8)
        list.removeLast();
    saveSuspects(list);
}

Suspect notePreviousSession(const blackbox::Record& record, const QString& kind, qint64 endMs)
{
    const Suspect suspect = crash::suspectFromRecord(record, kind, endMs);
    // An empty module is the sign that no plug-in could be charged.
    if (!suspect.module.isEmpty()) {
        addSuspect(suspect);
        blackbox::note("crash guard: previous session %s", crash::describePluginFault(suspect).toUtf8().constData());
    }
    return suspect;
}

} // namespace CrashGuard

namespace crash {

QString describePluginFault(const CrashGuard::Suspect& suspect)
{
    const QString& name = suspect.name;
    const QString& op = suspect.operation;
    // A "caught" fault names the plug-in as what crashed; the other kinds describe the program
    // closing or hanging. suspectFromRecord never produces "caught".
    if (suspect.kind == QLatin1String("caught")) {
        if (op == QLatin1String("load"))
            return QStringLiteral("%1 crashed while it was loading").arg(name);
        if (op == QLatin1String("window"))
            return QStringLiteral("%1 crashed while opening its window").arg(name);
        if (op == QLatin1String("sound"))
            return QStringLiteral("%1 crashed while restoring its saved sound").arg(name);
        return QStringLiteral("%1 crashed while making sound").arg(name);
    }
    const QString verb = suspect.kind == QLatin1String("hang") ? QStringLiteral("stopped responding")
                                                               : QStringLiteral("closed unexpectedly");
    if (op == QLatin1String("load"))
        return QStringLiteral("Morvellan %1 while %2 was loading").arg(verb, name);
    if (op == QLatin1String("sound"))
        return QStringLiteral("Morvellan %1 while %2 was restoring its saved sound").arg(verb, name);
    if (op == QLatin1String("window"))
        return QStringLiteral("Morvellan %1 while %2 was opening its window").arg(verb, name);
    if (op == QLatin1String("stuck"))
        return QStringLiteral("Morvellan stopped responding inside the plugin %1").arg(name);
    // Reached by "audio", which suspectFromRecord sets when only the faulting module is known, and
    // by operations not listed above.
    return QStringLiteral("Morvellan crashed inside the plugin %1").arg(name);
}

namespace {

bool isPluginModule(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* ext : { ".vst3", ".clap", ".component", ".mvp" })
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    return false;
}

QString baseName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "Synth.v2.vst3" gives "Synth.v2". A name whose only dot comes
    // first is kept whole.
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

CrashGuard::Suspect suspectFromRecord(const blackbox::Record& record, const QString& kind, qint64 endMs)
{
    CrashGuard::Suspect out;
    if (kind != QLatin1String("crash") && kind != QLatin1String("hang") && kind != QLatin1String("exit"))
        return out;

    std::vector<const blackbox::NoteSlot*> notes;
    // Only GUI thread notes count, so a scope opened on another thread is never charged.
    for (const blackbox::NoteSlot& slot : record.notes)
        if (slot.timeMs > 0 && slot.thread == record.uiThread)
            notes.push_back(&slot);
    // Openings and closings must be replayed in sequence order, or a closed scope could seem open.
    std::sort(notes.begin(), notes.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });

    struct Scope
    {
        int32_t sequence = 0;
        QString phase, format, hash, shown, name;
    };
    std::map<uint32_t, Scope> open;
    for (const blackbox::NoteSlot* slot : notes) {
        // The length is bounded because the text may fill its array without a terminator.
        const QString text = QString::fromUtf8(slot->text, int(strnlen(slot->text, sizeof slot->text)));
        if (text.startsWith(QLatin1String("plugin> "))) {
            // For example, "plugin> 7 load vst3 ab12 My Synth.vst3 | My Synth" gives id 7, phase
            // "load", format "vst3", hash "ab12", shown "My Synth.vst3" and name "My Synth".
            const QString rest = text.mid(8);
            const int bar = rest.indexOf(QLatin1String(" | "));
            const QStringList parts = (bar < 0 ? rest : rest.left(bar)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Id, phase, format, hash and at least one word of the shown name are required; a
            // shorter note is ignored.
            if (parts.size() < 5)
                continue;
            Scope& scope = open[parts[0].toUInt()];
            scope.sequence = slot->sequence;
            scope.phase = parts[1];
            scope.format = parts[2];
            scope.hash = parts[3];
            scope.shown = parts.mid(4).join(QLatin1Char(' '));
            scope.name = bar < 0 ? QString() : rest.mid(bar + 3).trimmed();
        } else if (text.startsWith(QLatin1String("plugin< "))) {
            open.erase(text.mid(8).trimmed().toUInt());
        }
    }
    const Scope* innermost = nullptr;
    // The map is ordered by id, so the latest opening is found by comparing sequences.
    for (const auto& [id, scope] : open)
        if (!innermost || scope.sequence > innermost->sequence)
            innermost = &scope;

    const QString module = QString::fromLocal8Bit(record.module, int(strnlen(record.module, sizeof record.module)));
    const bool pluginModule = isPluginModule(module);
    out.kind = kind;
    out.time = endMs;
    // An open scope is charged even when the fault lies in a module that is not a plug-in, such as
    // a system library. If the module is a different plug-in, that one is charged instead: with
    // A.vst3 open and a fault in B.clap, B.clap is taken.
    if (innermost && (!pluginModule || module.compare(innermost->shown, Qt::CaseInsensitive) == 0)) {
        out.hash = innermost->hash;
        out.module = innermost->shown;
        out.name = !innermost->name.isEmpty() ? innermost->name : baseName(QFileInfo(innermost->shown).fileName());
        out.format = innermost->format;
        out.operation = innermost->phase;
    } else if (pluginModule) {
        out.module = module;
        out.name = baseName(module);
        out.format = pluginFormat(module, QString(), QString());
        // No phase is known here, so the operation is picked to select the matching sentence in
        // describePluginFault.
        out.operation = kind == QLatin1String("hang") ? QStringLiteral("stuck") : QStringLiteral("audio");
    } else {
        // A fresh object is returned because out already holds a kind and time.
        return CrashGuard::Suspect();
    }
    return out;
}

} // namespace crash
