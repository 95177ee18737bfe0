// The main window and the error box on a real X server under a window
// manager (openbox): how the window is mapped, what the manager is told
// about the box, and the menus driven by real key and button events
// (xdotool). Run by desktop.sh, which starts both. A copy of this test
// under another file name plays the window whose box it reports.
#include "Application.h"
#include "DeviceList.h"
#include "RegisterView.h"
#include "Unit1.h"
#include "fixture.h"
#include "portio.h"
#include "windowtest.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

// Generous waits: under a sanitizer build on a busy machine the window
// manager can take longer than QTest's five seconds to map or activate a window.
constexpr int Patience = 30000;

constexpr const char *CopyVariable = "PCIVIEW_DESKTOP_COPY";

// A property of an X window as xprop prints it.
QString xprop(WId window, const char *property)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
    p.waitForFinished();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Real key or pointer events, as the X server hands them to the focused window.
void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

// Shows `form` and presses FRESH with "x" in BUS; once the manager has the
// box, runs `read` on it and then presses OK.
bool pressFreshOnX(TForm1 &form, const std::function<void(QMessageBox *)> &read)
{
    form.show();
    if (!QTest::qWaitForWindowActive(&form, Patience))
        return false;
    form.Edit1->clear();
    QTest::keyClicks(form.Edit1, QStringLiteral("x"));
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed() ||
            !xprop(box->winId(), "_NET_WM_ALLOWED_ACTIONS").contains(QStringLiteral("_NET_WM_ACTION_CLOSE")))
            return;   // not managed yet
        poll.stop();
        seen = true;
        read(box);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    return seen;
}

// In a copy: the box's names as the manager has them and its first two
// copied lines (the rule and the caption), one per line on stdout.
int reportBoxNames(int argc, char **argv)
{
    ViewerApplication app(argc, argv);
    portio::SimulatedBridge simulated(fixture::images("qemu-virtio.lspci"));
    portio::bind(simulated);
    TForm1 form;
    Form1 = &form;
    QStringList report;
    const bool seen = pressFreshOnX(form, [&report](QMessageBox *box) {
        report << xprop(box->winId(), "_NET_WM_NAME") << xprop(box->winId(), "_NET_WM_VISIBLE_NAME");
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        report << QGuiApplication::clipboard()->text().split(QLatin1Char('\n')).mid(0, 2);
    });
    Form1 = nullptr;
    std::fputs(report.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return seen ? 0 : 1;
}

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void mapsOnceAtItsSize()
    {
        TForm1 form;
        Form1 = &form;
        // The client's size as the X server had it when the window was
        // mapped, and every size it was given after.
        struct Watch : QAbstractNativeEventFilter {
            xcb_window_t window = 0;
            bool mapped = false;
            QSize atMap;
            QList<QSize> afterMap;
            bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
            {
                if (type != "xcb_generic_event_t")
                    return false;
                const auto *e = static_cast<const xcb_generic_event_t *>(message);
                if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                    reinterpret_cast<const xcb_map_notify_event_t *>(e)->window == window) {
                    mapped = true;
                } else if ((e->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
                    const auto *c = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
                    if (c->window == window && mapped)
                        afterMap << QSize(c->width, c->height);
                    else if (c->window == window)
                        atMap = QSize(c->width, c->height);
                }
                return false;
            }
        } watch;
        watch.window = xcb_window_t(form.winId());
        watch.atMap = form.size();
        qApp->installNativeEventFilter(&watch);

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE_WITH_TIMEOUT(form.frameGeometry(), QRect(376, 27, 564, 487), Patience);
        QTest::qWait(300);
        qApp->removeNativeEventFilter(&watch);
        QCOMPARE(form.frameGeometry(), QRect(376, 27, 564, 487));
        QVERIFY(watch.mapped);
        QCOMPARE(watch.atMap, form.size());
        for (const QSize &size : watch.afterMap)
            QCOMPARE(size, form.size());
        Form1 = nullptr;
    }

    void errorBoxHasOnlyItsButtonAndClose()
    {
        TForm1 form;
        Form1 = &form;
        bool okIcon = true;
        QString allowed, motif;
        const bool seen = pressFreshOnX(form, [&](QMessageBox *box) {
            allowed = xprop(box->winId(), "_NET_WM_ALLOWED_ACTIONS");
            okIcon = !box->button(QMessageBox::Ok)->icon().isNull();
            motif = xprop(box->winId(), "_MOTIF_WM_HINTS");
        });

        QVERIFY(seen);
        QVERIFY2(!okIcon, "OK carries an icon");
        QVERIFY2(!allowed.contains(QStringLiteral("MAXIMIZE")), qPrintable(allowed));
        // flags, functions, decorations: neither minimise (functions 0x8,
        // decorations 0x20) nor maximise (0x10, 0x40) is asked for.
        const QStringList fields = motif.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        QVERIFY2(fields.size() >= 3, qPrintable(motif));
        QCOMPARE(fields[1].trimmed().toUInt(nullptr, 16) & 0x18u, 0u);
        QCOMPARE(fields[2].trimmed().toUInt(nullptr, 16) & 0x60u, 0u);
        Form1 = nullptr;
    }

    void menusByRealKeysAndClicks()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is missing");
        TForm1 form;
        Form1 = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form, Patience));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(form.winId())});
        form.Edit2->setText(QStringLiteral("3"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        form.StringGrid1->setFocus();

        // Alt, Down opens 文件; four Downs past the first item reach 自动刷新.
        xdotool({QStringLiteral("key"), QStringLiteral("alt"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(form.AutoRefreshItem->isChecked(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Patience);

        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("00:03.0 ")), Patience);

        // Ctrl+D twice at once: one list, closed with Esc.
        int lists = 0, mostAtOnce = 0;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            const auto open = form.findChildren<DeviceList *>();
            int shown = 0;
            for (DeviceList *list : open)
                shown += list->isVisible();
            mostAtOnce = qMax(mostAtOnce, shown);
            if (shown && qobject_cast<DeviceList *>(QApplication::activeModalWidget()) &&
                QApplication::activeModalWidget()->isActiveWindow()) {
                ++lists;
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                QTest::qWait(100);
            }
        });
        watch.start();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+d"), QStringLiteral("ctrl+d")});
        QTRY_VERIFY_WITH_TIMEOUT(lists >= 1, Patience);
        QTest::qWait(300);
        watch.stop();
        QCOMPARE(mostAtOnce, 1);

        // A click on 帮助 and one on 关于 pciview; Return closes the box.
        QString about;
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow() || !about.isEmpty())
                return;
            about = box->text();
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        });
        answer.start();
        const QPoint help = form.MainMenu1->mapToGlobal(form.MainMenu1->actionGeometry(form.N2).center());
        xdotool({QStringLiteral("mousemove"), QString::number(help.x()), QString::number(help.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(form.HelpMenu->isVisible(), Patience);
        QTest::qWait(100);
        const QPoint item = form.HelpMenu->mapToGlobal(form.HelpMenu->actionGeometry(form.AboutItem).center());
        xdotool({QStringLiteral("mousemove"), QString::number(item.x()), QString::number(item.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(about.startsWith(QStringLiteral("pciview ")), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), Patience);

        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), Patience);
        Form1 = nullptr;
    }

    // Ctrl+R by a real key opens the register view beside the window; the
    // pointer resting on a cell brings its tooltip; a click on a row moves
    // the grid's current cell.
    void registerViewAndTooltipByRealInput()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is missing");
        TForm1 form;
        Form1 = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form, Patience));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(form.winId())});
        form.Edit2->setText(QStringLiteral("3"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        form.StringGrid1->setFocus();

        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")});
        QTRY_VERIFY_WITH_TIMEOUT(form.RegisterView1 && form.RegisterView1->isVisible(), Patience);
        RegisterView *view = form.RegisterView1;
        QVERIFY(QTest::qWaitForWindowExposed(view, Patience));
        QTRY_VERIFY_WITH_TIMEOUT(view->Tree->topLevelItemCount() > 0, Patience);
        // Beside the window: not over its grid.
        const QRect grid(form.StringGrid1->mapToGlobal(QPoint(0, 0)), form.StringGrid1->size());
        QTRY_VERIFY_WITH_TIMEOUT(!view->frameGeometry().intersects(grid), Patience);

        // The pointer comes to rest on offset 04 (column X4, row 0X) while
        // the view beside is the active window.
        QTRY_VERIFY_WITH_TIMEOUT(view->isActiveWindow(), Patience);
        const QPoint cell = form.StringGrid1->mapToGlobal(QPoint(5 * 20 + 9, 1 * 20 + 9));
        xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y())});
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text().startsWith(QStringLiteral("04-05 ")), Patience);

        // A click on a register's row: the grid's corner names its first byte.
        QTreeWidgetItem *row =
            view->Tree->findItems(QStringLiteral("2C-2D "), Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
        QVERIFY(row);
        view->Tree->scrollToItem(row);
        const QPoint at = view->Tree->viewport()->mapToGlobal(view->Tree->visualItemRect(row).center());
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(form.StringGrid1->cellText(0, 0), QStringLiteral("2C"), Patience);
        Form1 = nullptr;
    }

    // A program file whose name gives an empty title (".hidden"): the box
    // stands without a caption, not with the file's name, and Ctrl+C copies
    // an empty caption line.
    void emptyTitleLeavesTheBoxUncaptioned()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess process;
        windowtest::startCopy(process, dir, QStringLiteral(".hidden"), CopyVariable);
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QStringList report = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(report, QStringList({QStringLiteral("_NET_WM_NAME(UTF8_STRING) ="),
                                      QStringLiteral("_NET_WM_VISIBLE_NAME(UTF8_STRING) ="),
                                      QStringLiteral("---------------------------"), QString()}));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(CopyVariable))
        return reportBoxNames(argc, argv);
    ViewerApplication app(argc, argv);
    portio::SimulatedBridge simulated(fixture::images("qemu-virtio.lspci"));
    portio::bind(simulated);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop.moc"
