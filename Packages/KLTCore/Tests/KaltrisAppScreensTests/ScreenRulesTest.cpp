/*
 * Checks two small rules from tables of inputs: which cover addresses count as loadable, and which
 * recipe language a locale leads to.
 */
#include "KaltrisApp/Screens/CoverSource.h"
#include "KaltrisApp/Screens/RecipeLanguage.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

// Parsing alone would not be enough: QUrl turns a scheme into lower case, so HTTPS in capitals is
// refused only if the text itself is looked at. The address with a space has the right scheme and
// fails on parsing instead.
TEST(CoverSourceTest, OnlyAddressesWrittenWithAnHttpSchemeLoad) {
    struct Case {
        std::optional<QString> source;
        bool loads;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {QString("https://cdn.example.org/capsule.jpg"), true},
        {QString("http://127.0.0.1:8080/a.png"), true},
        {QString("HTTPS://cdn.example.org/capsule.jpg"), false},  // the scheme as written
        {QString("file:///home/user/cover.png"), false},
        {QString("data:image/png;base64,iVBORw0KGgo="), false},
        {QString("covers/game.png"), false},
        {QString("/covers/game.png"), false},
        {QString(""), false},
        {QString("http://exa mple.org/x.png"), false},  // does not parse
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coverSource(c.source).has_value(), c.loads) << c.source.value_or("(none)").toStdString();
    }
}

// The language decides, not the country: Austria gives German as Germany does. The C locale falls
// to English.
TEST(RecipeLanguageTest, GermanLocalesChooseGermanEveryOtherEnglish) {
    EXPECT_EQ(recipeLanguage(QLocale(QLocale::German, QLocale::Germany)), "de");
    EXPECT_EQ(recipeLanguage(QLocale(QLocale::German, QLocale::Austria)), "de");
    EXPECT_EQ(recipeLanguage(QLocale(QLocale::English, QLocale::UnitedStates)), "en");
    EXPECT_EQ(recipeLanguage(QLocale(QLocale::French, QLocale::France)), "en");
    EXPECT_EQ(recipeLanguage(QLocale::c()), "en");
}

}  // namespace
}  // namespace klt
