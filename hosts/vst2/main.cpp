// MorvellanPluginHostVST2_x64 / _x86: runs VST2 plug-ins outside the main program.

#include "hosts/vst2/Vst2HostProgram.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return morvellan::vst2host::hostMain(args);
}
