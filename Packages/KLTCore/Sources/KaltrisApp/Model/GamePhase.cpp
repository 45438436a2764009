/*
 * Answers three questions about a phase value: whether an action owns it, which text it carries
 * and what it is called. The functions keep no state and work only on the variant's current
 * alternative.
 */
#include "KaltrisApp/Model/GamePhase.h"

namespace klt::GamePhase {

namespace {

// Joins several lambdas into one visitor. The generic one in text() is chosen only when no lambda
// names the phase type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

bool isBusy(const Phase& phase) {
    return std::holds_alternative<SettingUp>(phase) || std::holds_alternative<Launching>(phase) ||
           std::holds_alternative<Running>(phase) || std::holds_alternative<Stopping>(phase);
}

std::optional<std::string> text(const Phase& phase) {
    return std::visit(Overloaded{[](const SettingUp& p) -> std::optional<std::string> { return p.text; },
                                 [](const Launching& p) -> std::optional<std::string> { return p.text; },
                                 [](const Failed& p) -> std::optional<std::string> { return p.text; },
                                 [](const NeedsAppUpdate& p) -> std::optional<std::string> { return p.text; },
                                 [](const LibraryOffline& p) -> std::optional<std::string> { return p.text; },
                                 [](const auto&) -> std::optional<std::string> { return std::nullopt; }},
                      phase);
}

std::string name(const Phase& phase) {
    // The order must follow the alternatives of Phase, because the variant's index selects the
    // name: index 8 is Ready and gives "ready". The assertion below compares only the counts, not
    // the order.
    static const char* const names[] = {"unknown",        "settingUp",      "launching",  "failed",
                                        "needsAppUpdate", "libraryOffline", "needsSetup", "notInstalled",
                                        "ready",          "running",        "stopping"};
    static_assert(std::size(names) == std::variant_size_v<Phase>);
    return names[phase.index()];
}

}  // namespace klt::GamePhase
