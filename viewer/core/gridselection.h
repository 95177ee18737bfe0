// The register grid's selection state, the same for every window: the current cell, the select call, drags and the wheel.
//
// A window hands its grid's input to one Selection and keeps only the
// event mapping and the painting; the Selection calls the select handler and
// tells the window when to run its drag-step timer and when to repaint.
#pragma once

#include "gridnav.h"

#include <functional>

namespace viewer::grid {

class Selection {
public:
    // Called before a data cell becomes current. CanSelect comes in set; a
    // handler that clears it keeps the old cell current.
    std::function<void(int ACol, int ARow, bool &CanSelect)> OnSelectCell;
    // Run (true) or stop (false) a timer that calls step() every DragStepMs;
    // told only when that changes.
    std::function<void(bool run)> runStepTimer;
    // Repaint the grid: after every select call, also one that kept the old
    // cell, because the handler may have written cells (the corner).
    std::function<void()> repaint;

    Cell current() const { return current_; }
    bool dragging() const { return dragging_; }

    // A button press at (x, y) of the grid's client area; true when it begins
    // a drag (the window then keeps the pointer until release()).
    bool press(int x, int y, Button button, bool doubleClickSecondPress);
    // The pointer at (x, y) of a width x height client area. Only a drag cares.
    void move(int x, int y, int width, int height);
    // The drag-step timer fired.
    void step();
    // The left button went up, or the window lost the pointer or the focus.
    void release();
    void key(Key key, bool ctrl);
    // A wheel report of `delta` units while the grid has the focus.
    void wheel(int delta);

private:
    void select(std::optional<Cell> cell);
    void setStepTimer(bool run);

    Cell current_ = StartCell;
    bool dragging_ = false;
    Step step_{0, 0};
    bool stepTimer_ = false;
    WheelNotches wheel_;
};

}  // namespace viewer::grid
