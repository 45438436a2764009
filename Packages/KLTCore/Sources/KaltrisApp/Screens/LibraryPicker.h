#pragma once

#include "Platform/Volumes.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace klt {

class AppModel;

// The folder panel through which the external library is added, used by the
// settings and by the game page's move entry.
namespace LibraryPicker {

// The added library, or the German message of why the folder was refused.
struct Result {
    std::optional<ExternalLibrary> library;
    QString error;
};

// Opens the folder panel window-modally over `parent`, starting in "/media",
// this platform's folder of mounted drives. `done` follows with nothing when
// the user cancels, else with the outcome of registering the chosen folder;
// not at all when the model is gone by then. Returns the open panel.
QFileDialog* choose(AppModel& model, QWidget* parent, std::function<void(std::optional<Result>)> done);

// Registers the folder as the external library (no internal drives) through
// the model, off the main thread; on success the model refreshes its list and
// the games. `done` follows on the main thread while the model exists.
void add(AppModel& model, const std::filesystem::path& folder, std::function<void(Result)> done,
         const Volumes& volumes = Volumes::system());

}  // namespace LibraryPicker

}  // namespace klt
