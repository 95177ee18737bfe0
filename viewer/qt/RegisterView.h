// The register view: the decoded function last read as a tree (structure, register, field), beside Form1.
#pragma once

#include "decode.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class RegisterView : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by `parent` and closed with it.
    explicit RegisterView(QWidget *parent);

    QTreeWidget *Tree;

    // The user made a row current (keys or pointer): the first byte of what it stands for.
    std::function<void(unsigned offset)> OnChooseOffset;
    // What Ctrl+C copies.
    std::function<QString()> CopyText;

    // Shows these rows. Where the rows stand for the same bytes as before (a
    // tick, a FRESH of the same function) only their texts change; otherwise
    // the tree is built anew, and the current row and the open branches are
    // those standing for the same bytes as before, where there still are such.
    void showRows(const std::vector<viewer::DetailRow> &rows);
    // Makes current the row of the register holding `offset`, or none where
    // no register does; a row of that register or of one of its fields that
    // is current stays so. OnChooseOffset is not called.
    void showOffset(unsigned offset);

    // Places the window beside `main` on its first showing.
    void placeBeside(const QWidget &main);

private:
    // A row's identity across reads: the bytes it stands for, its depth and
    // which of the rows with those it is (a register's fields share its bytes).
    struct RowKey {
        int depth;
        unsigned offset, width;
        int ordinal;
        bool operator==(const RowKey &o) const
        {
            return depth == o.depth && offset == o.offset && width == o.width && ordinal == o.ordinal;
        }
    };
    std::vector<RowKey> keysOf(const std::vector<viewer::DetailRow> &rows) const;
    void rebuild(const std::vector<viewer::DetailRow> &rows, const std::vector<RowKey> &keys);
    void setCurrent(QTreeWidgetItem *item);
    void chosen(QTreeWidgetItem *item);

    std::vector<viewer::DetailRow> rows_;
    std::vector<RowKey> keys_;
    std::vector<QTreeWidgetItem *> items_;   // one per row, in order
    bool syncing_ = false;                   // the current row is being set by the program
    bool choosing_ = false;                  // the grid is following a row the user chose
    bool placed_ = false;
};
