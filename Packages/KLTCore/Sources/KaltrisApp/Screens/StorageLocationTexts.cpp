/*
 * Supplies the wording and symbols for storage locations as plain functions without state. The
 * free-space text is derived from freeText(), so both places format sizes alike.
 */
#include "KaltrisApp/Screens/StorageLocationTexts.h"

#include "KaltrisApp/Screens/SizeFormat.h"

namespace klt::StorageLocationTexts {

QString freeValue(std::optional<std::int64_t> freeBytes) {
    QString text = freeText(freeBytes);
    // Strips spaces and brackets from both ends only: " (12,3 GB frei)" becomes "12,3 GB frei",
    // and the inner spaces stay. An empty text skips both loops and stays empty.
    auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('(') || c == QLatin1Char(')'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && trimmed(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

Status libraryStatus(bool available, std::optional<std::int64_t> freeBytes) {
    // An unavailable library gets the warning colour, and freeBytes is ignored. An available one
    // with unknown free space gets an empty text.
    if (!available) {
        return {QStringLiteral("nicht angesteckt"), true};
    }
    return {freeValue(freeBytes), false};
}

QString librarySymbol(bool available) {
    return available ? QStringLiteral("externaldrive.fill") : QStringLiteral("externaldrive.badge.xmark");
}

QString footer() {
    // The file systems are those the library accepts on this platform.
    return QStringLiteral(
        "Steam-Spiele lassen sich auf eine externe SSD installieren oder dorthin verschieben (Menü „⋯“ auf der "
        "Spielseite). Die SSD muss als ext4, Btrfs oder XFS formatiert sein. In den Spielen erscheint sie als "
        "Laufwerk D:, in Steam als zweite Bibliothek. Einstellungen, Spielstände und Shader-Caches bleiben auf diesem "
        "Computer. Ist die SSD nicht angesteckt, zeigt Kaltris das Spiel als „Nicht verbunden“ – nichts wird neu "
        "geladen.");
}

}  // namespace klt::StorageLocationTexts
