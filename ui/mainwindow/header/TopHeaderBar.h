#pragma once
// The main window's top bar lives with the transport display in ui/topbar.
#include "ui/topbar/TopHeaderBar.h"
