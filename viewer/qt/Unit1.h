// The main window: the BUS, DEV and FUNC fields, the FRESH button and the register grid.
#pragma once

#include "RegisterGrid.h"
#include "FormTimer.h"
#include "registertable.h"

#include <QMainWindow>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QScrollArea;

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
    QAction *N1, *N2;
    FormTimer *Timer1;

    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);
    void StringGrid1SelectCell(QObject *Sender, int ACol, int ARow, bool &CanSelect);

    const viewer::RegisterTable &Table() const { return table_; }

protected:
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *) override;

private:
    void fitFrame();

    viewer::RegisterTable table_;
    bool frameFitted_ = false;
};

extern TForm1 *Form1;
