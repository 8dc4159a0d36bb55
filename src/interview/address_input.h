#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

// The parts that the external, internal and notification address questions share.

/// Prints `banner` and `prompt` until the answer's DecimalValue is 1 to `last_type`, printing
/// `error` after each refusal; returns that value.
int AskAddressType(Console& console, std::string_view banner, std::string_view prompt,
                   std::string_view error, int last_type);

/// Asks until RefuseIpAddress accepts the trimmed answer, printing `error` after each refusal;
/// returns the answer.
std::string AskIpAddress(Console& console, std::string_view prompt, std::string_view error);

/// Asks until RefusePort accepts the trimmed answer, printing `error` after each refusal;
/// returns the answer.
std::string AskPort(Console& console, std::string_view prompt, std::string_view error);

enum class UrlScheme {
  kAsTyped,   // Stored as typed, scheme and all; held to RefuseNotifyUrl.
  kHostOnly,  // "http://" is dropped and any other scheme refused: "http://" is put in front
              // wherever the address is written. What is left is held to RefuseHostName.
};

struct UrlTexts {
  std::string_view prompt;
  std::string_view echo;  // Holds one "%s", where the URL goes.
};

/// Prints the URL notice, then asks until the operator has seen a URL echoed and confirmed it
/// with an empty line. A URL that its rule refuses is not echoed: the refusal is printed and
/// the URL stored before stays. `url` holds the URL, trimmed, on return.
void AskUrl(Console& console, const UrlTexts& texts, UrlScheme scheme, std::string& url);
