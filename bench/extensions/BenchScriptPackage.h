#pragma once

// A valid, enabled package providing scripts in `folder`, its
// scripts/main.lua written with `main`, for the extension benches.

#include "extensions/scripting/SkinScriptHost.h"

#include <QDir>
#include <QFile>

namespace benchscript {

inline Packages::Package scriptPackage(const QString& folder, const QString& id, const QByteArray& main)
{
    Packages::Package p;
    p.id = id;
    p.name = p.id;
    p.folder = folder;
    p.valid = p.compatible = p.enabled = true;
    p.payloads = { QStringLiteral("scripts") };
    QDir().mkpath(p.folder + QStringLiteral("/scripts"));
    QFile f(p.folder + QStringLiteral("/scripts/main.lua"));
    if (f.open(QIODevice::WriteOnly))
        f.write(main);
    f.close();
    return p;
}

} // namespace benchscript
