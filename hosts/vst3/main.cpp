// MorvellanPluginHostVST3: runs VST3 plug-ins outside the main program.

#include "hosts/vst3/Vst3HostProgram.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return morvellan::vst3host::hostMain(args);
}
