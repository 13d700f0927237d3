#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace util {

// The base of every failure the program raises itself. It records the call stack at the
// point of construction so that an error report can show where the failure arose.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);

    // Return addresses of the call stack captured when the error was made, innermost first.
    const std::vector<void*>& stackFrames() const { return _frames; }

private:
    std::vector<void*> _frames;
};

// A failure of reading or writing: files, folders, the archive and its streams, and
// export or note text that cannot be read as what it claims to be.
class IoError : public Error {
public:
    using Error::Error;
};

// A value found where the program needs another kind of value.
class TypeError : public Error {
public:
    using Error::Error;
};

// A value outside the range that an operation accepts.
class RangeError : public Error {
public:
    using Error::Error;
};

// A required value is missing.
class MissingValueError : public Error {
public:
    using Error::Error;
};

// The kind of a failure without namespace, for example "IoError"; for exceptions that
// are not ours, the demangled name of their type without its namespace.
std::string shortTypeName(const std::exception& e);

// The demangled, fully qualified type name of an exception.
std::string fullTypeName(const std::exception& e);

}  // namespace util
