#pragma once

#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/LibraryRoot.h"

namespace klt {

class AppModel;

// What the app's windows show: a game's detail page, whose back button
// returns to the library, and the storage-location settings.
namespace AppPages {

LibraryRoot::PageMaker gamePage(AppModel& model);
AppWindows::SettingsMaker storageSettings();

}  // namespace AppPages

}  // namespace klt
