#pragma once
// The by-ear comparison of two project versions lives with the versions views.
#include "ui/mainwindow/versions/ComparePanel.h"
