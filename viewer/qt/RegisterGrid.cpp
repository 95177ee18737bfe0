// The register grid on Qt: event mapping and painting; the selection itself is viewer::grid::Selection.
#include "RegisterGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

using namespace viewer::grid;

namespace {

std::optional<Button> buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:   return Button::Left;
    case Qt::RightButton:  return Button::Right;
    case Qt::MiddleButton: return Button::Middle;
    default:               return std::nullopt;
    }
}

std::optional<Key> keyOf(int key)
{
    switch (key) {
    case Qt::Key_Left:     return Key::Left;
    case Qt::Key_Right:    return Key::Right;
    case Qt::Key_Up:       return Key::Up;
    case Qt::Key_Down:     return Key::Down;
    case Qt::Key_PageUp:   return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    case Qt::Key_Home:     return Key::Home;
    case Qt::Key_End:      return Key::End;
    default:               return std::nullopt;
    }
}

QRect cellRect(Cell cell) { return {cell.col * Pitch, cell.row * Pitch, CellSize, CellSize}; }

// The dotted frame of the focused cell: every other pixel, starting at the corner.
void drawFocusFrame(QPainter &p, const QRect &r)
{
    for (int x = r.left(); x <= r.right(); ++x) {
        if ((x - r.left()) % 2 == 0) {
            p.drawPoint(x, r.top());
            p.drawPoint(x, r.bottom());
        }
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if ((y - r.top()) % 2 == 0) {
            p.drawPoint(r.left(), y);
            p.drawPoint(r.right(), y);
        }
    }
}

}  // namespace

RegisterGrid::RegisterGrid(const viewer::RegisterTable &table, QWidget *parent)
    : QWidget(parent), table_(table)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    stepTimer_.setInterval(DragStepMs);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { selection_.step(); });
    selection_.runStepTimer = [this](bool run) {
        if (run)
            stepTimer_.start();
        else
            stepTimer_.stop();
    };
    selection_.repaint = [this] { update(); };
    selection_.OnSelectCell = [this](int ACol, int ARow, bool &CanSelect) {
        if (OnSelectCell)
            OnSelectCell(ACol, ARow, CanSelect);
        emit cellSelected(ACol, ARow);
    };
}

QString RegisterGrid::cellText(int col, int row) const
{
    return QString::fromStdString(table_.cell(col, row));
}

bool RegisterGrid::isActiveControl() const
{
    // The window's focus widget stays set while the window itself is
    // inactive, and the frame stays with it.
    return window()->focusWidget() == this;
}

void RegisterGrid::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Window);
    const QColor window = pal.color(QPalette::Base);
    const QColor light = pal.color(QPalette::Light);
    const QColor shadow = pal.color(QPalette::Mid);
    const bool active = isActiveControl();

    // Past the last cell (the grid's width and height need not be whole cells).
    const QRect exposed = e->rect();
    p.fillRect(exposed, face);

    // Only the cells the exposed part touches: a cell and the lines right of
    // and below it fill one pitch.
    const int lastRow = qMin(Cells - 1, exposed.bottom() / Pitch);
    const int lastCol = qMin(Cells - 1, exposed.right() / Pitch);
    for (int row = qMax(0, exposed.top() / Pitch); row <= lastRow; ++row) {
        for (int col = qMax(0, exposed.left() / Pitch); col <= lastCol; ++col) {
            const QRect cell = cellRect({col, row});
            const bool fixed = col < FirstData || row < FirstData;
            const bool current = Cell{col, row} == selection_.current();

            // The line right of and below each cell: black among labels, silver among data.
            p.setPen(fixed ? Qt::black : QColor(0xC0, 0xC0, 0xC0));
            p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + LineWidth);
            p.drawLine(cell.left(), cell.bottom() + 1, cell.right() + LineWidth, cell.bottom() + 1);

            QColor text = pal.color(QPalette::WindowText);
            if (fixed) {
                p.fillRect(cell, FixedColor);
                p.setPen(light);
                p.drawLine(cell.topLeft(), cell.topRight());
                p.drawLine(cell.topLeft(), cell.bottomLeft());
                p.setPen(shadow);
                p.drawLine(cell.bottomLeft(), cell.bottomRight());
                p.drawLine(cell.topRight(), cell.bottomRight());
            } else if (current && !active) {
                p.fillRect(cell, pal.color(QPalette::Highlight));
                text = pal.color(QPalette::HighlightedText);
            } else {
                p.fillRect(cell, window);
                // A byte that changed since the previous read of the same
                // function: its text in the highlight colour, until the next read.
                if (!current && table_.changed((row - FirstData) * 16 + (col - FirstData)))
                    text = pal.color(QPalette::Highlight);
            }

            const QString value = cellText(col, row);
            if (!value.isEmpty()) {
                p.setPen(text);
                p.drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, value);
            }
            if (current && active) {
                p.setPen(pal.color(QPalette::WindowText));
                drawFocusFrame(p, cell);
            }
        }
    }
}

void RegisterGrid::press(QMouseEvent *e, bool doubleClickSecondPress)
{
    const auto button = buttonOf(e->button());
    const QPoint pos = e->position().toPoint();
    if (button)
        selection_.press(pos.x(), pos.y(), *button, doubleClickSecondPress);
}

void RegisterGrid::mousePressEvent(QMouseEvent *e) { press(e, false); }

// Qt delivers a double click's second press as this event alone.
void RegisterGrid::mouseDoubleClickEvent(QMouseEvent *e) { press(e, true); }

void RegisterGrid::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    selection_.move(pos.x(), pos.y(), width(), height());
}

void RegisterGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        selection_.release();
}

void RegisterGrid::wheelEvent(QWheelEvent *e)
{
    if (!isActiveControl()) {
        e->ignore();
        return;
    }
    selection_.wheel(e->angleDelta().y());
    e->accept();
}

void RegisterGrid::keyPressEvent(QKeyEvent *e)
{
    const auto k = keyOf(e->key());
    if (!k) {
        QWidget::keyPressEvent(e);
        return;
    }
    const Cell before = selection_.current();
    selection_.key(*k, e->modifiers() & Qt::ControlModifier);
    // A cell made current by a key says what it is, as one under the pointer does.
    const Cell now = selection_.current();
    if (now != before)
        showToolTip(now, mapToGlobal(cellRect(now).center()));
}

void RegisterGrid::clickCell(Cell cell)
{
    // A press and its release, as the pointer makes them: the same select
    // call, corner and repaint as a click.
    const QPoint centre = cellRect(cell).center();
    if (selection_.press(centre.x(), centre.y(), Button::Left, false))
        selection_.release();
}

void RegisterGrid::showToolTip(Cell cell, QPoint at)
{
    const QString text = isDataCell(cell) && CellToolTip ? CellToolTip(int(offsetOf(cell))) : QString();
    if (text.isEmpty()) {
        if (tipCell_)
            QToolTip::hideText();
        tipCell_.reset();
        return;
    }
    // Leaving the cell hides it; resting on the next one shows that one's.
    QToolTip::showText(at, text, this, cellRect(cell));
    tipCell_ = cell;
    tipAt_ = at;
    tipText_ = text;
}

void RegisterGrid::refreshToolTip()
{
    // Only a tooltip of ours that is still up: not one that has timed out or
    // been replaced by another widget's.
    if (tipCell_ && QToolTip::isVisible() && QToolTip::text() == tipText_)
        showToolTip(*tipCell_, tipAt_);
}

void RegisterGrid::focusInEvent(QFocusEvent *e)
{
    update();
    QWidget::focusInEvent(e);
}

void RegisterGrid::focusOutEvent(QFocusEvent *e)
{
    // Losing the window's focus to another window ends a drag the system took away.
    selection_.release();
    update();
    QWidget::focusOutEvent(e);
}

bool RegisterGrid::event(QEvent *e)
{
    // While the window is inactive its focus widget can move without any focus
    // event reaching the grid (a click into a field of an inactive window moves
    // it before activating the window): the frame or highlight is settled anew
    // when the window becomes active.
    if (e->type() == QEvent::WindowActivate)
        update();
    if (e->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(e);
        const auto hit = cellAt(help->pos().x(), help->pos().y());
        showToolTip(hit ? *hit : Cell{0, 0}, help->globalPos());
        return true;
    }
    return QWidget::event(e);
}
