// The register view: the decoded function last read as a tree (structure, register, field), beside Form1.
#pragma once

#include "decode.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

class RegisterView : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by `parent` and closed with it.
    explicit RegisterView(QWidget *parent);

    QTreeWidget *Tree;
    // The change log during auto refresh, newest first, under the tree.
    QListWidget *Log;

    // The user made a row current (keys or pointer): the first byte of what it stands for.
    std::function<void(unsigned offset)> OnChooseOffset;
    // What Ctrl+C copies: the decode, or from the log, the log.
    std::function<QString()> CopyText, CopyLogText;

    // Shows these rows (viewer/core/registerviewmodel.h): where they stand
    // for the same bytes as before only their texts change; otherwise the
    // tree is built anew with the open branches and the current row the
    // model gives, `gridOffset` being the grid's current byte.
    // `marked` (empty, or one per row) are the rows a comparison changed.
    void showRows(const std::vector<viewer::DetailRow> &rows, unsigned gridOffset, const std::vector<bool> &marked = {});
    // The change log's lines (viewer/core/changelog.h).
    void showLog(const std::vector<std::string> &lines);
    // A cell of the grid became current: the row the model gives for its
    // byte becomes current. OnChooseOffset is not called.
    void showOffset(unsigned offset);
    // Forgets the rows, for a fresh opening.
    void reset();

    // Places the window beside `main`, as the model says.
    void placeBeside(const QWidget &main);

private:
    int currentRow() const;
    void setCurrent(QTreeWidgetItem *item);
    void chosen(QTreeWidgetItem *item);
    void mark(const std::vector<bool> &marked);

    std::vector<viewer::DetailRow> rows_;
    std::vector<QTreeWidgetItem *> items_;   // one per row, in order
    bool syncing_ = false;                   // the current row is being set by the program
    bool choosing_ = false;                  // the grid is following a row the user chose
};
