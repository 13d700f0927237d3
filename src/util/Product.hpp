#pragma once

#include <string_view>

namespace util::product {

// The product's identity, as it appears in texts, notes and reports.
inline constexpr std::string_view DISPLAY_NAME = "Scrollwick";
inline constexpr std::string_view COMMAND_NAME = "scrollwick";

inline constexpr std::string_view PRODUCT_URL = "https://www.example.org/scrollwick";
inline constexpr std::string_view FAQ_URL = "https://www.example.org/scrollwick#faqs";
inline constexpr std::string_view ISSUE_URL = "https://www.example.org/scrollwick#how-do-i-report-an-issue";
inline constexpr std::string_view PRIVACY_URL = "https://www.example.org/scrollwick/privacy-policy";
inline constexpr std::string_view SUPPORT_EMAIL = "support@example.org";

// The chat service's conversation page, up to and including "/c/".
inline constexpr std::string_view CONVERSATION_URL_PREFIX = "https://chatgpt.com/c/";

}  // namespace util::product
