/*
 * Builds the long help text: up to two version lines from CmdAll::VersionProvider, then a fixed
 * template with the product's names and address filled in. The console markup in the template
 * stays in the result as it is.
 */
#include "scrollwick/lib/CmdAll.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "util/Product.hpp"

#include <fmt/format.h>

#include <exception>

namespace scrollwick::lib {

namespace {

// The five {} are filled by position from the arguments in help(): display name twice, command
// name, display name, address. Adding or moving one means changing that call too, and a literal
// brace has to be doubled for fmt. The leading line break leaves a blank line after the version
// lines.
constexpr std::string_view HELP_FORMAT =
    "\n"
    "{} is a simple tool that converts ChatGPT conversation export\n"
    "files into local Markdown (text) files.  This is useful for a few\n"
    "reasons:\n"
    "\n"
    "    - Local files can be easily searched.  ChatGPT does not provide\n"
    "      a search option.\n"
    "    - Markdown files are just text, so you have no software\n"
    "      \"lock-in.\" If OpenAI shuts down ChatGPT for any reason, you\n"
    "      won't lose your conversations.\n"
    "    - For folks who use \"second brain\" applications (like Obsidian,\n"
    "      which I use), it's useful to link to conversations from other\n"
    "      documents and notes.\n"
    "    - You can organize your converted conversations into whatever\n"
    "      directory structure makes sense to you, rather than simply a\n"
    "      big list to scroll through.  When you run Scrollwick again, it\n"
    "      will find previously exported conversations and update them in\n"
    "      place, wherever you moved them (within the target directory).\n"
    "    - Past conversations can be useful.  It's nice to have a backup!\n"
    "    - Your past conversations are YOUR data.  Why not have control\n"
    "      of them?\n"
    "\n"
    "@|bold {} has one \"subcommand\":|@\n"
    "\n"
    "    - @|bold,green keep|@ converts your exported ChatGPT conversations into local\n"
    "      Markdown files.\n"
    "\n"
    "For more details about this subcommand, type:\n"
    "    @|bold {} keep --help|@\n"
    "\n"
    "And for more about {}, please visit\n"
    "@|bold {}|@\n"
    "\n";

}  // namespace

std::string Messages::help() {
    std::string text;
    try {
        std::vector<std::string> version = CmdAll::VersionProvider().getVersion();
        // Takes the first two lines at most: three lines give two, one gives one, none gives none.
        for (std::size_t i = 0; i < 2 && i < version.size(); ++i) text += version[i] + "\n";
    } catch (const std::exception&) {
        // Help without the version lines is still help.
    }
    using namespace util::product;
    text += fmt::format(HELP_FORMAT, DISPLAY_NAME, DISPLAY_NAME, COMMAND_NAME, DISPLAY_NAME, PRODUCT_URL);
    return text;
}

}  // namespace scrollwick::lib
