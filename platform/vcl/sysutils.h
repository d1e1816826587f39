#pragma once
// The exception classes of the class library. Every error the library raises derives from
// Exception, so a handler that catches Exception sees all of them, with their message text.
#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception {
public:
    explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
    const std::string& Message() const { return FMessage; }
    void SetMessage(std::string Value) { FMessage = std::move(Value); }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// The silent exception: Application.HandleException shows nothing for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
};
[[noreturn]] void Abort();

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Raised where a condition the code relies on does not hold.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

class EOSError : public Exception {
public:
    EOSError(std::string Msg, int Code) : Exception(std::move(Msg)), ErrorCode(Code) {}
    int ErrorCode;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

class EComponentError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Whether the user's locale (LC_ALL, else LC_MESSAGES, else LANG) names a language written right
// to left: where the class library's controls put their scroll bars and buttons on the left.
bool SysLocaleMiddleEast();

// The text of an errno value, for the messages of file errors.
std::string SysErrorMessage(int ErrorCode);

} // namespace vcl
