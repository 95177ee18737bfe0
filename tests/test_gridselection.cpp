// Press, drag, step, wheel and key sequences through the grid's selection, as a window without a toolkit sees them.
#include "gridselection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace viewer::grid;

namespace {

// The grid's client area at its stored size.
constexpr int Width = 340, Height = 339;

int centreOf(int index) { return index * Pitch + CellSize / 2; }

// A window as the Selection sees it: everything it is told, in order.
struct Window {
    Selection selection;
    std::vector<std::string> log;
    bool keepOldCell = false;

    Window()
    {
        selection.OnSelectCell = [this](int ACol, int ARow, bool &CanSelect) {
            log.push_back("select " + std::to_string(ACol) + "," + std::to_string(ARow));
            if (keepOldCell)
                CanSelect = false;
        };
        selection.runStepTimer = [this](bool run) { log.push_back(run ? "timer on" : "timer off"); };
        selection.repaint = [this] { log.push_back("repaint"); };
    }

    void press(Cell c, Button b = Button::Left) { selection.press(centreOf(c.col), centreOf(c.row), b, false); }
    void moveTo(int x, int y) { selection.move(x, y, Width, Height); }
    void moveTo(Cell c) { moveTo(centreOf(c.col), centreOf(c.row)); }
};

using Log = std::vector<std::string>;

struct Sequence {
    const char *what;
    std::function<void(Window &)> input;
    Log told;
    Cell current;
};

TEST(GridSelection, SequencesTellTheHandlerTheTimerAndThePainting)
{
    const Sequence cases[] = {
        {"a press selects and repaints, without a timer",
         [](Window &w) { w.press({4, 9}); },
         {"select 4,9", "repaint"}, Cell{4, 9}},
        {"a press on the current cell selects it again",
         [](Window &w) { w.press(StartCell); },
         {"select 1,1", "repaint"}, StartCell},
        {"a right press, a label press and a double click's second press select nothing",
         [](Window &w) {
             w.press({4, 9}, Button::Right);
             w.press({0, 5});
             w.selection.press(centreOf(4), centreOf(9), Button::Left, true);
         },
         {}, StartCell},
        {"a move without a held press does nothing",
         [](Window &w) { w.moveTo(Cell{5, 5}); w.moveTo(-30, 5); w.selection.step(); },
         {}, StartCell},
        {"a drag selects each cell entered once",
         [](Window &w) {
             w.press({3, 3});
             w.moveTo(Cell{5, 4});
             w.moveTo(centreOf(5) + 2, centreOf(4) + 2);
             w.moveTo(Cell{5, 5});
         },
         {"select 3,3", "repaint", "select 5,4", "repaint", "select 5,5", "repaint"}, Cell{5, 5}},
        {"beyond the top-left the timer steps diagonally to X0/0X and no further",
         [](Window &w) {
             w.press({3, 3});
             w.moveTo(-30, 5);
             w.moveTo(-40, 2);   // still outside: the running timer is not told again
             for (int tick = 0; tick < 4; ++tick)
                 w.selection.step();
         },
         {"select 3,3", "repaint", "timer on", "select 2,2", "repaint", "select 1,1", "repaint"}, Cell{1, 1}},
        {"back over the data cells the timer stops",
         [](Window &w) {
             w.press({3, 3});
             w.moveTo(400, centreOf(3));
             w.selection.step();
             w.moveTo(Cell{4, 3});
             w.selection.step();
         },
         {"select 3,3", "repaint", "timer on", "select 4,3", "repaint", "timer off"}, Cell{4, 3}},
        {"release stops the timer and ends the drag",
         [](Window &w) {
             w.press({3, 3});
             w.moveTo(100, 400);
             w.selection.release();
             w.selection.step();
             w.moveTo(Cell{8, 8});
         },
         {"select 3,3", "repaint", "timer on", "timer off"}, Cell{3, 3}},
        {"a cleared CanSelect keeps the old cell, still repaints, and the drag goes on",
         [](Window &w) {
             w.keepOldCell = true;
             w.press({3, 3});
             w.moveTo(Cell{5, 4});
             w.moveTo(400, centreOf(4));
             w.selection.step();
         },
         {"select 3,3", "repaint", "select 5,4", "repaint", "timer on", "select 2,1", "repaint"}, StartCell},
        {"keys select when they land on another cell",
         [](Window &w) {
             w.selection.key(Key::Up, false);
             w.selection.key(Key::End, true);
             w.selection.key(Key::Down, false);
         },
         {"select 16,16", "repaint"}, Cell{16, 16}},
        {"whole wheel notches, a fine wheel's parts added up",
         [](Window &w) {
             w.press({6, 4});
             w.selection.wheel(-40);
             w.selection.wheel(-40);
             w.selection.wheel(-40);
             w.selection.wheel(240);
         },
         {"select 6,4", "repaint", "select 6,5", "repaint", "select 6,4", "repaint", "select 6,3", "repaint"},
         Cell{6, 3}},
        {"a notch past row FX or row 0X calls nothing",
         [](Window &w) {
             w.press({6, 16});
             w.selection.wheel(-120);
             w.press({6, 1});
             w.selection.wheel(120);
         },
         {"select 6,16", "repaint", "select 6,1", "repaint"}, Cell{6, 1}},
    };
    for (const Sequence &c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        c.input(w);
        EXPECT_EQ(w.log, c.told);
        EXPECT_EQ(w.selection.current(), c.current);
    }
}

// A handler that ends the drag while it runs, as an error box taking the
// pointer away does, must not leave a drag or a timer behind.
TEST(GridSelection, AHandlerThatEndsTheDragEndsIt)
{
    Window w;
    w.selection.OnSelectCell = [&](int, int, bool &) { w.selection.release(); };
    EXPECT_FALSE(w.selection.press(centreOf(3), centreOf(3), Button::Left, false));
    EXPECT_FALSE(w.selection.dragging());
    w.moveTo(-30, 5);
    w.selection.step();
    EXPECT_EQ(w.log, (Log{"repaint"}));
    EXPECT_EQ(w.selection.current(), (Cell{3, 3}));
}

}  // namespace
