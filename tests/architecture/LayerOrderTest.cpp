// Every include between top-level folders follows the layer order of the root
// CMakeLists.txt: a folder includes only the folders before it. The rooms of
// ui/ follow their own order the same way.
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

// Folders in order; folders of one group (written "a,b,c") stand side by side
// and may include each other.
struct Order
{
    // Names are project-relative, with forward slashes and no slash at the end, because folderOf
    // appends one. A folder and one nested in it, such as app and app/core, can both be listed.
    std::vector<std::string> folders;
    // Runs parallel to folders, so both must grow together. Folders of one group hold the same
    // number; only the comparison of two numbers matters, not their size.
    std::vector<int> level; // per folder
};

// Whitespace separates the groups and commas the members of a group. "ui/theme,ui/kit ui/shared"
// gives the folders ui/theme, ui/kit, ui/shared with the levels 0, 0, 1. An empty list gives an
// empty order.
Order splitOrder(const std::string& list)
{
    Order order;
    std::stringstream in(list);
    std::string item;
    int level = 0;
    while (in >> item) {
        std::stringstream group(item);
        std::string folder;
        // A leading or doubled comma yields an empty name, which is dropped; kept, it would turn
        // into the prefix "/" in folderOf.
        while (std::getline(group, folder, ','))
            if (!folder.empty()) {
                order.folders.push_back(folder);
                order.level.push_back(level);
            }
        // Raised after a whole group, not after a folder, which is what puts the members of a
        // group on one level.
        ++level;
    }
    return order;
}

// The level is the position in the list, so no two folders share one and any include of a later
// folder counts as upward.
Order singletons(const std::vector<std::string>& folders)
{
    Order order;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        order.folders.push_back(folders[i]);
        order.level.push_back(int(i));
    }
    return order;
}

// The folder a project-relative path belongs to: the longest listed folder that
// holds it, or -1 when it is in none ("clap/clap.h", a file beside the includer).
int folderOf(const Order& order, const std::string& path)
{
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < order.folders.size(); ++i) {
        // The slash keeps "app" from claiming a path such as "apple/x.h".
        const std::string prefix = order.folders[i] + "/";
        // The longest prefix wins wherever it stands in the list: "app/core/Keys.h" matches both
        // "app/" and "app/core/", and the nine characters of the second beat the four of the
        // first.
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() > bestLength) {
            best = int(i);
            bestLength = prefix.size();
        }
    }
    return best;
}

// Compares the last extension with its dot, and case counts. A name without an extension gives an
// empty string and is no source.
bool isSource(const fs::path& p)
{
    static const std::vector<std::string> kinds { ".h", ".hpp", ".c", ".cc", ".cpp", ".mm" };
    return std::find(kinds.begin(), kinds.end(), p.extension().string()) != kinds.end();
}

// "file:line: includes "x" (folder B comes after folder A)" for every include
// that reaches a folder of a later level.
std::vector<std::string> upwardIncludes(const fs::path& root, const Order& order)
{
    // The anchor at the line start rules out includes behind "//", and the quotes rule out angle
    // brackets. The backslash before the last quote is needed: a bracket directly followed by a
    // quote would end the raw string there.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> found;
    for (std::size_t i = 0; i < order.folders.size(); ++i) {
        const std::string& layer = order.folders[i];
        const fs::path folder = root / layer;
        // A listed folder may be absent, as "platform" is in the planted tree below; the directory
        // iterator would throw on it.
        if (!fs::is_directory(folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || !isSource(entry.path()))
                continue;
            // The generic form has forward slashes on any platform, as the prefixes in folderOf
            // need.
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            if (folderOf(order, relative) != int(i))
                continue; // belongs to a nested folder, checked there
            std::ifstream file(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(file, line)) {
                // Counted before the match is tried, so blank and other lines count too and the
                // first line is 1.
                ++number;
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                // The include path is judged as written, not resolved on disk, so the included
                // file need not exist.
                const int target = folderOf(order, m[1].str());
                // A strict comparison lets a folder include itself and its neighbours on the same
                // level; a target of -1 lies outside the order and passes.
                if (target >= 0 && order.level[std::size_t(target)] > order.level[i])
                    found.push_back(relative + ":" + std::to_string(number) + ": includes \"" + m[1].str() + "\" ("
                                    + order.folders[std::size_t(target)] + " comes after " + layer + ")");
            }
        }
    }
    return found;
}

// For a strict order without groups: list position alone decides.
std::vector<std::string> upwardIncludes(const fs::path& root, const std::vector<std::string>& layers)
{
    return upwardIncludes(root, singletons(layers));
}

// Keeps the names and drops the levels, so folders joined by commas come out as separate entries
// in written order.
std::vector<std::string> splitLayers(const std::string& list)
{
    return splitOrder(list).folders;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The folders are created first because a file stream does not create them. The temporary stream
// closes at the end of the statement, so the text is on disk before a check reads it.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Searches nested folders too and stops at the first source. The path must be a directory, or the
// iterator throws.
bool holdsSource(const fs::path& folder)
{
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && isSource(f.path()))
            return true;
    return false;
}

} // namespace

TEST(LayerOrder, NoSourceFileIncludesALaterFolder)
{
    const std::vector<std::string> layers = splitLayers(MORVELLAN_LAYERS);
    // With an empty or cut list the walk would find nothing and the test would pass without
    // checking.
    ASSERT_GE(layers.size(), 5u);
    const std::vector<std::string> found = upwardIncludes(MORVELLAN_SOURCE_DIR, layers);
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(LayerOrder, EveryTopLevelSourceFolderHasItsPlaceInTheOrder)
{
    const std::vector<std::string> layers = splitLayers(MORVELLAN_LAYERS);
    // Folders outside the program's layers: tests, benchmarks, fuzzers, build files.
    const std::vector<std::string> outside { "tests", "bench", "fuzz", "cmake", "scripts" };
    // Reads just the direct children, so a folder needs its own bare name in the list; an entry
    // such as app/core does not stand in for app.
    for (const auto& entry : fs::directory_iterator(MORVELLAN_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        // The search from position 0 matches a name that begins with "build", such as
        // "build-debug", but not "rebuild". The test for an empty name must come before name[0].
        if (!entry.is_directory() || name.empty() || name[0] == '.' || name.rfind("build", 0) == 0
            || std::find(outside.begin(), outside.end(), name) != outside.end())
            continue;
        if (holdsSource(entry.path()))
            EXPECT_NE(std::find(layers.begin(), layers.end(), name), layers.end())
                << name << "/ holds sources but is not in the layer order";
    }
}

TEST(LayerOrder, ACheckOfAPlantedTreeNamesFileAndLineOfEachUpwardInclude)
{
    const fs::path root = fs::path(testsupport::sandboxDir()) / "tree";
    // app/core and app stand apart with ui between them, so the result depends on the
    // longest-prefix rule.
    const std::vector<std::string> layers { "platform", "model", "app/core", "ui", "app" };
    writeFile(root / "model/Record.h", "#pragma once\n#include \"platform/Clock.h\"\n#include <QString>\n");
    writeFile(root / "model/Record.cpp", "#include \"model/Record.h\"\n\n  #  include \"ui/View.h\"\n");
    // The first include goes from level 2 to level 4 and is reported. The other two match no
    // listed folder.
    writeFile(root / "app/core/Keys.h", "#include \"app/Main.h\"\n#include \"clap/clap.h\"\n#include \"Local.h\"\n");
    writeFile(root / "app/Main.cpp", "#include \"app/core/Keys.h\"\n#include \"ui/View.h\"\n");
    // The second line would be an upward include from level 3 to 4 if comment text were matched.
    writeFile(root / "ui/View.h", "#include \"app/core/Keys.h\"\n// #include \"app/Main.h\" is only text\n");

    std::vector<std::string> found = upwardIncludes(root, layers);
    // Directory iteration has no fixed order, so the findings are sorted before they are compared.
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected {
        "app/core/Keys.h:1: includes \"app/Main.h\" (app comes after app/core)",
        "model/Record.cpp:3: includes \"ui/View.h\" (ui comes after model)",
    };
    EXPECT_EQ(found, expected) << joined(found);
}

TEST(UiRoomOrder, NoViewIncludesARoomAfterIt)
{
    const Order rooms = splitOrder(MORVELLAN_UI_ROOMS);
    ASSERT_GE(rooms.folders.size(), 4u);
    // Passes the Order itself, not a list of names, so that grouped rooms keep their common level.
    const std::vector<std::string> found = upwardIncludes(MORVELLAN_SOURCE_DIR, rooms);
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(UiRoomOrder, EveryFolderOfTheInterfaceHasItsRoom)
{
    const Order rooms = splitOrder(MORVELLAN_UI_ROOMS);
    for (const auto& entry : fs::directory_iterator(fs::path(MORVELLAN_SOURCE_DIR) / "ui")) {
        if (entry.is_regular_file()) {
            EXPECT_FALSE(isSource(entry.path())) << entry.path().filename().string() << " stands in ui/ outside a room";
            continue;
        }
        // Rooms are listed with their "ui/" prefix, so the bare folder name has to be completed
        // before the lookup.
        const std::string name = "ui/" + entry.path().filename().string();
        if (holdsSource(entry.path()))
            EXPECT_NE(std::find(rooms.folders.begin(), rooms.folders.end(), name), rooms.folders.end())
                << name << "/ holds sources but has no room in the order";
    }
}

TEST(UiRoomOrder, RoomsSideBySideIncludeEachOtherAndALaterRoomIsNamed)
{
    const fs::path root = fs::path(testsupport::sandboxDir()) / "rooms";
    // Levels: ui/theme and ui/kit 0, ui/shared and ui/kit/cards 1, ui/timeline and ui/roll 2,
    // ui/window 3.
    const Order rooms = splitOrder("ui/theme,ui/kit ui/shared,ui/kit/cards ui/timeline,ui/roll ui/window");
    writeFile(root / "ui/theme/Palette.h", "#include \"ui/kit/Button.h\"\n");
    // The cards folder lies inside ui/kit but has its own later room, so its include goes from
    // level 0 to 1 and is reported.
    writeFile(root / "ui/kit/Button.h", "#include \"ui/theme/Palette.h\"\n#include \"ui/kit/cards/Card.h\"\n");
    // Going back to the enclosing ui/kit is allowed, from 1 to 0; ui/roll on level 2 is not.
    writeFile(root / "ui/kit/cards/Card.h", "#include \"ui/kit/Button.h\"\n#include \"ui/roll/Roll.h\"\n");
    writeFile(root / "ui/timeline/View.cpp", "#include \"ui/roll/Roll.h\"\n#include \"ui/window/Window.h\"\n");
    writeFile(root / "ui/roll/Roll.h", "#include \"ui/timeline/View.h\"\n#include \"ui/shared/Undo.h\"\n");
    // "model/Clip.h" belongs to no room and is ignored here.
    writeFile(root / "ui/window/Window.h", "#include \"ui/roll/Roll.h\"\n#include \"model/Clip.h\"\n");

    std::vector<std::string> found = upwardIncludes(root, rooms);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected {
        "ui/kit/Button.h:2: includes \"ui/kit/cards/Card.h\" (ui/kit/cards comes after ui/kit)",
        "ui/kit/cards/Card.h:2: includes \"ui/roll/Roll.h\" (ui/roll comes after ui/kit/cards)",
        "ui/timeline/View.cpp:2: includes \"ui/window/Window.h\" (ui/window comes after ui/timeline)",
    };
    EXPECT_EQ(found, expected) << joined(found);
}
