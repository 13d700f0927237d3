/*
 * Records the call stack while an Error is constructed, and turns the dynamic type of an exception
 * into readable text, where the short name is cut out of the full one.
 */
#include "util/Exceptions.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace util {

namespace {
constexpr int MAX_FRAMES = 64;
}

Error::Error(const std::string& message) : std::runtime_error(message) {
    void* frames[MAX_FRAMES];
    int count = ::backtrace(frames, MAX_FRAMES);
    // Skip this constructor's own frame.
    if (count > 1) _frames.assign(frames + 1, frames + count);
}

std::string fullTypeName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string shortTypeName(const std::exception& e) {
    std::string name = fullTypeName(e);
    // Template arguments may hold "::" too; cut only at the last one before any '<'.
    std::size_t end = name.find('<');
    // For "a::B<c::D>" the search starts at the "<" and finds the "::" at 1, which leaves
    // "B<c::D>".
    std::size_t cut = name.rfind("::", end == std::string::npos ? std::string::npos : end);
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

}  // namespace util
