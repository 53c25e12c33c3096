// The error classes every layer raises. Each carries a fixed message text; callers catch the base class.
#pragma once

#include <stdexcept>
#include <string>

namespace markplate {

// A general error: the base of every error the system raises on purpose.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A file or stream could not be read, written, moved or closed.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A stream was used in a way it does not support.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A stream could not be set up.
class EStreamCreate : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A silent abort: ends an operation without a message. A worker's abort is handed back as an abort.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};

} // namespace markplate
