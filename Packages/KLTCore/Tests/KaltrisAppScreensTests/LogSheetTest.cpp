/*
 * Checks a log window against a live game item: whether the note or the text area shows, that
 * lines appear exactly as stored, and that the view stays at the end. Lines reach the game before
 * or after the sheet is built, and the sheet must follow each change with no call on the sheet
 * itself.
 */
#include "KaltrisApp/Screens/LogSheet.h"

#include "KaltrisApp/Model/AppModel.h"
#include "LibraryFixture.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace klt {
namespace {

std::vector<std::string> numbered(int count) {
    std::vector<std::string> lines;
    for (int line = 0; line < count; ++line) {
        // The tags would vanish if the sheet read lines as rich text, and its plain text would no
        // longer match.
        lines.push_back("Zeile " + std::to_string(line) + " <i>roh</i>");
    }
    return lines;
}

QString joined(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) {
        list.push_back(QString::fromStdString(line));
    }
    return list.join('\n');
}

class LogSheetTest : public testing::Test {
protected:
    // Order matters: the model is built on the fixture's services, and the reference points into
    // the model's games.
    test::LibraryFixture fixture{{{"Alpha"}}};
    AppModel model{fixture.services()};
    GameItem& game = *model.games().front();
};

TEST_F(LogSheetTest, EmptyLogShowsOnlyTheNote) {
    LogSheet sheet(&game);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.emptyNote()->isVisible());
    EXPECT_FALSE(sheet.logArea()->isVisible());
    EXPECT_EQ(sheet.emptyNote()->text(), "Noch keine Einträge in dieser Sitzung.");
}

TEST_F(LogSheetTest, FollowsTheNewestLineAndShowsLinesVerbatim) {
    game.setLogLines(numbered(500));
    LogSheet sheet(&game);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QScrollBar* bar = sheet.logArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Scrolled away from the end first, so that the check below passes only if the append itself
    // scrolls down.
    bar->setValue(0);
    game.appendLog("neu <b>1</b>");  // a full log drops its oldest line for the new one
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(sheet.logArea()->toPlainText(), joined(game.logLines()));

    bar->setValue(0);
    std::vector<std::string> fewer = numbered(20);
    // A shorter list replaces the full log, then the same list comes with one line more: 20 lines,
    // then 21.
    game.setLogLines(fewer);
    fewer.push_back("dazu");
    game.setLogLines(fewer);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(sheet.logArea()->toPlainText(), joined(fewer));

    game.setLogLines({});
    EXPECT_FALSE(sheet.logArea()->isVisible());
    EXPECT_TRUE(sheet.emptyNote()->isVisible());
}

TEST_F(LogSheetTest, EscapeAndTheButtonClose) {
    LogSheet sheet(&game);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    sheet.show();
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
}  // namespace klt
