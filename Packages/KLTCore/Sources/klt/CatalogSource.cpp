#include "klt/CatalogSource.h"

#include "Platform/Url.h"
#include "klt/CommandError.h"

#include <filesystem>

namespace klt::CatalogSource {

std::string url(const std::string& text) {
    if (text.starts_with("http")) {
        if (!Url::isValid(text))
            throw CommandError("„" + text + "“ ist keine gültige Katalog-Adresse");
        return text;
    }
    return Url::fromPath(std::filesystem::absolute(text).lexically_normal(), true);
}

}  // namespace klt::CatalogSource
