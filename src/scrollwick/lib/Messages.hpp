#pragma once

#include <string>

#include "openai/chatgpt/types/Message.hpp"
#include "openai/chatgpt/types/Timestamped.hpp"

namespace scrollwick::lib {

// The long fixed texts of the program: the long help, the index note's header and footer,
// the conversation note's footer and the end-of-run report on message types that no
// renderer handles.
class Messages {
public:
    Messages() = delete;

    // The long help text (defined with the command line, in MessagesHelp.cpp).
    static std::string help();

    // The last line of every conversation note, without a line break.
    static std::string markdownFooter();
    // The index note's front matter, title, paragraph and generation line, ending with a
    // line break.
    static std::string indexHeader(openai::chatgpt::types::Instant generatedAt);
    // The index note's last line, without a line break.
    static std::string indexFooter();
    // The header of the report on unhandled message types, in console markup.
    static std::string unhandledMessageTypes();
    // The report's six-line block for one message that no renderer handles.
    static std::string unexpectedMessageType_console(const openai::chatgpt::types::Message& message);
};

}  // namespace scrollwick::lib
