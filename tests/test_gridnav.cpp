// Which cell becomes current, and whether the grid selects, for each kind of input.
#include "gridnav.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace viewer::grid;

namespace {

std::optional<Cell> none = std::nullopt;

struct Case {
    const char *what;
    std::function<std::optional<Cell>()> input;
    std::optional<Cell> selects;
};

TEST(GridNavigation, SelectsOnTheListedOccasionsOnly)
{
    const Cell c35{6, 4};   // row 3X, column X5
    const Case cases[] = {
        {"left press on a data cell", [] { return press({4, 9}, Button::Left, false); }, Cell{4, 9}},
        {"left press on the current cell", [] { return press(StartCell, Button::Left, false); }, StartCell},
        {"left press on a row label", [] { return press({0, 5}, Button::Left, false); }, none},
        {"left press on a column label", [] { return press({5, 0}, Button::Left, false); }, none},
        {"left press on the corner", [] { return press({0, 0}, Button::Left, false); }, none},
        {"right press", [] { return press({4, 9}, Button::Right, false); }, none},
        {"middle press", [] { return press({4, 9}, Button::Middle, false); }, none},
        {"double click's second press", [] { return press({4, 9}, Button::Left, true); }, none},
        {"drag into another cell", [&] { return dragEnter(c35, {7, 4}); }, Cell{7, 4}},
        {"drag back into the current cell", [&] { return dragEnter(c35, c35); }, none},
        {"drag over a label", [&] { return dragEnter(c35, {0, 4}); }, none},
        {"step left", [&] { return dragStep(c35, {-1, 0}); }, Cell{5, 4}},
        {"step up", [&] { return dragStep(c35, {0, -1}); }, Cell{6, 3}},
        {"step right", [&] { return dragStep(c35, {1, 0}); }, Cell{7, 4}},
        {"step down", [&] { return dragStep(c35, {0, 1}); }, Cell{6, 5}},
        {"step at a corner", [&] { return dragStep(c35, {-1, 1}); }, Cell{5, 5}},
        {"step left at column X0", [] { return dragStep({1, 4}, {-1, 0}); }, none},
        {"step down at row FX", [] { return dragStep({3, 16}, {0, 1}); }, none},
        {"step up-left clamped in one axis", [] { return dragStep({1, 4}, {-1, -1}); }, Cell{1, 3}},
        {"step right at column XF", [] { return dragStep({16, 16}, {1, 1}); }, none},
        {"Left", [&] { return key(c35, Key::Left, false); }, Cell{5, 4}},
        {"Right", [&] { return key(c35, Key::Right, false); }, Cell{7, 4}},
        {"Up", [&] { return key(c35, Key::Up, false); }, Cell{6, 3}},
        {"Down", [&] { return key(c35, Key::Down, false); }, Cell{6, 5}},
        {"Up on row 0X", [] { return key({6, 1}, Key::Up, false); }, none},
        {"Left on column X0", [] { return key({1, 6}, Key::Left, false); }, none},
        {"Down on row FX", [] { return key({6, 16}, Key::Down, false); }, none},
        {"Right on column XF", [] { return key({16, 6}, Key::Right, false); }, none},
        {"Page Up", [&] { return key(c35, Key::PageUp, false); }, Cell{6, 1}},
        {"Page Down", [&] { return key(c35, Key::PageDown, false); }, Cell{6, 16}},
        {"Home", [&] { return key(c35, Key::Home, false); }, Cell{1, 4}},
        {"End", [&] { return key(c35, Key::End, false); }, Cell{16, 4}},
        {"Ctrl+Home", [&] { return key(c35, Key::Home, true); }, Cell{1, 1}},
        {"Ctrl+End", [&] { return key(c35, Key::End, true); }, Cell{16, 16}},
        {"Ctrl+Page Up", [&] { return key(c35, Key::PageUp, true); }, Cell{6, 1}},
        {"Ctrl+Page Down", [&] { return key(c35, Key::PageDown, true); }, Cell{6, 16}},
        {"Ctrl+Left", [&] { return key(c35, Key::Left, true); }, Cell{1, 4}},
        {"Ctrl+Right", [&] { return key(c35, Key::Right, true); }, Cell{16, 4}},
        {"Ctrl+Up scrolls only", [&] { return key(c35, Key::Up, true); }, none},
        {"Ctrl+Down scrolls only", [&] { return key(c35, Key::Down, true); }, none},
        {"Home already at X0", [] { return key({1, 4}, Key::Home, false); }, none},
        {"Ctrl+Home at the top-left", [] { return key(StartCell, Key::Home, true); }, none},
        {"Page Down on row FX", [] { return key({2, 16}, Key::PageDown, false); }, none},
        {"wheel towards the user", [&] { return wheelNotch(c35, true); }, Cell{6, 5}},
        {"wheel away", [&] { return wheelNotch(c35, false); }, Cell{6, 3}},
        {"wheel towards the user on row FX", [] { return wheelNotch({6, 16}, true); }, none},
        {"wheel away on row 0X", [] { return wheelNotch({6, 1}, false); }, none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.input(), c.selects) << c.what;
}

TEST(GridNavigation, MapsPixelsToCellsAndDragDirections)
{
    // 19-pixel cells, each followed by its one-pixel line; the grid is 340 x 339.
    struct Hit { int x, y; std::optional<Cell> cell; };
    for (const Hit &h : {Hit{0, 0, Cell{0, 0}}, Hit{18, 19, Cell{0, 0}}, Hit{20, 20, Cell{1, 1}},
                         Hit{339, 338, Cell{16, 16}}, Hit{120, 45, Cell{6, 2}}, Hit{340, 5, none},
                         Hit{-1, 5, none}}) {
        EXPECT_EQ(cellAt(h.x, h.y), h.cell) << h.x << "," << h.y;
    }
    struct Dir { int x, y, dx, dy; };
    for (const Dir &d : {Dir{100, 100, 0, 0}, Dir{19, 100, -1, 0}, Dir{-30, 100, -1, 0}, Dir{100, 5, 0, -1},
                         Dir{340, 100, 1, 0}, Dir{100, 339, 0, 1}, Dir{400, -4, 1, -1}, Dir{20, 20, 0, 0},
                         Dir{339, 338, 0, 0}}) {
        Step s = dragStepDirection(d.x, d.y, 340, 339);
        EXPECT_EQ(s.dx, d.dx) << d.x << "," << d.y;
        EXPECT_EQ(s.dy, d.dy) << d.x << "," << d.y;
    }
}

TEST(GridNavigation, CountsWholeWheelNotchesFromPartialReports)
{
    struct Reports { const char *what; std::vector<int> deltas, notches; };
    const Reports cases[] = {
        {"a notch at a time", {120, -120, 240}, {1, -1, 2}},
        {"a fine wheel in thirds", {40, 40, 40, 40}, {0, 0, 1, 0}},
        {"a part undone before it adds up", {100, -100, 100}, {0, 0, 0}},
        {"turned back past zero", {60, -180, -60}, {0, -1, 0}},
    };
    for (const Reports &c : cases) {
        WheelNotches wheel;
        std::vector<int> notches;
        for (int delta : c.deltas)
            notches.push_back(wheel.add(delta));
        EXPECT_EQ(notches, c.notches) << c.what;
    }
}

}  // namespace
