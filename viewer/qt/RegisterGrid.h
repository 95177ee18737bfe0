// The register grid on Qt: paints the 17 x 17 table and maps mouse, wheel and key events onto the grid's selection.
#pragma once

#include "gridselection.h"
#include "registertable.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class RegisterGrid : public QWidget {
    Q_OBJECT
public:
    explicit RegisterGrid(const viewer::RegisterTable &table, QWidget *parent = nullptr);

    // Asked before a data cell becomes current; clearing CanSelect keeps the old one.
    std::function<void(int ACol, int ARow, bool &CanSelect)> OnSelectCell;
    // What the byte at a data cell's offset is, for its tooltip; "" shows none.
    std::function<QString(int offset)> CellToolTip;

    // Makes a data cell current as a left click on it does (OnSelectCell, the corner).
    void clickCell(viewer::grid::Cell cell);
    // A tooltip of the grid's that is up is told anew: the bytes behind it were read again.
    void refreshToolTip();

    viewer::grid::Cell currentCell() const { return selection_.current(); }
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
    bool isActiveControl() const;
    // Shows the cell's tooltip below it, or hides any where it has none.
    void showToolTip(viewer::grid::Cell cell, QPoint at);

    const viewer::RegisterTable &table_;
    viewer::grid::Selection selection_;
    QTimer stepTimer_;
    // The cell whose tooltip was shown last, where, and with which text.
    std::optional<viewer::grid::Cell> tipCell_;
    QPoint tipAt_;
    QString tipText_;
};
