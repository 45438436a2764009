#pragma once

#include <string>

namespace klt {

// The usage text: 29 lines without a line feed after the last; its catalog
// line names the host of the default catalog server.
const std::string& usage();

}  // namespace klt
