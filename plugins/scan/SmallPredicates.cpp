#include "plugins/scan/SmallPredicates.h"

bool isOutOfProcessVst2Id(std::int32_t id)
{
    return id >= 100000 && id <= 199999;
}

bool hostsMatch(const QString& a, const QString& b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const QString www = QStringLiteral("www.");
    return (www + a).compare(b, Qt::CaseInsensitive) == 0 || (www + b).compare(a, Qt::CaseInsensitive) == 0;
}
