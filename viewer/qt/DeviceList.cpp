// The device list dialog: a filter field over a list of the scanned functions.
#include "DeviceList.h"

#include "commandtext.h"
#include "menutable.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>


namespace {

QString utf8(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

DeviceList::DeviceList(const std::vector<viewer::PciFunction> &functions, const viewer::PciIds &ids, QWidget *parent,
                       const std::vector<viewer::DeviceListRow> &unreachable)
    : QDialog(parent), functions_(functions)
{
    setObjectName(QStringLiteral("DeviceList"));
    setWindowTitle(QString::fromUtf8(viewer::menu::DeviceListTitle));
    resize(760, 420);

    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QString::fromUtf8("筛选"));
    Filter->setClearButtonEnabled(true);

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setAllColumnsShowFocus(true);
    QStringList headings;
    for (const char *heading : viewer::DeviceListHeadings)
        headings << QString::fromUtf8(heading);
    List->setHeaderLabels(headings);
    for (const viewer::PciFunction &fn : functions_) {
        rows_.push_back(viewer::deviceListRow(fn, ids));
        auto *item = new QTreeWidgetItem(List);
        for (int column = 0; column < viewer::DeviceListColumns; ++column)
            item->setText(column, utf8(rows_.back()[size_t(column)]));
    }
    // Shown greyed, with why, and never chosen.
    for (const viewer::DeviceListRow &row : unreachable) {
        rows_.push_back(row);
        auto *item = new QTreeWidgetItem(List);
        for (int column = 0; column < viewer::DeviceListColumns; ++column) {
            item->setText(column, utf8(row[size_t(column)]));
            item->setToolTip(column, QString::fromUtf8(viewer::UnreachableReason));
        }
        item->setFlags(Qt::NoItemFlags);
    }
    for (int column = 0; column < 5; ++column) {
        List->resizeColumnToContents(column);
        // A long name is cut rather than pushing the class name out of sight.
        List->setColumnWidth(column, std::min(List->columnWidth(column), 240));
    }
    if (List->topLevelItemCount() > 0)
        List->setCurrentItem(List->topLevelItem(0));

    Count = new QLabel(this);
    Count->setObjectName(QStringLiteral("Count"));
    Count->setText(utf8(viewer::menu::deviceCountText(functions_.size(), functions_.size())));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Filter);
    layout->addWidget(List);
    layout->addWidget(Count);
    setTabOrder(Filter, List);
    Filter->setFocus();

    connect(Filter, &QLineEdit::textChanged, this, &DeviceList::filter);
    connect(Filter, &QLineEdit::returnPressed, this, &DeviceList::choose);
    // Enter on the list, and a double click (which the style does not take
    // for a single click's activation).
    connect(List, &QTreeWidget::activated, this, &DeviceList::choose);
    Filter->installEventFilter(this);
}

// Typing stays in the filter; the keys that move through a list move the list's current row.
bool DeviceList::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Filter && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QCoreApplication::sendEvent(List, e);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void DeviceList::filter(const QString &text)
{
    const QByteArray wanted = text.toUtf8();
    QTreeWidgetItem *firstShown = nullptr;
    size_t shown = 0;
    for (int row = 0; row < List->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = List->topLevelItem(row);
        const bool match = viewer::rowMatches(rows_[size_t(row)], std::string_view(wanted.data(), size_t(wanted.size())));
        item->setHidden(!match);
        // Functions of other domains are listed below, marked; they are none of the count.
        const bool reachable = size_t(row) < functions_.size();
        shown += match && reachable;
        if (match && !firstShown && reachable)
            firstShown = item;
    }
    Count->setText(utf8(viewer::menu::deviceCountText(shown, functions_.size())));
    if (!List->currentItem() || List->currentItem()->isHidden())
        List->setCurrentItem(firstShown);
}

void DeviceList::choose()
{
    QTreeWidgetItem *item = List->currentItem();
    if (!item || item->isHidden() || size_t(List->indexOfTopLevelItem(item)) >= functions_.size())
        return;
    chosen_ = functions_[size_t(List->indexOfTopLevelItem(item))];
    accept();
}
