// The register view: a tree over the decoder's rows, kept in step with the grid's reads and current cell.
#include "RegisterView.h"

#include "decode.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace {

constexpr int PreferredWidth = 460, MinimumWidth = 320;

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
    layout->addWidget(Tree);

    // The whole decode, not the current row's text that the tree would copy.
    auto *copy = new QAction(this);
    copy->setObjectName(QStringLiteral("CopyDecode"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        if (CopyText)
            QGuiApplication::clipboard()->setText(CopyText());
    });
    addAction(copy);

    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!syncing_)
            chosen(item);
    });
}

void RegisterView::placeBeside(const QWidget &main)
{
    if (placed_)
        return;
    placed_ = true;
    const QRect frame = main.frameGeometry();
    const QMargins margins(main.geometry().left() - frame.left(), main.geometry().top() - frame.top(),
                           frame.right() - main.geometry().right(), frame.bottom() - main.geometry().bottom());
    const QRect screen = main.screen() ? main.screen()->availableGeometry() : QRect(frame.topLeft(), QSize(1024, 768));
    const int rightRoom = screen.right() - frame.right(), leftRoom = frame.left() - screen.left();
    // Right of the window where it fits, else left of it; where neither side
    // has the room, narrower on the roomier side, and only on a small screen
    // over part of the window.
    const bool right = rightRoom >= PreferredWidth || (leftRoom < PreferredWidth && rightRoom >= leftRoom);
    const int width = std::max(std::min(PreferredWidth, right ? rightRoom : leftRoom), MinimumWidth);
    const int x = right ? std::min(frame.right() + 1, screen.right() + 1 - width) : std::max(frame.left() - width, screen.left());
    resize(width - margins.left() - margins.right(), frame.height() - margins.top() - margins.bottom());
    move(x, frame.top());
}

std::vector<RegisterView::RowKey> RegisterView::keysOf(const std::vector<viewer::DetailRow> &rows) const
{
    std::map<std::tuple<int, unsigned, unsigned>, int> seen;
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (const viewer::DetailRow &row : rows)
        keys.push_back({row.depth, row.offset, row.width, seen[{row.depth, row.offset, row.width}]++});
    return keys;
}

void RegisterView::showRows(const std::vector<viewer::DetailRow> &rows)
{
    std::vector<RowKey> keys = keysOf(rows);
    if (keys == keys_) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text != rows_[i].text) {
                items_[i]->setText(0, utf8(rows[i].text));
                items_[i]->setToolTip(0, utf8(rows[i].text));
            }
    } else {
        rebuild(rows, keys);
    }
    rows_ = rows;
    keys_ = std::move(keys);
}

void RegisterView::rebuild(const std::vector<viewer::DetailRow> &rows, const std::vector<RowKey> &keys)
{
    auto keyIndex = [](const std::vector<RowKey> &in, const RowKey &key) {
        return std::find(in.begin(), in.end(), key) - in.begin();
    };
    std::optional<RowKey> current;
    std::vector<RowKey> wasOpen, wasShut;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == Tree->currentItem())
            current = keys_[i];
        if (items_[i]->childCount() > 0)
            (items_[i]->isExpanded() ? wasOpen : wasShut).push_back(keys_[i]);
    }
    const int scrolled = Tree->verticalScrollBar()->value();

    syncing_ = true;
    Tree->clear();
    items_.clear();
    std::vector<QTreeWidgetItem *> parents;   // the last item of each depth
    for (size_t i = 0; i < rows.size(); ++i) {
        const int depth = std::clamp(rows[i].depth, 0, int(parents.size()));
        QTreeWidgetItem *item = depth == 0 ? new QTreeWidgetItem(Tree) : new QTreeWidgetItem(parents[size_t(depth - 1)]);
        item->setText(0, utf8(rows[i].text));
        item->setToolTip(0, utf8(rows[i].text));   // the whole of a row the narrow view cuts off
        parents.resize(size_t(depth));
        parents.push_back(item);
        items_.push_back(item);
    }
    // A branch open or shut before stays so; a new structure opens on its registers.
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->childCount() == 0)
            continue;
        const bool open = size_t(keyIndex(wasOpen, keys[i])) < wasOpen.size();
        const bool shut = size_t(keyIndex(wasShut, keys[i])) < wasShut.size();
        items_[i]->setExpanded(open || (!shut && keys[i].depth == 0));
    }
    if (current) {
        const size_t at = size_t(keyIndex(keys, *current));
        if (at < items_.size())
            setCurrent(items_[at]);
    }
    Tree->verticalScrollBar()->setValue(scrolled);
    syncing_ = false;
}

void RegisterView::showOffset(unsigned offset)
{
    if (choosing_)
        return;
    // A register's row, or one of its fields, that already stands for the byte stays current.
    const auto current = std::find(items_.begin(), items_.end(), Tree->currentItem());
    if (current != items_.end()) {
        const viewer::DetailRow &row = rows_[size_t(current - items_.begin())];
        if (row.depth >= 1 && offset >= row.offset && offset - row.offset < row.width)
            return;
    }
    QTreeWidgetItem *found = nullptr;
    for (size_t i = 0; i < rows_.size() && !found; ++i)
        if (rows_[i].depth == 1 && offset >= rows_[i].offset && offset - rows_[i].offset < rows_[i].width)
            found = items_[i];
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
    const viewer::DetailRow &row = rows_[size_t(at - items_.begin())];
    if (row.width == 0)
        return;   // a chain's stop stands for no bytes
    // The grid's current cell follows; its selection coming back here must
    // not move the row the user chose (a field, a structure) to its register.
    choosing_ = true;
    OnChooseOffset(row.offset);
    choosing_ = false;
}
