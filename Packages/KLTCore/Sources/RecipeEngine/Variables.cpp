/*
 * Keeps named texts in a map and replaces references to them inside other texts. Resolving runs
 * single scans over the text, each working on the result of the one before, until no reference
 * opening is left or the pass limit is reached. An unknown name or an oversized result ends it
 * with an exception, and the stored values stay untouched.
 */
#include "RecipeEngine/Variables.h"

#include <utility>

namespace klt {

// name and text are copied, not moved: argument order is unspecified, so a move could empty them
// before the message is built.
Variables::UnresolvedError::UnresolvedError(std::string name, std::string text)
    : UnresolvedError("Unbekannte Variable ${" + name + "} in „" + text + "“", name, text) {}

Variables::UnresolvedError Variables::UnresolvedError::tooLong(std::string name, std::string text) {
    std::string message = "Beim Einsetzen von ${" + name + "} wird der Wert zu lang (mehr als 1 MiB)";
    return UnresolvedError(std::move(message), std::move(name), std::move(text));
}

Variables::UnresolvedError::UnresolvedError(std::string message, std::string name, std::string text)
    : Error(std::move(message)), name_(std::move(name)), text_(std::move(text)) {}

std::optional<std::string> Variables::operator[](std::string_view name) const {
    auto found = values.find(std::string(name));
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

void Variables::set(const std::string& name, std::optional<std::string> value) {
    if (value)
        values.insert_or_assign(name, std::move(*value));
    else
        values.erase(name);
}

void Variables::merge(const std::map<std::string, std::string>& other) {
    for (const auto& [name, value] : other)
        values.insert_or_assign(name, value);
}

std::string Variables::resolve(std::string_view text) const {
    constexpr int maxPasses = 8;
    std::string result(text);
    // With a = "${b}" and b = "x", "${a}" becomes "${b}" and then "x" after two passes.
    for (int pass = 0; pass < maxPasses && result.find("${") != std::string::npos; ++pass)
        result = resolveOnce(result);
    return result;
}

// One left-to-right scan; substituted values are not scanned again in it.
std::string Variables::resolveOnce(std::string_view text) const {
    std::string result;
    std::string lastName;
    size_t position = 0;
    while (true) {
        size_t open = text.find("${", position);
        if (open == std::string_view::npos)
            break;
        result.append(text, position, open - position);
        // The first "}" closes the reference, so "${a${b}}" looks up the name "a${b" and does not
        // nest.
        size_t close = text.find('}', open + 2);
        if (close == std::string_view::npos) {
            // Stepping back to the "${" lets the append after the loop keep the unclosed tail.
            position = open;
            break;
        }
        std::string name(text.substr(open + 2, close - open - 2));
        auto found = values.find(name);
        if (found == values.end())
            throw UnresolvedError(std::move(name), std::string(text));
        // Checked before appending, so an oversized value is never copied in.
        if (result.size() + found->second.size() > maxLength)
            throw UnresolvedError::tooLong(std::move(name), std::string(text));
        result += found->second;
        lastName = std::move(name);
        position = close + 1;
    }
    result.append(text, position);
    // The text after the last reference counts too; a pass that inserts
    // nothing leaves the caller's text as it was.
    if (result.size() > maxLength && result.size() > text.size())
        throw UnresolvedError::tooLong(std::move(lastName), std::string(text));
    return result;
}

}  // namespace klt
