#pragma once
// The old name of the stepped plug-in restore job.

#include "ui/mainwindow/plugins/PluginRestoreJob.h"

using PluginRestore = PluginRestoreJob;
