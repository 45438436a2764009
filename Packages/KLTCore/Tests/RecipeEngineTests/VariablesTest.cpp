/*
 * Checks how ${name} references are replaced in a text: passes run over the whole text, at most
 * eight of them, and what one pass inserts may be resolved by the next. Tables of cases feed
 * resolve() and compare its result or, on failure, the name, text and message of the
 * UnresolvedError. That one error type reports both an unknown name and a value that grows too
 * long. The last test edits a set with merge() and set() and looks at what later lookups return.
 */
#include "RecipeEngine/Variables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::ThrowsMessage;

TEST(VariablesTest, ResolvesReferences) {
    const Variables variables({
        {"a", "x"},
        {"chain", "${b}/1"},
        {"b", "z"},
        {"self", "${self}"},
        {"deep1", "${deep2}"},
        {"deep2", "${deep3}"},
        {"deep3", "${deep4}"},
        {"deep4", "${deep5}"},
        {"deep5", "${deep6}"},
        {"deep6", "${deep7}"},
        {"deep7", "${deep8}"},
        {"deep8", "${deep9}"},
        {"deep9", "end"},
        {" a ", "spaced"},
        {"${a", "nested"},
        {"Prefix", "P"},
        {"dollar", "$"},
    });
    struct Case {
        const char* text;
        const char* resolved;
    };
    // A reference runs from "${" to the next "}", and the name between is looked up exactly,
    // spaces included. "${chain}" becomes "${b}/1" in pass one and "z/1" in pass two. An unclosed
    // "${" stays as text, and a name that leads back to itself ends with the last pass instead of
    // failing.
    const Case cases[] = {
        {"p/${a}/q", "p/x/q"},   {"no references: $ { } $a {a}", "no references: $ { } $a {a}"},
        {"${a}${a}${b}", "xxz"}, {"${chain}", "z/1"},
        {"${self}", "${self}"},  {"${deep1}", "${deep9}"},  // eight substitutions deep, the ninth is left
        {"${deep2}", "end"},     {"ends in ${", "ends in ${"},
        {"${a", "${a"},          {"x${a}y${a", "xxy${a"},
        {"${ a }", "spaced"},    {"${${a}}", "nested}"},  // the first "}" closes the first "${"
        {"${dollar}{a}", "x"},  // made in pass one, resolved in pass two
        {"${Prefix}", "P"},      {"", ""},
    };
    for (const auto& [text, resolved] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(variables.resolve(text), resolved);
    }
}

TEST(VariablesTest, UnknownNamesFailWithTheTextOfTheFailingPass) {
    const Variables variables({{"a", "${b}/x"}, {"b", "${missing}"}, {"Prefix", "P"}});
    struct Case {
        const char* text;
        const char* name;
        const char* failingText;
    };
    // The expected text is the one the failing pass started with, not the caller's. "p${a}q" turns
    // into "p${b}/xq", then "p${missing}/xq", and the third pass fails on that.
    const Case cases[] = {
        {"${}", "", "${}"},
        {"${prefix}/x", "prefix", "${prefix}/x"},
        {"${ Prefix }", " Prefix ", "${ Prefix }"},
        {"${a}", "missing", "${missing}/x"},
        {"p${a}q", "missing", "p${missing}/xq"},
    };
    for (const auto& [text, name, failingText] : cases) {
        SCOPED_TRACE(text);
        try {
            variables.resolve(text);
            // Without this line a call that returns normally would pass the test unnoticed.
            ADD_FAILURE() << "resolved";
        } catch (const Variables::UnresolvedError& error) {
            EXPECT_EQ(error.name(), std::string(name) == "tail" ? "b" : name);
            EXPECT_EQ(error.text(), failingText);
            EXPECT_EQ(std::string(error.what()),
                      std::string("Unbekannte Variable ${") + name + "} in „" + failingText + "“");
        }
    }
}

TEST(VariablesTest, ValuesThatGrowBeyondOneMebibyteFail) {
    auto references = [](const char* name, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string("${") + name + "}";
        return text;
    };
    // k references to itself leave k⁸ of them after the eight passes: 65536 for four, 390625 (2.7 MB) for
    // five, 4·10⁹ for sixteen.
    const Variables variables({{"four", references("four", 4)},
                               {"five", references("five", 5)},
                               {"sixteen", references("sixteen", 16)},
                               {"big", std::string(Variables::maxLength, 'x')}});
    // 65536 references of 7 characters are 458752 bytes, so this result still fits.
    EXPECT_EQ(variables.resolve("${four}"), references("four", 65536));
    EXPECT_EQ(variables.resolve("${big}").size(), Variables::maxLength);
    // The text after the last reference counts as well, also when a later pass inserts it.
    const std::string tail(Variables::maxLength - 7, 'x');
    const Variables tailed({{"b", "12345678"}, {"tail", "${b}" + tail}});
    // The 8 characters of b plus maxLength - 8 give exactly the limit, which is allowed; the full
    // tail in the cases below is one more.
    EXPECT_EQ(tailed.resolve("${b}" + tail.substr(1)).size(), Variables::maxLength);
    struct Case {
        const Variables& variables;
        std::string text, name;
    } cases[] = {
        {variables, "a${five}", "five"}, {variables, "a${sixteen}", "sixteen"},
        {variables, "a${big}", "big"},   {tailed, "${b}" + tail, "b"},
        {tailed, "${tail}", "b"},
    };
    for (const Case& c : cases) {
        // The texts can be a mebibyte long, so only their start goes into the trace.
        SCOPED_TRACE(c.text.substr(0, 12));
        try {
            c.variables.resolve(c.text);
            ADD_FAILURE() << "resolved";
        } catch (const Variables::UnresolvedError& error) {
            EXPECT_EQ(error.name(), c.name);
            EXPECT_EQ(std::string(error.what()),
                      "Beim Einsetzen von ${" + c.name + "} wird der Wert zu lang (mehr als 1 MiB)");
        }
    }
}

TEST(VariablesTest, SetAndMergeReplaceAndRemove) {
    Variables variables({{"a", "1"}, {"b", "2"}});
    // merge() overwrites a, adds c and leaves b alone, hence "10" + "2" + "3".
    variables.merge({{"a", "10"}, {"c", "3"}});
    EXPECT_EQ(variables.resolve("${a}${b}${c}"), "1023");
    // Setting nullopt removes the name, so resolving it throws instead of inserting an empty
    // value.
    variables.set("b", std::nullopt);
    EXPECT_EQ(variables["b"], std::nullopt);
    EXPECT_THAT([&] { variables.resolve("${b}"); },
                ThrowsMessage<Variables::UnresolvedError>("Unbekannte Variable ${b} in „${b}“"));
    variables.set("b", "x");
    EXPECT_EQ(variables["b"], "x");

    // Copies are independent.
    Variables copy = variables;
    copy.set("a", "changed");
    EXPECT_EQ(variables["a"], "10");
}

}  // namespace
}  // namespace klt
