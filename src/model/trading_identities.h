#pragma once

#include <string_view>

// The two fixed trading relationships. The receiving URLs are placeholders from the
// documentation address ranges; a site replaces them with its real endpoints.
inline constexpr std::string_view TEST_SERVER_AS2_ID = "TOVAKAS2TEST";
inline constexpr std::string_view PARTNER_AS2_ID = "08925485US00";
inline constexpr std::string_view TEST_SERVER_URL = "http://192.0.2.10:4080/";
inline constexpr std::string_view PARTNER_URL = "http://198.51.100.20:4080/";
/// What the files hold in the place of Rar-Arar's certificate file while it is not named.
inline constexpr std::string_view kPartnerCertFilePlaceholder = "PutRarararCertNameHere";
