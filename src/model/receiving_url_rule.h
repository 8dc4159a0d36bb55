#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Why `url` cannot stand for a receiving URL of a trading relationship (the test server's or
/// the partner's), in plain words, or nothing when it can. The URL is one argument of an agent
/// command, written as given: an "http://" or "https://" URL (the scheme in any case) of
/// printable ASCII without blanks, "<" or ">", whose part after the scheme begins with a host
/// name or IP address as the answers have them (RefuseHostName), then optionally ":" and a port
/// as RefusePort has it, up to the end or a "/", "?" or "#".
std::optional<std::string> RefuseReceivingUrl(std::string_view url);
