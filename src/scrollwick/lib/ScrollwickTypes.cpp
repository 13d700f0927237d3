/*
 * Turns a recorded failure into text by throwing it again and catching it, and orders the lines of
 * the index note.
 */
#include "scrollwick/lib/ScrollwickTypes.hpp"

#include "util/Exceptions.hpp"
#include "util/Text.hpp"

namespace scrollwick::lib {

namespace {

template <typename Read>
std::string readException(const std::exception_ptr& error, Read read) {
    // Rethrowing a null pointer is undefined behavior, so that case is answered first.
    if (!error) return "null";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return read(e);
    } catch (...) {
        return "unknown";
    }
}

}  // namespace

std::string ScrollwickTypes::Error::exceptionKind() const {
    return readException(exception, [](const std::exception& e) { return util::shortTypeName(e); });
}

std::string ScrollwickTypes::Error::exceptionMessage() const {
    return readException(exception, [](const std::exception& e) { return std::string(e.what()); });
}

// A key counts only when the earlier ones tie: with equal times and titles, a/x.md and b/x.md also
// tie on file name, and the whole path gives -1.
int ScrollwickTypes::IndexEntry::compareTo(const IndexEntry& other) const {
    if (updated != other.updated) {
        // Two undated entries compare equal above, so at most one side is missing here.
        if (!updated) return -1;
        if (!other.updated) return 1;
        return *updated < *other.updated ? -1 : 1;
    }
    if (int c = util::text::compareUtf16(title, other.title)) return c;
    if (int c = util::text::compareUtf16(relativeVaultPath.filename().native(),
                                         other.relativeVaultPath.filename().native()))
        return c;
    // Bytes of the file-system text, unsigned, a prefix first.
    int c = relativeVaultPath.native().compare(other.relativeVaultPath.native());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace scrollwick::lib
