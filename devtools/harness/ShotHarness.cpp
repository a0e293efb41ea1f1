#include "devtools/harness/ShotHarness.h"

#include <QCoreApplication>

#include <cstdio>

void runShotHarness(MainWindow*, const QString&, const QString&, double)
{
    std::fprintf(stderr, "bench-scroll: not available in this build\n");
    QCoreApplication::exit(1);
}
