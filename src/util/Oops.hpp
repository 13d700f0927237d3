#pragma once

#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

class ReportableOptions;

// Ends the program after a failure that nothing else handles: writes an error report into
// the first usable report folder and tells the user where it is (status 4), or prints the
// whole report when no file can be written (status 5).
class Oops {
public:
    Oops() = delete;

    // The activity completes "Error occurred while ..." (for example "exporting your
    // chats"). The options are shown by their text form and nothing else of them.
    [[noreturn]] static void fatal(std::exception_ptr failure, const ReportableOptions* options = nullptr,
                                   std::optional<std::string_view> activity = std::nullopt);

    // The report folder, searched for on the first call that finds one and kept from then on.
    static std::optional<std::filesystem::path> oopsDir();
    // The base folder, or its "Error Reports" subfolder, created when missing; nothing when
    // something other than a folder is in the way or it cannot be created.
    static std::optional<std::filesystem::path> tryDir(const std::filesystem::path& base,
                                                       bool errorReportsSubfolder);
    // The first numbered report name of today at which nothing exists in the report
    // folder; throws IoError when there is no report folder.
    static std::filesystem::path outputFile();

    // The text of the report file for a failure raised at `now`.
    static std::string reportText(std::exception_ptr failure, const ReportableOptions* options,
                                  std::optional<std::string_view> activity, std::time_t now);

private:
    // The chosen report folder (a leading underscore before a capital is reserved in C++).
    static std::optional<std::filesystem::path> OOPSDIR_;
};

}  // namespace util
