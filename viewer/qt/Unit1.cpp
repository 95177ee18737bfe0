// Form1: its components built from the stored layout, and its handlers.
#include "Unit1.h"

#include "Application.h"
#include "formlayout.h"
#include "pciview_icon.xpm"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QWindow>

#include <limits>
#include <string>

TForm1 *Form1 = nullptr;

namespace {

namespace form = viewer::form;

// "MS Sans Serif" where it is installed; otherwise fontconfig's nearest
// sans-serif face. The layout's negative heights are character heights in pixels.
QFont msSansSerif(int fontHeight)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(-fontHeight);
    return font;
}

QString caption(const form::Component &c) { return QString::fromUtf16(c.caption); }

template <class Widget>
Widget *place(Widget *widget, const form::Component &c)
{
    widget->setObjectName(QString::fromLatin1(c.name));
    widget->setGeometry(c.left, c.top, c.width, c.height);
    widget->setFont(msSansSerif(c.fontHeight));
    return widget;
}

// The caption sits on the frame line, near its left end; the layout's
// positions inside the boxes (the grid 15 pixels down) are drawn for that.
QGroupBox *groupBox(QWidget *parent, const form::Component &c)
{
    auto *box = new QGroupBox(caption(c), parent);
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid #DCDCDC; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0px 1px; }"));
    // After the style sheet, which cuts the font's inheritance from the window.
    return place(box, c);
}

QLabel *label(QWidget *parent, const form::Component &c)
{
    auto *l = place(new QLabel(caption(c), parent), c);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit *edit(QWidget *parent, const form::Component &c)
{
    auto *e = place(new QLineEdit(caption(c), parent), c);
    // No length limit of the field's own (Qt's default is 32767 characters).
    e->setMaxLength(std::numeric_limits<int>::max());
    return e;
}

}  // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QString::fromLatin1(form::Form1.name));
    setWindowTitle(caption(form::Form1));
    setWindowIcon(QIcon(QPixmap(pciview_icon_xpm)));
    setFont(msSansSerif(form::Form1.fontHeight));
    // No minimum or maximum: the layout scrolls instead.
    setMinimumSize(1, 1);
    move(form::Form1.left, form::Form1.top);
    resize(form::Form1.width, form::Form1.height);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(QApplication::font("QMenuBar"));
    // A tap on Alt chooses the first caption for the keyboard; the platform
    // the program comes from shows it highlighted, where Qt's Fusion style
    // draws a chosen caption only while a menu is open below it.
    MainMenu1->setStyleSheet(QStringLiteral(
        "QMenuBar::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    // Plain commands with nothing bound: choosing one does nothing.
    N1 = MainMenu1->addAction(QString::fromUtf16(form::N1Caption));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = MainMenu1->addAction(QString::fromUtf16(form::N2Caption));
    N2->setObjectName(QStringLiteral("N2"));
    setMenuBar(MainMenu1);

    ClientScroller = new QScrollArea(this);
    ClientScroller->setObjectName(QStringLiteral("ClientScroller"));
    ClientScroller->setFrameShape(QFrame::NoFrame);
    ClientScroller->setFocusPolicy(Qt::NoFocus);
    ClientScroller->setWidgetResizable(false);
    ClientScroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ClientArea = new QWidget;
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setFixedSize(form::LayoutWidth, form::LayoutHeight);
    ClientScroller->setWidget(ClientArea);
    setCentralWidget(ClientScroller);

    // Created in tab order: the grid's box first, then the inputs' box.
    GroupBox2 = groupBox(ClientArea, form::GroupBox2);
    StringGrid1 = place(new RegisterGrid(table_, GroupBox2), form::StringGrid1);
    StringGrid1->OnSelectCell = [this](int ACol, int ARow, bool &CanSelect) {
        TApplication::Call([&] { StringGrid1SelectCell(StringGrid1, ACol, ARow, CanSelect); });
    };

    GroupBox1 = groupBox(ClientArea, form::GroupBox1);
    Label1 = label(GroupBox1, form::Label1);
    Label2 = label(GroupBox1, form::Label2);
    Label3 = label(GroupBox1, form::Label3);
    Edit1 = edit(GroupBox1, form::Edit1);
    Edit2 = edit(GroupBox1, form::Edit2);
    Edit3 = edit(GroupBox1, form::Edit3);
    Button1 = place(new QPushButton(caption(form::Button1), GroupBox1), form::Button1);
    // Enter presses the button while it has the focus; outside a dialog Qt
    // only does that for an auto-default button. It is never the default button.
    Button1->setAutoDefault(true);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { TApplication::Call([this] { Button1Click(Button1); }); });

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    setTabOrder(StringGrid1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Button1);
    setTabOrder(Button1, StringGrid1);
    StringGrid1->setFocus(Qt::OtherFocusReason);

    // The wheel goes to the focused control, wherever the pointer is.
    QApplication::instance()->installEventFilter(this);

    FormCreate(this);
}

void TForm1::FormCreate(QObject *)
{
    table_.writeLabels();
    Timer1->setEnabled(true);
}

void TForm1::Button1Click(QObject *)
{
    const std::u16string bus = Edit1->text().toStdU16String();
    const std::u16string dev = Edit2->text().toStdU16String();
    const std::u16string func = Edit3->text().toStdU16String();
    table_.refresh<char16_t>(bus, dev, func);
    StringGrid1->update();
}

void TForm1::StringGrid1SelectCell(QObject *, int ACol, int ARow, bool &)
{
    table_.selectCell(ACol, ARow);
}

bool TForm1::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Wheel && watched != StringGrid1 && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this && focusWidget() == StringGrid1) {
        QCoreApplication::sendEvent(StringGrid1, e);
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

bool TForm1::event(QEvent *e)
{
    const bool handled = QMainWindow::event(e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
        fitFrame();
    return handled;
}

// The stored size is the outer size; once the window manager has put its
// frame around the window, the client gets what the frame leaves.
void TForm1::fitFrame()
{
    if (frameFitted_ || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    frameFitted_ = true;
    resize(form::Form1.width - frame.left() - frame.right(), form::Form1.height - frame.top() - frame.bottom());
    move(form::Form1.left, form::Form1.top);
}
