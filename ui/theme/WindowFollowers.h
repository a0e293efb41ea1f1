#pragma once

// Application-wide event filters of the UI kit. Neither consumes an event.

#include <QObject>

namespace windowchrome {

/** Keeps native window frames in step with the theme as top-level windows
    are shown, activated or deactivated and as the palette changes. */
class Follower : public QObject
{
public:
    explicit Follower(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace windowchrome

namespace uisheet::detail {

/** Follows message boxes and menus as they are shown or polished; a message
    box with the property `morvellanNoSheet` is left unchanged. */
class Follower : public QObject
{
public:
    explicit Follower(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace uisheet::detail
