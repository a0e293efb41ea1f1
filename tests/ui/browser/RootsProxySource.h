#pragma once
// A plain item model under the file tree's roots: two drives, "a" and "b",
// with three rows each ("a0".."a2", "b0".."b2").

#include <QStandardItem>
#include <QStandardItemModel>

namespace rootstest {

inline void fillTwoDrives(QStandardItemModel& source)
{
    for (const char* name : { "a", "b" }) {
        auto* top = new QStandardItem(QString::fromLatin1(name));
        for (int i = 0; i < 3; ++i)
            top->appendRow(new QStandardItem(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i)));
        source.appendRow(top);
    }
}

} // namespace rootstest
