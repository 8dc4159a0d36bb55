#pragma once

#include <string>

#include "console/console.h"

/// Asks for the external address (where trading partners reach the operator) until
/// `externalAddress` holds an address or host, ":", a port and "/".
void AskExternalAddress(Console& console, std::string& externalAddress);

/// Asks for the internal address (the machine that runs the agent), in the same form.
void AskInternalAddress(Console& console, std::string& internalAddress);
