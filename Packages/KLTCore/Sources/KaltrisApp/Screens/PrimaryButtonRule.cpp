/*
 * Turns a game phase into the text, symbol, look and action of the primary button, without
 * touching a widget. The variant's held type selects one branch, and phases that share a look
 * share a branch. A type without a branch of its own ends in the last one, "Spielen", so a newly
 * added phase gets the play action without a compile error.
 */
#include "KaltrisApp/Screens/PrimaryButtonRule.h"

#include <type_traits>

namespace klt {

namespace {

using Spec = PrimaryButtonSpec;

// Makes a label that cannot be pressed into doing something: its action is none. The values follow
// the field order of the spec, so the two last ones are `isDefault` and `largeText`; a reordered
// struct would swap them silently.
Spec statusLabel(QString text, QString symbol, Spec::Tint tint) {
    return {std::move(text), std::move(symbol), Spec::Look::statusLabel, tint, Spec::Action::none, false, false};
}

Spec busyView(QString text) {
    return {std::move(text), {}, Spec::Look::busyView, Spec::Tint::none, Spec::Action::none, false, false};
}

}  // namespace

PrimaryButtonSpec primaryButton(const GamePhase::Phase& phase) {
    return std::visit(
        [](const auto& p) -> Spec {
            using P = std::decay_t<decltype(p)>;
            using namespace GamePhase;
            // `if constexpr` drops the branches that do not fit the type, which is why `p.text`
            // below compiles although other phases need no such member.
            if constexpr (std::is_same_v<P, NeedsAppUpdate>) {
                return statusLabel(QStringLiteral("App-Update nötig"), QStringLiteral("arrow.down.app"),
                                   Spec::Tint::orange);
            } else if constexpr (std::is_same_v<P, LibraryOffline>) {
                // A `text` of "Spiele" shows as „Spiele“ fehlt.
                return statusLabel(QStringLiteral("„") + QString::fromStdString(p.text) + QStringLiteral("“ fehlt"),
                                   QStringLiteral("externaldrive.badge.xmark"), Spec::Tint::orange);
            } else if constexpr (std::is_same_v<P, Running>) {
                Spec spec =
                    statusLabel(QStringLiteral("Läuft"), QStringLiteral("gamecontroller.fill"), Spec::Tint::blue);
                // The helper fixes this flag to false, so the one label in large type sets it
                // afterwards.
                spec.largeText = true;
                return spec;
            } else if constexpr (std::is_same_v<P, SettingUp> || std::is_same_v<P, Launching>) {
                return busyView(QStringLiteral("Bitte warten …"));
            } else if constexpr (std::is_same_v<P, Stopping>) {
                return busyView(QStringLiteral("Wird beendet …"));
            } else if constexpr (std::is_same_v<P, NeedsSetup> || std::is_same_v<P, NotInstalled>) {
                // `isDefault` stays false here, unlike for "Spielen", so the spec does not let
                // Return start an installation.
                return {QStringLiteral("Installieren"),
                        QStringLiteral("arrow.down.circle.fill"),
                        Spec::Look::actionButton,
                        Spec::Tint::blue,
                        Spec::Action::install,
                        false,
                        false};
            } else {
                // failed, ready, unknown
                return {QStringLiteral("Spielen"),
                        QStringLiteral("play.fill"),
                        Spec::Look::actionButton,
                        Spec::Tint::green,
                        Spec::Action::play,
                        true,
                        false};
            }
        },
        phase);
}

bool installAsksForTarget(const QString& storeKind, bool librariesRegistered) {
    // The comparison is exact and case-sensitive: "Steam" would give false even with a library
    // registered.
    return storeKind == QStringLiteral("steam") && librariesRegistered;
}

}  // namespace klt
