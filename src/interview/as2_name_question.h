#pragma once

#include <string>

#include "console/console.h"

/// Asks for the operator's AS2 name until `as2Name` holds a name that RefuseAs2Name accepts. A
/// name longer than 32 bytes is kept only when the operator confirms it.
void AskAs2Name(Console& console, std::string& as2Name);
