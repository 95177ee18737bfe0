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
#include "simulated.h"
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

#include <chrono>
#include <optional>
#include <cstdio>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

portio::SimulatedBridge *testBridge = nullptr;

// The simulated bridge, slowed down bus by bus while it lives, so that a
// scan's progress shows for a few seconds; it counts the buses begun.
class SlowBridge : public portio::Backend {
public:
    explicit SlowBridge(portio::SimulatedBridge &bridge) : bridge_(bridge) { portio::bind(*this); }
    ~SlowBridge() override { portio::bind(bridge_); }
    SlowBridge(const SlowBridge &) = delete;
    SlowBridge &operator=(const SlowBridge &) = delete;
    void writePortUlong(uint32_t port, uint32_t value) override
    {
        if (port == portio::ConfigAddressPort) {
            const portio::ConfigAddress a = portio::decodeAddress(value);
            if (a.device == 0 && a.function == 0 && a.reg == 0) {
                ++buses;
                std::this_thread::sleep_for(std::chrono::milliseconds(12));
            }
        }
        bridge_.writePortUlong(port, value);
    }
    uint8_t readPortUchar(uint32_t port) override { return bridge_.readPortUchar(port); }

    int buses = 0;

private:
    portio::SimulatedBridge &bridge_;
};

// Shows `form`, active under the manager, with 00:03.0 read and the focus
// on the grid: where a user starts from in the tests below.
bool showRead(TForm1 &form)
{
    form.show();
    if (!QTest::qWaitForWindowActive(&form, Patience))
        return false;
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(form.winId())});
    form.Edit2->setText(QStringLiteral("3"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.StringGrid1->setFocus();
    return true;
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

// Whether the window manager still runs: the window it names on the root
// window as its own still exists.
bool managerRuns()
{
    QProcess root;
    root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    root.waitForFinished();
    const QString said = QString::fromLatin1(root.readAllStandardOutput());
    const qsizetype at = said.indexOf(QLatin1String("# "));
    if (at < 0)
        return false;
    QProcess check;
    check.start(QStringLiteral("xprop"), {QStringLiteral("-id"), said.mid(at + 2).trimmed(), QStringLiteral("WM_CLASS")});
    check.waitForFinished();
    return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    // Without a manager no window is ever activated: each test would only
    // time out. Fail at once, and name the test after which it went.
    void init() { QVERIFY2(managerRuns(), "the window manager no longer runs"); }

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
        QVERIFY(showRead(form));

        // Alt, Down opens 文件; five Downs past the first item reach 自动刷新.
        xdotool({QStringLiteral("key"), QStringLiteral("alt"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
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

    // Ctrl+D, and the window manager's close box on the main window while the
    // scan's progress shows, or while the list is open: the scan stops, no
    // list opens or the list ends, and the window closes.
    void closeBoxDuringTheList_data()
    {
        QTest::addColumn<QString>("upFront");   // what is up when the close box is clicked
        QTest::newRow("the scan's progress") << "ScanProgress";
        QTest::newRow("the list") << "DeviceList";
    }

    void closeBoxDuringTheList()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is missing");
        QFETCH(QString, upFront);
        const bool scanning = upFront == QLatin1String("ScanProgress");
        std::optional<SlowBridge> slow;
        if (scanning)
            slow.emplace(*testBridge);
        TForm1 form;
        Form1 = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form, Patience));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(form.winId())});
        bool listOpened = false, clicked = false;
        QElapsedTimer sinceClick, movedAside;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            for (DeviceList *list : form.findChildren<DeviceList *>())
                if (list->isVisible() && (scanning || (clicked && sinceClick.elapsed() > 10000))) {
                    listOpened = true;
                    list->reject();   // so that a window that failed to close does not wait on it
                }
        });
        watch.start();
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (clicked || !modal || modal->objectName() != upFront || !modal->isActiveWindow())
                return;
            // The list opens centred over the window's title bar: moved
            // below it first, as a user would drag it aside.
            if (!scanning && !movedAside.isValid()) {
                modal->move(modal->x(), form.frameGeometry().bottom() + 20);
                movedAside.start();
            }
            if (movedAside.isValid() && movedAside.elapsed() < 500)
                return;   // until the manager has moved it

            clicked = true;
            sinceClick.start();
            // The close box: the right end of the title bar that the manager
            // draws above the client, as its frame extents tell.
            const QRect frame = form.frameGeometry(), client = form.geometry();
            const int title = client.top() - frame.top();
            const QPoint box(frame.right() - (frame.right() - client.right()) - title / 2, frame.top() + title / 2);
            xdotool({QStringLiteral("mousemove"), QString::number(box.x()), QString::number(box.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
        });
        closer.start();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+d")});
        QTRY_VERIFY_WITH_TIMEOUT(clicked, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), Patience);
        QVERIFY(!(listOpened && !scanning));   // the list ended by the close, not by the test
        if (scanning) {
            const int busesAtClose = slow->buses;
            QTest::qWait(300);
            QVERIFY2(busesAtClose < 200, qPrintable(QString::number(busesAtClose)));   // stopped early
            QCOMPARE(slow->buses, busesAtClose);
            QVERIFY(!listOpened);
        }
        Form1 = nullptr;
    }

    // Another user's link, or a pipe, at the offered name in a shared sticky
    // folder; Ctrl+S, Enter, Yes to replacing it: the box says why, the
    // link's target is untouched, and the pipe does not freeze the window.
    void saveInASharedFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link to another's file") << "link" << "it is a symbolic link";
        QTest::newRow("a pipe with no reader") << "pipe" << "it is a pipe";
    }

    void saveInASharedFolder()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is missing");
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString share = root.filePath(QStringLiteral("share")), victim = root.filePath(QStringLiteral("victim.conf"));
        QVERIFY(QDir().mkdir(share));
        chmod(QFile::encodeName(share).constData(), 01777);
        std::FILE *file = std::fopen(QFile::encodeName(victim).constData(), "w");
        std::fputs("victim\n", file);
        std::fclose(file);
        const QString name = share + QStringLiteral("/00-03.0.txt");
        const QByteArray encoded = QFile::encodeName(name);
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, name));
            if (struct passwd *nobody = getpwnam("nobody"))
                QVERIFY(lchown(encoded.constData(), nobody->pw_uid, nobody->pw_gid) == 0 || geteuid() != 0);
        } else {
            QCOMPARE(mkfifo(encoded.constData(), 0666), 0);
        }
        const QString before = QDir::currentPath();
        QDir::setCurrent(share);

        TForm1 form;
        Form1 = &form;
        QVERIFY(showRead(form));

        // Each step's keys once its window is the active one.
        QString question, failure;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isActiveWindow())
                return;
            if (modal->objectName() == QLatin1String("SaveDialog") && question.isEmpty()) {
                question = QStringLiteral("-");
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            } else if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->button(QMessageBox::Yes) &&
                                                                      question == QLatin1String("-")) {
                question = box->text();
                xdotool({QStringLiteral("key"), QStringLiteral("alt+y")});
            } else if (box && !box->button(QMessageBox::Yes) && failure.isEmpty()) {
                failure = box->text();
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            }
        });
        answer.start();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
        QTRY_VERIFY_WITH_TIMEOUT(!failure.isEmpty(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), Patience);
        answer.stop();
        QDir::setCurrent(before);

        QVERIFY2(question.contains(QStringLiteral("00-03.0.txt")), qPrintable(question));
        QVERIFY2(failure.startsWith(QStringLiteral("The table could not be saved to %1: %2").arg(name, reason)),
                 qPrintable(failure));
        std::FILE *check = std::fopen(QFile::encodeName(victim).constData(), "r");
        char text[64] = {};
        QVERIFY(std::fgets(text, sizeof text, check));
        std::fclose(check);
        QCOMPARE(QByteArray(text), QByteArray("victim\n"));
        struct stat now {};
        QCOMPARE(lstat(encoded.constData(), &now), 0);
        QVERIFY(planted == QLatin1String("link") ? S_ISLNK(now.st_mode) : S_ISFIFO(now.st_mode));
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
        QVERIFY(showRead(form));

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
    portio::SimulatedBridge bridge(fixture::images("qemu-virtio.lspci"));
    portio::bind(bridge);
    testBridge = &bridge;
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop.moc"
