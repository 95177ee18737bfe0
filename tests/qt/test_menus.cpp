// The menus' commands through keys and clicks on the offscreen platform, over
// the simulated host bridge: device list, copy, save, auto refresh with its
// change marks, exit and about, and the faults each must survive.
#include "Application.h"
#include "DeviceList.h"
#include "Unit1.h"
#include "fixture.h"
#include "helperclient.h"
#include "kernel.h"
#include "portio.h"
#include "server.h"
#include "simulated.h"
#include "windowtest.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <linux/capability.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

portio::SimulatedBridge *bridge = nullptr;

// A small database naming the fixture's network function and its class.
const char *const TestIds = "# Version: 2099.01.02\n"
                            "1af4  Red Hat, Inc.\n"
                            "\t1041  Virtio 1.0 network device\n"
                            "C 02  Network controller\n"
                            "\t00  Ethernet controller\n";

QPoint centre(QPoint cell) { return {cell.x() * 20 + 9, cell.y() * 20 + 9}; }

using windowtest::reads;

// The bridge with a hook before each read, to change the bus under a scan or a tick.
class HookedBridge : public portio::Backend {
public:
    std::function<void(const portio::ConfigAddress &)> beforeRead;

    HookedBridge() { portio::bind(*this); }
    ~HookedBridge() override { portio::bind(*bridge); }
    void writePortUlong(uint32_t port, uint32_t value) override
    {
        if (port == portio::ConfigAddressPort)
            latch_ = value;
        bridge->writePortUlong(port, value);
    }
    uint8_t readPortUchar(uint32_t port) override
    {
        if (beforeRead)
            beforeRead(portio::decodeAddress(latch_));
        return bridge->readPortUchar(port);
    }

private:
    uint32_t latch_ = 0;
};

using windowtest::NextModal;

// Without CAP_DAC_OVERRIDE for its lifetime, so that root too meets a folder's permissions.
class WithoutOverride {
public:
    WithoutOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutOverride()
    {
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// File systems of the test's own, each holding old.txt, where it can make
// them (as root): tmpfs mounts in a mount namespace of this process alone,
// made before any thread starts. One is remounted read-only; the other is
// filled to the last byte. Empty elsewhere.
QString readOnlyFolder;
QString fullFolder;

QString tmpfsWithOldFile(const char *pattern)
{
    std::string dir = pattern;
    if (!mkdtemp(dir.data()))
        return {};
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        rmdir(dir.c_str());
        return {};
    }
    std::ofstream(dir + "/old.txt") << "old\n";
    return QString::fromLocal8Bit(dir.c_str());
}

void makeOwnFileSystems()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    readOnlyFolder = tmpfsWithOldFile("/tmp/pciview-rofs-XXXXXX");
    if (!readOnlyFolder.isEmpty() &&
        mount(nullptr, QFile::encodeName(readOnlyFolder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        umount(QFile::encodeName(readOnlyFolder).constData());
        rmdir(QFile::encodeName(readOnlyFolder).constData());
        readOnlyFolder.clear();
    }
    fullFolder = tmpfsWithOldFile("/tmp/pciview-full-XXXXXX");
    if (!fullFolder.isEmpty()) {
        const int filler = open(QFile::encodeName(fullFolder + QStringLiteral("/filler")).constData(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        while (write(filler, block.data(), 1) > 0) {
        }
        close(filler);
    }
}

void removeOwnFileSystems()
{
    for (const QString &folder : {readOnlyFolder, fullFolder}) {
        if (folder.isEmpty())
            continue;
        umount(QFile::encodeName(folder).constData());
        rmdir(QFile::encodeName(folder).constData());
    }
}

// Names in a folder, hidden ones too: what a save left behind there.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A regular file's bytes; "" for anything else (a device may never end).
std::string readFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class TestMenus : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;
    QString idsPath;

    void refresh(const QString &bus, const QString &dev, const QString &func)
    {
        form->Edit1->setText(bus);
        form->Edit2->setText(dev);
        form->Edit3->setText(func);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    // Opens the caption's drop-down with a click and clicks the item.
    void choose(QAction *caption, QAction *item)
    {
        QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(caption).center());
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(caption->menu()));
        QTest::mouseClick(caption->menu(), Qt::LeftButton, {}, caption->menu()->actionGeometry(item).center());
    }

    // Lets the timer tick `n` more times (at least).
    void ticks(int n)
    {
        const int before = reads(*bridge);
        QTRY_VERIFY(reads(*bridge) >= before + 256 * n);
    }

    // Waits for exactly one more tick; the interval must be well above
    // QTRY's 50 ms step, so that no second tick runs before the check.
    void oneTick()
    {
        const int before = reads(*bridge);
        QTRY_VERIFY(reads(*bridge) > before);
        QCOMPARE(reads(*bridge), before + 256);
    }

    QImage gridImage() const { return form->StringGrid1->grab().toImage(); }

    // The data cells painted in the highlight colour's text, (column, row) each.
    QList<QPoint> markedCells(const QImage &image) const
    {
        const QColor highlight = form->StringGrid1->palette().color(QPalette::Highlight);
        QList<QPoint> marked;
        for (int row = 1; row <= 16; ++row)
            for (int col = 1; col <= 16; ++col) {
                bool lit = false;
                for (int y = row * 20; y < row * 20 + 19 && !lit; ++y)
                    for (int x = col * 20; x < col * 20 + 19 && !lit; ++x)
                        lit = image.pixelColor(x, y) == highlight;
                if (lit)
                    marked << QPoint(col, row);
            }
        return marked;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        idsPath = dir.filePath(QStringLiteral("pci.ids"));
        std::ofstream(idsPath.toStdString()) << TestIds;
    }

    void init()
    {
        bridge->images() = fixture::images("qemu-virtio.lspci");
        bridge->clearTraffic();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->IdsPath = idsPath.toStdString();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        Form1 = nullptr;
        form.reset();
    }

    void itemsAndShortcuts()
    {
        struct Item {
            QAction *action;
            const char *caption;
            QKeySequence shortcut;
        };
        const Item items[] = {
            {form->DeviceListItem, "设备列表…", QKeySequence(QStringLiteral("Ctrl+D"))},
            {form->RegisterViewItem, "寄存器说明…", QKeySequence(QStringLiteral("Ctrl+R"))},
            {form->CopyTableItem, "复制表格", QKeySequence(QStringLiteral("Ctrl+C"))},
            {form->SaveTableItem, "保存表格…", QKeySequence(QStringLiteral("Ctrl+S"))},
            {form->CompareFileItem, "与文件比较…", QKeySequence()},
            {form->AutoRefreshItem, "自动刷新", QKeySequence()},
            {form->ExitItem, "退出", QKeySequence(QStringLiteral("Ctrl+Q"))},
            {form->AboutItem, "关于 pciview", QKeySequence()},
        };
        for (const Item &item : items) {
            QCOMPARE(item.action->text(), QString::fromUtf8(item.caption));
            QCOMPARE(item.action->shortcut(), item.shortcut);
        }
        QVERIFY(form->AutoRefreshItem->isCheckable() && !form->AutoRefreshItem->isChecked());
        QCOMPARE(form->HelpMenu->actions(), QList<QAction *>{form->AboutItem});
    }

    // The menus driven as a user drives them; each row ends on one item.
    void keysAndClicks_data()
    {
        QTest::addColumn<QString>("steps");   // keys on the focused widget, or "click NAME"
        QTest::addColumn<QString>("item");

        QTest::newRow("Alt, Down opens 文件, Down x5, Return") << "Alt Down Down Down Down Down Down Return" << "AutoRefreshItem";
        QTest::newRow("Alt, Return opens 文件, Return") << "Alt Return Return" << "DeviceListItem";
        QTest::newRow("Alt, Right, Down, Return") << "Alt Right Down Return" << "AboutItem";
        QTest::newRow("Alt, Left wraps to 帮助") << "Alt Left Return Return" << "AboutItem";
        QTest::newRow("click 文件, click 保存表格") << "click N1 click SaveTableItem" << "SaveTableItem";
        QTest::newRow("click 帮助, click 关于") << "click N2 click AboutItem" << "AboutItem";
        QTest::newRow("Ctrl+D on the grid") << "Ctrl+D" << "DeviceListItem";
        QTest::newRow("Ctrl+S on FRESH") << "Tab Tab Tab Tab Ctrl+S" << "SaveTableItem";
        QTest::newRow("Ctrl+C on the grid") << "Ctrl+C" << "CopyTableItem";
        QTest::newRow("Ctrl+D in BUS") << "Tab Ctrl+D" << "DeviceListItem";
        QTest::newRow("Ctrl+R in DEV") << "Tab Tab Ctrl+R" << "RegisterViewItem";
    }

    void keysAndClicks()
    {
        QFETCH(QString, steps);
        QFETCH(QString, item);

        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        form->StringGrid1->setFocus();
        auto *action = form->findChild<QAction *>(item);
        QSignalSpy triggered(action, &QAction::triggered);
        // Whatever the command opens is closed again as a user would: Esc.
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        closer.start();

        const QStringList words = steps.split(QLatin1Char(' '));
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i] == QLatin1String("click")) {
                const QString name = words[++i];
                auto *target = form->findChild<QAction *>(name);
                if (target == form->N1 || target == form->N2)
                    QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {},
                                      form->MainMenu1->actionGeometry(target).center());
                else
                    QTest::mouseClick(QApplication::activePopupWidget(), Qt::LeftButton, {},
                                      static_cast<QMenu *>(QApplication::activePopupWidget())
                                          ->actionGeometry(target)
                                          .center());
                continue;
            }
            const QKeySequence key(words[i]);
            QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                : QApplication::focusWidget();
            QTest::keyClick(target, Qt::Key(key[0].key()), key[0].keyboardModifiers());
        }
        QTRY_COMPARE(triggered.size(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget() && !QApplication::activePopupWidget());
        QVERIFY(form->isVisible());
    }

    void exitClosesTheWindow_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+Q") << true;
        QTest::newRow("文件, 退出") << false;
    }

    void exitClosesTheWindow()
    {
        QFETCH(bool, byKey);
        bool sawClose = false;
        struct CloseWatch : QObject {
            bool *saw;
            bool eventFilter(QObject *, QEvent *e) override
            {
                *saw |= e->type() == QEvent::Close;
                return false;
            }
        } watch;
        watch.saw = &sawClose;
        form->installEventFilter(&watch);
        if (byKey)
            QTest::keyClick(form->StringGrid1, Qt::Key_Q, Qt::ControlModifier);
        else
            choose(form->N1, form->ExitItem);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(sawClose);
        QCOMPARE(reads(*bridge), 0);
    }

    // Copy is greyed while no read's table stands; what it copies is the
    // heading line and lspci's hex lines, which read back as the same bytes.
    void copyTable_data()
    {
        QTest::addColumn<QStringList>("fields");   // FRESH with these, in turn; empty: none
        QTest::addColumn<bool>("enabled");

        QTest::newRow("before any FRESH") << QStringList() << false;
        QTest::newRow("after a FRESH") << QStringList{"0 3 0"} << true;
        QTest::newRow("after a failed FRESH") << QStringList{"0 3 0", "x 3 0"} << false;
        QTest::newRow("after a failed, then a good one") << QStringList{"x 3 0", "$0 $3 0"} << true;
    }

    void copyTable()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, enabled);

        for (const QString &f : fields) {
            const QStringList n = f.split(QLatin1Char(' '));
            windowtest::NextBox box;   // the failed one's
            refresh(n[0], n[1], n[2]);
        }
        QCOMPARE(form->CopyTableItem->isEnabled(), enabled);
        QCOMPARE(form->SaveTableItem->isEnabled(), enabled);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTRY_VERIFY(form->isActiveWindow());   // back from the box
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre({1, 1}));   // the grid's Ctrl+C
        QTest::keyClick(form->StringGrid1, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        if (!enabled) {
            QCOMPARE(copied, QStringLiteral("before"));
            return;
        }
        QVERIFY2(copied.startsWith(QStringLiteral("00:03.0 Ethernet controller: Red Hat, Inc. "
                                                  "Virtio 1.0 network device (rev 01)\n00: f4 1a 41 10")),
                 qPrintable(copied));
        const auto images = portio::parseLspciDump(copied.toStdString());
        QCOMPARE(images.size(), size_t(1));
        QVERIFY(images.begin()->first == (portio::FunctionAddress{0, 3, 0}));
        QVERIFY(images.begin()->second == (bridge->images().at({0, 3, 0})));
    }

    // In a field Ctrl+C is the field's own: it copies the selected text; on FRESH it copies nothing.
    void copyInAFieldIsTheFields()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(form->Button1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        form->Edit2->setFocus();
        form->Edit2->setText(QStringLiteral("$1F"));
        QTest::keyClick(form->Edit2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Edit2, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("$1F"));
    }

    void saveTable_data()
    {
        QTest::addColumn<QString>("name");      // typed into the dialog, under the test's folder
        QTest::addColumn<QString>("setUp");     // what stands at the name before the save, or "cancel"
        QTest::addColumn<QString>("reason");    // in the box; empty: no box

        QTest::newRow("a new file") << "table.txt" << "" << "";
        QTest::newRow("over an existing file of mode 0640") << "old.txt" << "existing" << "";
        QTest::newRow("over a file with a second hard link") << "old.txt" << "hard link" << "";
        QTest::newRow("through one's own link to a folder") << "mine/00-03.0.txt" << "own folder link" << "";
        QTest::newRow("through another user's link to a folder")
            << "share/sub/00-03.0.txt" << "another's folder link"
            << "a folder on its path is a symbolic link that belongs to another user";
        QTest::newRow("another user's file in a sticky shared folder")
            << "share/old.txt" << "another's file" << "it belongs to another user";
        QTest::newRow("on a full file system") << "old.txt" << "full file system" << "No space left on device";
        QTest::newRow("over a file, beyond the file-size limit") << "old.txt" << "size limit" << "File too large";
        QTest::newRow("a new file beyond the file-size limit") << "new.txt" << "size limit" << "File too large";
        QTest::newRow("a new file in a read-only folder") << "ro/table.txt" << "read-only folder" << "Permission denied";
        QTest::newRow("a read-only file") << "old.txt" << "read-only file" << "Permission denied";
        QTest::newRow("on a read-only file system") << "old.txt" << "read-only file system" << "Read-only file system";
        QTest::newRow("a folder of that name") << "late.txt" << "folder appears" << "it is a folder";
        QTest::newRow("a link to another file") << "00-03.0.txt" << "link" << "it is a symbolic link";
        QTest::newRow("a dangling link") << "00-03.0.txt" << "dangling link" << "it is a symbolic link";
        QTest::newRow("a pipe with no reader") << "pipe.txt" << "pipe" << "it is a pipe";
        QTest::newRow("a socket") << "socket.txt" << "socket" << "it is a socket";
        QTest::newRow("a full device") << "full.txt" << "full" << "it is a device";
        QTest::newRow("the dialog cancelled") << "never.txt" << "cancel" << "";
    }

    void saveTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, setUp);
        QFETCH(QString, reason);

        QTemporaryDir folder;
        QString path = folder.filePath(name);
        const QString victim = folder.filePath(QStringLiteral("victim.conf"));
        std::ofstream(victim.toStdString()) << "victim\n";
        const QByteArray encoded = QFile::encodeName(path);
        std::optional<WithoutOverride> noOverride;
        int listener = -1;
        if (setUp == QLatin1String("existing")) {
            std::ofstream(path.toStdString()) << "old\n";
            chmod(encoded.constData(), 0640);
        } else if (setUp == QLatin1String("hard link")) {
            std::ofstream(path.toStdString()) << "old\n";
            QCOMPARE(link(encoded.constData(), QFile::encodeName(folder.filePath(QStringLiteral("other.txt"))).constData()), 0);
        } else if (setUp == QLatin1String("own folder link")) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere")), folder.filePath(QStringLiteral("mine"))));
        } else if (setUp.startsWith(QLatin1String("another's"))) {
            // A folder everyone may write, as /tmp is, and something in it of
            // another user's: the file itself, or a link to root's folder.
            const struct passwd *nobody = getpwnam("nobody");
            if (geteuid() != 0 || !nobody)
                QSKIP("giving a file to another user needs root and the user nobody");
            const QString share = folder.filePath(QStringLiteral("share"));
            QVERIFY(QDir().mkdir(share));
            chmod(QFile::encodeName(share).constData(), 01777);
            if (setUp == QLatin1String("another's file")) {
                std::ofstream(path.toStdString()) << "old\n";
                QCOMPARE(chown(encoded.constData(), nobody->pw_uid, nobody->pw_gid), 0);
            } else {
                const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
                QVERIFY(QDir().mkdir(elsewhere));
                std::ofstream((elsewhere + QStringLiteral("/00-03.0.txt")).toStdString()) << "victim\n";
                const QByteArray sub = QFile::encodeName(share + QStringLiteral("/sub"));
                QVERIFY(QFile::link(elsewhere, QString::fromLocal8Bit(sub)));
                QCOMPARE(lchown(sub.constData(), nobody->pw_uid, nobody->pw_gid), 0);
            }
        } else if (setUp == QLatin1String("full file system")) {
            if (fullFolder.isEmpty())
                QSKIP("no file system of the test's own to fill (not root, or no mount namespace)");
            path = fullFolder + QLatin1Char('/') + name;
        } else if (setUp == QLatin1String("size limit")) {
            if (name == QLatin1String("old.txt"))
                std::ofstream(path.toStdString()) << std::string(99, 'o') << '\n';
        } else if (setUp == QLatin1String("read-only folder")) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ro")));
            chmod(QFile::encodeName(folder.filePath(QStringLiteral("ro"))).constData(), 0555);
            noOverride.emplace();
        } else if (setUp == QLatin1String("read-only file")) {
            std::ofstream(path.toStdString()) << "old\n";
            chmod(encoded.constData(), 0444);
            noOverride.emplace();
        } else if (setUp == QLatin1String("read-only file system")) {
            if (readOnlyFolder.isEmpty())
                QSKIP("no read-only file system of the test's own (not root, or no mount namespace)");
            path = readOnlyFolder + QLatin1Char('/') + name;
        } else if (setUp == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, path));
        } else if (setUp == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("created-through-the-link")), path));
        } else if (setUp == QLatin1String("pipe")) {
            QCOMPARE(mkfifo(encoded.constData(), 0644), 0);
        } else if (setUp == QLatin1String("socket")) {
            listener = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, encoded.constData(), sizeof address.sun_path - 1);
            QCOMPARE(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        } else if (setUp == QLatin1String("full")) {
            // /dev/full's own device, in a folder of the test's: were it ever
            // replaced by a file renamed over it, only this copy would be.
            if (mknod(encoded.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
                QSKIP("cannot make a device node here (not root)");
        }
        const std::string before = readFile(path);
        struct stat was {};
        lstat(QFile::encodeName(path).constData(), &was);
        const QString savedIn = QFileInfo(path).absolutePath();
        const QStringList namesBefore = namesIn(savedIn);
        rlimit sizeLimit{};
        getrlimit(RLIMIT_FSIZE, &sizeLimit);

        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        QString offered;
        NextModal dialog(QStringLiteral("SaveDialog"), [&](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
            offered = fileDialog->selectedFiles().value(0);
            if (setUp == QLatin1String("folder appears"))
                connect(fileDialog, &QFileDialog::fileSelected, fileDialog,
                        [&](const QString &chosen) { QDir().mkpath(chosen); });
            if (setUp == QLatin1String("cancel")) {
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            // The name as the user picks it: the dialog's own field, then its Save.
            fileDialog->selectFile(path);
            if (setUp == QLatin1String("size limit")) {
                // ulimit -f 1, from here to the end of the save: the table is longer.
                const rlimit limited{512, sizeLimit.rlim_max};
                setrlimit(RLIMIT_FSIZE, &limited);
            }
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        windowtest::SaveBoxes box;
        QTest::keyClick(form->StringGrid1, Qt::Key_S, Qt::ControlModifier);
        setrlimit(RLIMIT_FSIZE, &sizeLimit);
        noOverride.reset();
        if (listener >= 0)
            close(listener);
        QVERIFY(dialog.seen);
        QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("00-03.0.txt"));

        QCOMPARE(box.seen, !reason.isEmpty());
        struct stat now {};
        lstat(QFile::encodeName(path).constData(), &now);
        QCOMPARE(readFile(victim), std::string("victim\n"));   // nothing through a link
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("created-through-the-link"))));
        if (!reason.isEmpty()) {
            QVERIFY2(box.text.startsWith(QStringLiteral("The table could not be saved to %1: %2").arg(path, reason)),
                     qPrintable(box.text));
            if (setUp != QLatin1String("folder appears")) {
                QCOMPARE(readFile(path), before);   // the old file whole
                QCOMPARE(now.st_mode, was.st_mode);  // the same kind of thing, untouched
                QCOMPARE(now.st_ino, was.st_ino);
                QCOMPARE(namesIn(savedIn), namesBefore);   // nothing new left behind
            }
        } else if (setUp == QLatin1String("cancel")) {
            QVERIFY(!QFile::exists(path));
            QCOMPARE(namesIn(savedIn), namesBefore);
        } else {
            QStringList namesAfter = namesBefore;
            if (!namesAfter.contains(QFileInfo(path).fileName()))
                namesAfter.append(QFileInfo(path).fileName());
            namesAfter.sort();
            QCOMPARE(namesIn(savedIn), namesAfter);   // the file, and no other
            if (setUp == QLatin1String("hard link"))   // the other name still holds the old text
                QCOMPARE(readFile(folder.filePath(QStringLiteral("other.txt"))), std::string("old\n"));
            const auto images = portio::parseLspciDump(readFile(path));
            QCOMPARE(images.size(), size_t(1));
            QVERIFY(images.begin()->second == (bridge->images().at({0, 3, 0})));
            if (setUp == QLatin1String("existing"))
                QCOMPARE(now.st_mode & 07777, mode_t(0640));
        }
        if (setUp == QLatin1String("read-only folder"))
            chmod(QFile::encodeName(folder.filePath(QStringLiteral("ro"))).constData(), 0755);
    }

    void timerStartsNoReadsUntilAutoRefreshIsChosen()
    {
        form->Timer1->setInterval(10);   // ticks sooner, for the test's sake
        QTest::qWait(60);
        QVERIFY(form->Timer1->Enabled() && !form->Timer1->Armed());
        QCOMPARE(reads(*bridge), 0);
        choose(form->N1, form->AutoRefreshItem);
        QVERIFY(form->AutoRefreshItem->isChecked() && form->Timer1->Armed());
        QTest::qWait(60);
        QCOMPARE(reads(*bridge), 0);   // no FRESH yet: nothing to re-read

        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        form->Edit2->setText(QStringLiteral("x"));   // the fields are not read by a tick
        ticks(2);
        QCOMPARE(form->StringGrid1->cellText(1, 1), QStringLiteral("F4"));
        for (const auto &access : bridge->traffic())
            if (access.kind == portio::PortAccess::Write32)
                QCOMPARE(access.value & 0x00FFFF00u, 3u << 11);   // 00:03.0 only

        choose(form->N1, form->AutoRefreshItem);
        QVERIFY(!form->AutoRefreshItem->isChecked() && !form->Timer1->Armed());
    }

    // One byte changes between two ticks: exactly its cell is marked, with
    // the value read; the next tick without a change clears the mark.
    void changeMarks()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre({2, 2}));
        form->Timer1->setInterval(250);
        choose(form->N1, form->AutoRefreshItem);
        oneTick();
        const QImage quiet = gridImage();
        QCOMPARE(markedCells(quiet), QList<QPoint>());

        bridge->images()[{0, 3, 0}][0x34] = 0x99;   // offset 34: column X4, row 3X
        oneTick();
        const QImage marked = gridImage();
        QCOMPARE(markedCells(marked), QList<QPoint>{QPoint(5, 4)});
        QCOMPARE(form->StringGrid1->cellText(5, 4), QStringLiteral("99"));
        QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("11"));   // the corner as it was
        const QRect cell(5 * 20, 4 * 20, 19, 19);
        for (int y = 0; y < quiet.height(); ++y)
            for (int x = 0; x < quiet.width(); ++x)
                if (!cell.contains(x, y) && quiet.pixel(x, y) != marked.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 outside the changed cell").arg(x).arg(y)));

        oneTick();
        QCOMPARE(markedCells(gridImage()), QList<QPoint>());
    }

    // A tick waits while a box is up or the window is minimised, and reads again afterwards.
    void ticksWait_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("an error box up") << false;
        QTest::newRow("minimised") << true;
    }

    void ticksWait()
    {
        QFETCH(bool, minimised);

        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        form->Timer1->setInterval(10);
        choose(form->N1, form->AutoRefreshItem);
        ticks(1);
        bridge->images()[{0, 3, 0}][0x00] = 0x12;
        int readsWhileWaiting = -1;
        auto waitWithout = [&] {
            const int before = reads(*bridge);
            QTest::qWait(80);
            readsWhileWaiting = reads(*bridge) - before;
        };
        if (minimised) {
            form->showMinimized();
            QTRY_VERIFY(form->isMinimized());
            waitWithout();
            form->showNormal();
        } else {
            form->Edit1->setText(QStringLiteral("x"));
            windowtest::NextBox box([&](QMessageBox *) { waitWithout(); });
            QTest::mouseClick(form->Button1, Qt::LeftButton);
            QVERIFY(box.seen);
        }
        QCOMPARE(readsWhileWaiting, 0);
        QTRY_COMPARE(form->StringGrid1->cellText(1, 1), QStringLiteral("12"));
    }

    // Ticks that come while a slow read runs are dropped, not queued: once
    // the reads are quick again, one pass of the event loop runs one tick at most.
    void slowTicksDoNotPileUp()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        form->Timer1->setInterval(10);
        choose(form->N1, form->AutoRefreshItem);
        {
            HookedBridge slow;   // about 50 ms a tick: five intervals
            slow.beforeRead = [](const portio::ConfigAddress &) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            };
            ticks(3);
        }
        const int before = reads(*bridge);
        QCoreApplication::processEvents();
        QVERIFY(reads(*bridge) - before <= 256);
    }

    // A function that vanishes reads as all ones at the next tick: no box, every other byte marked.
    void functionRemovedDuringAutoRefresh()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        form->Timer1->setInterval(10);
        choose(form->N1, form->AutoRefreshItem);
        ticks(1);
        windowtest::NextBox box;
        bridge->images().erase({0, 3, 0});
        ticks(1);
        QVERIFY(!box.seen);
        for (int row = 1; row <= 16; ++row)
            for (int col = 1; col <= 16; ++col)
                QCOMPARE(form->StringGrid1->cellText(col, row), QStringLiteral("FF"));
    }

    // Read through pciview-helper; the helper ends and the function's file
    // goes: the tick reads all ones, shows no box, and the window lives on.
    void helperGoneDuringAutoRefresh()
    {
        fixture::SysfsTree clipped, full;
        const auto machine = fixture::images("qemu-virtio.lspci");
        full.addImages(machine);
        for (const auto &[fn, image] : machine)
            clipped.addFunction(portio::sysfsFunctionName(fn.bus, fn.device, fn.function),
                                std::string(image.begin(), image.begin() + 64));
        int ends[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        helper::Server server(full.path().c_str());
        std::thread serving([&] { server.serve(ends[1]); });
        struct statfs fs {};
        statfs(full.path().c_str(), &fs);   // the test's server hands out files of this tree, not of sysfs
        std::unique_ptr<portio::KernelBackend> kernel;
        try {
            kernel = std::make_unique<portio::KernelBackend>(clipped.path(), [&] {
                return std::make_unique<launch::HelperConnection>(ends[0], -1, -1, static_cast<unsigned long>(fs.f_type),
                                                                  full.path());
            });
        } catch (const std::exception &refused) {
            shutdown(ends[1], SHUT_RDWR);
            serving.join();
            close(ends[1]);
            QFAIL(refused.what());
        }
        portio::bind(*kernel);

        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        QCOMPARE(form->StringGrid1->cellText(16, 16), QStringLiteral("00"));   // past 64: read whole
        form->Timer1->setInterval(10);
        choose(form->N1, form->AutoRefreshItem);

        shutdown(ends[1], SHUT_RDWR);   // the helper's end: it stops serving
        serving.join();
        close(ends[1]);
        full.removeFunction(fixture::name(0, 3, 0));   // as sysfs removes it: its open file fails
        windowtest::NextBox box;
        QTRY_COMPARE(form->StringGrid1->cellText(1, 1), QStringLiteral("FF"));
        QVERIFY(!box.seen);
        QVERIFY(form->isVisible());
        form->AutoRefreshItem->trigger();
        portio::bind(*bridge);
    }

    // Enter or a double click writes the function's numbers into the fields
    // and presses FRESH; typing filters the list.
    void deviceList_data()
    {
        QTest::addColumn<QString>("typed");    // into the filter
        QTest::addColumn<QString>("keys");     // then: "Return", "Down Return", "double click"
        QTest::addColumn<int>("shown");        // rows left by the filter
        QTest::addColumn<QStringList>("fields");

        QTest::newRow("Enter on the first") << "" << "Return" << 6 << QStringList{"0", "0", "0"};
        QTest::newRow("Down, Enter") << "" << "Down Down Return" << 6 << QStringList{"0", "2", "0"};
        QTest::newRow("filtered by slot") << "00:05" << "Return" << 1 << QStringList{"0", "5", "0"};
        QTest::newRow("filtered by name") << "NETWORK" << "Return" << 1 << QStringList{"0", "3", "0"};
        QTest::newRow("filtered by IDs") << "1af4:1045" << "double click" << 1 << QStringList{"0", "1", "0"};
        QTest::newRow("filtered to nothing") << "zzz" << "Return Escape" << 0 << QStringList{"7", "7", "7"};
    }

    void deviceList()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(int, shown);
        QFETCH(QStringList, fields);

        for (QLineEdit *edit : {form->Edit1, form->Edit2, form->Edit3})
            edit->setText(QStringLiteral("7"));   // what a closed list leaves
        int rows = -1;
        NextModal list(QStringLiteral("DeviceList"), [&](QWidget *modal) {
            auto *dialog = static_cast<DeviceList *>(modal);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->Filter));
            QTest::keyClicks(dialog->Filter, typed);
            rows = 0;
            for (int i = 0; i < dialog->List->topLevelItemCount(); ++i)
                rows += !dialog->List->topLevelItem(i)->isHidden();
            if (keys == QLatin1String("double click")) {
                QWidget *viewport = dialog->List->viewport();
                QTRY_VERIFY(!dialog->List->visualItemRect(dialog->List->currentItem()).isEmpty());
                const QPoint at = dialog->List->visualItemRect(dialog->List->currentItem()).center();
                QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
                return;
            }
            for (const QString &key : keys.split(QLatin1Char(' ')))
                QTest::keyClick(dialog->Filter, Qt::Key(QKeySequence(key)[0].key()));
        });
        QTest::keyClick(form->StringGrid1, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(list.seen);
        QCOMPARE(rows, shown);
        QCOMPARE((QStringList{form->Edit1->text(), form->Edit2->text(), form->Edit3->text()}), fields);
        const int function = fields[0] == QLatin1String("7") ? -1 : fields[1].toInt();
        for (int offset = 0; offset < 256; ++offset) {
            const QString expected = function < 0 ? QString()
                                                  : QStringLiteral("%1")
                                                        .arg(bridge->images().at({0, uint8_t(function), 0})[size_t(offset)],
                                                             2, 16, QLatin1Char('0'))
                                                        .toUpper();
            QCOMPARE(form->StringGrid1->cellText(offset % 16 + 1, offset / 16 + 1), expected);
        }
    }

    // Functions of other domains, which the kernel lists and mechanism #1
    // does not reach: listed after domain 0's, greyed with why, never chosen.
    void deviceListMarksOtherDomains()
    {
        fixture::SysfsTree tree;
        const std::pair<const char *, const char *> others[] = {{"0001:00:00.0", "0x060400"}, {"10000:e1:00.0", "0x010802"}};
        for (const auto &[entry, classCode] : others) {
            tree.addFunction(entry, std::string(256, '\xff'));
            std::ofstream(tree.path() + "/" + entry + "/vendor") << "0x8086\n";
            std::ofstream(tree.path() + "/" + entry + "/device") << "0x09ab\n";
            std::ofstream(tree.path() + "/" + entry + "/class") << classCode << "\n";
        }
        tree.addFunction("0000:00:1f.0", fixture::image(0, 0x1F, 0));   // domain 0's are the scan's, not listed here
        form->SysfsDevices = tree.path();
        for (QLineEdit *edit : {form->Edit1, form->Edit2, form->Edit3})
            edit->setText(QStringLiteral("7"));
        QStringList listed, classes, ids;   // ids: the vendor:device and class columns, read from sysfs
        QList<bool> enabled;
        int shownAfterTyping = -1;
        NextModal list(QStringLiteral("DeviceList"), [&](QWidget *modal) {
            auto *dialog = static_cast<DeviceList *>(modal);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            for (int i = 0; i < dialog->List->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = dialog->List->topLevelItem(i);
                listed << item->text(0);
                classes << item->text(5);
                ids << item->text(1) + QLatin1Char(' ') + item->text(2);
                enabled << item->flags().testFlag(Qt::ItemIsEnabled);
            }
            QTest::keyClicks(dialog->Filter, QStringLiteral("10000:"));
            shownAfterTyping = 0;
            for (int i = 0; i < dialog->List->topLevelItemCount(); ++i)
                shownAfterTyping += !dialog->List->topLevelItem(i)->isHidden();
            QTest::keyClick(dialog->Filter, Qt::Key_Return);   // chooses nothing: it cannot be opened
            QVERIFY(dialog->isVisible());
            QTest::keyClick(dialog->Filter, Qt::Key_Escape);
        });
        QTest::keyClick(form->StringGrid1, Qt::Key_D, Qt::ControlModifier);
        form->SysfsDevices.clear();
        QVERIFY(list.seen);
        QCOMPARE(listed.size(), 8);
        QCOMPARE(listed.mid(6), (QStringList{QStringLiteral("0001:00:00.0"), QStringLiteral("10000:e1:00.0")}));
        QCOMPARE(enabled, (QList<bool>{true, true, true, true, true, true, false, false}));
        const QString why = QString::fromUtf8(viewer::UnreachableReason);
        for (int row : {6, 7})
            QVERIFY2(classes[row].endsWith(QStringLiteral("（") + why + QStringLiteral("）")), qPrintable(classes[row]));
        QCOMPARE(ids.mid(6), (QStringList{QStringLiteral("8086:09ab 0604"), QStringLiteral("8086:09ab 0108")}));
        QCOMPARE(shownAfterTyping, 1);
        QCOMPARE((QStringList{form->Edit1->text(), form->Edit2->text(), form->Edit3->text()}),
                 (QStringList{QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("7")}));
    }

    // What the bus does during a scan: a function removed, a second Ctrl+D,
    // the main window closed, Cancel pressed.
    void duringAScan_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("listed");   // rows the list shows; -1: no list at all

        QTest::newRow("a function removed before its probe") << "remove 00:05.0" << 5;
        QTest::newRow("a function removed after its probe") << "remove 00:03.0" << 6;
        QTest::newRow("Ctrl+D again") << "Ctrl+D" << 6;
        QTest::newRow("the main window closed") << "close" << -1;
        QTest::newRow("Cancel") << "cancel" << -1;
    }

    void duringAScan()
    {
        QFETCH(QString, what);
        QFETCH(int, listed);

        HookedBridge hooked;
        int opened = 0, rows = -1;
        bool acted = false;
        hooked.beforeRead = [&](const portio::ConfigAddress &a) {
            // Slow enough that the progress shows: bus by bus over half a second.
            if (a.device == 0 && a.function == 0 && a.reg == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(1500));
            if (acted)
                return;
            if (what == QLatin1String("remove 00:05.0") && a.bus == 0 && a.device == 4) {
                acted = true;
                bridge->images().erase({0, 5, 0});
            } else if (what == QLatin1String("remove 00:03.0") && a.bus == 9) {
                acted = true;
                bridge->images().erase({0, 3, 0});
            } else if (what == QLatin1String("close") && a.bus == 9) {
                acted = true;
                QTimer::singleShot(0, form.get(), [this] { form->close(); });
            } else if (what == QLatin1String("Ctrl+D") && a.bus == 9) {
                acted = true;
                QTimer::singleShot(0, form.get(), [this] {
                    QTest::keyClick(form->StringGrid1, Qt::Key_D, Qt::ControlModifier);
                });
            }
        };
        NextModal progress(QStringLiteral("ScanProgress"), [&](QWidget *modal) {
            if (what == QLatin1String("cancel"))
                static_cast<QProgressDialog *>(modal)->findChild<QPushButton *>()->click();
        });
        NextModal list(QStringLiteral("DeviceList"), [&](QWidget *modal) {
            ++opened;
            auto *dialog = static_cast<DeviceList *>(modal);
            rows = dialog->List->topLevelItemCount();
            // Chose the first row whose function is gone: it reads as all ones, with no box.
            dialog->List->setCurrentItem(dialog->List->findItems(QStringLiteral("00:03.0"), Qt::MatchExactly)
                                                 .value(0, dialog->List->topLevelItem(0)));
            QTest::keyClick(dialog->List, Qt::Key_Return);
        });
        windowtest::NextBox box;
        QTest::keyClick(form->StringGrid1, Qt::Key_D, Qt::ControlModifier);
        QTest::qWait(50);

        QCOMPARE(rows, listed);
        QCOMPARE(opened, listed < 0 ? 0 : 1);
        QVERIFY(!box.seen);
        if (what == QLatin1String("cancel"))
            QVERIFY(progress.seen);
        if (listed < 0) {
            QVERIFY(reads(*bridge) < 256 * 32 * 2);   // stopped early
            QCOMPARE(form->StringGrid1->cellText(1, 1), QString());
        } else if (what == QLatin1String("remove 00:03.0")) {
            QCOMPARE(form->StringGrid1->cellText(1, 1), QStringLiteral("FF"));
        }
    }

    void about_data()
    {
        QTest::addColumn<bool>("withIds");
        QTest::newRow("with a PCI ID database") << true;
        QTest::newRow("without one") << false;
    }

    void about()
    {
        QFETCH(bool, withIds);
        if (!withIds)
            form->IdsPath = dir.filePath(QStringLiteral("missing.ids")).toStdString();
        QString text, title;
        NextModal box(QStringLiteral("AboutBox"), [&](QWidget *modal) {
            text = static_cast<QMessageBox *>(modal)->text();
            title = modal->windowTitle();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        choose(form->N2, form->AboutItem);
        QTRY_VERIFY(box.seen);
        QCOMPARE(title, QStringLiteral("关于 pciview"));
        QVERIFY2(text.startsWith(QStringLiteral("pciview " PCIVIEW_VERSION "\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("MIT")));
        QVERIFY(text.contains(QStringLiteral("a simulated host bridge with 6 functions")));
        if (withIds)
            QVERIFY2(text.contains(idsPath + QStringLiteral(", version 2099.01.02")), qPrintable(text));
        else
            QVERIFY2(text.contains(QStringLiteral("none found")), qPrintable(text));
        QCOMPARE(reads(*bridge), 0);
    }
};

int main(int argc, char **argv)
{
    makeOwnFileSystems();
    const int status = windowtest::exec<TestMenus>(argc, argv, bridge);
    removeOwnFileSystems();
    return status;
}

#include "test_menus.moc"
