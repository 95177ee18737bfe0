// The register grid on Qt: paints the 17 x 17 table and maps mouse, wheel and key events onto the grid's selection.
#pragma once

#include "gridselection.h"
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

    const viewer::RegisterTable &table_;
    viewer::grid::Selection selection_;
    QTimer stepTimer_;
};
