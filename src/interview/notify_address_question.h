#pragma once

#include <string>

#include "console/console.h"

/// Asks for the notification address: "http://" + IP address + ":" + port + "/", a URL as
/// typed + ":" + port + "/", or "mailto:" + an e-mail address.
void AskNotifyAddress(Console& console, std::string& notifyAddress);
