#pragma once

#include "KaltrisApp/Model/AppModel.h"

#include <string>

namespace klt::bench {

// The app's standard services, trusting only the catalog key given as its
// public key text, as the app probes start the model.
AppModel::Services probeServices(const std::string& publicKey);

}  // namespace klt::bench
