// The install action against the stand-in installers and setup: the runtime
// first (with the licence question through the model's queue), then the store.
#include "GameItemActionsFixture.h"

#include <gmock/gmock.h>
#include <QTest>

namespace klt {
namespace {

using ::testing::ElementsAre;

// Drives the install action with scripted services that record their calls, so each test can check
// what ran, in which order, and which phases and log lines came out. The constructor reports one
// engine and one component as missing. Installing the component asks for consent, which blocks the
// setup until the model gets an answer or the question is withdrawn. Tests therefore first run up
// to the open question, then answer it, stop the setup or delete the item.
class GameItemSetupTest : public test::GameItemActionsFixture {
protected:
    GameItemSetupTest() {
        services.missingRuntime = [](const CatalogClient&, const Recipe&, const DataRoot&) {
            EngineEntry engine;
            engine.id = "wine";
            engine.version = "9";
            ComponentEntry component;
            component.id = "dxmt";
            component.version = "0.6";
            return Installer::Missing{{engine}, {component}};
        };
        // The init capture copies the shared pointer to the call list, so the lambda holds no
        // pointer to the fixture.
        services.installEngine = [calls = calls](const EngineEntry& engine, const std::string&, const DataRoot&,
                                                 const LogSink& log, std::stop_token) {
            log("      Engine " + engine.ref() + " entpackt");
            calls->add("engine " + engine.ref());
        };
        services.installComponent = [calls = calls](const ComponentEntry& component, const std::string&,
                                                    const DataRoot&, const Installer::Consent& consent, const LogSink&,
                                                    std::stop_token) {
            // A refusal leaves by exception before the component is recorded, so a missing
            // "component dxmt" entry proves that the installation did not go through.
            if (!consent(component, std::nullopt))
                throw Installer::InstallError("Lizenz für " + component.id + " nicht bestätigt");
            calls->add("component " + component.id);
        };
        services.setupGame = [calls = calls](GameSession& session, std::stop_token) {
            session.log()("  [1/1] storeInstall …");
            calls->add("setup");
        };
        makeItem(recipe());
        // An old line in the log lets setupUntilConsent show that a setup starts with an empty
        // log: the first line must then be the engine's.
        item->appendLog("alte Zeile");
    }

    // Starts the setup and waits for the licence question.
    void setupUntilConsent() {
        // Returns with the setup still running and its question open, so the caller has to end it
        // by an answer, a forced stop or deleting the item.
        item->setup(std::nullopt);
        ASSERT_TRUE(test::waitFor([&] { return model->pendingConsent().has_value(); }));
        EXPECT_EQ(model->pendingConsent()->component.id, "dxmt");
        // A second click while the first setup runs changes nothing.
        item->setup(std::nullopt);
        EXPECT_EQ(item->logLines().front(), "      Engine wine@9 entpackt");
    }
};

TEST_F(GameItemSetupTest, InstallsTheRuntimeWithConsentThenSetsUp) {
    setupUntilConsent();
    model->answerConsent(true);
    waitUntilIdle();

    EXPECT_THAT(calls->all(), ElementsAre("engine wine@9", "component dxmt", "setup"));
    // The open question adds no phase of its own. The scripted setup only logs and records its
    // call, so the recomputed phase is notInstalled although the action succeeded.
    EXPECT_THAT(phases, ElementsAre("settingUp: Wird installiert …", "settingUp: Lade Engine wine@9 …",
                                    "settingUp: Lade dxmt …", "notInstalled"));
    EXPECT_THAT(item->logLines(),
                ElementsAre("      Engine wine@9 entpackt", "  [1/1] storeInstall …", "Installation abgeschlossen.",
                            "Spiel ist noch nicht vollständig installiert – Steam lädt es gerade bzw. wartet auf "
                            "deine Anmeldung."));
}

TEST_F(GameItemSetupTest, RefusedLicenceFailsTheSetup) {
    setupUntilConsent();
    model->answerConsent(false);
    waitUntilIdle();

    // The engine was installed before the question and stays recorded; the exception skips the
    // store setup. Its text becomes both the failed phase and, after "Fehler: ", the last log
    // line.
    EXPECT_THAT(calls->all(), ElementsAre("engine wine@9"));
    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{"Lizenz für dxmt nicht bestätigt"}));
    EXPECT_THAT(item->logLines(),
                ElementsAre("      Engine wine@9 entpackt", "Fehler: Lizenz für dxmt nicht bestätigt"));
}

// Deleting the item waits for its action's thread, which must not wait for
// an answer that may never come; the question nobody waits for goes.
TEST_F(GameItemSetupTest, DeletingTheItemWhileItsLicenceQuestionIsOpenRefusesIt) {
    setupUntilConsent();
    item.reset();
    // Checked without waiting, because the action's thread has ended once reset() returns.
    EXPECT_FALSE(calls->contains("component dxmt"));
    EXPECT_FALSE(calls->contains("setup"));
    // The question may still be pending right after the deletion, so this one is polled.
    EXPECT_TRUE(test::waitFor([&] { return !model->pendingConsent().has_value(); }));
}

// A forced stop during the question takes it back; the setup ends as stopped,
// not as if the user had refused the licence.
TEST_F(GameItemSetupTest, ForcedStopDuringTheLicenceQuestionTakesItBackAndEndsTheSetup) {
    setupUntilConsent();
    item->forceStop();
    waitUntilIdle();
    // The kill runs beside the setup, so an idle item does not yet prove that the kill was called.
    ASSERT_TRUE(test::waitFor([&] { return calls->contains("killAll"); }));

    EXPECT_FALSE(model->pendingConsent().has_value());
    EXPECT_THAT(calls->all(), ElementsAre("engine wine@9", "killAll"));
    // A plain false from the consent would have made the component installer throw the licence
    // error, so this text tells a stop from a refusal.
    EXPECT_EQ(item->phase(), GameItem::Phase(GamePhase::Failed{"Abgebrochen"}));
    EXPECT_EQ(item->logLines().back(), "Fehler: Abgebrochen");
}

TEST_F(GameItemSetupTest, WithNothingMissingGoesStraightToTheStoreAndNamesOtherStoresCapitalized) {
    // Both lists are empty, so the phases go from the general install text straight to the end,
    // with no "Lade …" entry between. The item is made again so that it works with the replaced
    // service.
    services.missingRuntime = [](const CatalogClient&, const Recipe&, const DataRoot&) { return Installer::Missing{}; };
    makeItem(recipe("ubisoft"));
    item->setup(std::nullopt);
    waitUntilIdle();

    EXPECT_THAT(calls->all(), ElementsAre("setup"));
    EXPECT_THAT(phases, ElementsAre("settingUp: Wird installiert …", "notInstalled"));
    EXPECT_EQ(item->storeName(), "Ubisoft");
    EXPECT_EQ(item->logLines().back(),
              "Spiel ist noch nicht vollständig installiert – Ubisoft lädt es gerade bzw. wartet auf deine Anmeldung.");
}

}  // namespace
}  // namespace klt
