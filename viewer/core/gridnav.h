// Which cell of the register grid becomes current on a press, a drag, a key or a wheel notch.
//
// Every function returns the data cell to select, which is when the grid
// calls StringGrid1SelectCell, or nothing when the input leaves the current
// cell alone and calls nothing.
#pragma once

#include <optional>

namespace viewer::grid {

constexpr int FirstData = 1, LastData = 16;   // data columns and rows
constexpr int CellSize = 19, LineWidth = 1, Pitch = CellSize + LineWidth;
constexpr int Cells = 17;

struct Cell {
    int col, row;
    bool operator==(const Cell &o) const { return col == o.col && row == o.row; }
    bool operator!=(const Cell &o) const { return !(*this == o); }
};

constexpr Cell StartCell{FirstData, FirstData};   // current when the window opens

inline bool isDataCell(Cell c)
{
    return c.col >= FirstData && c.col <= LastData && c.row >= FirstData && c.row <= LastData;
}

// The byte a data cell shows, and the data cell of a byte below 256.
inline unsigned offsetOf(Cell c) { return unsigned((c.row - FirstData) * 16 + (c.col - FirstData)); }
inline Cell cellOf(unsigned offset) { return {int(offset % 16) + FirstData, int(offset / 16) + FirstData}; }

// The cell under a point of the grid's client area (a grid line belongs to the
// cell before it), or nothing outside the cells.
std::optional<Cell> cellAt(int x, int y);

enum class Button { Left, Right, Middle };

// A button press on `hit` (nothing where the press is not over a cell). Only a
// left press on a data cell selects, also the current one; a double click's
// second press selects nothing.
std::optional<Cell> press(Cell hit, Button button, bool doubleClickSecondPress);

// While the left button is held after a press on a data cell: the pointer
// moved into `hit`.
std::optional<Cell> dragEnter(Cell current, Cell hit);

// The direction of the timed drag step for a pointer at (x, y) in the grid's
// client area of width x height pixels: -1 left of or above the data cells,
// +1 beyond the right or bottom edge, 0 otherwise in each axis. Both 0 means
// the pointer is over the data cells and no timer runs.
struct Step {
    int dx, dy;
    bool any() const { return dx != 0 || dy != 0; }
};
Step dragStepDirection(int x, int y, int width, int height);
constexpr int DragStepMs = 60;

// One timed step of one cell in `step`'s direction, within the data cells.
std::optional<Cell> dragStep(Cell current, Step step);

enum class Key { Left, Right, Up, Down, PageUp, PageDown, Home, End };
std::optional<Cell> key(Cell current, Key key, bool ctrl);

// One wheel notch while the grid has the focus: towards the user moves one row down.
std::optional<Cell> wheelNotch(Cell current, bool towardsUser);

// Whole notches out of the wheel's reports: 120 units a notch, which a fine
// wheel delivers in parts. Positive notches are turned away from the user.
class WheelNotches {
public:
    static constexpr int Delta = 120;
    int add(int delta)
    {
        remainder_ += delta;
        const int notches = remainder_ / Delta;   // whole ones, either way
        remainder_ -= notches * Delta;
        return notches;
    }

private:
    int remainder_ = 0;
};

}  // namespace viewer::grid
