#pragma once

// blackbox::PluginScope lives with the record; this header stays for its callers.

#include "services/crash/Blackbox.h"
