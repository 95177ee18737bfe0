// The application object on Qt: a start-up that Qt cannot be led by, the forms' life, the error box.
#include "Application.h"

#include "apptitle.h"
#include "errortext.h"
#include "kernel.h"
#include "portio.h"

#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// What Qt is handed for a command line: the program's name alone. Qt keeps
// a reference to the count for the application's life.
int qtArgc = 1;
char *qtArgv[] = {nullptr, nullptr};

QtMessageHandler qtMessages = nullptr;
// Qt's messages while it starts, passed on once it has started: when it
// cannot, its own ("Could not load the Qt platform plugin even though it
// was found") would only mislead.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// Qt ends the program with abort() and advice to reinstall it when no
// platform can start, which in practice means that the display could not be
// opened. Say which, and end as a failed start ends.
void startFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.category ? context.category : "", message});
        return;
    }
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    std::string what;
    if (platform && *platform)
        what = std::string("the window platform '") + platform + "' (QT_QPA_PLATFORM) could not be started";
    else if (x11 && *x11)
        what = std::string("the display '") + x11 + "' (DISPLAY) could not be opened";
    else if (wayland && *wayland)
        what = std::string("the display '") + wayland + "' (WAYLAND_DISPLAY) could not be opened";
    else
        what = "no display could be opened: DISPLAY is not set";
    std::fprintf(stderr,
                 "pciview: %s.\n"
                 "Start it in a desktop session or over ssh -X; pcitable BUS DEV FUNC prints the table as text.\n",
                 what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

QString applicationTitleOf(const QString &programFile)
{
    return QString::fromStdU16String(viewer::applicationTitle<char16_t>(
        programFile.toStdU16String(),
        [](const std::u16string &rest) { return QString::fromStdU16String(rest).toLower().toStdU16String(); }));
}

// The program's file as Qt finds it on Linux: the kernel's link, else argv[0].
QString programFile(const char *argv0)
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && size_t(n) < sizeof path ? QString::fromLocal8Bit(path, n) : QString::fromLocal8Bit(argv0);
}

// Called before Qt sees anything: the program takes no command line and no
// configuration, yet Qt would take options from both (-platformpluginpath
// and -platform load a library, -stylesheet reads a file).
char **startArguments(char **argv)
{
    qtMessages = qInstallMessageHandler(startFailure);
    static char program[] = "pciview", none[] = "";
    qtArgv[0] = argv && argv[0] ? argv[0] : program;
    // Qt names the application after argv[0]'s file where it is given an
    // empty name, and captions a window without a title with that name: an
    // empty title (".hidden") would show the file's name on the error box.
    if (applicationTitleOf(programFile(qtArgv[0])).isEmpty())
        qtArgv[0] = none;
    return qtArgv;
}

// The desktop colours the layout was drawn with: button face, window,
// highlight and the 3D edges.
QPalette desktopPalette()
{
    QPalette pal = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        pal.setColor(group, QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
        pal.setColor(group, QPalette::Base, Qt::white);
        pal.setColor(group, QPalette::Light, Qt::white);
        pal.setColor(group, QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
        pal.setColor(group, QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, Qt::black);
        pal.setColor(group, QPalette::Text, Qt::black);
        pal.setColor(group, QPalette::ButtonText, Qt::black);
    }
    return pal;
}

// The message as the box shows it. Long runs without a space get a
// zero-width space after every character: a line can then end anywhere in
// them, and laying them out stays fast, where Qt's wrapping inside one long
// word costs seconds for 100,000 characters. What is copied out of it is
// the message's own text, without those spaces.
class MessageText : public QTextEdit {
public:
    MessageText(const QString &message, QWidget *parent) : QTextEdit(parent), message_(message)
    {
        constexpr int LongestWholeRun = 40;   // fits on a line of the box
        shown_.reserve(message.size() * 2);
        origin_.reserve(message.size() * 2 + 1);
        auto keep = [this](qsizetype i) {
            shown_ += message_[i];
            origin_.push_back(i);
        };
        for (qsizetype start = 0; start < message.size();) {
            qsizetype end = start;
            while (end < message.size() && !message[end].isSpace())
                ++end;
            for (qsizetype i = start; i < end; ++i) {
                keep(i);
                if (end - start > LongestWholeRun && !message[i].isHighSurrogate()) {
                    shown_ += QChar(0x200B);
                    origin_.push_back(i + 1);
                }
            }
            for (; end < message.size() && message[end].isSpace(); ++end)
                keep(end);
            start = end;
        }
        origin_.push_back(message.size());
    }

    const QString &shown() const { return shown_; }

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        const qsizetype from = origin_[qBound(0, cursor.selectionStart(), int(shown_.size()))];
        const qsizetype to = origin_[qBound(0, cursor.selectionEnd(), int(shown_.size()))];
        auto *copied = new QMimeData;
        copied->setText(message_.mid(from, to - from));
        return copied;
    }

private:
    QString message_, shown_;
    std::vector<qsizetype> origin_;   // for each position shown, the message's
};

// The stop box: OK without an icon, no minimise or maximise button, and
// Ctrl+C copies caption, text and button as the platform's message boxes do.
class ErrorBox : public QMessageBox {
public:
    ErrorBox(const QString &title, const QString &text)
        : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, nullptr,
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        button(QMessageBox::Ok)->setIcon(QIcon());
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->matches(QKeySequence::Copy)) {
            const QString line = QStringLiteral("---------------------------\n");
            QGuiApplication::clipboard()->setText(line + windowTitle() + QLatin1Char('\n') + line + text() +
                                                  QLatin1Char('\n') + line + QStringLiteral("OK   \n") + line);
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
};

// The message in place of the box's own label, which wraps at spaces only and
// grows without bound: a long text typed into a field would run off the box's
// edge, or make the box taller than the screen with OK out of reach. This
// view wraps where a line is full and scrolls beyond half the screen's height.
void showWholeMessage(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0)
        return;   // keep the box's own label
    int row, column, rows, columns;
    grid->getItemPosition(index, &row, &column, &rows, &columns);

    auto *view = new MessageText(box.text(), &box);
    view->setObjectName(QStringLiteral("pciview_message_text"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->viewport()->setAutoFillBackground(false);
    view->setFont(label->font());
    view->document()->setDocumentMargin(0);
    const QString &shown = view->shown();
    view->setPlainText(shown);

    // Measured on a document of its own: one that has been laid out once keeps
    // that layout's widths.
    QTextDocument measure;
    measure.setDefaultFont(view->font());
    measure.setDocumentMargin(0);
    QTextOption wrap = measure.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    measure.setPlainText(shown);
    const QRect screen = (box.screen() ? box.screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int widest = qMax(200, qMin(500, screen.width() - 160));
    const int highest = qMax(100, screen.height() / 2);
    int width = qMin(int(std::ceil(measure.idealWidth())) + 1, widest);
    measure.setTextWidth(width);
    int height = int(std::ceil(measure.size().height()));
    if (height > highest) {
        // Scrolling: the bar takes room from the text, which gets taller still.
        width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        height = highest;
    }
    view->setFixedSize(width, height);

    grid->removeWidget(label);
    label->hide();
    grid->addWidget(view, row, column, rows, columns);
}

}  // namespace

ViewerApplication::ViewerApplication(int &, char **argv)
    : QApplication(qtArgc, startArguments(argv)), title_(applicationTitleOf(applicationFilePath()))
{
    // A file-size limit (ulimit -f) would otherwise kill the window in the
    // middle of a save, with no box; ignored, the write fails with EFBIG and
    // the save says so like any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    qInstallMessageHandler(qtMessages);
    for (const HeldMessage &held : heldMessages)
        qtMessages(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.c_str()), held.text);
    heldMessages.clear();
    // X11 takes the window class from the application name. The display name
    // stays empty: Qt appends any other to every caption ("Form1"), and where
    // there is none it captions a window of no title, such as the error box
    // of an empty title, with the program file's name.
    setApplicationName(title_);
    setApplicationDisplayName(QString());
    // For the whole application: group boxes with a style sheet take their
    // children's palette from here, not from the window.
    setPalette(desktopPalette());
}

ViewerApplication::~ViewerApplication()
{
    // The forms go first, in reverse order of creation, while the event
    // machinery they unregister from still exists.
    while (!forms_.empty()) {
        forms_.back().second();
        forms_.pop_back();
    }
}

bool ViewerApplication::Initialize(const std::string &devices, const portio::KernelBackend::HelperStart &helper)
{
    try {
        // Where this user's own reads are cut short, pciview-helper reads through
        // pkexec and polkit, which ask for an administrator's password.
        kernel_ = std::make_unique<portio::KernelBackend>(devices, helper);
    } catch (const portio::AccessRefused &refused) {
        ShowException(QString::fromLocal8Bit(refused.what()));
        return false;
    }
    portio::bind(*kernel_);
    return true;
}

int ViewerApplication::Run()
{
    if (forms_.empty())
        return 0;
    forms_.front().first->show();
    return exec();
}

void ViewerApplication::HandleException(std::exception_ptr error)
{
    ShowException(QString::fromStdU16String(viewer::escapedErrorText<char16_t>(error)));
}

void ViewerApplication::ShowException(const QString &text)
{
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();

    auto *app = qobject_cast<ViewerApplication *>(QCoreApplication::instance());
    ErrorBox box(app ? app->Title() : QCoreApplication::applicationName(), text);
    // The message holds the user's text whole; "<b>" in it is not markup.
    box.setTextFormat(Qt::PlainText);
    showWholeMessage(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();

    if (active)
        active->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}
