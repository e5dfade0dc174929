#pragma once
// The error types every folder raises. Each carries a fixed message and reports its own
// class name, which the entry points log and show ("class - message").

#include <stdexcept>
#include <string>

namespace lumbrava {

// Base of the system's exception family.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message) : std::runtime_error(message) {}
    virtual const char *className() const noexcept { return "Error"; }
};

// A caller passed a value the operation refuses (bad size, non-finite number, ...).
class ArgumentError : public Error {
public:
    using Error::Error;
    const char *className() const noexcept override { return "ArgumentError"; }
};

// A call into the editor failed; the message is the editor's own text.
class HostError : public Error {
public:
    using Error::Error;
    const char *className() const noexcept override { return "HostError"; }
};

// Text that should have been a number was not.
class ConvertError : public Error {
public:
    using Error::Error;
    const char *className() const noexcept override { return "ConvertError"; }
};

// A file or folder could not be read or written.
class FileError : public Error {
public:
    using Error::Error;
    const char *className() const noexcept override { return "FileError"; }
};

// A state the code rules out was reached: a fault of this program, never of its input.
class InternalError : public Error {
public:
    using Error::Error;
    const char *className() const noexcept override { return "InternalError"; }
};

} // namespace lumbrava
