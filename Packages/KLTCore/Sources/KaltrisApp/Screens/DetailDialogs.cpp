/*
 * Composes the detail page's dialogs as plain values: title, message and a list of buttons that
 * each carry an action. Nothing is carried out here; whoever shows the dialog acts on the `action`
 * of the chosen button and, for a library, on its index. Sizes and free space enter the texts only
 * through the shared format helpers, and unknown amounts are mostly left out of the sentence.
 * `moveFreeBytes` supplies the amount meant for `move`, so it has to be asked first.
 */
#include "KaltrisApp/Screens/DetailDialogs.h"

#include "KaltrisApp/Screens/SizeFormat.h"

namespace klt::DetailDialogs {

namespace {

using Role = DialogButton::Role;
using Action = DialogButton::Action;

// Cancel buttons are enabled and carry no library index; -1 stands for none throughout these
// dialogs.
DialogButton cancelButton(QString text = QStringLiteral("Abbrechen")) {
    return DialogButton{std::move(text), Role::cancel, Action::cancel, true, -1};
}

QString quoted(const QString& name) {
    return QStringLiteral("„") + name + QStringLiteral("“");
}

bool isFailedOrReady(const GamePhase::Phase& phase) {
    return std::holds_alternative<GamePhase::Failed>(phase) || std::holds_alternative<GamePhase::Ready>(phase);
}

}  // namespace

DialogTexts installChoice(const DetailFacts& facts, std::optional<std::int64_t> macFreeBytes,
                          const std::vector<LibraryChoice>& libraries) {
    DialogTexts dialog;
    dialog.title = QStringLiteral("Wo soll ") + facts.title + QStringLiteral(" installiert werden?");
    // Without a known size the message stays empty and the dialog shows only its title and
    // buttons.
    if (facts.sizeBytes) {
        dialog.message = QStringLiteral("Die Spieldateien brauchen ") +
                         (facts.sizeApproximate ? QStringLiteral("ca. ") : QString()) + formatSize(*facts.sizeBytes) +
                         QStringLiteral(". Einstellungen und Spielstände bleiben auf diesem Computer.");
    }
    dialog.buttons.push_back(
        {QStringLiteral("Auf diesem Computer") + freeText(macFreeBytes), Role::normal, Action::setupOnMac, true, -1});
    // An unplugged library stays in the list, disabled and with "(nicht angesteckt)" in place of
    // its free space. The button keeps the index into `libraries`, so the caller must look it up
    // in the same, unchanged list.
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const LibraryChoice& library = libraries[i];
        QString text = QStringLiteral("Auf ") + quoted(library.name) +
                       (library.available ? freeText(library.freeBytes) : QStringLiteral(" (nicht angesteckt)"));
        dialog.buttons.push_back({text, Role::normal, Action::setupOnLibrary, library.available, static_cast<int>(i)});
    }
    dialog.buttons.push_back(cancelButton());
    return dialog;
}

std::optional<std::int64_t> moveFreeBytes(const MoveTarget& target, std::optional<std::int64_t> macFreeBytes) {
    if (!target.library) {
        return macFreeBytes;
    }
    // An unavailable library gives no amount, even if `freeBytes` still holds one.
    if (!target.library->available) {
        return std::nullopt;
    }
    return target.library->freeBytes;
}

DialogTexts move(const DetailFacts& facts, const MoveTarget& target, std::optional<std::int64_t> freeBytes) {
    DialogTexts dialog;
    QString destination = target.library ? quoted(target.library->name) : QStringLiteral("diesen Computer");
    dialog.title = facts.title + QStringLiteral(" auf ") + destination + QStringLiteral(" verschieben?");
    // Turns a text of the form " (X)" into ", am Ziel X" so that it continues the sentence; an
    // empty text stays empty, which drops the lead-in as well.
    QString free = freeText(freeBytes);
    free.replace(QStringLiteral(" ("), QStringLiteral(", am Ziel "));
    free.remove(QLatin1Char(')'));
    // The size opens the sentence and cannot be left out, so an unknown one shows as "?".
    dialog.message = (facts.sizeBytes ? formatSize(*facts.sizeBytes) : QStringLiteral("?")) +
                     QStringLiteral(" werden kopiert") + free + QStringLiteral(". ") + facts.storeName +
                     QStringLiteral(
                         " wird dafür beendet; erst nach erfolgreicher Prüfung der Kopie wird das Original "
                         "gelöscht. Einstellungen und Spielstände bleiben auf diesem Computer.");
    dialog.buttons = {{QStringLiteral("Verschieben"), Role::normal, Action::move, true, -1}, cancelButton()};
    return dialog;
}

// `NotInstalled` counts only while `downloadProgress` has a value, even 0, so the files of a begun
// download can be deleted too. In the phases not named here the uninstall dialog offers only the
// container button.
bool offersGameFiles(const DetailFacts& facts) {
    return isFailedOrReady(facts.phase) ||
           (std::holds_alternative<GamePhase::NotInstalled>(facts.phase) && facts.downloadProgress.has_value());
}

DialogTexts uninstall(const DetailFacts& facts) {
    DialogTexts dialog;
    dialog.title = facts.title + QStringLiteral(" deinstallieren?");
    // Nothing counted yet is no size to name.
    QString container = facts.containerBytes && *facts.containerBytes > 0
                            ? QStringLiteral(" (") + formatSize(*facts.containerBytes) + QStringLiteral(")")
                            : QString();
    // Must come before the container part: this block assigns the message, ending in a space, and
    // the text below is appended to it. Without game files the appended sentence is the whole
    // message. The button order follows the same steps, from the smaller deletion to the larger,
    // then cancel.
    bool gameFiles = offersGameFiles(facts);
    if (gameFiles) {
        // Only the button names the size of the game files; the container's size goes into the
        // message, in both sentences when both are shown.
        QString size =
            facts.sizeBytes ? QStringLiteral(" (") + formatSize(*facts.sizeBytes) + QStringLiteral(")") : QString();
        dialog.buttons.push_back(
            {QStringLiteral("Spieldateien löschen") + size, Role::destructive, Action::uninstallGameFiles, true, -1});
        dialog.message = QStringLiteral(
                             "„Spieldateien löschen“ gibt den Platz des Spiels frei; Einstellungen, lokale Spielstände "
                             "und die Anmeldung bleiben im Container") +
                         container + QStringLiteral(" – ein späteres Installieren lädt nur das Spiel neu. ");
    }
    dialog.buttons.push_back(
        {QStringLiteral("Spiel und Container löschen"), Role::destructive, Action::uninstallContainer, true, -1});
    dialog.buttons.push_back(cancelButton());
    dialog.message +=
        QStringLiteral("„Spiel und Container löschen“ entfernt zusätzlich Einstellungen und lokale Spielstände") +
        container +
        QStringLiteral(
            ". Spielstände in der Steam-Cloud bleiben erhalten; Steam selbst und andere Spiele sind nicht "
            "betroffen.");
    return dialog;
}

// The single "OK" button has the cancel action, so closing the alert sets nothing off.
DialogTexts libraryError(const QString& message) {
    return DialogTexts{QStringLiteral("Speicherort nicht möglich"), message, {cancelButton(QStringLiteral("OK"))}};
}

}  // namespace klt::DetailDialogs
