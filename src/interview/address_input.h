#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

// The parts that the external, internal and notification address questions share.

/// Prints `banner` and `prompt` until the answer's DecimalValue is 1 to `last_type`, printing
/// `error` after each refusal; returns that value.
int AskAddressType(Console& console, std::string_view banner, std::string_view prompt,
                   std::string_view error, int last_type);

/// Asks until the trimmed answer is a valid dotted-quad address; returns it as trimmed.
std::string AskIpAddress(Console& console, std::string_view prompt, std::string_view error);

/// Asks until the trimmed answer is a port number; returns it as trimmed.
std::string AskPort(Console& console, std::string_view prompt, std::string_view error);

enum class UrlScheme {
  kAsTyped,   // Stored as typed, scheme and all.
  kHostOnly,  // "http://" is dropped and any other scheme refused: "http://" is put in front
              // wherever the address is written.
};

struct UrlTexts {
  std::string_view prompt;
  std::string_view echo;  // Holds one "%s", where the URL goes.
};

/// Prints the URL notice, then asks until the operator has seen a URL echoed and confirmed it
/// with an empty line. `url` holds the URL, trimmed, on return.
void AskUrl(Console& console, const UrlTexts& texts, UrlScheme scheme, std::string& url);
