/*
 * Applies one file-changing recipe step at a time: apply() picks the handler for the step's kind
 * and passes on its Outcome, while failures travel as exceptions. Each handler sends its
 * destination through writablePath() before it reads or changes anything there. The settings
 * editors share one shape: load the whole file, edit it in memory, write it back through
 * AtomicFile. The tree steps (copy, link, import) work on the file system directly and create the
 * parent folder before they place anything. Nothing is remembered between steps; the object holds
 * just the variables and the writable roots.
 */
#include "RecipeEngine/FileActions.h"

#include "KLTFoundation/JSONValue.h"
#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"
#include "KLTFoundation/YAMLPatch.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileCopy.h"
#include "Platform/Files.h"
#include "Platform/Folders.h"
#include "Platform/PathResolution.h"
#include "RecipeEngine/INIPatch.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>

namespace klt {

namespace {

namespace fs = std::filesystem;

using Applied = FileActions::Applied;
using Skipped = FileActions::Skipped;
using ActionError = FileActions::ActionError;

Skipped missing(const fs::path& file) {
    return {file.filename().string() + " fehlt"};
}

std::string readUTF8(const fs::path& file) {
    std::string bytes = Files::read(file);
    if (!UTF8::isValid(bytes))
        throw Error(file.string() + " ist kein UTF-8-Text");
    return bytes;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A YAML or INI file's text. Windows programs often start their settings with
// a byte order mark; the editors match lines without it, and it is written back.
struct SettingsText {
    std::string bom;
    std::string text;
};

// An empty optional means the file is absent and create is false, which callers report as skipped.
// With create, an absent file starts as empty text and the editor builds its content from nothing.
// For a file that exists, create has no effect here.
std::optional<SettingsText> loadSettings(const fs::path& file, bool create) {
    if (!Files::exists(file))
        return create ? std::optional<SettingsText>(SettingsText{}) : std::nullopt;
    std::string text = readUTF8(file);
    if (!text.starts_with(byteOrderMark))
        return SettingsText{"", std::move(text)};
    return SettingsText{std::string(byteOrderMark), text.substr(byteOrderMark.size())};
}

// ---- JSON files

struct JSONStyle {
    // Whitespace of one nesting level, handed to the serializer so that a rewritten file keeps the
    // look it had.
    std::string indent;
    bool trailingNewline = false;
};

struct JSONFile {
    JSONValue document;
    JSONStyle style;
};

// Takes the leading blanks of the first indented line after the opening one as the unit. For the
// lines "{", "  \"a\": 1", "}" the second line gives two spaces. Text on a single line, or with no
// indented line, falls back to four spaces.
std::string detectIndent(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        // min() turns "no further line break" into the end of the text, so an unterminated last
        // line is still collected and the loop then stops.
        size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (size_t index = 1; index < lines.size(); ++index) {
        std::string_view line = lines[index];
        size_t run = line.find_first_not_of(" \t");
        // A line of nothing but blanks has no first other character (npos); all of it then counts
        // as the indent.
        if (run != 0)
            return std::string(line.substr(0, run == std::string_view::npos ? line.size() : run));
    }
    return "    ";
}

std::optional<JSONFile> loadJSON(const fs::path& file, bool createMissing) {
    if (Files::exists(file)) {
        // JSON goes through UTF8::repaired() instead of the strict check in readUTF8(). A leading
        // byte order mark is removed before parsing and not written back, as JSONStyle has no
        // place for it.
        std::string text = UTF8::repaired(Files::read(file));
        if (text.starts_with(byteOrderMark))
            text.erase(0, byteOrderMark.size());
        JSONValue document = JSONValue::parse(text);
        return JSONFile{std::move(document), {detectIndent(text), text.ends_with('\n')}};
    }
    // A file to be created starts as an empty object, written with four spaces and no final line
    // break.
    if (!createMissing)
        return std::nullopt;
    return JSONFile{JSONValue::object(), {"    ", false}};
}

void writeJSON(const JSONValue& document, const JSONStyle& style, const fs::path& file) {
    AtomicFile::write(file, document.serialized(style.indent, style.trailingNewline));
}

// Walks the value recursively and resolves variables in strings at any depth. Member names are
// kept as written, and numbers, booleans and null pass through unchanged.
JSONValue resolveStrings(const JSONValue& value, const Variables& variables) {
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return JSONValue::string(variables.resolve(*value.stringValue()));
    case JSONValue::Kind::array: {
        JSONValue::Array elements;
        for (const JSONValue& element : *value.arrayValue())
            elements.push_back(resolveStrings(element, variables));
        return JSONValue::array(std::move(elements));
    }
    case JSONValue::Kind::object: {
        JSONValue::Object members;
        for (const auto& [name, member] : *value.objectValue())
            members.emplace_back(name, resolveStrings(member, variables));
        return JSONValue::object(std::move(members));
    }
    default:
        return value;
    }
}

JSONValue typedInteger(const std::string& text) {
    std::optional<int64_t> number = Text::decimalInteger(text);
    if (!number)
        throw ActionError("„" + text + "“ ist keine Ganzzahl");
    return JSONValue::integer(*number);
}

// Runs after resolveStrings(), so a variable's text can become a number or a boolean. A value that
// is not a string is returned before asType is looked at. For "bool", "Yes" and "1" give true and
// any other text, such as "on", gives false without an error; "int" instead throws on text it
// cannot read.
JSONValue typed(JSONValue value, const std::optional<std::string>& asType) {
    const std::string* text = value.stringValue();
    if (!text || !asType)
        return value;
    if (*asType == "int")
        return typedInteger(*text);
    if (*asType == "bool") {
        std::string lower = Text::lowercased(*text);
        return JSONValue::boolean(lower == "1" || lower == "true" || lower == "yes" || lower == "y");
    }
    if (*asType == "string")
        return value;
    throw ActionError("Unbekannter Typ " + *asType);
}

// ---- Regular expressions (ICU)

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

class PatternError : public Error {
public:
    using Error::Error;
};

// ICU reports failures through the status argument, and its functions return at once when handed a
// failed one. A check after a call or a run of calls is therefore enough, but without it an error
// would go unnoticed.
void check(UErrorCode status, const std::string& regex) {
    if (U_FAILURE(status))
        throw PatternError("Ungültiger regulärer Ausdruck „" + regex + "“: " + u_errorName(status));
}

// The replacement template: "$" and a group number stand for the group ("$0"
// the whole match, a group that took no part or does not exist the empty
// text); only as many digits count as the highest group number has; a "$"
// without a digit is itself; "\" makes the next character literal.
void appendTemplate(icu::UnicodeString& out, const icu::UnicodeString& replacement, icu::RegexMatcher& matcher,
                    const std::string& regex) {
    UErrorCode status = U_ZERO_ERROR;
    // Group 0 counts too, hence the + 1. With 12 groups ranges is 13 and maxDigits 2, so "$123" is
    // group 12 followed by the text "3". With 3 groups maxDigits is 1, and "$12" is group 1
    // followed by "2".
    const int32_t ranges = matcher.groupCount() + 1;
    int32_t maxDigits = 1;
    for (int64_t magnitude = 10; magnitude < ranges; magnitude *= 10)
        ++maxDigits;
    for (int32_t index = 0; index < replacement.length();) {
        char16_t c = replacement.charAt(index);
        // The escaped character is appended without being examined, so "\$1" yields the plain text
        // "$1". A backslash at the very end has nothing to escape and is dropped.
        if (c == u'\\') {
            if (index + 1 < replacement.length())
                out.append(replacement.charAt(index + 1));
            index += 2;
            continue;
        }
        int32_t digitsEnd = index + 1;
        int32_t group = 0;
        while (c == u'$' && digitsEnd < replacement.length() && digitsEnd - index - 1 < maxDigits &&
               replacement.charAt(digitsEnd) >= u'0' && replacement.charAt(digitsEnd) <= u'9')
            group = group * 10 + (replacement.charAt(digitsEnd++) - u'0');
        // No digit was consumed: this is either an ordinary character or a lone "$", and both are
        // copied as they are.
        if (digitsEnd == index + 1) {
            out.append(c);
            ++index;
            continue;
        }
        // The range test must come first, because asking ICU for a group that does not exist sets
        // an error status. A start of -1 marks a group that took no part in the match; it adds
        // nothing.
        if (group < ranges && matcher.start(group, status) >= 0)
            out.append(matcher.group(group, status));
        check(status, regex);
        index = digitsEnd;
    }
}

// Builds the result from the stretches between matches and the filled-in template. For "a=1;b=2"
// with regex "\d" and replacement "0" it appends "a=", "0", ";b=", "0" and then an empty tail.
std::string replaceAll(const std::string& text, const std::string& regex, const std::string& replacement) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(regex), 0, where, status));
    check(status, regex);
    // The matcher refers to this string and to the pattern without copying them, so both must
    // outlive it. Passing a temporary to matcher() would leave it reading freed memory.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    const icu::UnicodeString templ = icu::UnicodeString::fromUTF8(replacement);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    check(status, regex);
    icu::UnicodeString result;
    int32_t copied = 0;
    // copied is the end of the previous match, so each round appends just the untouched text since
    // then. An empty match is fine: find() moves on by itself.
    while (matcher->find(status)) {
        int32_t start = matcher->start(status);
        result.append(input, copied, start - copied);
        appendTemplate(result, templ, *matcher, regex);
        copied = matcher->end(status);
    }
    // find() returns false both when the matches run out and when matching fails. Without this
    // check a half-processed text would be returned as the full result.
    check(status, regex);
    result.append(input, copied, input.length() - copied);
    return utf8(result);
}

}  // namespace

namespace {

// Merges several lambdas into one callable for std::visit; the using declaration makes their call
// operators compete in a single overload set.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// Clang 14 does not yet deduce an aggregate's template arguments on its own.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// Must agree with the lambdas in apply(). A kind listed here without a lambda there would be
// accepted by handles() and then end in the catch-all, which throws.
template <class Kind>
constexpr bool isFileKind = std::is_same_v<Kind, Action::JSONSet> || std::is_same_v<Kind, Action::JSONMerge> ||
                            std::is_same_v<Kind, Action::YAMLSet> || std::is_same_v<Kind, Action::INISet> ||
                            std::is_same_v<Kind, Action::TextReplace> || std::is_same_v<Kind, Action::Copy> ||
                            std::is_same_v<Kind, Action::Symlink> || std::is_same_v<Kind, Action::ImportExisting>;

}  // namespace

FileActions::FileActions(Variables variables, std::vector<fs::path> writableRoots)
    : variables_(std::move(variables)), writableRoots_(std::move(writableRoots)) {}

bool FileActions::handles(const Action& action) {
    return std::visit([](const auto& kind) { return isFileKind<std::decay_t<decltype(kind)>>; }, action.kind);
}

// The lambda for an exact kind wins over the generic one, so the last one sees just the kinds
// without a handler. It spells out Outcome because std::visit needs the same return type from each
// alternative.
FileActions::Outcome FileActions::apply(const Action& action) const {
    return std::visit(
        Overloaded{
            [&](const Action::JSONSet& kind) { return jsonSet(kind); },
            [&](const Action::JSONMerge& kind) { return jsonMerge(kind); },
            [&](const Action::YAMLSet& kind) { return yamlSet(kind); },
            [&](const Action::INISet& kind) { return iniSet(kind); },
            [&](const Action::TextReplace& kind) { return textReplace(kind); },
            [&](const Action::Copy& kind) { return copy(kind); },
            [&](const Action::Symlink& kind) { return symlink(kind); },
            [&](const Action::ImportExisting& kind) { return importExisting(kind); },
            [&](const auto&) -> Outcome { throw ActionError(action.opName() + " ist keine Datei-Aktion"); },
        },
        action.kind);
}

// The test uses the resolved location, but the path is returned as the recipe gave it, after
// variables. A root itself is refused, since copy and symlink remove an existing target and would
// take the whole root with it. With no roots, every path is refused.
fs::path FileActions::writablePath(const std::string& text) const {
    fs::path path = variables_.resolve(text);
    fs::path location = PathResolution::location(path);
    for (const fs::path& root : writableRoots_) {
        fs::path resolvedRoot = PathResolution::resolved(root);
        if (location != resolvedRoot && PathResolution::isWithin(location, resolvedRoot))
            return path;
    }
    throw ActionError("Das Ziel liegt außerhalb des Containers (" + path.string() + ")");
}

// ifExists outranks create: with both set, a missing file is skipped, not created. With neither
// set it is skipped as well. For a file that is there, create goes on to the document's set()
// call.
FileActions::Outcome FileActions::jsonSet(const Action::JSONSet& action) const {
    fs::path file = writablePath(action.file);
    std::optional<JSONFile> loaded = loadJSON(file, !action.ifExists && action.create);
    if (!loaded)
        return missing(file);
    JSONValue value = typed(resolveStrings(action.value, variables_), action.asType);
    loaded->document.set(std::move(value), action.pointer, action.create);
    writeJSON(loaded->document, loaded->style, file);
    return Applied{};
}

// Unlike jsonSet(), this creates a missing file by default, merging into an empty object; ifExists
// turns that into a skip.
FileActions::Outcome FileActions::jsonMerge(const Action::JSONMerge& action) const {
    fs::path file = writablePath(action.file);
    std::optional<JSONFile> loaded = loadJSON(file, !action.ifExists);
    if (!loaded)
        return missing(file);
    loaded->document.merge(resolveStrings(action.value, variables_));
    writeJSON(loaded->document, loaded->style, file);
    return Applied{};
}

// The old text is not compared with the new one, so running the step again rewrites the file and
// answers Applied again. The same holds for the JSON and INI steps.
FileActions::Outcome FileActions::yamlSet(const Action::YAMLSet& action) const {
    fs::path file = writablePath(action.file);
    std::optional<SettingsText> settings = loadSettings(file, action.create);
    if (!settings)
        return missing(file);
    std::string value = variables_.resolve(action.value);
    AtomicFile::write(file, settings->bom + YAMLPatch::set(action.path, value, settings->text));
    return Applied{};
}

FileActions::Outcome FileActions::iniSet(const Action::INISet& action) const {
    fs::path file = writablePath(action.file);
    std::optional<SettingsText> settings = loadSettings(file, action.create);
    if (!settings)
        return missing(file);
    std::string value = variables_.resolve(action.value);
    AtomicFile::write(file, settings->bom + INIPatch::set(action.section, action.key, value, settings->text));
    return Applied{};
}

// Just the file path is resolved. The pattern and the replacement are used as written, so
// "${name}" in the replacement stays literal text.
FileActions::Outcome FileActions::textReplace(const Action::TextReplace& action) const {
    fs::path file = writablePath(action.file);
    std::string text;
    try {
        text = readUTF8(file);
    } catch (const Error&) {
        if (action.ifExists)
            return missing(file);
        throw ActionError(file.string() + " fehlt");
    }
    std::string result = replaceAll(text, action.regex, action.replacement);
    // Covers both a pattern that matches nothing and a replacement equal to what it replaces; the
    // file is then left untouched.
    if (result == text)
        return Skipped{"bereits gesetzt"};
    AtomicFile::write(file, result);
    return Applied{};
}

// All refusals come before the first change on disk, so a rejected copy leaves the target as it
// was.
FileActions::Outcome FileActions::copy(const Action::Copy& action) const {
    fs::path from = variables_.resolve(action.from);
    fs::path to = writablePath(action.to);
    if (!Files::exists(from))
        throw ActionError("Quelle fehlt: " + from.string());
    // Replacing the target would otherwise delete the source it is about to
    // copy, or, for a linked source, what the link points at.
    fs::path source = PathResolution::location(from), target = PathResolution::location(to);
    // Copying "/g/save" to "/g/save/old" would put the copy inside the tree being read; the
    // reverse would delete the source along with the target. The source is tested twice below: by
    // where it sits and by what it resolves to.
    if (PathResolution::isWithin(target, source))
        throw ActionError("Das Ziel liegt in der Quelle (" + to.string() + ")");
    if (PathResolution::isWithin(source, target) || PathResolution::isWithin(PathResolution::resolved(from), target))
        throw ActionError("Die Quelle liegt im Ziel (" + from.string() + ")");
    Files::createDirectories(to.parent_path());
    // A link counts as an existing target even if what it points at is gone. The old tree is
    // removed first, so none of its files remain among the new ones.
    if (Files::existsOrIsLink(to)) {
        if (!action.overwrite)
            return Skipped{"Ziel existiert"};
        Files::removeAll(to);
    }
    FileCopy::copyTree(from, to);
    return Applied{};
}

FileActions::Outcome FileActions::symlink(const Action::Symlink& action) const {
    fs::path link = writablePath(action.link);
    std::string target = variables_.resolve(action.target);
    Files::createDirectories(link.parent_path());
    // Compares the stored link text, not the place it leads to. A link holding "../data" is
    // replaced when the step asks for "/g/data", even if both name the same folder.
    if (std::optional<fs::path> existing = Files::linkTarget(link); existing && existing->string() == target)
        return Skipped{"Link besteht"};
    if (Files::existsOrIsLink(link))
        Files::removeAll(link);
    Files::createSymlink(target, link);
    return Applied{};
}

// The first candidate with an existing match wins and the rest are not looked at, so their order
// in the recipe is their priority. A target that is already there is never replaced.
FileActions::Outcome FileActions::importExisting(const Action::ImportExisting& action) const {
    fs::path to = writablePath(action.to);
    if (Files::existsOrIsLink(to))
        return Skipped{"Ziel existiert bereits"};
    for (const std::string& candidate : action.candidates) {
        std::string resolved;
        // A variable without a value rules out this candidate alone; the later ones still get
        // their turn.
        try {
            resolved = variables_.resolve(candidate);
        } catch (const Variables::UnresolvedError&) {
            continue;
        }
        // The tilde must be expanded first, because expandGlob() leaves it alone. The exists()
        // test is needed because text without a wildcard comes back unchecked.
        for (const std::string& match : expandGlob(Folders::expandTilde(resolved).string())) {
            if (!Files::exists(match))
                continue;
            Files::createDirectories(to.parent_path());
            // A linked candidate is imported as what it points at: a link would
            // send every later write into the other installation.
            cloneTree(PathResolution::resolved(match), to);
            return Applied{};
        }
    }
    if (action.optional)
        return Skipped{"Keine vorhandene Installation gefunden"};
    // Lists the candidates as the recipe spells them, with variables unresolved.
    std::string names;
    for (const std::string& candidate : action.candidates)
        names += (names.empty() ? "" : ", ") + candidate;
    throw ActionError("Keine der Quellen gefunden: " + names);
}

// Brackets alone do not make a pattern: "Save[1]" is returned as it stands, while "Save[1]*" goes
// to the glob.
std::vector<std::string> FileActions::expandGlob(const std::string& pattern) {
    if (pattern.find_first_of("*?") == std::string::npos)
        return {pattern};
    return Files::glob(pattern);
}

void FileActions::cloneTree(const fs::path& from, const fs::path& to) {
    FileCopy::copyTree(from, to);
}

}  // namespace klt
