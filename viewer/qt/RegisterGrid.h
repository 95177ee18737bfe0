// The register grid: paints the 17 x 17 table and hands every mouse, wheel and
// key event to the grid navigation rules, which pick the cell to select.
#pragma once

#include "gridnav.h"
#include "registertable.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>

class RegisterGrid : public QWidget {
    Q_OBJECT
public:
    explicit RegisterGrid(const viewer::RegisterTable &table, QWidget *parent = nullptr);

    // Asked before a data cell becomes current; clearing CanSelect keeps the old one.
    std::function<void(int ACol, int ARow, bool &CanSelect)> OnSelectCell;

    viewer::grid::Cell currentCell() const { return current_; }
    QString cellText(int col, int row) const;

    // The look of label cells, whose colour the palette has no role for.
    QColor FixedColor{0xBF, 0xCD, 0xDB};

signals:
    // A cell went through OnSelectCell, also when it was already current.
    void cellSelected(int col, int row);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    bool event(QEvent *) override;

private:
    void press(QMouseEvent *, bool doubleClickSecondPress);
    void select(std::optional<viewer::grid::Cell> cell);
    void stopDrag();
    bool isActiveControl() const;

    const viewer::RegisterTable &table_;
    viewer::grid::Cell current_ = viewer::grid::StartCell;

    bool dragging_ = false;
    viewer::grid::Step step_{0, 0};
    QTimer stepTimer_;

    viewer::grid::WheelNotches wheel_;
};
