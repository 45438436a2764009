#include "KaltrisApp/Model/LicenseText.h"

#include "KLTFoundation/UTF8.h"

#include <fstream>
#include <sstream>

namespace klt::LicenseText {

std::optional<std::string> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad() || bytes.str().empty())
        return std::nullopt;
    return UTF8::repaired(bytes.str());
}

}  // namespace klt::LicenseText
