// Every include between top-level folders follows the layer order of the root
// CMakeLists.txt: a folder includes only the folders before it.
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitLayers(const std::string& list)
{
    std::vector<std::string> layers;
    std::stringstream in(list);
    std::string item;
    while (in >> item)
        if (!item.empty())
            layers.push_back(item);
    return layers;
}

// The layer a project-relative path belongs to: the longest listed folder that
// holds it, or -1 when it is in none ("clap/clap.h", a file beside the includer).
int layerOf(const std::vector<std::string>& layers, const std::string& path)
{
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::string prefix = layers[i] + "/";
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() > bestLength) {
            best = int(i);
            bestLength = prefix.size();
        }
    }
    return best;
}

bool isSource(const fs::path& p)
{
    static const std::vector<std::string> kinds { ".h", ".hpp", ".c", ".cc", ".cpp", ".mm" };
    return std::find(kinds.begin(), kinds.end(), p.extension().string()) != kinds.end();
}

// "file:line: includes "x" (layer B comes after layer A)" for every upward include.
std::vector<std::string> upwardIncludes(const fs::path& root, const std::vector<std::string>& layers)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> found;
    for (const std::string& layer : layers) {
        const fs::path folder = root / layer;
        if (!fs::is_directory(folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || !isSource(entry.path()))
                continue;
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            const int own = layerOf(layers, relative);
            if (own < 0 || layers[std::size_t(own)] != layer)
                continue; // belongs to a nested layer, checked there
            std::ifstream file(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(file, line)) {
                ++number;
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                const int target = layerOf(layers, m[1].str());
                if (target > own)
                    found.push_back(relative + ":" + std::to_string(number) + ": includes \"" + m[1].str()
                                    + "\" (" + layers[std::size_t(target)] + " comes after " + layer + ")");
            }
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST(LayerOrder, NoSourceFileIncludesALaterFolder)
{
    const std::vector<std::string> layers = splitLayers(MORVELLAN_LAYERS);
    ASSERT_GE(layers.size(), 5u);
    const std::vector<std::string> found = upwardIncludes(MORVELLAN_SOURCE_DIR, layers);
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(LayerOrder, EveryTopLevelSourceFolderHasItsPlaceInTheOrder)
{
    const std::vector<std::string> layers = splitLayers(MORVELLAN_LAYERS);
    // Folders outside the program's layers: tests, benchmarks, fuzzers, build files.
    const std::vector<std::string> outside { "tests", "bench", "fuzz", "cmake", "scripts" };
    for (const auto& entry : fs::directory_iterator(MORVELLAN_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.empty() || name[0] == '.' || name.rfind("build", 0) == 0
            || std::find(outside.begin(), outside.end(), name) != outside.end())
            continue;
        bool hasSource = false;
        for (const auto& f : fs::recursive_directory_iterator(entry.path()))
            if (f.is_regular_file() && isSource(f.path())) {
                hasSource = true;
                break;
            }
        if (hasSource)
            EXPECT_NE(std::find(layers.begin(), layers.end(), name), layers.end())
                << name << "/ holds sources but is not in the layer order";
    }
}

TEST(LayerOrder, ACheckOfAPlantedTreeNamesFileAndLineOfEachUpwardInclude)
{
    const fs::path root = fs::path(testsupport::sandboxDir()) / "tree";
    const std::vector<std::string> layers { "platform", "model", "app/core", "ui", "app" };
    writeFile(root / "model/Record.h", "#pragma once\n#include \"platform/Clock.h\"\n#include <QString>\n");
    writeFile(root / "model/Record.cpp", "#include \"model/Record.h\"\n\n  #  include \"ui/View.h\"\n");
    writeFile(root / "app/core/Keys.h", "#include \"app/Main.h\"\n#include \"clap/clap.h\"\n#include \"Local.h\"\n");
    writeFile(root / "app/Main.cpp", "#include \"app/core/Keys.h\"\n#include \"ui/View.h\"\n");
    writeFile(root / "ui/View.h", "#include \"app/core/Keys.h\"\n// #include \"app/Main.h\" is only text\n");

    std::vector<std::string> found = upwardIncludes(root, layers);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected {
        "app/core/Keys.h:1: includes \"app/Main.h\" (app comes after app/core)",
        "model/Record.cpp:3: includes \"ui/View.h\" (ui comes after model)",
    };
    EXPECT_EQ(found, expected) << joined(found);
}
