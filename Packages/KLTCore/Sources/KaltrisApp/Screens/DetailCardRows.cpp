/*
 * Builds the texts of the detail page's cards from plain values: the recipe, the facts, a session
 * summary or live readings. Session rows and live values share `gigabytes` and `cpuPercent`, so
 * the same reading looks alike in both. The functions keep no state between calls. A missing input
 * leads to a dash, a fallback text, a row left out or an empty result, depending on the value.
 */
#include "KaltrisApp/Screens/DetailCardRows.h"

#include "KaltrisApp/Screens/SizeFormat.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

namespace klt::DetailCardRows {

namespace {

// The C format "%.<precision>f" without the process locale.
QString fixed(double value, int precision) {
    // Fixed notation of a very large double can run to over 300 digits; one that does not fit in
    // 64 characters makes `to_chars` fail and shows as "?".
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return QStringLiteral("?");
    }
    // `to_chars` writes no terminating zero, so the length comes from the end pointer it returns.
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

// The arguments serve only as type tags: the fold compares the alternative held by `phase` with
// each tag's type, and their values are ignored.
bool isAny(const GamePhase::Phase& phase, auto... kinds) {
    return (std::holds_alternative<decltype(kinds)>(phase) || ...);
}

// With app id 620, kind "steam" gives "Steam (App 620)" whatever `storeName` holds; another kind
// gives the store name followed by " (620)".
QString storeValue(const Recipe& recipe, const DetailFacts& facts) {
    QString appId = QString::fromStdString(recipe.store.appId);
    if (recipe.store.kind == "steam") {
        return QStringLiteral("Steam (App ") + appId + QStringLiteral(")");
    }
    return facts.storeName + QStringLiteral(" (") + appId + QStringLiteral(")");
}

// The dash stands for no profile; a profile with an empty component list gives an empty text
// instead.
QString componentsValue(const Recipe::GraphicsProfile* profile) {
    if (!profile) {
        return QStringLiteral("–");
    }
    QStringList names;
    for (const std::string& component : profile->components) {
        names << QString::fromStdString(component);
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

// Divides by 1024, so 1536 megabytes read "1.5 GB".
QString gigabytes(double megabytes) {
    return fixed(megabytes / 1024, 1) + QStringLiteral(" GB");
}

QString cpuPercent(double percent) {
    return fixed(percent, 0) + QStringLiteral(" %");
}

// The language must match a key exactly: "de_DE" does not find an entry under "de" and falls back
// to the id.
QString localizedTitle(const Recipe::LocalizedText& title, const std::string& id, const QString& language) {
    auto found = title.find(language.toStdString());
    return QString::fromStdString(found != title.end() ? found->second : id);
}

std::optional<QString> displayLine(const std::optional<Displays::Info>& mainDisplay,
                                   const Recipe::DisplayPreset* chosenPreset) {
    if (!mainDisplay) {
        return std::nullopt;
    }
    // No chosen preset counts as not native. A display of 1440 × 900 points and 2880 × 1800 pixels
    // is named with the larger pair only for a "native" preset.
    bool native = chosenPreset && chosenPreset->resolution == "native";
    int width = native ? mainDisplay->pixelWidth : mainDisplay->pointWidth;
    int height = native ? mainDisplay->pixelHeight : mainDisplay->pointHeight;
    return QStringLiteral("Gespielt wird auf dem Hauptbildschirm mit ") + QString::number(width) +
           QStringLiteral(" × ") + QString::number(height) + QStringLiteral(" Pixeln.");
}

std::vector<Row> sessionRows(const std::optional<SessionSummary>& session, const QLocale& locale) {
    if (!session) {
        return {};
    }
    // `floor` drops the fraction of a millisecond downwards, also for times before 1970, where the
    // cast alone would round towards zero. The result is in local time.
    QDateTime start =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(session->start.secondsSince1970 * 1000)));
    // The abbreviated date style: the long date without its weekday, the month abbreviated.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // "dddd, d. MMMM yyyy" becomes "d. MMM yyyy". Only a weekday followed by a comma and space, or
    // by a space, is removed; one that ends the pattern stays.
    dateFormat.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString date = locale.toString(start.date(), dateFormat) + QStringLiteral(", ") +
                   locale.toString(start.time(), QLocale::ShortFormat);
    return {
        {QStringLiteral("Datum"), date},
        {QStringLiteral("Dauer"), QString::number(session->minutes) + QStringLiteral(" min")},
        {QStringLiteral("Max. Speicher"), gigabytes(session->maxFootprintMB)},
        {QStringLiteral("Ø CPU"), cpuPercent(session->avgCPU)},
        {QStringLiteral("Auffälligkeiten"), QString::number(session->warnings)},
    };
}

std::vector<Row> technologyRows(const Recipe& recipe, const DetailFacts& facts,
                                const Recipe::GraphicsProfile* chosenProfile) {
    using namespace GamePhase;
    // These five rows are present for every recipe; the ones appended below depend on the store,
    // the phase and the known sizes.
    std::vector<Row> rows = {
        {QStringLiteral("Store"), storeValue(recipe, facts)},
        {QStringLiteral("Engine"), QString::fromStdString(recipe.engine)},
        {QStringLiteral("Grafik-Bausteine"), componentsValue(chosenProfile)},
        {QStringLiteral("Controller"), recipe.controller.mode == "none"
                                           ? QStringLiteral("nicht unterstützt")
                                           : QString::fromStdString(recipe.controller.mode)},
        {QStringLiteral("Spielpaket"), QStringLiteral("v") + QString::number(recipe.version)},
    };
    bool movableStore = recipe.store.kind == "steam" || recipe.store.kind == "battlenet";
    // The location is left out in the three phases named here. Otherwise a missing `storageName`
    // means the files are on the internal disk, not that the place is unknown.
    if (movableStore && !isAny(facts.phase, NeedsAppUpdate{}, Unknown{}, NeedsSetup{})) {
        rows.push_back(
            {QStringLiteral("Speicherort"), facts.storageName.value_or(QStringLiteral("Computer (intern)"))});
    }
    // A known size of 0 still gets its row, unlike the container below, whose row needs more than
    // 0 bytes.
    if (facts.sizeBytes) {
        rows.push_back({QStringLiteral("Speicherplatz Spiel"),
                        (facts.sizeApproximate ? QStringLiteral("ca. ") : QString()) + formatSize(*facts.sizeBytes)});
    }
    if (facts.containerBytes && *facts.containerBytes > 0) {
        rows.push_back({QStringLiteral("Speicherplatz Container"), formatSize(*facts.containerBytes)});
    }
    return rows;
}

// The last member of each value is its `orange` flag: only the warnings can set it, from the first
// one on.
std::vector<LiveValue> liveValues(int minute, double footprintMB, double cpu, int warnings) {
    return {
        {QStringLiteral("Spielzeit"), QString::number(minute) + QStringLiteral(" min"), QStringLiteral("clock"), false},
        {QStringLiteral("Speicher"), gigabytes(footprintMB), QStringLiteral("memorychip"), false},
        {QStringLiteral("CPU"), cpuPercent(cpu), QStringLiteral("cpu"), false},
        {QStringLiteral("Auffälligkeiten"), QString::number(warnings), QStringLiteral("waveform.path.ecg"),
         warnings >= 1},
    };
}

}  // namespace klt::DetailCardRows
