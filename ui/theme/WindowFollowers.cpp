#include "ui/theme/WindowFollowers.h"

namespace windowchrome {

Follower::Follower(QObject* parent)
    : QObject(parent)
{
}

// Frames follow the palette on their own on this platform; nothing to do yet.
bool Follower::eventFilter(QObject*, QEvent*)
{
    return false;
}

} // namespace windowchrome

namespace uisheet::detail {

Follower::Follower(QObject* parent)
    : QObject(parent)
{
}

bool Follower::eventFilter(QObject*, QEvent*)
{
    return false;
}

} // namespace uisheet::detail
