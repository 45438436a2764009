#pragma once

#include "KaltrisApp/Model/SessionSummary.h"
#include "KaltrisApp/Screens/DetailFacts.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Sessions/Displays.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace klt {

// The rows of the detail page's cards and its live values.
namespace DetailCardRows {

using Row = std::pair<QString, QString>;  // label, value

// A profile's or preset's title in the page's language, else its id.
QString localizedTitle(const Recipe::LocalizedText& title, const std::string& id, const QString& language);

// "Gespielt wird auf dem Hauptbildschirm mit W × H Pixeln.": the pixel size
// when the chosen preset's resolution is "native", else the point size.
std::optional<QString> displayLine(const std::optional<Displays::Info>& mainDisplay,
                                   const Recipe::DisplayPreset* chosenPreset);

// The five rows of "Letzte Sitzung"; none without a session.
std::vector<Row> sessionRows(const std::optional<SessionSummary>& session, const QLocale& locale = QLocale());

// The rows of "Technik".
std::vector<Row> technologyRows(const Recipe& recipe, const DetailFacts& facts,
                                const Recipe::GraphicsProfile* chosenProfile);

// One of the four live values of a running session.
struct LiveValue {
    QString title;
    QString value;
    QString symbol;
    bool orange = false;

    bool operator==(const LiveValue&) const = default;
};

std::vector<LiveValue> liveValues(int minute, double footprintMB, double cpuPercent, int warnings);

// "%.1f GB" of megabytes and "%.0f %%", always with a decimal point.
QString gigabytes(double megabytes);
QString cpuPercent(double percent);

}  // namespace DetailCardRows

}  // namespace klt
