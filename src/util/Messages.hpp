#pragma once

#include "util/Product.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The console texts of the fatal error reporter, with console markup not yet rendered.
class Messages {
public:
    Messages() = delete;

    // After a written report: where it is, and a request to send it.
    static std::string oops(std::optional<std::string_view> activity,
                            const std::filesystem::path& reportFile) {
        std::string text = "@|bold,red ";
        if (activity) {
            text += "I encountered an error while I was ";
            text += *activity;
            text += ".  I saved a detailed error report in\n";
        } else {
            text += "I encountered an error and saved a detailed error report in\n";
        }
        text += std::filesystem::absolute(reportFile).string();
        text += ".\n|@";
        text += closing();
        return text;
    }

    // When no report could be written: the whole report below the request.
    static std::string oops2(std::optional<std::string_view> activity, std::string_view report) {
        std::string text = oops2Preamble(activity);
        text += report;
        text += "\n";
        return text;
    }

    // oops2 up to the report itself, so that the report can be shown without reading
    // anything in it as markup.
    static std::string oops2Preamble(std::optional<std::string_view> activity) {
        std::string text = "@|bold,red ";
        if (activity) {
            text += "I encountered an error while I was ";
            text += *activity;
            text += ".  A detailed error report can be found below.\n";
        } else {
            text += "I encountered an error.  A detailed error report can be found below.\n";
        }
        text += "|@";
        text += closing();
        text += "---\n[error report]\n";
        return text;
    }

private:
    static std::string closing() {
        std::string text = "\n";
        text += "If you are running the latest version of ";
        text += product::DISPLAY_NAME;
        text += ", please consider sending a\n";
        text += "copy of this report to ";
        text += product::SUPPORT_EMAIL;
        text += " and we will\n";
        text +=
            "do our best to correct the issue.  You can paste the error report into\n"
            "the body of the message or simply attach it.  The report should not\n"
            "contain any of your sensitive information or data, and we invite you to\n"
            "review the report before sending it.\n"
            "\n";
        text += "You can view our privacy policy at ";
        text += product::PRIVACY_URL;
        text += ".\n\n";
        text += "@|bold,green Thank you for helping to make ";
        text += product::DISPLAY_NAME;
        text += " better!|@\n\n";
        return text;
    }
};

}  // namespace util
