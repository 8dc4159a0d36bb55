#pragma once

#include <string>

// What the URL loop prints, the same for the external, internal and notification questions;
// the expectations of their tests.

inline const std::string kExpectedUrlNotice =
    "\n" + std::string(62, '*') +
    "\n"
    "At this time no validation of a URL is done from this utility.\n"
    "Do not include IP port at this time. It will be appended.\n"
    "Example: http://as2.example.com or http://192.168.1.10\n"
    "Please validate before proceeding.\n" +
    std::string(62, '*') + "\n";

inline const std::string kExpectedNoUrl =
    "\n*** Input Error - No URL has been entered.                 ***\n";

// Follows the echoed URL and its closing quote.
inline const std::string kExpectedEchoEnd =
    "\"\n\n"
    "*** Please re-enter, if this is not the desired URL.       ***\n"
    "*** Enter nothing to retain this URL.                      ***\n";
