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

// An Error reading "<context>: <errno text>".
Error systemError(const std::string& context, int error);

}  // namespace klt
