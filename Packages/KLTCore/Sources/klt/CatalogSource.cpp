/*
 * Turns a catalog argument into a URL, checking web addresses and converting folder paths.
 */
#include "klt/CatalogSource.h"

#include "Platform/Folders.h"
#include "Platform/Url.h"
#include "klt/CommandError.h"

namespace klt::CatalogSource {

std::string url(const std::string& text) {
    // Only the prefix decides, so a relative folder named "httpdocs" has to be given as
    // "./httpdocs".
    if (text.starts_with("http")) {
        if (!Url::isValid(text))
            throw CommandError("„" + text + "“ ist keine gültige Katalog-Adresse");
        return text;
    }
    if (text.empty())
        throw CommandError("„“ ist weder ein Katalog-Ordner noch eine Katalog-Adresse");
    return Url::fromPath(Folders::absolute(text).lexically_normal(), true);
}

}  // namespace klt::CatalogSource
