#pragma once

// What the Ready to Open tests share: plug-in files in a temporary folder,
// the ready-copy registry and the machine's memory answered from the test,
// and a clean process state for the ready-copy records.

#include "SettingsFixtures.h"

#include "plugins/readycopy/ReadyCopyPlan.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "ui/settings/ReadyList.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>

namespace settingstest {

class ReadyTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        qputenv("MORVELLAN_PLUGIN_FOLDERS", folder.path().toUtf8());
        qunsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
        readycopy::resetProcessStateForTests();
        readycopy::requestedThisSession().clear();
        readypage::forgetMemoryBudget();
        auto& s = readypage::services();
        s.copyState = [this](const QString& path) { return copies.value(path, 0); };
        s.copyElapsedMs = [this](const QString& path) { return elapsed.value(path, -1); };
        s.availableMemory = [this] { return available; };
        s.totalMemory = [this] { return total; };
        s.moduleInUse = [](const QString&) { return false; };
        s.dropCopy = [this](const QString& path) { dropped << path; };
        s.releaseAll = [this] { ++releases; };
        s.startCopies = [this] { ++starts; return false; };
    }

    void TearDown() override
    {
        readypage::restoreServices();
        readypage::forgetMemoryBudget();
        qunsetenv("MORVELLAN_PLUGIN_FOLDERS");
        qunsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
        SettingsTest::TearDown();
    }

    /** Creates folder/relative (a bundle is a folder) and returns its path. */
    QString plugin(const QString& relative)
    {
        const QString path = folder.path() + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        return path;
    }

    static void setList(const char* key, const QStringList& paths) { QSettings().setValue(QLatin1String(key), paths); }
    static void setMap(const char* key, const QVariantMap& map) { QSettings().setValue(QLatin1String(key), map); }
    static QStringList list(const char* key) { return QSettings().value(QLatin1String(key)).toStringList(); }

    /** A passed safety test, so the plug-in is no longer being checked. */
    static void passed(const QString& path) { readycopy::recordSafetyVerdict(path, true, QString()); }

    QTemporaryDir folder;
    QHash<QString, int> copies;
    QHash<QString, std::int64_t> elapsed;
    std::uint64_t available = 64ull << 30;
    std::uint64_t total = 64ull << 30;
    QStringList dropped;
    int releases = 0;
    int starts = 0;
};

} // namespace settingstest
