// Form1: its components built from the stored layout, and its handlers.
#include "Unit1.h"

#include "Application.h"
#include "DeviceList.h"
#include "RegisterView.h"
#include "abouttext.h"
#include "commandtext.h"
#include "comparefile.h"
#include "dumptext.h"
#include "lspci.h"
#include "formlayout.h"
#include "menutable.h"
#include "pciview_icon.xpm"
#include "portio.h"
#include "registerviewmodel.h"
#include "savefile_posix.h"
#include "WindowManager.h"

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

#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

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

// The table dialogs' filters, as the save and the compare list them.
QStringList tableFileFilters()
{
    QStringList filters;
    for (const viewer::FileFilter &filter : viewer::SaveFilters)
        filters << QString::fromStdString(filter.label());
    return filters;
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
    FileMenu = MainMenu1->addMenu(QString::fromUtf16(form::N1Caption));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    N1 = FileMenu->menuAction();
    N1->setObjectName(QStringLiteral("N1"));
    HelpMenu = MainMenu1->addMenu(QString::fromUtf16(form::N2Caption));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    N2 = HelpMenu->menuAction();
    N2->setObjectName(QStringLiteral("N2"));
    setMenuBar(MainMenu1);

    // The items from the core's table. Each command goes through the
    // application object, as FRESH does, so that an error shows in its box
    // rather than unwinding through Qt; 退出 is the close box's own path.
    using viewer::menu::Command;
    const std::pair<Command, void (TForm1::*)(QObject *)> handlers[] = {
        {Command::DeviceList, &TForm1::DeviceListItemClick}, {Command::CopyTable, &TForm1::CopyTableItemClick},
        {Command::SaveTable, &TForm1::SaveTableItemClick},   {Command::RegisterView, &TForm1::RegisterViewItemClick},
        {Command::AutoRefresh, &TForm1::AutoRefreshItemClick}, {Command::About, &TForm1::AboutItemClick},
        {Command::CompareFile, &TForm1::CompareFileItemClick}};
    for (const viewer::menu::Item &entry : viewer::menu::Items) {
        QMenu *menu = entry.menu == viewer::menu::Menu::File ? FileMenu : HelpMenu;
        if (entry.separatorBefore)
            menu->addSeparator();
        QAction *action = menu->addAction(QString::fromUtf8(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.name));
        if (entry.ctrlKey)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(entry.ctrlKey)));
        action->setCheckable(entry.checkable);
        // Copy is the grid's (the grid adds the action below).
        if (entry.gridShortcutOnly)
            action->setShortcutContext(Qt::WidgetShortcut);
        if (entry.command == Command::Exit)
            connect(action, &QAction::triggered, this, &QWidget::close);
        for (const auto &[command, handler] : handlers)
            if (command == entry.command)
                connect(action, &QAction::triggered, this,
                        [this, action, handler = handler] { ViewerApplication::Call([&] { (this->*handler)(action); }); });
        tableActions_[size_t(entry.command)] = entry.needsTable ? action : nullptr;
        menuActions_[size_t(entry.command)] = action;
    }
    DeviceListItem = menuActions_[size_t(Command::DeviceList)];
    CopyTableItem = menuActions_[size_t(Command::CopyTable)];
    SaveTableItem = menuActions_[size_t(Command::SaveTable)];
    RegisterViewItem = menuActions_[size_t(Command::RegisterView)];
    AutoRefreshItem = menuActions_[size_t(Command::AutoRefresh)];
    ExitItem = menuActions_[size_t(Command::Exit)];
    AboutItem = menuActions_[size_t(Command::About)];
    CompareFileItem = menuActions_[size_t(Command::CompareFile)];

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
        const std::string text =
            viewer::cellToolTip(viewer::describeOffset(decoded(), unsigned(offset)), table_.oldValue(offset));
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
    for (QAction *action : tableActions_)
        if (action)
            action->setEnabled(table_.hasTable());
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
    const std::vector<uint8_t> before = functionBytes_;
    table_.reread();
    StringGrid1->update();
    if (table_.everRead()) {
        afterRead();
        logChanges(before);
    }
}

void TForm1::logChanges(const std::vector<uint8_t> &before)
{
    const viewer::FunctionChanges changes =
        viewer::compareFunction(before.data(), before.size(), functionBytes_.data(), functionBytes_.size());
    if (changes.registers.empty())
        return;
    changeLog_.add(viewer::ChangeLog::timeText(std::time(nullptr)), changes);
    if (RegisterView1 && RegisterView1->isVisible())
        RegisterView1->showLog(changeLog_.lines());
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
    QFileDialog dialog(this, QString::fromUtf8(viewer::menu::SaveDialogTitle));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The name is saved as it stands: a link there is refused, not followed.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setNameFilters(tableFileFilters());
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
    QProgressDialog progress(QString::fromUtf8(viewer::menu::ScanProgressText), QString::fromUtf8("取消"), 0, 256, this);
    progress.setObjectName(QStringLiteral("ScanProgress"));
    progress.setWindowTitle(QString::fromUtf8(viewer::menu::DeviceListTitle));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(viewer::menu::ScanProgressDelayMs);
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

    std::vector<viewer::DeviceListRow> unreachable;
    if (!SysfsDevices.empty())
        for (const viewer::DomainFunction &other : viewer::otherDomainsListed(SysfsDevices))
            unreachable.push_back(viewer::unreachableRow(other.domain, other.fn, Ids()));
    DeviceList list(functions, Ids(), this, unreachable);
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
    // Each number selected, as a Tab into its field selects it: typing in
    // the field that has the focus replaces the number, not adds to it.
    for (QLineEdit *e : {Edit1, Edit2, Edit3})
        e->selectAll();
    // FRESH's own handler and error path; the focus stays where it was
    // before Ctrl+D, as after any modal box.
    Button1->click();
}

void TForm1::AboutItemClick(QObject *)
{
    const std::string text = viewer::aboutText(PCIVIEW_VERSION, portio::boundDescription(), Ids(), IdsPath);
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(viewer::menu::item(viewer::menu::Command::About).caption), QString::fromStdString(text),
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
    changeLog_.follow(table_.shownFunction().slot());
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
    // This window reads extended space itself: no row says it cannot.
    std::vector<viewer::DetailRow> rows = viewer::registerview::rows(decoded(), true);
    std::vector<bool> marked;
    if (table_.comparing()) {
        const std::vector<uint8_t> &file = table_.comparedWith();
        viewer::ComparedRows compared = viewer::comparedRows(
            std::move(rows), viewer::compareFunction(file.data(), file.size(), functionBytes_.data(), functionBytes_.size()));
        rows = std::move(compared.rows);
        marked = std::move(compared.marked);
    }
    RegisterView1->showRows(rows, viewer::grid::offsetOf(StringGrid1->currentCell()), marked);
    RegisterView1->showLog(changeLog_.lines());
}

void TForm1::CompareFileItemClick(QObject *)
{
    if (!table_.hasTable())
        return;
    QFileDialog dialog(this, QString::fromUtf8(viewer::menu::CompareDialogTitle));
    dialog.setObjectName(QStringLiteral("CompareDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(tableFileFilters());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // Chosen again and cancelled: the user is done comparing.
        if (table_.comparing()) {
            table_.endComparison();
            comparisonChanged();
        }
        return;
    }
    compareWithFile(dialog.selectedFiles().constFirst());
}

void TForm1::compareWithFile(const QString &path)
{
    const viewer::PciFunction &fn = table_.shownFunction();
    viewer::CompareSide side =
        viewer::loadCompareSide(QFile::encodeName(path).toStdString(), fn.bus, fn.device, fn.function);
    if (!side.ok())
        throw std::runtime_error(viewer::compareFailureText(path.toStdString(), side.failure));
    table_.compareWith(std::move(side.bytes));
    comparisonChanged();
}

void TForm1::comparisonChanged()
{
    StringGrid1->update();
    if (RegisterView1 && RegisterView1->isVisible())
        showDetails();
    StringGrid1->refreshToolTip();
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
        RegisterView1->CopyLogText = [this] { return QString::fromStdString(changeLog_.text()); };
        RegisterView1->CopyText = [this] {
            const viewer::PciFunction fn = table_.shownFunction();
            std::optional<viewer::KernelFacts> kernel;
            if (!SysfsDevices.empty()) {
                if (!modules_)
                    modules_ = std::make_unique<viewer::ModuleLookup>();
                kernel = viewer::readKernelFacts(SysfsDevices + "/0000:" + fn.slot(), modules_.get());
            }
            const std::string text = viewer::registerViewCopyText(fn, functionBytes_.data(), functionBytes_.size(),
                                                                  Ids(), kernel ? &*kernel : nullptr);
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        };
    }
    if (!RegisterView1->isVisible()) {
        // Each opening starts afresh beside the window, as the Windows
        // window's does; its extended space is read now, once.
        RegisterView1->reset();
        readExtended();
        showDetails();
        RegisterView1->placeBeside(*this);
        RegisterView1->show();
    }
    RegisterView1->raise();
    RegisterView1->activateWindow();
}
