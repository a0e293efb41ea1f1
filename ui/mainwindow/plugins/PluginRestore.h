#pragma once
// The old name of the stepped plug-in restore job.

#include "ui/mainwindow/PluginRestoreJob.h"

using PluginRestore = PluginRestoreJob;
