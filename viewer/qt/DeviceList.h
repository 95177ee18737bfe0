// The device list: every function of domain 0 with its names, then those of
// other domains it cannot open, marked; typing filters, Enter or a double
// click chooses one of domain 0.
#pragma once

#include "busscan.h"
#include "commandtext.h"
#include "pciids.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTreeWidget;

class DeviceList : public QDialog {
    Q_OBJECT
public:
    DeviceList(const std::vector<viewer::PciFunction> &functions, const viewer::PciIds &ids, QWidget *parent,
               const std::vector<viewer::DeviceListRow> &unreachable = {});

    QLineEdit *Filter;
    QTreeWidget *List;
    QLabel *Count;   // how many functions the filter leaves of those found

    // The function chosen with Enter or a double click; none when the dialog was closed otherwise.
    const std::optional<viewer::PciFunction> &chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject *watched, QEvent *) override;

private:
    void filter(const QString &text);
    void choose();

    std::vector<viewer::PciFunction> functions_;
    std::vector<viewer::DeviceListRow> rows_;   // the texts the filter looks in, one per function
    std::optional<viewer::PciFunction> chosen_;
};
