// The register view's rules, for both windows: its rows, which row a grid byte makes current and which byte a row does, what stays open and current when the rows are made anew, and where the window goes.
//
// A window builds its tree from `rows`, keeps `ViewState` in step with what
// the user opens, shuts and chooses, and asks these functions what to show;
// it decides nothing of its own.
#pragma once

#include "decode.h"

#include <optional>
#include <vector>

namespace viewer::registerview {

// The decoder's rows, then, where the window cannot read the extended space
// of a function that has some, one row that says so.
std::vector<DetailRow> rows(const DecodedFunction &decoded, bool extendedReadable);

// A row's identity across reads: its depth, the bytes it stands for, and
// which of the rows with those it is (a register's fields share its bytes).
// Texts change with the values; keys change only with the function's layout.
struct RowKey {
    int depth = 0;
    unsigned offset = 0, width = 0;
    int ordinal = 0;
    bool operator==(const RowKey &o) const
    {
        return depth == o.depth && offset == o.offset && width == o.width && ordinal == o.ordinal;
    }
    bool operator!=(const RowKey &o) const { return !(*this == o); }
};
std::vector<RowKey> keysOf(const std::vector<DetailRow> &rows);

// Each row's parent row, or -1 for a row at the top.
std::vector<int> parentsOf(const std::vector<DetailRow> &rows);

// The byte of the grid that choosing `row` makes current: its first byte;
// none for a row that stands for no bytes (a chain's stop) or for bytes
// beyond the grid's 256 (extended space).
std::optional<unsigned> gridOffsetOf(const DetailRow &row);

// The row a cell made current in the grid makes current: `current` where it
// is the row of the byte's register or of one of its fields, else the
// register's row; -1 where no register holds the byte (free space). A
// structure's row gives way to the register: it says nothing of the byte.
int rowForOffset(const std::vector<DetailRow> &rows, int current, unsigned offset);

// What the view shows besides the texts: the current row (-1: none), and for
// each row whether its branch is open (read only where it has rows below it).
struct ViewState {
    int current = -1;
    std::vector<bool> open;
};

// Whether `now` stands for the same bytes, row by row, as `before`: then only
// the texts change, in place, and the state stays as it is.
bool sameLayout(const std::vector<DetailRow> &before, const std::vector<DetailRow> &now);

// The state for rows made anew (the view opened, another function read):
// a row with a key seen before is open or shut as it was; a structure not
// seen before opens on its registers, anything else new stays shut. The
// current row is the one with the current row's key; where there is none,
// the register's row of the grid's current byte, as when the view opens.
// The current row's parents are open, so that it is seen.
ViewState stateFor(const std::vector<DetailRow> &before, const ViewState &was, const std::vector<DetailRow> &now,
                   unsigned gridOffset);

// Opens the branches above `row`, as making it current does.
void openParents(const std::vector<DetailRow> &rows, ViewState &state, int row);

// A window's outer frame, or a screen's work area, in pixels.
struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Frame &o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// The view's width beside Form1, and the least it is made where the screen
// has less room, at 96 pixels per inch. Its height is Form1's.
constexpr int PreferredWidth = 460, MinimumWidth = 320;

// Where the view opens: right of Form1 where the work area has room for it,
// else left of it; where neither side has room, on the roomier side, as wide
// as that side allows but never narrower than MinimumWidth (on a small screen
// it then covers part of Form1). Top and height are Form1's. `dpi` scales the
// widths for a window that is not at 96 pixels per inch.
Frame placeBeside(const Frame &form, const Frame &workArea, int dpi = 96);

}  // namespace viewer::registerview
