/*
 * Maps a game phase to the symbol, text and colour of its badge. statusBadgeLook() visits the
 * phase variant with a small visitor that carries the two optional extras; only two phases look at
 * them, activity while setting up and progress while not installed.
 */
#include "KaltrisApp/Screens/StatusBadgeLook.h"

#include "KaltrisApp/Screens/AppStyle.h"

#include <QCoreApplication>

#include <cmath>

namespace klt {

namespace {

// Looks the text up in the "StatusBadge" translation context. Without a matching translation the
// German source text itself comes back.
QString tr(const char* text) {
    return QCoreApplication::translate("StatusBadge", text);
}

// One overload per phase: std::visit does not compile if an alternative of the variant has no
// matching call, so a new phase needs its own overload here.
struct Visitor {
    std::optional<double> progress;
    // A reference, so a Visitor must not outlive the caller's argument. It is used only within the
    // one expression that creates it.
    const std::optional<std::string>& activity;

    StatusBadgeLook operator()(const GamePhase::SettingUp&) const {
        QString text = activity ? tr(activity->c_str()) : tr("Wird installiert");
        return {"hourglass", text, AppStyle::grey()};
    }
    StatusBadgeLook operator()(const GamePhase::Launching&) const {
        return {"hourglass", tr("Startet"), AppStyle::grey()};
    }
    StatusBadgeLook operator()(const GamePhase::Failed&) const {
        return {"exclamationmark.triangle.fill", tr("Fehler"), AppStyle::red()};
    }
    StatusBadgeLook operator()(const GamePhase::NeedsAppUpdate&) const {
        return {"arrow.down.app.fill", tr("App-Update nötig"), AppStyle::orange()};
    }
    StatusBadgeLook operator()(const GamePhase::LibraryOffline&) const {
        return {"externaldrive.badge.xmark", tr("Nicht verbunden"), AppStyle::orange()};
    }
    StatusBadgeLook operator()(const GamePhase::Unknown&) const {
        return {"wrench.and.screwdriver.fill", QStringLiteral("…"), AppStyle::grey()};
    }
    StatusBadgeLook operator()(const GamePhase::NeedsSetup&) const {
        return {"wrench.and.screwdriver.fill", tr("Installieren"), AppStyle::grey()};
    }
    StatusBadgeLook operator()(const GamePhase::NotInstalled&) const {
        // A fraction of 1 or more no longer counts as a running download and falls through to the
        // plain text.
        if (progress && *progress < 1) {
            // Cuts off instead of rounding, so 0.999 reads 99 % and not 100 % while data is still
            // missing.
            auto percent = static_cast<long long>(std::trunc(*progress * 100));
            return {"arrow.down.circle.fill", tr("Lädt ") + QString::number(percent) + QStringLiteral(" %"),
                    AppStyle::grey()};
        }
        return {"arrow.down.circle.fill", tr("Nicht installiert"), AppStyle::grey()};
    }
    StatusBadgeLook operator()(const GamePhase::Ready&) const {
        return {"checkmark.circle.fill", tr("Bereit"), AppStyle::green()};
    }
    StatusBadgeLook operator()(const GamePhase::Running&) const {
        return {"play.circle.fill", tr("Läuft"), AppStyle::blue()};
    }
    StatusBadgeLook operator()(const GamePhase::Stopping&) const {
        return {"hourglass", tr("Wird beendet"), AppStyle::grey()};
    }
};

}  // namespace

StatusBadgeLook statusBadgeLook(const GamePhase::Phase& phase, std::optional<double> progress,
                                const std::optional<std::string>& activity) {
    return std::visit(Visitor{progress, activity}, phase);
}

}  // namespace klt
