#pragma once

#include <map>
#include <string>

// The environment of the running program.
namespace klt::ProcessEnvironment {

// Every "NAME=value" entry of this process, by name; an entry without "=" is left out.
std::map<std::string, std::string> current();

// Whether the C library can load the named locale ("de_DE.UTF-8").
bool hasLocale(const std::string& name);

}  // namespace klt::ProcessEnvironment
