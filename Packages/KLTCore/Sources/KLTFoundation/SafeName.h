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

}  // namespace klt::SafeName
