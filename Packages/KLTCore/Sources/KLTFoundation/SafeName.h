#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Checks that keep outside input from choosing paths on its own.
namespace klt::SafeName {

// One path component: letters, digits, ".", "_", "-", not starting with ".".
bool isComponent(std::string_view text);

// Throws "Ungültige <label> „<text>“ …" unless `text` is one safe component.
void requireComponent(std::string_view text, std::string_view label);

// A relative path without ".." (and not absolute); it cannot leave its folder.
bool isRelativePath(std::string_view text);

// Throws "Ungültiger Pfad „<text>“ …" unless `text` is a safe relative path.
void requireRelativePath(std::string_view text);

// The same checks for a field being decoded: the failure is a DecodingError at
// `key`, so that its message names where in the document it failed.
void requireDecodedComponent(std::string_view text, std::string_view key, std::string_view label);
void requireDecodedRelativePath(std::string_view text, std::string_view key);

}  // namespace klt::SafeName
