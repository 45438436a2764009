/*
 * Replaces the standard trusted-key callback with one holding its own copy of the key text, so the
 * services can outlive the argument.
 */
#include "ProbeServices.h"

namespace klt::bench {

AppModel::Services probeServices(const std::string& publicKey) {
    AppModel::Services services = AppModel::Services::standard();
    services.trustedKeys = [publicKey] { return std::vector<TrustedKey>{TrustedKey("klt-2026-a", publicKey)}; };
    return services;
}

}  // namespace klt::bench
