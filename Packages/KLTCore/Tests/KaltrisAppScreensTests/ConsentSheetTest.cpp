/*
 * Opens a consent sheet and works it with mouse and keyboard. Only its two buttons may give an
 * answer, and only finish() may close it. The fixture stores the answers in order, so one
 * comparison reveals a missing, repeated or swapped one.
 */
#include "KaltrisApp/Screens/ConsentSheet.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace klt {
namespace {

struct ConsentSheetTest : testing::Test {
    // Declared before the sheet, whose callback writes into it, so it is built first and destroyed
    // last.
    std::vector<bool> answers;
    ConsentSheet sheet{"d3dmetal", "Proprietäre Lizenz <b>fett</b>", "§1 Nutzung\n§2 Weitergabe",
                       [this](bool agreed) { answers.push_back(agreed); }};

    void SetUp() override {
        sheet.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }
};

TEST_F(ConsentSheetTest, EachButtonAnswersOnceAndTheSheetStaysUntilFinished) {
    // The second click still reaches the sheet because the first answer has not closed it.
    QTest::mouseClick(sheet.declineButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.agreeButton(), Qt::LeftButton);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_TRUE(sheet.isVisible());
    sheet.finish();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ConsentSheetTest, NoKeyAnswersOrClosesIt) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(&sheet, key);
        // A focused button handles Space or Return itself, so each key also goes to the widget
        // with the focus, or again to the sheet if there is none.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, key);
    }
    // A request to close has to be refused too, without counting as a no.
    sheet.close();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
}

TEST_F(ConsentSheetTest, ShowsTheTextsAsPlainText) {
    std::vector<QString> shown;
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        // The licence text contains a tag on purpose: as plain text it must appear literally, not
        // in bold. Labels without text are skipped.
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            shown.push_back(label->text());
        }
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Lizenz bestätigen: d3dmetal"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Proprietäre Lizenz <b>fett</b>"), shown.end());
    auto* box = sheet.findChild<QPlainTextEdit*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toPlainText(), "§1 Nutzung\n§2 Weitergabe");
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(sheet.size(), QSize(680, 560));
}

}  // namespace
}  // namespace klt
