#pragma once

#include <stdexcept>
#include <string>

namespace klt {

// Base of every error of ours; what() is the complete German message.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The German text of an errno value ("Datei oder Verzeichnis nicht gefunden").
std::string errnoText(int error);

// An Error of the operating system; keeps its errno value for callers that
// show the cause alone.
class SystemError : public Error {
public:
    SystemError(const std::string& message, int code) : Error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A SystemError reading "<context>: <errno text>".
SystemError systemError(const std::string& context, int error);

}  // namespace klt
