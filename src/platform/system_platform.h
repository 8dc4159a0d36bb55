#pragma once

#include <memory>

#include "platform/platform.h"

/// The Platform of the system the program is built for (PosixPlatform or WindowsPlatform).
/// Made first in a run: it sets the process up (signals, standard descriptors).
std::unique_ptr<Platform> NewSystemPlatform();
