// The Qt window's half of the test both windows share: the same simulated
// functions and names, driven by keys, give the table in
// tests/fixtures/both-windows.table, which the Windows window's test
// (tests/win32, section bothWindows) must give too. A window that drifts
// from the other fails its half.
#include "Application.h"
#include "DeviceList.h"
#include "RegisterView.h"
#include "Unit1.h"
#include "fixture.h"
#include "portio.h"
#include "windowtest.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

portio::SimulatedBridge *bridge = nullptr;

const QString Fixtures = QStringLiteral(FIXTURE_DIR);

using windowtest::NextModal;

}  // namespace

class TestBothWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QStringList table;
    QTemporaryDir folder;

    void add(const QStringList &fields) { table << fields.join(QLatin1Char('\t')); }

    // The offscreen platform has no window manager to activate the window
    // again once a dialog has gone; it is done here as one would.
    void backFromABox()
    {
        form->activateWindow();
        QTRY_VERIFY(form->isActiveWindow());
    }

    // Ctrl+D from `from`; `inList` runs in the list, which it must close.
    void deviceList(QWidget *from, const std::function<void(DeviceList *)> &inList)
    {
        NextModal list(QStringLiteral("DeviceList"), [&](QWidget *modal) {
            auto *dialog = static_cast<DeviceList *>(modal);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->Filter));
            inList(dialog);
        });
        QTest::keyClick(from, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(list.seen);
        backFromABox();
    }

    void listRows(const QString &label)
    {
        deviceList(form->StringGrid1, [&](DeviceList *dialog) {
            for (int i = 0; i < dialog->List->topLevelItemCount(); ++i) {
                QStringList row{label};
                for (int column = 0; column < dialog->List->columnCount(); ++column)
                    row << dialog->List->topLevelItem(i)->text(column);
                add(row);
            }
            add({label + QStringLiteral(", count"), dialog->Count->text()});
            for (const QString &typed : {QStringLiteral("class"), QStringLiteral("[ffff]"), QStringLiteral("NETWORK"),
                                        QStringLiteral("1af4:104"), QStringLiteral("Device")}) {
                QTest::keyClick(dialog->Filter, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(dialog->Filter, Qt::Key_Delete);
                QTest::keyClicks(dialog->Filter, typed);
                int shown = 0;
                for (int i = 0; i < dialog->List->topLevelItemCount(); ++i)
                    shown += !dialog->List->topLevelItem(i)->isHidden();
                add({label + QStringLiteral(", filter"), typed, QString::number(shown), dialog->Count->text()});
            }
            QTest::keyClick(dialog->Filter, Qt::Key_Escape);
        });
    }

    // Ctrl+D from `from`, Enter on the first row: where the focus is then.
    void focusAfterAChoice(QWidget *from)
    {
        from->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), from);
        deviceList(from, [](DeviceList *dialog) { QTest::keyClick(dialog->Filter, Qt::Key_Return); });
        add({QStringLiteral("focus after a choice, Ctrl+D from"), from->objectName(),
             QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none")});
    }

    // Ctrl+S, the name typed, Save, Yes to replacing: the box's text, if any.
    QString save(const QString &path, QString *offered = nullptr, QStringList *filters = nullptr, QString *title = nullptr)
    {
        NextModal dialog(QStringLiteral("SaveDialog"), [&](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
            if (title)
                *title = fileDialog->windowTitle();
            if (offered)
                *offered = QFileInfo(fileDialog->selectedFiles().value(0)).fileName();
            if (filters)
                *filters = fileDialog->nameFilters();
            fileDialog->selectFile(path);
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        windowtest::SaveBoxes boxes;
        QTest::keyClick(form->StringGrid1, Qt::Key_S, Qt::ControlModifier);
        backFromABox();
        return boxes.text;
    }

    void fresh(const QString &bus, const QString &dev, const QString &func)
    {
        form->Edit1->setText(bus);
        form->Edit2->setText(dev);
        form->Edit3->setText(func);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    void clickCell(unsigned offset)
    {
        const QPoint centre{int(offset % 16 + 1) * 20 + 9, int(offset / 16 + 1) * 20 + 9};
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, centre);
    }

    // The register view's current row and its open branches.
    void viewFact(const QString &step)
    {
        const QTreeWidget *tree = form->RegisterView1->Tree;
        QStringList open;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            if (item->childCount() > 0 && item->isExpanded())
                open << item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i));
        add({QStringLiteral("register view, ") + step, tree->currentItem() ? tree->currentItem()->text(0) : QStringLiteral("(none)")});
        add(QStringList{QStringLiteral("register view, open")} + open);
    }

    // The same clicks and keys as the Windows half: what is current and open after each.
    void registerViewFacts()
    {
        fresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        clickCell(0x04);
        QTest::keyClick(form->StringGrid1, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(form->RegisterView1 && QTest::qWaitForWindowExposed(form->RegisterView1));
        QTreeWidget *tree = form->RegisterView1->Tree;
        viewFact(QStringLiteral("Ctrl+R on 04"));
        QTest::keyClick(tree, Qt::Key_Right);
        QTest::keyClick(tree, Qt::Key_Down);
        viewFact(QStringLiteral("Right, Down in the tree"));
        clickCell(0x05);
        viewFact(QStringLiteral("a click on 05"));
        QTest::keyClick(tree, Qt::Key_Home);
        viewFact(QStringLiteral("Home in the tree"));
        clickCell(0x06);
        viewFact(QStringLiteral("a click on 06"));
        QTest::keyClick(tree, Qt::Key_Left);
        QTest::keyClick(tree, Qt::Key_Left);
        viewFact(QStringLiteral("Left, Left in the tree"));
        fresh(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
        viewFact(QStringLiteral("FRESH of 00:00.0"));
        fresh(QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"));
        viewFact(QStringLiteral("FRESH of 00:03.0 again"));
        form->RegisterView1->close();
        backFromABox();
    }

private slots:
    void theTableBothWindowsShow()
    {
        QVERIFY(folder.isValid());
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->StringGrid1->setFocus();

        // The menus as a user reads them: captions, shortcuts, separators.
        for (QMenu *menu : {form->FileMenu, form->HelpMenu}) {
            QStringList items{QStringLiteral("menu ") + menu->title()};
            for (const QAction *action : menu->actions()) {
                QString item = action->isSeparator() ? QStringLiteral("-") : action->text();
                if (!action->shortcut().isEmpty())
                    item += QLatin1Char(' ') + action->shortcut().toString(QKeySequence::PortableText);
                items << item;
            }
            add(items);
        }

        form->IdsPath = folder.filePath(QStringLiteral("none.ids")).toStdString();
        listRows(QStringLiteral("without pci.ids"));
        form->IdsPath = (Fixtures + QStringLiteral("/both-windows.ids")).toStdString();
        listRows(QStringLiteral("with pci.ids"));

        focusAfterAChoice(form->StringGrid1);
        focusAfterAChoice(form->Edit2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_9);
        add({QStringLiteral("9 typed after a choice, DEV shows"), form->Edit2->text()});

        form->Edit1->setText(QStringLiteral("0"));
        form->Edit2->setText(QStringLiteral("3"));
        form->Edit3->setText(QStringLiteral("0"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        form->StringGrid1->setFocus();
        QTest::keyClick(form->StringGrid1, Qt::Key_C, Qt::ControlModifier);
        for (const QString &line : QGuiApplication::clipboard()->text().split(QLatin1Char('\n')))
            add({QStringLiteral("copied"), line});

        QString offered, title;
        QStringList filters;
        const QString typed = folder.filePath(QStringLiteral("table"));
        QCOMPARE(save(typed, &offered, &filters, &title), QString());
        add({QStringLiteral("save, the dialog's title"), title});
        add({QStringLiteral("save, the name offered"), offered});
        add(QStringList{QStringLiteral("save, the filters")} + filters);
        add({QStringLiteral("save, \"table\" typed, saved as"),
             QDir(folder.path()).entryList({QStringLiteral("table*")}, QDir::Files).join(QLatin1Char(' '))});

        const QString link = folder.filePath(QStringLiteral("link.txt")), pipe = folder.filePath(QStringLiteral("pipe.txt"));
        QVERIFY(QFile::link(typed + QStringLiteral(".txt"), link));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        add({QStringLiteral("save, failed on a link"), save(link).replace(link, QStringLiteral("PATH"))});
        add({QStringLiteral("save, failed on a pipe"), save(pipe).replace(pipe, QStringLiteral("PATH"))});

        registerViewFacts();

        // What this window showed, beside the test, for a look when they differ.
        QFile shown(QStringLiteral("both-windows-qt.table"));
        if (shown.open(QIODevice::WriteOnly))
            shown.write(table.join(QLatin1Char('\n')).toUtf8() + '\n');

        QFile shared(Fixtures + QStringLiteral("/both-windows.table"));
        QVERIFY(shared.open(QIODevice::ReadOnly));
        QStringList expected = QString::fromUtf8(shared.readAll()).split(QLatin1Char('\n'));
        expected.removeIf([](const QString &line) { return line.startsWith(QLatin1Char('#')); });
        if (expected.value(expected.size() - 1).isEmpty())
            expected.removeLast();
        for (qsizetype i = 0; i < std::max(expected.size(), table.size()); ++i)
            QCOMPARE(table.value(i, QStringLiteral("(nothing)")), expected.value(i, QStringLiteral("(nothing)")));
        form.reset();
        Form1 = nullptr;
    }
};

int main(int argc, char **argv) { return windowtest::exec<TestBothWindows>(argc, argv, bridge); }

#include "test_bothwindows.moc"
