// The register view: a tree over the decoder's rows, kept in step with the grid's reads and current cell.
#include "RegisterView.h"

#include "decode.h"
#include "registerviewmodel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

namespace model = viewer::registerview;

QString utf8(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

RegisterView::RegisterView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RegisterView"));
    setWindowTitle(QString::fromStdString(viewer::registerViewTitle()));

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setColumnCount(1);
    Tree->header()->hide();
    Tree->setUniformRowHeights(true);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree->setExpandsOnDoubleClick(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Tree, 3);
    Log = new QListWidget(this);
    Log->setObjectName(QStringLiteral("ChangeLog"));
    Log->setUniformItemSizes(true);
    layout->addWidget(Log, 1);

    // The whole decode, not the current row's text that the tree would copy.
    auto *copy = new QAction(this);
    copy->setObjectName(QStringLiteral("CopyDecode"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        const auto &text = Log->hasFocus() ? CopyLogText : CopyText;
        if (text)
            QGuiApplication::clipboard()->setText(text());
    });
    addAction(copy);

    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!syncing_)
            chosen(item);
    });
}

void RegisterView::placeBeside(const QWidget &main)
{
    const QRect frame = main.frameGeometry();
    const QMargins margins(main.geometry().left() - frame.left(), main.geometry().top() - frame.top(),
                           frame.right() - main.geometry().right(), frame.bottom() - main.geometry().bottom());
    const QRect screen = main.screen() ? main.screen()->availableGeometry() : QRect(frame.topLeft(), QSize(1024, 768));
    // Qt's pixels are already independent of the screen's density.
    const model::Frame place = model::placeBeside({frame.x(), frame.y(), frame.width(), frame.height()},
                                                  {screen.x(), screen.y(), screen.width(), screen.height()});
    resize(place.width - margins.left() - margins.right(), place.height - margins.top() - margins.bottom());
    move(place.left, place.top);
}

void RegisterView::reset()
{
    const bool was = std::exchange(syncing_, true);
    Tree->clear();
    items_.clear();
    rows_.clear();
    syncing_ = was;
}

int RegisterView::currentRow() const
{
    const auto at = std::find(items_.begin(), items_.end(), Tree->currentItem());
    return at == items_.end() ? -1 : int(at - items_.begin());
}

void RegisterView::showLog(const std::vector<std::string> &lines)
{
    Log->clear();
    for (const std::string &line : lines)
        Log->addItem(utf8(line));
}

void RegisterView::mark(const std::vector<bool> &marked)
{
    // In the colour the grid marks a changed byte with.
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->setData(0, Qt::ForegroundRole,
                           i < marked.size() && marked[i] ? QVariant(palette().brush(QPalette::Highlight)) : QVariant());
}

void RegisterView::showRows(const std::vector<viewer::DetailRow> &rows, unsigned gridOffset, const std::vector<bool> &marked)
{
    if (!rows_.empty() && model::sameLayout(rows_, rows)) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text != rows_[i].text) {
                items_[i]->setText(0, utf8(rows[i].text));
                items_[i]->setToolTip(0, utf8(rows[i].text));
            }
        rows_ = rows;
        mark(marked);
        return;
    }
    model::ViewState was{currentRow(), {}};
    for (QTreeWidgetItem *item : items_)
        was.open.push_back(item->isExpanded());
    const model::ViewState state = model::stateFor(rows_, was, rows, gridOffset);
    const int scrolled = Tree->verticalScrollBar()->value();

    const bool wasSyncing = std::exchange(syncing_, true);
    Tree->clear();
    items_.clear();
    const std::vector<int> parents = model::parentsOf(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem *item = parents[i] < 0 ? new QTreeWidgetItem(Tree) : new QTreeWidgetItem(items_[size_t(parents[i])]);
        item->setText(0, utf8(rows[i].text));
        item->setToolTip(0, utf8(rows[i].text));   // the whole of a row the narrow view cuts off
        items_.push_back(item);
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->childCount() > 0)
            items_[i]->setExpanded(state.open[i]);
    rows_ = rows;
    mark(marked);
    setCurrent(state.current >= 0 ? items_[size_t(state.current)] : nullptr);
    Tree->verticalScrollBar()->setValue(scrolled);
    syncing_ = wasSyncing;
}

void RegisterView::showOffset(unsigned offset)
{
    if (choosing_)
        return;
    const int row = model::rowForOffset(rows_, currentRow(), offset);
    QTreeWidgetItem *found = row >= 0 ? items_[size_t(row)] : nullptr;
    const bool was = std::exchange(syncing_, true);
    setCurrent(found);
    if (found)
        Tree->scrollToItem(found);
    syncing_ = was;
}

void RegisterView::setCurrent(QTreeWidgetItem *item)
{
    if (item) {
        Tree->setCurrentItem(item);
    } else {
        Tree->setCurrentItem(nullptr);
        Tree->clearSelection();
    }
}

void RegisterView::chosen(QTreeWidgetItem *item)
{
    const auto at = std::find(items_.begin(), items_.end(), item);
    if (at == items_.end() || !OnChooseOffset)
        return;
    // A chain's stop stands for no bytes, and the grid has no extended space.
    const std::optional<unsigned> offset = model::gridOffsetOf(rows_[size_t(at - items_.begin())]);
    if (!offset)
        return;
    // The grid's current cell follows; its selection coming back here must
    // not move the row the user chose (a field, a structure) to its register.
    choosing_ = true;
    OnChooseOffset(*offset);
    choosing_ = false;
}
