#pragma once

#include "Platform/Error.h"

#include <map>
#include <string>
#include <variant>

// Our own writer of XML property lists, for the game host's Info.plist.
namespace klt::PropertyList {

using Value = std::variant<std::string, bool>;
// Written with its keys in byte order, as the platform's writer sorts them.
using Dictionary = std::map<std::string, Value>;

// A value that XML cannot carry (a control character other than tab and line
// breaks, U+FFFE, U+FFFF, bytes that are not UTF-8).
class Error : public klt::Error {
public:
    using klt::Error::Error;
};

// The XML property list of the dictionary: the platform writer's header,
// one tab per level, "&", "<" and ">" escaped (and a carriage return, so that
// it reads back as written). Throws Error.
std::string xml(const Dictionary& dictionary);

}  // namespace klt::PropertyList
