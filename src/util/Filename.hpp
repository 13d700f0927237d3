#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace util {

// File-name operations for notes: scrubbing titles into file-name stems, taking off an
// extension, and numbering a name that is taken.
class Filename {
public:
    Filename() = delete;

    // A file name split into base, optional number in parentheses and extension, as in
    // "Title (2).md": base "Title ", number 2, extension "md".
    class MaybeNumberedFilename {
    public:
        // Parses a name; throws util::Error "Filename parse failure: [name]" when the name
        // has a line break before its number or extension, and util::RangeError when its
        // number does not fit 32 bits.
        explicit MaybeNumberedFilename(std::string name);
        // Assembles the name: the base, then for a number of 0 or more a blank (unless the
        // base is empty or ends with one) and "(number)", then "." when hasDot, then ext.
        MaybeNumberedFilename(std::string base, std::int32_t idx, bool hasDot, std::string ext);

        // The same name with the number one higher.
        MaybeNumberedFilename next() const;

        const std::string& toString() const { return _name; }
        const std::string& name() const { return _name; }
        const std::string& base() const { return _base; }
        const std::string& ext() const { return _ext; }
        std::int32_t idx() const { return _idx; }
        bool hasDot() const { return _hasDot; }

    private:
        std::string _name;
        std::string _base;
        std::string _ext;
        std::int32_t _idx = 0;
        bool _hasDot = false;
    };

    // The stem of a note's file name for a title: ASCII letters, digits, "_", "=", "+" and
    // "-", single blanks between them, "and" for "&" and "-" for ":". Not trimmed.
    static std::string scrub(std::string_view title);

    // The name up to, not including, its last dot; a name without a dot, or with a line
    // break before its last dot, comes back whole.
    static std::string removeExtension(std::string_view name);

    // The path itself when nothing exists there, else the first free numbered variant of
    // its file name in the same folder. A path whose existence cannot be told counts as free.
    static std::filesystem::path deconflict(const std::filesystem::path& path);
    // The same with the given test of existence.
    static std::filesystem::path deconflict(const std::filesystem::path& path,
                                            const std::function<bool(const std::filesystem::path&)>& exists);
};

}  // namespace util
