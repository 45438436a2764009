/*
 * Lists, registers and removes external storage locations, which are kept under the data root. The
 * first argument picks the action and the second holds its folder or id, so the argument count is
 * checked before the second is read. Each action works on the registrations through the game
 * libraries and reports in one line or more.
 */
#include "klt/LibraryCommand.h"

#include "KLTFoundation/Text.h"
#include "Platform/Folders.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "klt/CommandError.h"
#include "klt/Terminal.h"

#include <algorithm>
#include <filesystem>

namespace klt::LibraryCommand {

namespace fs = std::filesystem;

namespace {

// The folder as the user gave it, made absolute against the working folder.
fs::path folderArgument(const std::string& argument) {
    // Normalising resolves "." and ".." and keeps a trailing slash, which leaves the path with an
    // empty file name.
    fs::path folder = Folders::absolute(argument).lexically_normal();
    // "/media/SSD/" has no file name and becomes "/media/SSD" through its parent. The root also
    // has none but is kept as it is.
    return folder.has_filename() || folder == folder.root_path() ? folder : folder.parent_path();
}

void add(const std::vector<std::string>& args, const DataRoot& dataRoot) {
    if (args.size() < 2)
        throw CommandError("Ordner fehlt: klt library add /media/<SSD>");
    const ExternalLibrary library = GameLibraries::add(folderArgument(args[1]), dataRoot, false);
    Terminal::print("✓ " + library.name + ": " + library.path + " – in Spielen als " + library.windowsSteamLibrary());
}

void remove(const std::vector<std::string>& args, const DataRoot& dataRoot) {
    if (args.size() < 2)
        throw CommandError("ID fehlt (klt library list)");
    const std::string& id = args[1];
    // Checked first so that a mistyped id ends in an error instead of the success line below.
    if (std::ranges::none_of(GameLibraries::load(dataRoot), [&](const auto& library) { return library.id == id; }))
        throw CommandError("Unter der ID „" + id + "“ ist kein externer Speicherort eingetragen (klt library list)");
    GameLibraries::remove(id, dataRoot);
    Terminal::print("✓ entfernt (Spieldateien bleiben auf dem Laufwerk)");
}

void list(const DataRoot& dataRoot) {
    const std::vector<ExternalLibrary> libraries = GameLibraries::load(dataRoot);
    if (libraries.empty())
        Terminal::print("Keine externen Speicherorte.");
    // The free space is asked for at listing time, so the line shows whether the drive is attached
    // now.
    for (const ExternalLibrary& library : libraries)
        Terminal::print(listLine(library, library.freeBytes()));
}

}  // namespace

void run(const std::vector<std::string>& args, const DataRoot& dataRoot) {
    // No argument counts as "list", and so does an unknown word, since the last branch takes
    // whatever is neither "add" nor "remove".
    const std::string subcommand = args.empty() ? "list" : args.front();
    if (subcommand == "add")
        add(args, dataRoot);
    else if (subcommand == "remove")
        remove(args, dataRoot);
    else
        list(dataRoot);
}

std::string listLine(const ExternalLibrary& library, std::optional<int64_t> freeBytes) {
    // Divides by 10^9, not 2^30: 500,000,000,000 bytes give "500 GB frei".
    const std::string space =
        freeBytes ? Text::fixed(double(*freeBytes) / 1'000'000'000, 0) + " GB frei" : "nicht angesteckt";
    return library.id + "  " + library.name + "  " + library.path + "  (" + library.windowsSteamLibrary() + ", " +
           space + ")";
}

}  // namespace klt::LibraryCommand
