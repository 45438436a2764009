#include "KaltrisApp/Screens/LogSheet.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace klt {
namespace {

QStringList numbered(int count) {
    QStringList lines;
    for (int line = 0; line < count; ++line) {
        lines.push_back(QStringLiteral("Zeile %1 <i>roh</i>").arg(line));
    }
    return lines;
}

TEST(LogSheetTest, EmptyLogShowsOnlyTheNote) {
    LogSheet sheet;
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.emptyNote()->isVisible());
    EXPECT_FALSE(sheet.logArea()->isVisible());
    EXPECT_EQ(sheet.emptyNote()->text(), "Noch keine Einträge in dieser Sitzung.");
}

TEST(LogSheetTest, FollowsTheNewestLineAndShowsLinesVerbatim) {
    LogSheet sheet;
    sheet.setLines(numbered(500));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QScrollBar* bar = sheet.logArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);
    QStringList more = numbered(501);
    sheet.setLines(more);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(sheet.logArea()->toPlainText(), more.join('\n'));

    // A full log drops its oldest line for the new one.
    bar->setValue(0);
    more.removeFirst();
    more.push_back("neu");
    sheet.setLines(more);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(sheet.logArea()->toPlainText(), more.join('\n'));

    sheet.setLines({});
    EXPECT_FALSE(sheet.logArea()->isVisible());
    EXPECT_TRUE(sheet.emptyNote()->isVisible());
}

TEST(LogSheetTest, EscapeAndTheButtonClose) {
    LogSheet sheet;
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
