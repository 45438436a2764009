/*
 * Turns a launch plan into two texts, a REGEDIT4 file for Wine's regedit and a zsh script that
 * starts the engine with the plan's environment, and derives a display's scale. Each text part
 * passes through a helper that checks, encodes or quotes it for its target syntax. The first part
 * that cannot be written throws PlanError, so a caller gets a complete text or none. The session
 * compares a hash of the registry text with that of the last import, so a changed output format
 * leads to a new import.
 */
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include "KLTFoundation/Windows1252.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace klt {

// Pixels per point as a whole number of at least 1: 3024 pixels on 1512 points give 2, and 3840 on
// 2560 give 1.5, rounded to 2.
int DisplayTarget::scale() const {
    // Keeps the divisor at 1 or more, so a width of zero or below cannot cause a division by zero.
    int points = pointWidth < 2 ? 1 : pointWidth;
    // std::lround rounds halves away from zero.
    long rounded = std::lround(static_cast<double>(pixelWidth) / points);
    return rounded < 2 ? 1 : static_cast<int>(rounded);
}

namespace LaunchPlanner {

// The script writes names without quotes, so only characters without a meaning to the shell may
// pass: "_A1" is accepted, "1A" and the empty name are not.
void requireEnvironmentName(std::string_view key) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    bool valid = !key.empty() && letter(key.front());
    for (char c : key)
        valid = valid && (letter(c) || (c >= '0' && c <= '9'));
    if (!valid)
        throw PlanError("„" + std::string(key) +
                        "“ ist kein gültiger Name einer Umgebungsvariable (nur A–Z, a–z, 0–9 und „_“, "
                        "nicht mit einer Ziffer am Anfang)");
}

}  // namespace LaunchPlanner

namespace {

using LaunchPlanner::PlanError;

bool endsLine(std::string_view text) {
    // The explicit length 3 keeps the NUL in the searched set; taken as a plain C string, the
    // literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

// Registry file.

std::string describe(const Action::RegistryEntry& entry) {
    return "Registry-Eintrag „" + entry.name.value_or("@") + "“ in [" + entry.key + "]";
}

// A key, name or value in the file's code page; refused where it could end
// the line or where regedit would read it differently.
std::string fileText(std::string_view text, const Action::RegistryEntry& entry) {
    if (endsLine(text))
        throw PlanError(describe(entry) + ": Zeilenumbrüche und NUL-Zeichen sind nicht erlaubt");
    try {
        return Windows1252::encode(text);
    } catch (const Windows1252::UnencodableError& error) {
        throw PlanError(describe(entry) + ": " + error.what() + " (Wines regedit liest die Datei als Windows-1252)");
    }
}

// Puts a backslash before each backslash and quote, so C:\a becomes C:\\a. Callers escape first
// and encode afterwards.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A missing value and one that is not a string are both refused, while an empty string passes.
std::string valueText(const Action::RegistryEntry& entry, const char* type, const char* needs) {
    const std::string* text = entry.value ? entry.value->stringValue() : nullptr;
    if (!text)
        throw PlanError(describe(entry) + ": Typ „" + type + "“ braucht " + needs);
    return *text;
}

// Bytes as regedit writes them: two hex digits each, separated by commas. A
// trailing backslash would join the next line to the value.
std::string hexText(const Action::RegistryEntry& entry) {
    std::string text = fileText(valueText(entry, "hex", "die Bytes als Text"), entry);
    auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // n bytes take 3n - 1 characters, so the length leaves 2 when divided by 3: "46,00" has 5 and
    // passes, "46,0" has 4 and fails. Each third character must be the comma. Empty text stands
    // for a value without bytes.
    bool valid = text.empty() || text.size() % 3 == 2;
    for (size_t i = 0; valid && i < text.size(); ++i)
        valid = i % 3 == 2 ? text[i] == ',' : digit(text[i]);
    if (!valid)
        throw PlanError(describe(entry) +
                        ": Typ „hex“ braucht Bytes als je zwei Hexadezimalziffern mit Kommas "
                        "dazwischen (etwa „46,00“), nicht „" +
                        text + "“");
    return text;
}

// regedit ends the key at its first "]".
std::string keyText(const Action::RegistryEntry& entry) {
    // Backslashes in a key stay single, unlike those in names and quoted values.
    std::string key = fileText(entry.key, entry);
    if (key.find(']') != std::string::npos)
        throw PlanError(describe(entry) + ": „]“ ist in einem Schlüssel nicht erlaubt");
    return key;
}

std::string dwordText(const Action::RegistryEntry& entry) {
    std::optional<int64_t> number = entry.value ? entry.value->intValue() : std::nullopt;
    if (!number)
        throw PlanError(describe(entry) + ": Typ „dword“ braucht eine ganze Zahl als Wert" +
                        (entry.value ? ", nicht " + entry.value->serialized("", false) : ""));
    // Room for eight digits and the closing NUL. 120 becomes 00000078 and -1 becomes ffffffff.
    char digits[16];
    // Outside 0 to 4294967295 the low 32 bits are written.
    std::snprintf(digits, sizeof digits, "%08" PRIx32, static_cast<uint32_t>(*number));
    return digits;
}

std::string entryLine(const Action::RegistryEntry& entry) {
    // An entry without a name addresses the key's default value, which the format writes as a bare
    // @.
    std::string line = entry.name ? "\"" + fileText(escaped(*entry.name), entry) + "\"" : "@";
    if (entry.type == "sz")
        return line + "=\"" + fileText(escaped(valueText(entry, "sz", "einen Text als Wert")), entry) + "\"";
    if (entry.type == "hex")
        return line + "=hex:" + hexText(entry);
    if (entry.type == "dword")
        return line + "=dword:" + dwordText(entry);
    // Removes the named value from the key; a value given in the entry is ignored.
    if (entry.type == "delete")
        return line + "=-";
    throw PlanError(describe(entry) + ": unbekannter Typ „" + entry.type + "“ (sz, hex, dword oder delete)");
}

// Launch script.

std::string quotedWord(std::string_view word) {
    auto bare = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    // An empty word must be quoted too, or the shell would drop the argument.
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && bare(c);
    if (plain)
        return std::string(word);
    std::string out = "'";
    // Within single quotes only the quote itself is special. It is written by closing, adding an
    // escaped quote and reopening, so it's becomes 'it'\''s'.
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A text of the heading comment, which a line break would end.
const std::string& commentText(const std::string& text, const char* what) {
    // The text is returned by reference, so it lives only as long as the caller's string.
    if (endsLine(text))
        throw PlanError(std::string(what) + " „" + text + "“ enthält einen Zeilenumbruch");
    return text;
}

}  // namespace

std::string LaunchPlan::registryFile() const {
    // Holds the keys in order of first appearance, which the sorted map would lose. Entries for
    // keys B, A, B give one section for B with two lines, then one for A.
    std::vector<std::string> keys;
    std::map<std::string, std::vector<const Action::RegistryEntry*>> groups;
    for (const Action::RegistryEntry& entry : registry) {
        auto [group, isNew] = groups.try_emplace(entry.key);
        if (isNew)
            keys.push_back(entry.key);
        group->second.push_back(&entry);
    }
    // Each section brings its own leading empty line, so a plan without entries yields just this
    // heading.
    std::string file = "REGEDIT4\n";
    for (const std::string& key : keys) {
        const std::vector<const Action::RegistryEntry*>& entries = groups[key];
        file += "\n[" + keyText(*entries.front()) + "]\n";
        for (const Action::RegistryEntry* entry : entries)
            file += entryLine(*entry) + "\n";
    }
    return file;
}

// Writes one long command: env -i starts from an empty environment, so only the plan's variables
// reach Wine, and each line but the last ends in a backslash to continue it.
std::string LaunchPlan::shellScript() const {
    std::string script = "#!/bin/zsh\n# Erzeugt von klt plan – " + commentText(recipeID, "Die Rezept-ID") +
                         ", Profil " + commentText(graphicsProfile.id, "Die Grafikprofil-ID") + ", Preset " +
                         commentText(displayPreset.id, "Die Preset-ID") + "\nenv -i \\\n";
    // The map holds its keys in ascending order.
    for (const auto& [key, value] : environment) {
        LaunchPlanner::requireEnvironmentName(key);
        script += "  " + key + "=" + quotedWord(value) + " \\\n";
    }
    // The engine's path is quoted like any other word, since it may contain spaces.
    script += "  " + quotedWord(engine.wine().string());
    for (const std::string& word : storeCommand)
        script += " " + quotedWord(word);
    return script + "\n";
}

}  // namespace klt
