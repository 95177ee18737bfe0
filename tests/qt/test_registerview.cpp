// What each byte means, in the Qt window: the grid's tooltips by hover and by
// keys, and the register view (Ctrl+R) in step with the grid's current cell
// and its reads, over the simulated host bridge, driven by keys and clicks.
#include "Application.h"
#include "RegisterView.h"
#include "Unit1.h"
#include "decode.h"
#include "fixture.h"
#include "lspcidump.h"
#include "portio.h"
#include "simulated.h"
#include "windowtest.h"

#include <QClipboard>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

portio::SimulatedBridge *bridge = nullptr;

QPoint centre(int offset) { return {(offset % 16 + 1) * 20 + 9, (offset / 16 + 1) * 20 + 9}; }

using windowtest::reads;

// What the core says of `offset` in the bytes the bridge holds now for 00:03.0.
QString described(unsigned offset)
{
    const portio::ConfigImage &image = bridge->images().at({0, 3, 0});
    // The window names what it decodes from the pci.ids each test gives it, the system's.
    static const viewer::PciIds ids = viewer::PciIds::load(viewer::PciIds::SystemPath);
    return QString::fromStdString(
        viewer::describeOffset(viewer::decodeFunction(image.data(), image.size(), nullptr, &ids), offset));
}

// The bridge as the dump tests/fixtures/NAME shows the functions: extended space where it has rows beyond ff.
void loadDump(const std::string &name)
{
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    const auto dumped = portio::bridgeOf(portio::readLspciDump(text.str()), 0);
    bridge->images() = dumped->images();
    bridge->extendedImages() = dumped->extendedImages();
}

QString tipShown() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }

// The tree's rows as text, depth shown by indentation.
QStringList treeText(const QTreeWidget *tree)
{
    QStringList lines;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

}  // namespace

class TestRegisterView : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    void refresh(const QString &bus, const QString &dev, const QString &func)
    {
        form->Edit1->setText(bus);
        form->Edit2->setText(dev);
        form->Edit3->setText(func);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    // The pointer comes to rest over a cell: Qt's tooltip event, where the pointer is.
    void hover(int offset)
    {
        QWidget *grid = form->StringGrid1;
        QTest::mouseMove(grid, centre(offset));
        QHelpEvent rest(QEvent::ToolTip, centre(offset), grid->mapToGlobal(centre(offset)));
        QApplication::sendEvent(grid, &rest);
    }

    // From the grid's current cell to `offset` with the arrow keys.
    void keysTo(int offset)
    {
        form->StringGrid1->setFocus();
        const viewer::grid::Cell from = form->StringGrid1->currentCell();
        const int col = offset % 16 + 1, row = offset / 16 + 1;
        for (int c = from.col; c != col; c += c < col ? 1 : -1)
            QTest::keyClick(form->StringGrid1, c < col ? Qt::Key_Right : Qt::Key_Left);
        for (int r = from.row; r != row; r += r < row ? 1 : -1)
            QTest::keyClick(form->StringGrid1, r < row ? Qt::Key_Down : Qt::Key_Up);
    }

    RegisterView *openView()
    {
        QTest::keyClick(form->StringGrid1, Qt::Key_R, Qt::ControlModifier);
        RegisterView *view = form->RegisterView1;
        return view && QTest::qWaitForWindowExposed(view) ? view : nullptr;
    }

    QString currentRow(const RegisterView *view) const
    {
        return view->Tree->currentItem() ? view->Tree->currentItem()->text(0) : QString();
    }

    QTreeWidgetItem *rowStarting(const RegisterView *view, const QString &start) const
    {
        const auto found = view->Tree->findItems(start, Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.value(0);
    }

    // Opens the caption's drop-down with a click and clicks the item.
    void choose(QAction *caption, QAction *item)
    {
        QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(caption).center());
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(caption->menu()));
        QTest::mouseClick(caption->menu(), Qt::LeftButton, {}, caption->menu()->actionGeometry(item).center());
    }

    // 文件 → the item, and in its file dialog (named `dialogName`) `path`
    // chosen, or Esc where `path` is empty.
    void chooseFile(QAction *item, const QString &dialogName, const QString &path)
    {
        windowtest::NextModal dialog(dialogName, [&](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
            if (path.isEmpty()) {
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            fileDialog->selectFile(path);
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        choose(form->N1, item);
        QTRY_VERIFY(dialog.seen);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The dialog gone, the window is active again, as for a user.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // The data cells painted in the highlight colour's text, as offsets; the
    // current cell, which an inactive grid fills with that colour, aside. A
    // thin digit ("07") may have no pixel fully in that colour: its
    // antialiased edge still leans to it, where black text does not.
    QList<int> markedOffsets()
    {
        const int current = int(viewer::grid::offsetOf(form->StringGrid1->currentCell()));
        const QImage image = form->StringGrid1->grab().toImage();
        const QColor highlight = form->StringGrid1->palette().color(QPalette::Highlight);
        QList<int> marked;
        for (int offset = 0; offset < 256; ++offset) {
            const int x0 = (offset % 16 + 1) * 20, y0 = (offset / 16 + 1) * 20;
            bool lit = false;
            for (int y = y0; y < y0 + 19 && !lit; ++y)
                for (int x = x0; x < x0 + 19 && !lit; ++x)
                {
                    const QColor c = image.pixelColor(x, y);
                    lit = c == highlight || (highlight.blue() - highlight.red() > 100 && c.blue() - c.red() > 60);
                }
            if (lit && offset != current)
                marked << offset;
        }
        return marked;
    }

    QStringList logLines(const RegisterView *view) const
    {
        QStringList lines;
        for (int i = 0; i < view->Log->count(); ++i)
            lines << view->Log->item(i)->text();
        return lines;
    }

    // Waits for exactly one more tick.
    void oneTick()
    {
        const int before = reads(*bridge);
        QTRY_VERIFY(reads(*bridge) > before);
    }

private slots:
    void init()
    {
        bridge->images() = fixture::images("qemu-virtio.lspci");
        bridge->extendedImages().clear();
        bridge->clearTraffic();
        QToolTip::hideText();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->IdsPath = viewer::PciIds::SystemPath;
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        QToolTip::hideText();
        Form1 = nullptr;
        form.reset();
    }

    // A cell in the header, one in a capability and one in free space, by
    // the pointer and by the keys: the tooltip is the core's line for that
    // offset of the bytes last read, and none where no register is.
    void toolTip_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<QString>("starts");   // "" for no tooltip

        QTest::newRow("header, hovered") << 0x04 << false << "04-05 Command = 0406: ";
        QTest::newRow("header, by keys") << 0x05 << true << "04-05 Command = 0406: ";
        QTest::newRow("MSI-X, hovered") << 0x9A << false << "[98] MSI-X: 9a-9b Message Control = 8002";
        QTest::newRow("MSI-X, by keys") << 0x9B << true << "[98] MSI-X: 9a-9b Message Control = 8002";
        QTest::newRow("free space, hovered") << 0xC0 << false << "";
        QTest::newRow("free space, by keys") << 0xC1 << true << "";
    }

    void toolTip()
    {
        QFETCH(int, offset);
        QFETCH(bool, byKeys);
        QFETCH(QString, starts);

        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        hover(0x00);   // a tooltip up before: it must go where the next cell has none
        QVERIFY(QToolTip::isVisible());
        if (byKeys)
            keysTo(offset);
        else
            hover(offset);
        if (starts.isEmpty()) {
            QTRY_VERIFY(!QToolTip::isVisible());
            return;
        }
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(tipShown().startsWith(starts, Qt::CaseInsensitive), qPrintable(tipShown()));
        QCOMPARE(tipShown(), described(unsigned(offset)));
        if (byKeys)   // the key moved the current cell: the corner says so
            QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("%1").arg(offset, 2, 16, QLatin1Char('0')).toUpper());
    }

    // Bytes inside a capability name their field as the copy words it (the
    // MSI-X table's offset is the masked dword, VirtIO's config type has a
    // row of its own), and a function that does not answer says so instead
    // of a header decoded from all ones.
    void capabilityFieldsAndNoFunction_data()
    {
        QTest::addColumn<QString>("dev");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("contains");
        QTest::newRow("MSI-X table offset") << "3" << 0x9C << "Table Offset/BIR = 00008000: BAR=0 offset=00008000";
        QTest::newRow("MSI-X count") << "3" << 0x9A << "Count=";
        QTest::newRow("VirtIO config type") << "3" << 0x43 << "VirtIO cfg_type";
        QTest::newRow("no function at 00:1f.0") << "31" << 0x04 << "no function answered";
    }

    void capabilityFieldsAndNoFunction()
    {
        QFETCH(QString, dev);
        QFETCH(int, offset);
        QFETCH(QString, contains);
        refresh(QStringLiteral("0"), dev, QStringLiteral("0"));
        hover(offset);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(tipShown().contains(contains), qPrintable(tipShown()));
        if (dev == QLatin1String("31")) {
            QVERIFY2(!tipShown().contains(QLatin1String("Command")), qPrintable(tipShown()));
            return;
        }
        QCOMPARE(tipShown(), described(unsigned(offset)));
    }

    // Nothing has been read yet: no cell has anything to say, and asking reads nothing.
    void noToolTipBeforeTheFirstRead()
    {
        hover(0x04);
        QVERIFY(!QToolTip::isVisible());
        keysTo(0x13);
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
        QTest::keyClick(form->StringGrid1, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!form->RegisterView1);
        QCOMPARE(bridge->traffic().size(), size_t(0));   // no port access, no enhanced read
    }

    // 寄存器说明 is greyed where Copy is; Ctrl+R opens the view beside the
    // window, which stays usable.
    void opensWhereCopyDoes_data()
    {
        QTest::addColumn<QStringList>("fields");   // FRESH with these, in turn
        QTest::addColumn<bool>("enabled");

        QTest::newRow("before any FRESH") << QStringList() << false;
        QTest::newRow("after a FRESH") << QStringList{"0 3 0"} << true;
        QTest::newRow("after a failed FRESH") << QStringList{"0 3 0", "x 3 0"} << false;
        QTest::newRow("after a failed, then a good one") << QStringList{"x 3 0", "$0 $3 0"} << true;
    }

    void opensWhereCopyDoes()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, enabled);

        for (const QString &f : fields) {
            const QStringList n = f.split(QLatin1Char(' '));
            windowtest::NextBox box;
            refresh(n[0], n[1], n[2]);
        }
        QTRY_VERIFY(form->isActiveWindow());
        QCOMPARE(form->RegisterViewItem->isEnabled(), form->CopyTableItem->isEnabled());
        QCOMPARE(form->RegisterViewItem->isEnabled(), enabled);
        QCOMPARE(form->RegisterViewItem->text(), QString::fromUtf8("寄存器说明…"));
        QCOMPARE(form->RegisterViewItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

        form->StringGrid1->setFocus();
        RegisterView *view = openView();
        QCOMPARE(view != nullptr && view->isVisible(), enabled);
        if (!enabled)
            return;
        QVERIFY(view->isWindow() && !view->isModal());
        QCOMPARE(view->windowTitle(), QString::fromUtf8("寄存器说明 - 00:03.0"));
        // The header, then each capability in the chain's order.
        QStringList structures;
        for (int i = 0; i < view->Tree->topLevelItemCount(); ++i)
            structures << view->Tree->topLevelItem(i)->text(0).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(structures.mid(0, 7), (QStringList{structures.value(0), "[40]", "[50]", "[60]", "[70]", "[84]", "[98]"}));
        // The window behind it still takes keys and clicks.
        const int before = reads(*bridge);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(reads(*bridge), before + 256);
        QVERIFY(view->isVisible());
    }

    // A row chosen by keys or a click makes its first byte the grid's
    // current cell, corner included; a cell made current by keys or a
    // click makes its register's row current.
    void selectionBothWays()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        RegisterView *view = openView();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowActive(view));
        QVERIFY2(currentRow(view).startsWith(QStringLiteral("00-01 ")), qPrintable(currentRow(view)));

        // Grid to view: a click, then keys.
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre(0x9B));
        QVERIFY2(currentRow(view).startsWith(QStringLiteral("9a-9b "), Qt::CaseInsensitive), qPrintable(currentRow(view)));
        QTest::keyClick(form->StringGrid1, Qt::Key_Up);   // 8B: inside the capability at 84
        QVERIFY2(currentRow(view).contains(QStringLiteral("8")), qPrintable(currentRow(view)));
        QCOMPARE(rowStarting(view, currentRow(view))->parent()->text(0).left(4), QStringLiteral("[84]"));
        keysTo(0xC0);   // free space: no row
        QCOMPARE(currentRow(view), QString());

        // View to grid: a click on a register's row.
        QTreeWidgetItem *status = rowStarting(view, QStringLiteral("06-07 "));
        QVERIFY(status);
        view->Tree->scrollToItem(status);
        QTest::mouseClick(view->Tree->viewport(), Qt::LeftButton, {}, view->Tree->visualItemRect(status).center());
        QCOMPARE(form->StringGrid1->currentCell(), (viewer::grid::Cell{7, 1}));
        QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("06"));
        QCOMPARE(view->Tree->currentItem(), status);

        // Keys in the tree: Down to the next row, Right into a register's
        // fields; a field stays current while the grid goes to its register.
        view->Tree->setFocus();
        QTest::keyClick(view->Tree, Qt::Key_Down);
        QTreeWidgetItem *next = view->Tree->currentItem();
        QVERIFY(next);
        const unsigned nextOffset = next->text(0).left(2).toUInt(nullptr, 16);
        QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("%1").arg(nextOffset, 2, 16, QLatin1Char('0')).toUpper());
        QTreeWidgetItem *command = rowStarting(view, QStringLiteral("04-05 "));
        view->Tree->setCurrentItem(command);
        QTest::keyClick(view->Tree, Qt::Key_Right);   // opens its fields
        QTest::keyClick(view->Tree, Qt::Key_Down);    // the first field
        QTreeWidgetItem *field = view->Tree->currentItem();
        QCOMPARE(field->parent(), command);
        QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("04"));
        QCOMPARE(view->Tree->currentItem(), field);
        // The grid's next byte is the same register's: the field stays; the
        // byte after is another register's.
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre(0x05));
        QCOMPARE(view->Tree->currentItem(), field);
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre(0x06));
        QCOMPARE(view->Tree->currentItem(), status);

        // A structure's row: the grid goes to its first byte, the row stays.
        QTreeWidgetItem *msix = rowStarting(view, QStringLiteral("[98]"));
        view->Tree->setCurrentItem(msix);
        QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("98"));
        QCOMPARE(view->Tree->currentItem(), msix);
    }

    // Auto refresh over the bridge: a byte changes between two ticks; the
    // view's row and the tooltip that is up say the new value, and the
    // current row stays.
    void followsATick()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        RegisterView *view = openView();
        QVERIFY(view);
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre(0x04));
        const QString before = currentRow(view);
        QVERIFY2(before.startsWith(QStringLiteral("04-05 Command = 0406")), qPrintable(before));
        const QStringList shapeBefore = treeText(view->Tree);

        form->Timer1->setInterval(250);
        form->AutoRefreshItem->trigger();
        oneTick();
        hover(0x04);
        const QString tipBefore = tipShown();
        QCOMPARE(tipBefore, described(0x04));

        bridge->images()[{0, 3, 0}][0x04] = 0x07;   // I/O space enabled
        oneTick();
        QTRY_COMPARE(form->StringGrid1->cellText(5, 1), QStringLiteral("07"));
        QVERIFY2(currentRow(view).startsWith(QStringLiteral("04-05 Command = 0407")), qPrintable(currentRow(view)));
        QCOMPARE(treeText(view->Tree).size(), shapeBefore.size());
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(tipShown(), described(0x04));
        QVERIFY(tipShown() != tipBefore);
        form->AutoRefreshItem->trigger();
    }

    // The table saved with 保存表格, then the Command register's I/O bit set
    // on the bus and FRESH: compared with the file, exactly that cell is
    // marked, its tooltip adds the file's value, and the view marks the
    // register and the field old -> new. Cancelling the item again ends it,
    // and so does a FRESH of another function.
    void compareWithSavedFile()
    {
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("00-03.0.txt"));
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        chooseFile(form->SaveTableItem, QStringLiteral("SaveDialog"), saved);
        QVERIFY(QFile::exists(saved));
        RegisterView *view = openView();
        QVERIFY(view);
        const QStringList plainTree = treeText(view->Tree);

        bridge->images()[{0, 3, 0}][0x04] = 0x07;   // I/O space enabled
        // Read twice: the first read marks the byte as changed since the one before.
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        QCOMPARE(markedOffsets(), QList<int>());
        chooseFile(form->CompareFileItem, QStringLiteral("CompareDialog"), saved);
        QVERIFY(form->Table().comparing());
        QVERIFY(form->Table().changed(4));
        QCOMPARE(markedOffsets(), QList<int>{0x04});
        hover(0x04);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(tipShown(), described(0x04) + QStringLiteral("\nwas 06"));
        hover(0x05);   // a byte of the same register that did not change: no old value
        QTRY_COMPARE(tipShown(), described(0x05));
        const QTreeWidgetItem *command = rowStarting(view, QStringLiteral("04-05 Command = 0407"));
        QVERIFY(command);
        QCOMPARE(command->text(0), QStringLiteral("04-05 Command = 0407, was 0406"));
        const QBrush highlight = view->palette().brush(QPalette::Highlight);
        QCOMPARE(command->foreground(0), highlight);
        QStringList markedRows;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            if (item->foreground(0) == highlight)
                markedRows << item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < view->Tree->topLevelItemCount(); ++i)
            walk(view->Tree->topLevelItem(i));
        QCOMPARE(markedRows, (QStringList{QStringLiteral("04-05 Command = 0407, was 0406"), QStringLiteral("I/O- -> I/O+")}));

        chooseFile(form->CompareFileItem, QStringLiteral("CompareDialog"), QString());   // cancelled
        QCOMPARE(markedOffsets(), QList<int>());
        hover(0x04);
        QTRY_COMPARE(tipShown(), described(0x04));
        QStringList now = treeText(view->Tree);
        QCOMPARE(now.size(), plainTree.size());
        QVERIFY(!now.join(QLatin1Char('\n')).contains(QStringLiteral(" -> ")));

        chooseFile(form->CompareFileItem, QStringLiteral("CompareDialog"), saved);
        QCOMPARE(markedOffsets(), QList<int>{0x04});
        refresh(QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("0"));
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        QCOMPARE(markedOffsets(), QList<int>());
        QVERIFY(!treeText(view->Tree).join(QLatin1Char('\n')).contains(QStringLiteral(", was ")));
    }

    // A file that gives no function at the slot shown is said in a box and
    // changes nothing: the comparison already made stays.
    void compareRefusesFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "it is empty";
        QTest::newRow("not a dump") << QByteArray("Dear list,\nafter resume the link trains down.\n")
                                    << "it holds no configuration bytes: it is neither a saved table nor lspci -x output";
        QTest::newRow("another slot only")
            << QByteArray("00:04.0 Class ffff: Device 1af4:1053\n00: f4 1a 53 10 00 00 00 00 00 00 00 00 00 00 00 00\n")
            << "it holds no function 00:03.0, only 00:04.0";
    }

    void compareRefusesFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.txt")), bad = dir.filePath(QStringLiteral("bad.txt"));
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        chooseFile(form->SaveTableItem, QStringLiteral("SaveDialog"), saved);
        bridge->images()[{0, 3, 0}][0x3C] = 0x55;
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        chooseFile(form->CompareFileItem, QStringLiteral("CompareDialog"), saved);
        QCOMPARE(markedOffsets(), QList<int>{0x3C});

        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        windowtest::NextBox box;
        chooseFile(form->CompareFileItem, QStringLiteral("CompareDialog"), bad);
        QTRY_VERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("The table cannot be compared with %1: %2.").arg(bad, reason));
        QCOMPARE(markedOffsets(), QList<int>{0x3C});
    }

    // Auto refresh with the view open: each change of a tick is logged with
    // its time, register, field and old -> new, newest first, the same lines
    // as the core's log; Ctrl+C in the log copies them.
    void changeLogDuringAutoRefresh()
    {
        refresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        RegisterView *view = openView();
        QVERIFY(view);
        form->Timer1->setInterval(250);
        choose(form->N1, form->AutoRefreshItem);
        oneTick();
        QCOMPARE(view->Log->count(), 0);

        bridge->images()[{0, 3, 0}][0x04] = 0x07;
        QTRY_COMPARE(view->Log->count(), 1);
        bridge->images()[{0, 3, 0}][0x3C] = 0x55;
        QTRY_COMPARE(view->Log->count(), 2);
        choose(form->N1, form->AutoRefreshItem);
        const QStringList lines = logLines(view);
        const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
        QVERIFY2(lines[0].contains(stamp) && lines[0].contains(QStringLiteral("3c Interrupt Line: ")) &&
                     lines[0].endsWith(QStringLiteral(" -> 55")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(stamp) && lines[1].endsWith(QStringLiteral(" 04-05 Command: 0406 -> 0407: I/O- -> I/O+")),
                 qPrintable(lines[1]));
        QStringList core;
        for (const std::string &line : form->Log().lines())
            core << QString::fromStdString(line);
        QCOMPARE(lines, core);

        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        view->Log->setFocus();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view->Log, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    // Ctrl+C in the view copies what pcitable -vv prints for the function
    // read from the same dump: a conventional function, and one of PCI
    // Express with extended capabilities.
    void copyIsPcitableVv_data()
    {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("slot");

        QTest::newRow("virtio network, 256 bytes") << "qemu-virtio.lspci" << QStringList{"0", "3", "0"} << "00:03.0";
        QTest::newRow("Intel 7260, extended space") << "pcie-intel7260.lspci" << QStringList{"3", "0", "0"} << "03:00.0";
    }

    void copyIsPcitableVv()
    {
        QFETCH(QString, dump);
        QFETCH(QStringList, fields);
        QFETCH(QString, slot);

        loadDump(dump.toStdString());
        refresh(fields[0], fields[1], fields[2]);
        RegisterView *view = openView();
        QVERIFY(view);
        view->Tree->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(view->Tree, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(slot + QLatin1Char(' ')), qPrintable(copied));

        QProcess pcitable;
        pcitable.start(QStringLiteral(PCITABLE), {QStringLiteral("-F"), QStringLiteral(FIXTURE_DIR "/") + dump,
                                                  QStringLiteral("-vv"), QStringLiteral("-s"), slot});
        QVERIFY(pcitable.waitForFinished(30000));
        QCOMPARE(pcitable.exitCode(), 0);
        // From a dump, lspci and pcitable -F word the upper half of a 64-bit
        // region as a region without an address; the window reads hardware,
        // where lspci does not: that line alone is left out of the comparison.
        QStringList lines = QString::fromUtf8(pcitable.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (int i = int(lines.size()) - 1; i > 0; --i)
            if (lines[i].contains(QStringLiteral(": Memory at <unassigned> (32-bit")) && lines[i - 1].contains(QStringLiteral("(64-bit")))
                lines.removeAt(i);
        QCOMPARE(copied, lines.join(QLatin1Char('\n')));
    }

    // A function with extended space: the view lists its extended
    // capabilities after the others; a row of one leaves the grid alone.
    void extendedCapabilities()
    {
        loadDump("pcie-intel7260.lspci");
        refresh(QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("0"));
        RegisterView *view = openView();
        QVERIFY(view);
        QStringList offsets;
        for (int i = 0; i < view->Tree->topLevelItemCount(); ++i)
            offsets << view->Tree->topLevelItem(i)->text(0).section(QLatin1Char(' '), 0, 0);
        const qsizetype firstExtended = offsets.indexOf(QRegularExpression(QStringLiteral("^\\[1[0-9A-Fa-f]{2}\\]$")));
        QVERIFY2(firstExtended > 1, qPrintable(offsets.join(QLatin1Char(' '))));
        for (qsizetype i = 1; i < firstExtended; ++i)   // the capabilities first, all below 100
            QVERIFY2(offsets[i].size() == 4, qPrintable(offsets.join(QLatin1Char(' '))));

        form->StringGrid1->setFocus();
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre(0x10));
        QTreeWidgetItem *extended = view->Tree->topLevelItem(int(firstExtended));
        view->Tree->setCurrentItem(extended);
        QCOMPARE(view->Tree->currentItem(), extended);
        QCOMPARE(form->StringGrid1->cellText(0, 0), QStringLiteral("10"));
    }

    // With the view open a FRESH still reads the 256 bytes first, in order,
    // exactly as without it.
    void freshReadsTheGridFirst()
    {
        loadDump("pcie-intel7260.lspci");
        auto enhanced = [](const std::vector<portio::PortAccess> &traffic) {
            return std::count_if(traffic.begin(), traffic.end(), [](const portio::PortAccess &a) {
                return a.kind == portio::PortAccess::ReadEnhanced32;
            });
        };
        refresh(QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("0"));
        const std::vector<portio::PortAccess> alone = bridge->traffic();
        QCOMPARE(enhanced(alone), 0);   // the view closed: no extended space read
        QVERIFY(openView());
        bridge->clearTraffic();
        refresh(QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("0"));
        const std::vector<portio::PortAccess> withView = bridge->traffic();
        QVERIFY(withView.size() > alone.size());
        QVERIFY(std::equal(alone.begin(), alone.end(), withView.begin()));
        QCOMPARE(enhanced(withView), qsizetype(withView.size() - alone.size()));
    }
};

int main(int argc, char **argv) { return windowtest::exec<TestRegisterView>(argc, argv, bridge); }

#include "test_registerview.moc"
