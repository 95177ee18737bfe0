// The main window: the BUS, DEV and FUNC fields, the FRESH button and the register grid.
#pragma once

#include "RegisterGrid.h"
#include "FormTimer.h"
#include "changelog.h"
#include "decode.h"
#include "kernelfacts.h"
#include "pciids.h"
#include "menutable.h"
#include "registertable.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class RegisterView;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    // The client area below the menu bar scrolls over the fixed layout.
    QScrollArea *ClientScroller;
    QWidget *ClientArea;

    QGroupBox *GroupBox2;
    RegisterGrid *StringGrid1;
    QGroupBox *GroupBox1;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QPushButton *Button1;
    QMenuBar *MainMenu1;
    QAction *N1, *N2;   // the bar's captions, each opening its drop-down
    QMenu *FileMenu, *HelpMenu;
    QAction *DeviceListItem, *CopyTableItem, *SaveTableItem, *AutoRefreshItem, *ExitItem;
    QAction *AboutItem;
    QAction *RegisterViewItem;
    QAction *CompareFileItem;
    FormTimer *Timer1;
    // The register view, made on its first opening; null until then.
    RegisterView *RegisterView1 = nullptr;

    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);
    void StringGrid1SelectCell(QObject *Sender, int ACol, int ARow, bool &CanSelect);
    void Timer1Timer(QObject *Sender);
    void DeviceListItemClick(QObject *Sender);
    void CopyTableItemClick(QObject *Sender);
    void SaveTableItemClick(QObject *Sender);
    void AutoRefreshItemClick(QObject *Sender);
    void AboutItemClick(QObject *Sender);
    void RegisterViewItemClick(QObject *Sender);
    void CompareFileItemClick(QObject *Sender);

    const viewer::RegisterTable &Table() const { return table_; }
    const viewer::ChangeLog &Log() const { return changeLog_; }

    // The PCI ID database, read from IdsPath when a name is first needed:
    // the start does not pay for it.
    std::string IdsPath = viewer::PciIds::SystemPath;
    const viewer::PciIds &Ids();

    // The kernel's folder of the functions the window reads (its domain 0000
    // entries), whose driver, modules and BAR sizes the register view's copy
    // gives as pcitable -vv does; empty where the bytes come from no kernel.
    std::string SysfsDevices;

protected:
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *) override;

private:
    void fitFrame();
    // Copy and save have something to take only while a read's table stands.
    void updateTableCommands();
    void saveTable(const QString &path);
    // After each read of the grid (FRESH, tick): what the tooltip and the
    // register view show is of these bytes now.
    void afterRead();
    // The decode of functionBytes_, made when first asked for after a read.
    const viewer::DecodedFunction &decoded();
    // The function's extended space after its 256 bytes, where it can be read.
    void readExtended();
    void showDetails();
    // The table compared with the function `path` holds at the slot shown;
    // a file that gives none throws with the box's text and changes nothing.
    void compareWithFile(const QString &path);
    // The grid, its tooltip and the view after the comparison began or ended.
    void comparisonChanged();
    // What a tick changed, from the bytes before it, into the change log.
    void logChanges(const std::vector<uint8_t> &before);

    viewer::RegisterTable table_;
    std::optional<viewer::PciIds> ids_;
    std::unique_ptr<viewer::ModuleLookup> modules_;   // loaded at the first copy that needs it
    bool frameFitted_ = false;
    // The menu table's items by command; those greyed without a table.
    std::array<QAction *, viewer::menu::Items.size()> menuActions_{}, tableActions_{};
    // The bytes last read: the grid's 256, then the extended space where the view had it read.
    std::vector<uint8_t> functionBytes_;
    std::optional<viewer::DecodedFunction> decoded_;
    viewer::ChangeLog changeLog_;
};

extern TForm1 *Form1;
