#pragma once

#include <string_view>

// The front matter keys of the notes: the note writer writes them, and later runs read them
// back to recognise their notes and the index.
namespace scrollwick::lib::keys {

inline constexpr std::string_view CONVERSATION_ID = "chatGPT_conversation_id";
inline constexpr std::string_view CONVERSATION_TITLE = "chatGPT_conversation_title";
inline constexpr std::string_view IS_ARCHIVED = "chatGPT_is_archived";
inline constexpr std::string_view CREATE_TIME = "chatGPT_create_time";
inline constexpr std::string_view UPDATE_TIME = "chatGPT_update_time";
inline constexpr std::string_view CONVERTED_TIME = "chatGPT_converted_time";
inline constexpr std::string_view FIRST_MESSAGE_TIME = "chatGPT_first_message_time";
inline constexpr std::string_view LAST_MESSAGE_TIME = "chatGPT_last_message_time";
inline constexpr std::string_view DATES = "chatGPT_dates";
inline constexpr std::string_view TAGS = "tags";
// The value of TAGS in every conversation note.
inline constexpr std::string_view CONVERSATION_TAG = "chatGPT_conversation";
// Marks the index note.
inline constexpr std::string_view CONVERSATION_INDEX = "chatGPT_conversation_index";

}  // namespace scrollwick::lib::keys
