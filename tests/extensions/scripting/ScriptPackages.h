#pragma once

// Fixtures of the script host tests: files written into a temporary tree, a
// package around a main script, and what a chunk run in an extension prints.

#include "extensions/scripting/SkinScriptHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace scripttest {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

/** A valid, enabled package providing scripts in `folder`; its
    scripts/main.lua holds `main` (none is written when `main` is null). */
inline Packages::Package scriptPackage(const QString& folder, const QString& id, const QByteArray& main,
                                       const QStringList& permissions = {})
{
    Packages::Package p;
    p.id = id;
    p.name = id;
    p.folder = folder;
    p.valid = p.compatible = p.enabled = true;
    p.provides = p.payloads = { QStringLiteral("scripts") };
    p.permissions = permissions;
    if (!main.isNull())
        writeFile(p.folder + QStringLiteral("/scripts/main.lua"), main);
    return p;
}

/** Runs `print(tostring(<expr>))` in the extension; the printed text, or the failure. */
inline QString eval(Scripts::Host& host, const QString& id, const QString& expr)
{
    const int before = int(host.consoleEntries().size());
    const Scripts::LoadResult r
        = host.runChunk(id, QStringLiteral("print(tostring(%1))").arg(expr).toUtf8(), QByteArrayLiteral("=test"));
    if (!r.ok)
        return QStringLiteral("error: ") + r.message.section(QLatin1Char('\n'), 0, 0);
    const QList<Scripts::ConsoleEntry> entries = host.consoleEntries();
    return entries.size() > before ? entries.last().text : QStringLiteral("<nothing printed>");
}

/** The error text of running `code` (first line, without the traceback). */
inline QString failure(Scripts::Host& host, const QString& id, const QString& code)
{
    const Scripts::LoadResult r = host.runChunk(id, code.toUtf8(), QByteArrayLiteral("=test"));
    return r.ok ? QStringLiteral("<no error>") : r.message.section(QLatin1Char('\n'), 0, 0);
}

} // namespace scripttest
