// The application object on Qt: start-up, the forms' life and the default error display.
#include "Application.h"

#include "apptitle.h"
#include "errortext.h"
#include "kernel.h"
#include "portio.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <cmath>

namespace {

QString applicationTitleOf(const QString &programFile)
{
    return QString::fromStdU16String(viewer::applicationTitle<char16_t>(programFile.toStdU16String()));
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

// Long runs without a space get a zero-width space after every character:
// a line can then end anywhere in them, and laying them out stays fast, where
// Qt's wrapping inside one long word costs seconds for 100,000 characters.
QString breakable(const QString &text)
{
    constexpr int LongestWholeRun = 40;   // fits on a line of the box
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if (end - start <= LongestWholeRun) {
            out += QStringView(text).mid(start, end - start);
        } else {
            for (qsizetype i = start; i < end; ++i) {
                out += text[i];
                if (!text[i].isHighSurrogate())
                    out += QChar(0x200B);
            }
        }
        for (; end < text.size() && text[end].isSpace(); ++end)
            out += text[end];
        start = end;
    }
    return out;
}

// The message in place of the box's own label, which wraps at spaces only and
// grows without bound: a long text typed into a field would run off the box's
// edge, or make the box taller than the screen with OK out of reach. This
// view wraps where a line is full and scrolls beyond half the screen's height.
void showWholeMessage(QMessageBox &box, const QString &text)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0)
        return;   // keep the box's own label
    int row, column, rows, columns;
    grid->getItemPosition(index, &row, &column, &rows, &columns);

    auto *view = new QTextEdit(&box);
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
    const QString shown = breakable(text);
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

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv), title_(applicationTitleOf(applicationFilePath()))
{
    // X11 takes the window class from the application name; leave the display
    // name unset, or Qt would append it to the caption "Form1".
    setApplicationName(title_);
    // For the whole application: group boxes with a style sheet take their
    // children's palette from here, not from the window.
    setPalette(desktopPalette());
}

TApplication::~TApplication()
{
    // The forms go first, in reverse order of creation, while the event
    // machinery they unregister from still exists.
    while (!forms_.empty()) {
        forms_.back().second();
        forms_.pop_back();
    }
}

bool TApplication::Initialize(const std::string &devices)
{
    try {
        kernel_ = std::make_unique<portio::KernelBackend>(devices);
    } catch (const portio::AccessRefused &refused) {
        ShowException(QString::fromLocal8Bit(refused.what()));
        return false;
    }
    portio::bind(*kernel_);
    return true;
}

void TApplication::adopt(std::unique_ptr<QWidget> form, std::function<void()> forget)
{
    forms_.emplace_back(std::move(form), std::move(forget));
}

int TApplication::Run()
{
    if (forms_.empty())
        return 0;
    forms_.front().first->show();
    return exec();
}

void TApplication::HandleException(std::exception_ptr error)
{
    ShowException(QString::fromStdU16String(viewer::escapedErrorText<char16_t>(error)));
}

void TApplication::ShowException(const QString &text)
{
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();

    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    QMessageBox box(QMessageBox::Critical, app ? app->Title() : QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    // The message holds the user's text whole; "<b>" in it is not markup.
    box.setTextFormat(Qt::PlainText);
    showWholeMessage(box, text);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();

    if (active)
        active->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}
