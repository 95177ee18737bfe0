// Form1: its components built from the stored layout, and its handlers.
#include "Unit1.h"

#include "Application.h"
#include "DeviceList.h"
#include "RegisterView.h"
#include "abouttext.h"
#include "commandtext.h"
#include "dumptext.h"
#include "lspci.h"
#include "formlayout.h"
#include "pciview_icon.xpm"
#include "portio.h"
#include "savefile.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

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

// Text pasted or dropped into a single-line edit control of the platform the
// program comes from ends at its first line break; QLineEdit keeps the break
// and what follows. What was inserted ends at the cursor and starts where the
// text before it stops matching the old one.
void keepFirstLineOfInsert(QLineEdit *e, const QString &before, const QString &now)
{
    const qsizetype end = e->cursorPosition();
    const qsizetype tail = now.size() - end;
    if (tail < 0 || tail > before.size())
        return;
    qsizetype start = 0;
    while (start < end && start < before.size() - tail && before[start] == now[start])
        ++start;
    for (qsizetype i = start; i < end; ++i) {
        if (now[i] == QLatin1Char('\n') || now[i] == QLatin1Char('\r')) {
            e->setSelection(int(i), int(end - i));
            e->del();
            return;
        }
    }
}

QLineEdit *edit(QWidget *parent, const form::Component &c)
{
    auto *e = place(new QLineEdit(caption(c), parent), c);
    // No length limit of the field's own (Qt's default is 32767 characters).
    e->setMaxLength(std::numeric_limits<int>::max());
    QObject::connect(e, &QLineEdit::textChanged, e, [e, last = std::make_shared<QString>(e->text())](const QString &now) {
        const QString before = std::exchange(*last, now);
        if (now.contains(QLatin1Char('\n')) || now.contains(QLatin1Char('\r')))
            keepFirstLineOfInsert(e, before, now);
    });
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

// The window manager's close of one window (WM_DELETE_WINDOW), seen before
// Qt drops it: Qt hands a window under a modal dialog no close event, so the
// close box would do nothing while the scan's progress or the list is up.
class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    CloseRequestWatch(WId window, std::function<void()> closed) : window_(xcb_window_t(window)), closed_(std::move(closed))
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection() || !window)
            return;   // no X server (the offscreen platform): no window manager either
        protocols_ = atom(x11->connection(), "WM_PROTOCOLS");
        deleteWindow_ = atom(x11->connection(), "WM_DELETE_WINDOW");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~CloseRequestWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    CloseRequestWatch(const CloseRequestWatch &) = delete;
    CloseRequestWatch &operator=(const CloseRequestWatch &) = delete;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (client->window == window_ && client->format == 32 && client->type == protocols_ &&
            client->data.data32[0] == deleteWindow_)
            closed_();
        return false;   // Qt goes on as before; the handler acts on what it was told
    }

private:
    xcb_window_t window_;
    xcb_atom_t protocols_ = XCB_ATOM_NONE, deleteWindow_ = XCB_ATOM_NONE;
    std::function<void()> closed_;
};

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
    FileMenu = MainMenu1->addMenu(QString::fromUtf16(form::N1Caption));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    N1 = FileMenu->menuAction();
    N1->setObjectName(QStringLiteral("N1"));
    HelpMenu = MainMenu1->addMenu(QString::fromUtf16(form::N2Caption));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    N2 = HelpMenu->menuAction();
    N2->setObjectName(QStringLiteral("N2"));
    setMenuBar(MainMenu1);

    // Each command goes through the application object, as FRESH does, so
    // that an error shows in its box rather than unwinding through Qt.
    auto item = [this](QMenu *menu, const char *name, const char *caption, QKeySequence shortcut,
                       void (TForm1::*handler)(QObject *)) {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this,
                [this, action, handler] { ViewerApplication::Call([&] { (this->*handler)(action); }); });
        return action;
    };
    DeviceListItem = item(FileMenu, "DeviceListItem", "设备列表…", Qt::CTRL | Qt::Key_D, &TForm1::DeviceListItemClick);
    FileMenu->addSeparator();
    CopyTableItem = item(FileMenu, "CopyTableItem", "复制表格", Qt::CTRL | Qt::Key_C, &TForm1::CopyTableItemClick);
    // Copy is the grid's: in a field Ctrl+C copies the field's selection, and
    // on FRESH it does nothing.
    CopyTableItem->setShortcutContext(Qt::WidgetShortcut);
    SaveTableItem = item(FileMenu, "SaveTableItem", "保存表格…", Qt::CTRL | Qt::Key_S, &TForm1::SaveTableItemClick);
    RegisterViewItem =
        item(FileMenu, "RegisterViewItem", "寄存器说明…", Qt::CTRL | Qt::Key_R, &TForm1::RegisterViewItemClick);
    FileMenu->addSeparator();
    AutoRefreshItem = item(FileMenu, "AutoRefreshItem", "自动刷新", {}, &TForm1::AutoRefreshItemClick);
    AutoRefreshItem->setCheckable(true);
    FileMenu->addSeparator();
    ExitItem = FileMenu->addAction(QString::fromUtf8("退出"));
    ExitItem->setObjectName(QStringLiteral("ExitItem"));
    ExitItem->setShortcut(Qt::CTRL | Qt::Key_Q);
    connect(ExitItem, &QAction::triggered, this, &QWidget::close);
    AboutItem = item(HelpMenu, "AboutItem", "关于 pciview", {}, &TForm1::AboutItemClick);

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
    StringGrid1->addAction(CopyTableItem);
    StringGrid1->OnSelectCell = [this](int ACol, int ARow, bool &CanSelect) {
        ViewerApplication::Call([&] { StringGrid1SelectCell(StringGrid1, ACol, ARow, CanSelect); });
    };
    StringGrid1->CellToolTip = [this](int offset) {
        if (!table_.everRead())
            return QString();
        const std::string text = viewer::describeOffset(decoded(), unsigned(offset));
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    };
    // The grid's tooltips also while the register view beside it is the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(StringGrid1, &RegisterGrid::cellSelected, this, [this](int col, int row) {
        if (RegisterView1 && RegisterView1->isVisible())
            RegisterView1->showOffset(viewer::grid::offsetOf({col, row}));
    });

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
    updateTableCommands();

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
    try {
        table_.refresh<char16_t>(bus, dev, func);
    } catch (...) {
        updateTableCommands();   // a failed FRESH leaves nothing to copy
        throw;
    }
    updateTableCommands();
    StringGrid1->update();
    afterRead();
}

void TForm1::updateTableCommands()
{
    CopyTableItem->setEnabled(table_.hasTable());
    SaveTableItem->setEnabled(table_.hasTable());
    RegisterViewItem->setEnabled(table_.hasTable());
}

const viewer::PciIds &TForm1::Ids()
{
    // Read again while missing: installing the database needs no restart.
    if (!ids_ || !ids_->loaded())
        ids_ = viewer::PciIds::load(IdsPath);
    return *ids_;
}

// A tick re-reads the function last shown, never the fields. It waits while
// a box or dialog is up (its answer may be about to change the fields) and
// while the window is minimised (nobody sees the grid); a tick that comes
// while a read is still running is dropped by the timer, never queued.
void TForm1::Timer1Timer(QObject *)
{
    if (QApplication::activeModalWidget() || isMinimized())
        return;
    table_.reread();
    StringGrid1->update();
    if (table_.everRead())
        afterRead();
}

void TForm1::AutoRefreshItemClick(QObject *)
{
    // Only a timer with a handler arms a system timer: until auto refresh is
    // chosen Timer1 stays as FormCreate left it, enabled and idle.
    if (AutoRefreshItem->isChecked())
        Timer1->setOnTimer([this] { ViewerApplication::Call([this] { Timer1Timer(Timer1); }); });
    else
        Timer1->setOnTimer(nullptr);
}

void TForm1::CopyTableItemClick(QObject *)
{
    if (!table_.hasTable())
        return;
    const std::string text = viewer::dumpText(table_.shownFunction(), table_.bytes(), Ids());
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void TForm1::SaveTableItemClick(QObject *)
{
    if (!table_.hasTable())
        return;
    QFileDialog dialog(this, QString::fromUtf8("保存表格"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The name is saved as it stands: a link there is refused, not followed.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    QStringList filters;
    for (const viewer::FileFilter &filter : viewer::SaveFilters)
        filters << QString::fromUtf8(filter.name) + QStringLiteral(" (") + QString::fromUtf8(filter.pattern) +
                       QLatin1Char(')');
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromUtf8(viewer::DefaultExtension));
    dialog.selectFile(QString::fromStdString(viewer::defaultFileName(table_.shownFunction())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;   // cancelled: nothing written, nothing said
    saveTable(dialog.selectedFiles().constFirst());
}

// The file is written by the core's rule, the same as the Windows window's:
// a link, a pipe or a device at the name is refused, a regular file keeps its
// mode. The reason is the system's own words or the refusal's.
void TForm1::saveTable(const QString &path)
{
    const std::string text = viewer::dumpText(table_.shownFunction(), table_.bytes(), Ids());
    const std::string failure = viewer::saveTextFile(QFile::encodeName(path).toStdString(), text);
    if (!failure.empty())
        throw std::runtime_error(viewer::saveFailureText(path.toStdString(), failure));
}

void TForm1::DeviceListItemClick(QObject *)
{
    QProgressDialog progress(QString::fromUtf8("正在扫描 PCI 总线…"), QString::fromUtf8("取消"), 0, 256, this);
    progress.setObjectName(QStringLiteral("ScanProgress"));
    progress.setWindowTitle(QString::fromUtf8("设备列表"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(200);
    progress.setAutoReset(false);
    // Closing the window ends the scan or the list first, and then the window,
    // as on the platform the program comes from.
    bool closeAsked = false;
    QPointer<DeviceList> shownList;
    const CloseRequestWatch watch(winId(), [&] {
        closeAsked = true;
        if (shownList)
            QMetaObject::invokeMethod(shownList.data(), &QDialog::reject, Qt::QueuedConnection);
    });
    // Once the progress shows, each bus lets events through: Cancel, and the
    // window being closed, stop the scan. The progress and the list are modal
    // for the window, so a second Ctrl+D meanwhile reaches no command.
    const std::vector<viewer::PciFunction> functions = viewer::scanBus([&](int busesDone) {
        progress.setValue(busesDone);
        return !progress.wasCanceled() && isVisible() && !closeAsked;
    });
    const bool complete = !progress.wasCanceled() && isVisible() && !closeAsked;
    progress.close();
    if (closeAsked)
        close();
    if (!complete)
        return;

    DeviceList list(functions, Ids(), this);
    shownList = &list;
    const bool chosen = list.exec() == QDialog::Accepted && list.chosen();
    if (closeAsked)
        close();
    if (!chosen || !isVisible())
        return;
    const viewer::PciFunction &fn = *list.chosen();
    // Decimal, which the conversion reads back as the same number.
    auto number = [](unsigned value) { return QString::number(value); };
    Edit1->setText(number(fn.bus));
    Edit2->setText(number(fn.device));
    Edit3->setText(number(fn.function));
    // FRESH's own handler and error path; the focus stays where it was
    // before Ctrl+D, as after any modal box.
    Button1->click();
}

void TForm1::AboutItemClick(QObject *)
{
    const std::string text = viewer::aboutText(PCIVIEW_VERSION, portio::boundDescription(), Ids(), IdsPath);
    QMessageBox box(QMessageBox::Information, QString::fromUtf8("关于 pciview"), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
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

void TForm1::afterRead()
{
    const viewer::ConfigBytes &bytes = table_.bytes();
    functionBytes_.assign(bytes.begin(), bytes.end());
    decoded_.reset();
    // The extended space only for the view that shows it, and after the
    // grid's 256 reads: FRESH reads what it always read, in the same order.
    if (RegisterView1 && RegisterView1->isVisible()) {
        readExtended();
        showDetails();
    }
    StringGrid1->refreshToolTip();
}

void TForm1::readExtended()
{
    const viewer::PciFunction &fn = table_.shownFunction();
    const std::vector<uint8_t> extended = viewer::readExtendedSpace(fn.bus, fn.device, fn.function);
    functionBytes_.resize(table_.bytes().size());
    functionBytes_.insert(functionBytes_.end(), extended.begin(), extended.end());
    decoded_.reset();
}

const viewer::DecodedFunction &TForm1::decoded()
{
    if (!decoded_)
        decoded_ = viewer::decodeFunction(functionBytes_.data(), functionBytes_.size(), nullptr, &Ids());
    return *decoded_;
}

void TForm1::showDetails()
{
    RegisterView1->setWindowTitle(QString::fromStdString(viewer::registerViewTitle(table_.shownFunction().slot())));
    RegisterView1->showRows(viewer::detailRows(decoded()));
}

void TForm1::RegisterViewItemClick(QObject *)
{
    if (!table_.hasTable())
        return;
    if (!RegisterView1) {
        RegisterView1 = new RegisterView(this);
        RegisterView1->OnChooseOffset = [this](unsigned offset) {
            if (offset < 256)
                StringGrid1->clickCell(viewer::grid::cellOf(offset));
        };
        RegisterView1->CopyText = [this] {
            const std::string text = viewer::registerViewCopyText(table_.shownFunction(), functionBytes_.data(),
                                                                  functionBytes_.size(), Ids());
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        };
    }
    if (!RegisterView1->isVisible()) {
        // Opened after the read: its extended space is read now, once.
        readExtended();
        showDetails();
        RegisterView1->showOffset(viewer::grid::offsetOf(StringGrid1->currentCell()));
        RegisterView1->placeBeside(*this);
        RegisterView1->show();
    }
    RegisterView1->raise();
    RegisterView1->activateWindow();
}
