// What assistive technology is told of a window through Qt's accessibility
// interfaces (which the AT-SPI bridge publishes): a top-level window is a
// frame named by its title, and the texts its window procedure paints are
// readable texts of its client area, which follow what it paints.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <string>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/test_window.h"

namespace {

std::vector<std::string> painted;
int charWidth = 8;
int lineHeight = 16;

LRESULT paintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    for (std::size_t j = 0; j < painted.size(); ++j)
        TextOutA(dc, charWidth, static_cast<int>(j + 1) * lineHeight, painted[j].c_str(), lstrlenA(painted[j].c_str()));
    EndPaint(window, &paint);
    return 0;
}

// The painted texts among the client area's children, in order.
std::vector<std::string> textsOf(QAccessibleInterface* client)
{
    std::vector<std::string> texts;
    for (int i = 0; i < client->childCount(); ++i) {
        QAccessibleInterface* child = client->child(i);
        if (child == nullptr || child->role() != QAccessible::StaticText) continue;
        QAccessibleTextInterface* text = child->textInterface();
        EXPECT_NE(text, nullptr);
        if (text == nullptr) continue;
        EXPECT_EQ(child->text(QAccessible::Name), text->text(0, text->characterCount()));
        texts.push_back(text->text(0, text->characterCount()).toStdString());
    }
    return texts;
}

class Accessibility : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(registerTestWindowClass(paintingProc));
        painted = {"Velorin", "Version 1.00E"};
        window = createTestWindow();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = nullptr;
};

TEST_F(Accessibility, TheWindowIsAFrameNamedByItsTitle)
{
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(qtWidgetOf(window));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QString("Velorin"));
}

TEST_F(Accessibility, PaintedTextsAreReadableWhereTheyWerePainted)
{
    QWidget* client = qtClientOf(window);
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(client);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(textsOf(area), (std::vector<std::string>{"Velorin", "Version 1.00E"}));
    QAccessibleInterface* second = area->child(area->childCount() - 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parent(), area);
    EXPECT_EQ(area->indexOfChild(second), area->childCount() - 1);
    // Its place on the screen: the text cell TextOutA painted.
    const QPoint cell = client->mapToGlobal(QPoint(charWidth, 2 * lineHeight));
    EXPECT_EQ(second->rect().topLeft(), cell);
    QAccessibleTextInterface* text = second->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterRect(0).topLeft(), cell);
    EXPECT_EQ(text->offsetAtPoint(text->characterRect(3).center()), 3);
    EXPECT_EQ(text->text(0, 7), QString("Version"));
}

// Other texts painted: the children are those, and no more.
TEST_F(Accessibility, TheTextsFollowWhatThePaintingShows)
{
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(qtClientOf(window));
    ASSERT_NE(area, nullptr);
    const int controls = area->childCount() - 2;
    painted = {"Only one line"};
    qtClientOf(window)->repaint();
    EXPECT_EQ(textsOf(area), (std::vector<std::string>{"Only one line"}));
    EXPECT_EQ(area->childCount(), controls + 1);
}

}  // namespace
