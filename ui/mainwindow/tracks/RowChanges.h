#pragma once
// The two changes a row slide runs between its pictures: each applies itself
// and answers how far the rows below the changed track moved.

class MainWindow;

namespace rowanim {

/** Opens or closes a folder track, or folds a track's take-lane group. */
struct FolderChange
{
    MainWindow* window = nullptr;
    int trackIndex = -1;
    bool collapsed = false;
    int operator()() const;
};

/** Shows or hides a track's automation lanes. */
struct LaneChange
{
    MainWindow* window = nullptr;
    int trackIndex = -1;
    bool visible = false;
    int operator()() const;
};

} // namespace rowanim
