#pragma once

#include "Platform/Error.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

// Named texts that recipe texts refer to as "${name}" ("${drive_c}/Games").
// Holds no names of its own: whoever makes it fills it.
struct Variables {
    // A reference to a name the set lacks. what():
    // "Unbekannte Variable ${<name>} in „<text>“", text being what the failing pass resolved.
    class UnresolvedError : public Error {
    public:
        UnresolvedError(std::string name, std::string text);
        // A reference to name that makes the value longer than maxLength.
        static UnresolvedError tooLong(std::string name, std::string text);
        const std::string& name() const { return name_; }
        const std::string& text() const { return text_; }

    private:
        UnresolvedError(std::string message, std::string name, std::string text);
        std::string name_;
        std::string text_;
    };

    // Names compare exactly, letter case included.
    std::map<std::string, std::string> values{};

    Variables() = default;
    explicit Variables(std::map<std::string, std::string> values) : values(std::move(values)) {}

    // The value of name; nothing when the name is not there.
    std::optional<std::string> operator[](std::string_view name) const;
    // Stores value under name; nothing removes the name.
    void set(const std::string& name, std::optional<std::string> value);
    // Stores every pair; incoming values replace present ones.
    void merge(const std::map<std::string, std::string>& other);

    // Longest value resolve gives: values that refer to themselves several
    // times would otherwise grow to gigabytes within the 8 passes.
    static constexpr size_t maxLength = 1 << 20;

    // Replaces every "${name}" by its value, again on the result while it
    // holds "${", at most 8 passes (so values may refer to other names, and a
    // cycle ends with references left in). A "${" without a later "}" stays
    // as written. Throws UnresolvedError, also when the value grows beyond maxLength.
    std::string resolve(std::string_view text) const;

    bool operator==(const Variables&) const = default;

private:
    std::string resolveOnce(std::string_view text) const;
};

}  // namespace klt
