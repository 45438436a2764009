/*
 * Builds the help text on the first call and hands out the same string from then on. The lines are
 * listed one by one and joined, with the catalog server's host put in, so the text follows a
 * change of the default address.
 */
#include "klt/Usage.h"

#include "Platform/Url.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"

#include <vector>

namespace klt {

namespace {

// The line feed goes before each line except the first, so none follows the last: "a" and "b" give
// "a\nb", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

std::string text() {
    // An address without a host does not fail here; the catalog line then ends in "(Standard: )".
    const std::string host = Url::host(CatalogClient::defaultBaseURL()).value_or("");
    // Literals without a comma between them form one line, which is how the long ones are split. A
    // comma lost between two entries would silently merge them.
    return joined({
        "klt <befehl> <spiel> [optionen]",
        "",
        "Befehle:",
        "  displays                       Bildschirme anzeigen",
        "  check                          Speicher/Swap prüfen (Ruckler-Risiko)",
        "  catalog [url|ordner]           signierten Katalog abgleichen (Standard: " + host + ")",
        "  plan     <spiel> [--sh]        Startplan (Umgebung, Befehl) anzeigen bzw. als Skript",
        "  setup    <spiel>               Prefix anlegen, Store (Steam/Battle.net) installieren, Spiel "
        "übernehmen/installieren",
        "  launch   <spiel>               Spiel starten und Sitzung messen (Strg+C beendet sauber)",
        "  wine     <spiel> -- <args…>    beliebigen Wine-Befehl im Spiel-Prefix ausführen (z. B. winecfg)",
        "  store    <spiel>               nur den Store öffnen – Steam bzw. Battle.net (Anmeldung, Updates); auch: "
        "steam",
        "  link     <spiel>               gemeinsame Stores (Steam, Ubisoft) einhängen, ohne etwas zu starten",
        "  library  [list|add <ordner>|remove <id>]   externe Speicherorte (z. B. SSD) für Steam-Spiele",
        "  move     <spiel> [--to <id>|mac]           installiertes Steam-Spiel auf externen Speicherort bzw. zurück "
        "verschieben",
        "  status   <spiel>                           Installationsstand und Speicherort",
        "  uninstall <spiel> [--container]            Spieldateien löschen (mit --container auch "
        "Einstellungen/Spielstände)",
        "  ps       <spiel>               Prozesse im Prefix anzeigen",
        "  stop     <spiel>               alle Prozesse des Prefix beenden",
        "",
        "<spiel>: Pfad zu recipe.json oder Spiel-ID (sucht in $KLT_CATALOG_DIR bzw. ./catalog)",
        "",
        "Optionen:",
        "  --profile <id>    Grafikprofil (z. B. dx12-d3dmetal, dx11-dxmt)",
        "  --preset <id>     Anzeige (native, balanced, performance)",
        "  --hud             Metal-HUD einblenden",
        "  --debug <kanäle>  WINEDEBUG, z. B. +loaddll",
        "  --keep-steam      Steam nach Spielende offen lassen",
        "  --interval <s>    Messintervall in Sekunden (Standard 30)",
        "  --extern          (setup) Steam-Spiel auf den externen Speicherort installieren",
    });
}

}  // namespace

const std::string& usage() {
    // The qualified name is needed: the static is already in scope in its own initializer and
    // hides the function of the same name. It is initialized once, even with several threads, and
    // the returned reference stays valid after the call.
    static const std::string text = klt::text();
    return text;
}

}  // namespace klt
