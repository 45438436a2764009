/*
 * Drives the settings form, the library picker and the confirmation dialog as live widgets against
 * the model that the fixture supplies. Answers that arrive later are awaited with QTest::qWaitFor,
 * which keeps the event loop turning so that they can be delivered. Results from the picker and
 * the dialogs are collected through callbacks into local vectors, whose sizes show how many
 * answers have come. Whether a folder counts as internal or external is decided by replaced volume
 * lookups, so the tests for adding need no real drive.
 */
#include "KaltrisApp/Screens/SettingsView.h"

#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/LibraryPicker.h"
#include "KaltrisApp/Screens/QtTranslation.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "ScreenFixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

class SettingsViewTest : public testing::Test {
protected:
    // Texts of every label in the rows, in order.
    static QStringList texts(const SettingsView& view) {
        // isVisibleTo asks whether a label would show if the rows were shown, so this also works
        // for the views here that are never shown. Empty labels are skipped.
        QStringList result;
        for (QLabel* label : view.rows()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->isVisibleTo(view.rows())) {
                result << label->text();
            }
        }
        return result;
    }

    // Starts from the system's lookups and replaces four of them, so that each path seems to lie
    // on an ext4 volume named "SSD" without a UUID. The argument changes nothing but
    // isOnHomeDevice, so two calls that differ in it differ in nothing else.
    static Volumes drive(bool internal) {
        Volumes volumes = Volumes::system();
        volumes.fileSystemType = [](const auto&) { return std::optional<std::string>("ext4"); };
        volumes.uuid = [](const auto&) { return std::optional<std::string>(); };
        volumes.name = [](const auto&) { return std::optional<std::string>("SSD"); };
        // Captured by value, because the lambda outlives this call inside the returned Volumes.
        volumes.isOnHomeDevice = [internal](const auto&) { return internal; };
        return volumes;
    }

    test::ScreenFixture fixture;
};

TEST_F(SettingsViewTest, WithoutALibraryTheFormOffersToAddOne) {
    SettingsView view(*fixture.model);
    ASSERT_NE(view.addButton(), nullptr);
    EXPECT_EQ(view.addButton()->text(), "Externen Speicherort hinzufügen …");
    EXPECT_TRUE(view.removeButtons().isEmpty());
    EXPECT_TRUE(texts(view).contains("Computer (intern)"));
}

TEST_F(SettingsViewTest, ALibraryRowShowsItsStateAndCanBeRemoved) {
    // The folder has to exist for the row to lose its "nicht angesteckt" mark; the next test
    // registers a folder that does not.
    std::filesystem::create_directories(fixture.folder / "ssd" / "Kaltris");
    fixture.registerLibrary("SSD", fixture.folder / "ssd" / "Kaltris");
    SettingsView view(*fixture.model);
    EXPECT_EQ(view.addButton(), nullptr);
    ASSERT_EQ(view.removeButtons().size(), 1);
    EXPECT_TRUE(texts(view).contains("SSD"));
    // The drive is looked at off the main thread; the row follows the answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !texts(view).contains("nicht angesteckt"); }));

    QTest::mouseClick(view.removeButtons().front(), Qt::LeftButton);
    // The click does not have to take effect at once, so the model is polled. Loading the list
    // again from the data root then shows that the removal was stored and not just made in memory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.model->libraries().empty(); }));
    EXPECT_TRUE(GameLibraries::load(DataRoot::standard()).empty());
    EXPECT_NE(view.addButton(), nullptr);
}

TEST_F(SettingsViewTest, AnUnpluggedLibraryIsMarkedAndStillRemovable) {
    // This folder is not created, which is what makes the library count as unplugged. The mark is
    // expected straight after construction, without waiting.
    fixture.registerLibrary("SSD", fixture.folder / "gone");
    SettingsView view(*fixture.model);
    EXPECT_TRUE(texts(view).contains("nicht angesteckt"));
    EXPECT_EQ(view.removeButtons().size(), 1);
}

TEST_F(SettingsViewTest, AddingRefusesAnInternalFolderWithTheLibrarysMessage) {
    std::filesystem::create_directories(fixture.folder / "home");
    std::vector<LibraryPicker::Result> results;
    // Both calls below append to the same vector, so a size of 1 means the refusal has arrived and
    // a size of 2 the success.
    auto collect = [&](LibraryPicker::Result result) { results.push_back(std::move(result)); };
    LibraryPicker::add(*fixture.model, fixture.folder / "home", collect, drive(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 1; }));
    // This reference points into the vector and may dangle after the next push_back, so it must
    // not be used once the second add has started.
    const LibraryPicker::Result& refused = results[0];
    EXPECT_FALSE(refused.library);
    // Compared from the closing quotation mark on, which leaves open what is quoted in front of
    // it.
    EXPECT_TRUE(
        refused.error.endsWith("“ liegt auf dem internen Laufwerk. Bitte einen Ordner auf der externen SSD "
                               "wählen."))
        << refused.error.toStdString();
    EXPECT_TRUE(fixture.model->libraries().empty());

    std::filesystem::create_directories(fixture.folder / "ssd");
    LibraryPicker::add(*fixture.model, fixture.folder / "ssd", collect, drive(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }));
    const LibraryPicker::Result& added = results[1];
    ASSERT_TRUE(added.library);
    // The model must hold exactly the one library that the callback returned.
    EXPECT_EQ(fixture.model->libraries(), std::vector<ExternalLibrary>{*added.library});
}

TEST_F(SettingsViewTest, ReturnAnswersTheOneButtonAlertButNoChoiceBetweenSeveral) {
    SettingsView view(*fixture.model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<QString> chosen;
    auto record = [&](const DialogButton& button) { chosen.push_back(button.text); };
    // QPointer turns null when the dialog is deleted, so the check after the key press accepts a
    // dialog that is hidden as well as one that is already gone.
    QPointer<ConfirmationDialog> alert =
        ConfirmationDialog::present(DetailDialogs::libraryError("kein Ordner"), record, &view);
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<QString>{"OK"});
    EXPECT_FALSE(alert && alert->isVisible());

    chosen.clear();
    DialogTexts choice{"Spiel deinstallieren?",
                       {},
                       {{"Löschen", DialogButton::Role::destructive}, {"Abbrechen", DialogButton::Role::cancel}}};
    QPointer<ConfirmationDialog> dialog = ConfirmationDialog::present(choice, record, &view);
    // With a destructive and a cancel button Return must pick neither: no callback runs and the
    // dialog stays open.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(dialog->isVisible());
    // The callback refers to `chosen`, which is destroyed before the view, so the dialog is not
    // left open at the end of the test.
    dialog->reject();
}

TEST_F(SettingsViewTest, TheFolderPanelStartsInMediaAndACancelChangesNothing) {
    SettingsView view(*fixture.model);
    std::vector<std::optional<LibraryPicker::Result>> results;
    QFileDialog* panel = LibraryPicker::choose(*fixture.model, &view, [&](auto result) { results.push_back(result); });
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Als Speicherort verwenden");
    // Not every machine has /media, so the starting folder is checked just where it exists.
    if (std::filesystem::is_directory("/media")) {
        EXPECT_EQ(panel->directory().absolutePath(), "/media");
    }
    panel->reject();
    // Rejecting calls back before it returns, hence no wait. The empty optional stands for a
    // cancel, as opposed to a Result that carries a library or an error.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    EXPECT_TRUE(fixture.model->libraries().empty());
    EXPECT_EQ(view.alert(), nullptr);
}

TEST_F(SettingsViewTest, TheFolderPanelSpeaksGermanUnderAGermanLocale) {
    SettingsView view(*fixture.model);
    // Installed before the panel is created so that its buttons get German texts. Destroying a
    // QTranslator removes it from the application, so the unique_ptr keeps the language from
    // reaching later tests.
    std::unique_ptr<QTranslator> german(QtTranslation::install(*QCoreApplication::instance(), QLocale("de_DE.UTF-8")));
    ASSERT_NE(german, nullptr);
    QFileDialog* panel = LibraryPicker::choose(*fixture.model, &view, [](auto) {});
    auto* buttons = panel->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // Qt marks a button's keyboard shortcut with '&' inside the text; without it "&Abbrechen"
    // compares equal to "Abbrechen".
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Abbrechen");
    panel->reject();
}

}  // namespace
}  // namespace klt
