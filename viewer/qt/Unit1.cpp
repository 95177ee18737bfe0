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

#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include <xcb/xcb.h>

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

// What a frame leaves of the stored outer size.
QSize clientSize(const QMargins &frame)
{
    return {form::Form1.width - frame.left() - frame.right(), form::Form1.height - frame.top() - frame.bottom()};
}

xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The frame that the window manager will put around a window not yet mapped,
// where it answers _NET_REQUEST_FRAME_EXTENTS; none elsewhere (no window
// manager, another platform).
QMargins announcedFrame(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return {};
    xcb_connection_t *x = x11->connection();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, xcb_drawable_t(window)), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    std::free(geometry);

    const xcb_atom_t request = atom(x, "_NET_REQUEST_FRAME_EXTENTS"), extents = atom(x, "_NET_FRAME_EXTENTS");
    bool answered = false;
    if (xcb_get_property_reply_t *supported = xcb_get_property_reply(
            x, xcb_get_property(x, 0, root, atom(x, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr)) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported));
        for (int i = 0; i < xcb_get_property_value_length(supported) / 4; ++i)
            answered |= atoms[i] == request;
        std::free(supported);
    }
    if (!answered)
        return {};

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = request;
    xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x);
    // The answer is a property on the window; a window manager answers within
    // milliseconds, and one that does not costs at most a quarter second.
    for (int attempt = 0; attempt < 125; ++attempt) {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, xcb_window_t(window), extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto *side = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            const QMargins frame{int(side[0]), int(side[2]), int(side[1]), int(side[3])};
            std::free(reply);
            return frame;
        }
        std::free(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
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
        ViewerApplication::Call([&] { StringGrid1SelectCell(StringGrid1, ACol, ARow, CanSelect); });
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
    connect(Button1, &QPushButton::clicked, this, [this] { ViewerApplication::Call([this] { Button1Click(Button1); }); });

    Timer1 = new FormTimer(this);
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
    // Shown, not yet mapped: where the frame is known now, the window is
    // mapped once at its stored outer size and place. Until it is mapped Qt
    // places the client, not the frame, so the client goes inside the frame.
    if (e->type() == QEvent::Show && !frameFitted_) {
        const QMargins frame = announcedFrame(winId());
        if (!frame.isNull()) {
            frameFitted_ = true;
            setGeometry(QRect(QPoint(form::Form1.left + frame.left(), form::Form1.top + frame.top()), clientSize(frame)));
        }
    }
    const bool handled = QMainWindow::event(e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
        fitFrame();
    return handled;
}

// The stored size is the outer size; once the window manager has put its
// frame around the window, the client gets what the frame leaves. A window
// manager that does not tell the frame beforehand sees the window shrink.
void TForm1::fitFrame()
{
    if (frameFitted_ || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    frameFitted_ = true;
    resize(clientSize(frame));
    move(form::Form1.left, form::Form1.top);
}
