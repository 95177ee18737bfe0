// The register grid's navigation rules, shared by every window realisation.
#include "gridnav.h"

#include <algorithm>

namespace viewer::grid {

namespace {

int clampData(int v) { return std::clamp(v, FirstData, LastData); }

// A move selects only when it lands on another cell.
std::optional<Cell> moveTo(Cell current, Cell target)
{
    target = {clampData(target.col), clampData(target.row)};
    if (target == current)
        return std::nullopt;
    return target;
}

}  // namespace

std::optional<Cell> cellAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= Cells * Pitch || y >= Cells * Pitch)
        return std::nullopt;
    return Cell{x / Pitch, y / Pitch};
}

std::optional<Cell> press(Cell hit, Button button, bool doubleClickSecondPress)
{
    if (button != Button::Left || doubleClickSecondPress || !isDataCell(hit))
        return std::nullopt;
    return hit;
}

std::optional<Cell> dragEnter(Cell current, Cell hit)
{
    if (!isDataCell(hit) || hit == current)
        return std::nullopt;
    return hit;
}

Step dragStepDirection(int x, int y, int width, int height)
{
    const int dataStart = FirstData * Pitch;
    auto axis = [&](int v, int extent) { return v < dataStart ? -1 : v >= extent ? 1 : 0; };
    return {axis(x, width), axis(y, height)};
}

std::optional<Cell> dragStep(Cell current, Step step)
{
    return moveTo(current, {current.col + step.dx, current.row + step.dy});
}

std::optional<Cell> key(Cell current, Key key, bool ctrl)
{
    Cell target = current;
    switch (key) {
    case Key::Left:     target.col = ctrl ? FirstData : current.col - 1; break;
    case Key::Right:    target.col = ctrl ? LastData : current.col + 1; break;
    case Key::Up:       if (!ctrl) target.row = current.row - 1; break;   // Ctrl+Up only scrolls
    case Key::Down:     if (!ctrl) target.row = current.row + 1; break;
    // All 16 data rows are in view, so a page is the whole height.
    case Key::PageUp:   target.row = FirstData; break;
    case Key::PageDown: target.row = LastData; break;
    case Key::Home:     target = {FirstData, ctrl ? FirstData : current.row}; break;
    case Key::End:      target = {LastData, ctrl ? LastData : current.row}; break;
    }
    return moveTo(current, target);
}

std::optional<Cell> wheelNotch(Cell current, bool towardsUser)
{
    return moveTo(current, {current.col, current.row + (towardsUser ? 1 : -1)});
}

}  // namespace viewer::grid
