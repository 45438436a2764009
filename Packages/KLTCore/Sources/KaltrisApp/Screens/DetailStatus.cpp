/*
 * Turns a game's phase and facts into the German texts of the status block, without keeping any
 * state. The title depends on the phase alone, apart from a running setup, which may name its
 * current activity. The detail line picks its source by phase: a text the phase itself carries, a
 * hint that depends on the store, or one of the two texts handed in by the caller. No value means
 * that there is nothing to say.
 */
#include "KaltrisApp/Screens/DetailStatus.h"

#include <cmath>
#include <type_traits>

namespace klt::DetailStatus {

QString title(const GamePhase::Phase& phase, const std::optional<QString>& activityTitle) {
    return std::visit(
        [&](const auto& p) -> QString {
            using P = std::decay_t<decltype(p)>;
            using namespace GamePhase;
            if constexpr (std::is_same_v<P, SettingUp>) {
                // An activity without a title falls back to the general wording.
                return activityTitle.value_or(QStringLiteral("Wird installiert"));
            } else if constexpr (std::is_same_v<P, Launching>) {
                return QStringLiteral("Startet");
            } else if constexpr (std::is_same_v<P, Failed>) {
                return QStringLiteral("Letzter Versuch fehlgeschlagen");
            } else if constexpr (std::is_same_v<P, NeedsAppUpdate>) {
                return QStringLiteral("Dieses Spielpaket braucht eine neuere Kaltris-Version");
            } else if constexpr (std::is_same_v<P, LibraryOffline>) {
                return QStringLiteral("Speicherort nicht verbunden");
            } else if constexpr (std::is_same_v<P, Unknown>) {
                return QStringLiteral("Status wird geprüft");
            } else if constexpr (std::is_same_v<P, NeedsSetup>) {
                return QStringLiteral("Noch nicht installiert");
            } else if constexpr (std::is_same_v<P, NotInstalled>) {
                return QStringLiteral("Nicht installiert");
            } else if constexpr (std::is_same_v<P, Ready>) {
                return QStringLiteral("Bereit zum Spielen");
            } else if constexpr (std::is_same_v<P, Running>) {
                return QStringLiteral("Läuft");
            } else {
                // The last branch names its type, so a phase added to the variant without a branch
                // of its own fails to compile here instead of borrowing this text.
                static_assert(std::is_same_v<P, Stopping>);
                return QStringLiteral("Wird beendet");
            }
        },
        phase);
}

QString percent(double fraction) {
    // Cutting instead of rounding keeps an unfinished download below 100: 0.999 gives 99.9 and
    // then "99".
    return QString::number(static_cast<long long>(std::trunc(fraction * 100)));
}

namespace {

std::optional<QString> notInstalledDetail(const DetailFacts& facts) {
    bool battleNet = facts.storeKind == QStringLiteral("battlenet");
    // At 1 or above the download no longer counts as running, and the hint below takes over, as it
    // does when no progress is known.
    if (facts.downloadProgress && *facts.downloadProgress < 1) {
        return (battleNet ? QStringLiteral("Battle.net lädt das Spiel: ") : QStringLiteral("Steam lädt das Spiel: ")) +
               percent(*facts.downloadProgress) + QStringLiteral(" %");
    }
    if (battleNet) {
        return QStringLiteral(
            "Das Spiel ist in Battle.net nicht installiert. „Installieren“ öffnet Battle.net – dort „Installieren“ "
            "klicken.");
    }
    return QStringLiteral("Das Spiel ist in Steam nicht installiert. „Installieren“ öffnet den Steam-Download.");
}

}  // namespace

std::optional<QString> detail(const DetailFacts& facts, const std::optional<QString>& profileTitle,
                              const std::optional<QString>& lastLogLine) {
    using namespace GamePhase;
    const Phase& phase = facts.phase;
    // Has to come before the general text branch, which would show the bare name of the storage
    // location without the request to connect it.
    if (std::holds_alternative<LibraryOffline>(phase)) {
        return QStringLiteral("Die Spieldateien liegen auf „") + QString::fromStdString(*text(phase)) +
               QStringLiteral("“. Bitte anstecken – Kaltris erkennt sie dann von selbst.");
    }
    // Any other phase that carries a text shows it unchanged, so the branches below are reached
    // just by phases without one.
    if (std::optional<std::string> payload = text(phase)) {
        return QString::fromStdString(*payload);
    }
    if (std::holds_alternative<NeedsSetup>(phase)) {
        if (facts.storeKind == QStringLiteral("battlenet")) {
            return QStringLiteral(
                "Battle.net wird im Spiel-Container installiert – danach dort anmelden und das Spiel installieren.");
        }
        return QStringLiteral(
            "Steam wird im Spiel-Container installiert; eine vorhandene CrossOver-Installation wird ohne Download "
            "übernommen.");
    }
    if (std::holds_alternative<NotInstalled>(phase)) {
        return notInstalledDetail(facts);
    }
    if (std::holds_alternative<Ready>(phase)) {
        return profileTitle;
    }
    if (std::holds_alternative<Stopping>(phase)) {
        return lastLogLine;
    }
    return std::nullopt;  // unknown, running
}

}  // namespace klt::DetailStatus
