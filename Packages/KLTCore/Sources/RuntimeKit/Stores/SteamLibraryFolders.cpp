/*
 * Reads and extends Steam's text format of quoted keys, values and braces. The text is cut into
 * tokens that remember their offsets, and a recursive reader builds the node trees that the
 * lookups walk. Adding a library uses those offsets to insert one entry into the original text, so
 * the rest of the file stays exactly as it was. On disk this is done for two lists, and neither is
 * written until both new texts are ready. A plain splitter at quotation marks serves callers that
 * read line by line without the tree.
 */
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

#include "KLTFoundation/Text.h"
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <random>

namespace klt::SteamLibraryFolders {

namespace {

struct Token {
    enum Kind { string, open, close } kind;
    std::string text;
    size_t offset;  // where the token starts in the text
};

// Malformed text does not fail here: a string without a closing mark runs to the end of the text
// and still becomes a token. Judging whether a block is complete is left to the reader.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        size_t start = i;
        if (c == '"') {
            std::string value;
            ++i;
            while (i < text.size() && text[i] != '"') {
                // Undoes the escapes, so C:\\Games in the file becomes C:\Games and an escaped
                // quotation mark does not end the string. A backslash that is the very last
                // character is kept as it is.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    char escaped = text[i + 1];
                    value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
                    i += 2;
                } else {
                    value += text[i++];
                }
            }
            // Without a closing mark this puts i one past the size, which simply ends the outer
            // loop.
            ++i;  // the closing mark, if any
            tokens.push_back({Token::string, std::move(value), start});
        } else if (c == '{' || c == '}') {
            tokens.push_back({c == '{' ? Token::open : Token::close, {}, start});
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Skips a comment up to the end of its line, so quotes and braces in it are not taken
            // for structure. Inside a quoted string this branch is not reached, and "//" stays
            // text.
            size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            // Blanks, line breaks and unquoted characters produce no token.
            ++i;
        }
    }
    return tokens;
}

// Bounds the recursion of read(), so that deeply nested braces in a damaged file cannot use up the
// stack.
constexpr int maximumDepth = 64;

// Makes one pass over the tokens. All levels of the recursion share position_, so an outer read
// continues right after the brace that ended the inner one. read(0) has to run once before
// blockEnd() is asked, since it fills the list of ends.
class BlockReader {
public:
    explicit BlockReader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<Node> read(int depth) {
        std::vector<Node> nodes;
        while (position_ < tokens_.size()) {
            const Token& token = tokens_[position_];
            // Remembers where this block ended for the caller one level up, which reads closedAt_
            // right after the nested call returns.
            if (token.kind == Token::close) {
                closedAt_ = token.offset;
                ++position_;
                return nodes;
            }
            if (token.kind == Token::open) {
                ++position_;
                continue;
            }
            // A key followed by "}" or by the end of the text keeps this state: no value and no
            // children.
            Node node{token.text, std::nullopt, {}};
            std::optional<size_t> end;
            ++position_;
            if (position_ < tokens_.size()) {
                const Token& next = tokens_[position_];
                if (next.kind == Token::open) {
                    ++position_;
                    if (depth >= maximumDepth) {
                        // Jumping to the end stops the outer reads as well. They then clear
                        // closedAt_, so the top-level entry counts as not closed and
                        // registerFolder() refuses to edit such a text.
                        position_ = tokens_.size();
                        nodes.push_back(std::move(node));
                        return nodes;
                    }
                    node.children = read(depth + 1);
                    end = closedAt_;
                } else if (next.kind == Token::string) {
                    node.value = next.text;
                    ++position_;
                }
            }
            // One element per top-level entry, also for plain values, which keeps the indexes
            // equal to those of the returned nodes.
            if (depth == 0)
                blockEnds_.push_back(end);
            nodes.push_back(std::move(node));
        }
        // The text ended without a "}" for this block. Without the reset, the offset of some inner
        // block closed earlier would pass for the end of this one.
        closedAt_.reset();
        return nodes;
    }

    // The offset of the "}" that closes the top-level entry `index` of read(0);
    // nothing for a value or a block that the text does not close.
    std::optional<size_t> blockEnd(size_t index) const { return blockEnds_[index]; }

private:
    std::vector<Token> tokens_;
    size_t position_ = 0;
    std::optional<size_t> closedAt_;
    std::vector<std::optional<size_t>> blockEnds_;
};

// Searches depth first in text order and skips keys that only open a block. The pointer leads into
// the given nodes, so they must outlive its use.
const Node* findValue(const std::vector<Node>& nodes, std::string_view name) {
    for (const Node& node : nodes) {
        if (node.value && Text::equalsIgnoringCase(node.key, name))
            return &node;
        if (const Node* found = findValue(node.children, name))
            return found;
    }
    return nullptr;
}

// Looks at direct children only and compares the key exactly, unlike findValue().
const Node* firstChild(const std::vector<Node>& nodes, std::string_view key) {
    for (const Node& node : nodes)
        if (node.key == key)
            return &node;
    return nullptr;
}

// The first top-level "libraryfolders" entry: its entries and the offset of its closing brace.
struct LibraryBlock {
    std::vector<Node> entries;
    std::optional<size_t> end;
};

// If there is no such entry the result is empty and has no end, which registerFolder() treats like
// a block that is never closed.
LibraryBlock libraryBlock(std::string_view text) {
    BlockReader reader(tokenize(text));
    std::vector<Node> nodes = reader.read(0);
    for (size_t index = 0; index < nodes.size(); ++index)
        if (Text::equalsIgnoringCase(nodes[index].key, "libraryfolders"))
            return {std::move(nodes[index].children), reader.blockEnd(index)};
    return {};
}

// Backslashes and quotation marks escaped, so a value cannot end early.
// Steam's escapes; a raw line break would end the value for line-wise readers.
std::string quoted(std::string_view value) {
    std::string text = "\"";
    for (char c : value) {
        if (c == '\n' || c == '\r' || c == '\t') {
            text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            continue;
        }
        // C:\SteamLibrary is written as C:\\SteamLibrary, which tokenize() turns back into the
        // original.
        if (c == '\\' || c == '"')
            text += '\\';
        text += c;
    }
    return text + '"';
}

}  // namespace

std::vector<Node> parse(std::string_view text) {
    BlockReader reader(tokenize(text));
    return reader.read(0);
}

// Returns a copy of the value, because the parsed nodes go away with this call.
std::optional<std::string> value(std::string_view name, std::string_view text) {
    std::vector<Node> nodes = parse(text);
    if (const Node* found = findValue(nodes, name))
        return found->value;
    return std::nullopt;
}

// Paths are lowercased as keys, so a lookup must lowercase its path as well. Two entries whose
// paths differ only in case share one set of ids.
std::map<std::string, std::set<std::string>> apps(std::string_view libraryFoldersText) {
    std::map<std::string, std::set<std::string>> result;
    for (const Node& entry : libraryBlock(libraryFoldersText).entries) {
        const Node* path = firstChild(entry.children, "path");
        if (!path || !path->value)
            continue;
        // Creates the set before the apps are read, so a library without any still has a key; the
        // checks for a registered library depend on that.
        std::set<std::string>& ids = result[Text::lowercased(*path->value)];
        if (const Node* appList = firstChild(entry.children, "apps"))
            for (const Node& app : appList->children)
                ids.insert(app.key);
    }
    return result;
}

constexpr const char* incompleteBlock =
    "Kein vollständiger „libraryfolders“-Block, die Steam-Bibliotheksliste bleibt unverändert";

// Gives the complete new text, or nothing if the path is already listed in whatever case. Text
// that is not blank but has no closed block throws, because there is no place known for the
// insertion.
std::optional<std::string> registerFolder(std::string_view windowsPath, std::string_view contentID,
                                          std::string_view libraryFoldersText) {
    LibraryBlock block = libraryBlock(libraryFoldersText);
    bool blank = libraryFoldersText.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!block.end && !blank)
        throw FormatError(incompleteBlock);
    std::set<int64_t> keys;
    for (const Node& entry : block.entries) {
        const Node* path = firstChild(entry.children, "path");
        if (Text::equalsIgnoringCase(path && path->value ? *path->value : "", windowsPath))
            return std::nullopt;
        // Keys that are not numbers play no part in the numbering.
        if (std::optional<int64_t> key = Text::decimalInteger(entry.key))
            keys.insert(*key);
    }
    // Keys 0, 1 and 5 give 6, and an empty list gives 0. With 0 and INT64_MAX the index stays at
    // the maximum, which is taken, so the loop below tries 0 and ends at 1.
    int64_t index = keys.empty() ? 0 : *keys.rbegin() + (*keys.rbegin() < INT64_MAX ? 1 : 0);
    // No room above the largest key: take the smallest free one instead of overflowing.
    for (int64_t free = 0; keys.contains(index); ++free)
        index = free;

    std::string entry = "\t\"" + std::to_string(index) + "\"\n\t{\n";
    entry += "\t\t\"path\"\t\t" + quoted(windowsPath) + "\n";
    entry += "\t\t\"label\"\t\t\"\"\n";
    entry += "\t\t\"contentid\"\t\t" + quoted(contentID) + "\n";
    entry += "\t\t\"totalsize\"\t\t\"0\"\n";
    entry += "\t\t\"update_clean_bytes_tally\"\t\t\"0\"\n";
    entry += "\t\t\"time_last_update_verified\"\t\t\"0\"\n";
    entry += "\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";

    // A blank file has no block to insert into, so it gets a whole new one around the entry.
    if (blank)
        return "\"libraryfolders\"\n{\n" + entry + "}\n";
    // Cuts right before the closing brace of the block. The entry ends with a line break, so the
    // brace moves to a line after it.
    std::string text(libraryFoldersText.substr(0, *block.end));
    text += entry;
    text += libraryFoldersText.substr(*block.end);
    // A key left without a value in the block would take the new entry's key
    // as its value, and the entry would be lost to every reader.
    if (!apps(text).contains(Text::lowercased(windowsPath)))
        throw FormatError(incompleteBlock);
    return text;
}

// Returns true if at least one list was changed. An id in the library's own marker file is
// preferred, so that the lists agree with it; a random one is made only when the marker gives
// none, and both lists then get the same.
bool ensureRegistered(const ExternalLibrary& library, const std::filesystem::path& steamRoot) {
    std::optional<std::string> contentID;
    if (std::optional<std::string> marker = Files::readText(library.steamLibrary() / "libraryfolder.vdf"))
        contentID = value("contentid", *marker);
    if (!contentID)
        contentID = newContentID();

    // Both lists are checked before either is written.
    std::vector<std::pair<std::filesystem::path, std::string>> updates;
    for (const char* relative : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
        std::filesystem::path file = steamRoot / relative;
        std::optional<std::string> text = Files::readText(file);
        // A list that is missing or empty is skipped, not created.
        if (!text || text->empty())
            continue;
        try {
            if (std::optional<std::string> updated = registerFolder(library.windowsSteamLibrary(), *contentID, *text))
                updates.emplace_back(file, std::move(*updated));
        } catch (const FormatError& error) {
            // registerFolder() knows only the text, so the path is added here to show which of the
            // two lists is incomplete.
            throw FormatError(file.string() + ": " + error.what());
        }
    }
    for (const auto& [file, text] : updates)
        AtomicFile::write(file, text);
    return !updates.empty();
}

// Looks only at the list below "steamapps"; the one below "config" does not count.
bool isRegistered(const ExternalLibrary& library, const std::filesystem::path& steamRoot) {
    std::optional<std::string> text = Files::readText(steamRoot / "steamapps/libraryfolders.vdf");
    return text && apps(*text).contains(Text::lowercased(library.windowsSteamLibrary()));
}

// Describes a game as known but not installed: 1026 lacks the bit with value 4 that the installed
// check asks for, and a download size of 0 yields no progress.
std::string stubManifest(std::string_view appId, std::string_view name, std::string_view installFolder) {
    const std::pair<const char*, std::string_view> fields[] = {
        {"appid", appId},
        {"Universe", "1"},
        {"name", name},
        {"StateFlags", "1026"},
        {"installdir", installFolder},
        {"LastUpdated", "0"},
        {"SizeOnDisk", "0"},
        {"buildid", "0"},
        {"BytesToDownload", "0"},
        {"BytesDownloaded", "0"},
        {"AutoUpdateBehavior", "0"},
        {"AllowOtherDownloadsWhileRunning", "0"},
    };
    std::string text = "\"AppState\"\n{\n";
    // Every value goes through quoted(), so a title with quotation marks stays a single value.
    for (const auto& [key, fieldValue] : fields)
        text += "\t\"" + std::string(key) + "\"\t\t" + quoted(fieldValue) + "\n";
    return text + "}\n";
}

// The lower bound ensures at least 16 digits, and the upper one is the largest signed 64-bit
// number. Each thread seeds its own generator once, so no lock is needed.
std::string newContentID() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<uint64_t> distribution(1000000000000000ULL, 9223372036854775807ULL);
    return std::to_string(distribution(generator));
}

// Escapes are not decoded, and the pieces are views that live as long as the line. A key and a
// value in quotes give five pieces, with the key second and the value fourth.
std::vector<std::string_view> quoteSeparated(std::string_view line) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    // Including the size itself gives a line that ends in a quotation mark a last, empty piece,
    // and an empty line one empty piece.
    while (from <= line.size()) {
        size_t quote = line.find('"', from);
        if (quote == std::string_view::npos)
            quote = line.size();
        pieces.push_back(line.substr(from, quote - from));
        from = quote + 1;
    }
    return pieces;
}

}  // namespace klt::SteamLibraryFolders
