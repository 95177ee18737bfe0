// The register grid's selection state: which input selects, and what the window must do about it.
#include "gridselection.h"

namespace viewer::grid {

void Selection::select(std::optional<Cell> cell)
{
    if (!cell)
        return;
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(cell->col, cell->row, canSelect);
    if (canSelect)
        current_ = *cell;
    if (repaint)
        repaint();
}

void Selection::setStepTimer(bool run)
{
    if (run == stepTimer_)
        return;
    stepTimer_ = run;
    if (runStepTimer)
        runStepTimer(run);
}

bool Selection::press(int x, int y, Button button, bool doubleClickSecondPress)
{
    const auto hit = cellAt(x, y);
    if (!hit)
        return false;
    const auto target = grid::press(*hit, button, doubleClickSecondPress);
    if (!target)
        return false;
    // The drag belongs to the press even where the handler kept the old cell,
    // and begins before the handler runs, which may end it again (an error box
    // takes the pointer away).
    dragging_ = true;
    select(target);
    return dragging_;
}

void Selection::move(int x, int y, int width, int height)
{
    if (!dragging_)
        return;
    if (const auto hit = cellAt(x, y))
        select(dragEnter(current_, *hit));
    // The handler may have ended the drag (an error box takes the pointer away).
    if (!dragging_)
        return;
    step_ = dragStepDirection(x, y, width, height);
    setStepTimer(step_.any());
}

void Selection::step()
{
    if (dragging_ && stepTimer_)
        select(dragStep(current_, step_));
}

void Selection::release()
{
    dragging_ = false;
    setStepTimer(false);
}

void Selection::key(Key k, bool ctrl)
{
    select(grid::key(current_, k, ctrl));
}

void Selection::wheel(int delta)
{
    for (int notches = wheel_.add(delta); notches != 0; notches -= notches > 0 ? 1 : -1)
        select(wheelNotch(current_, notches < 0));
}

}  // namespace viewer::grid
