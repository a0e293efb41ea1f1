#include "devtools/exttest/ExtensionTests.h"

#include <cstdio>

int runExtensionTests(const QStringList& arguments)
{
    if (!arguments.contains(QStringLiteral("--test-extension")))
        return -1;
    // The extension host is not part of this build: nothing can be tested.
    std::fprintf(stderr, "extension tests: no extension host in this build\n");
    std::fflush(stderr);
    return 2;
}
