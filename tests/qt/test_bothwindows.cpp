// The Qt window's half of the test both windows share: the same simulated
// functions and names, driven by keys, give the table in
// tests/fixtures/both-windows.table, which the Windows window's test
// (tests/win32, section bothWindows) must give too. A window that drifts
// from the other fails its half.
#include "Application.h"
#include "DeviceList.h"
#include "Unit1.h"
#include "fixture.h"
#include "portio.h"
#include "windowtest.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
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
            for (const QString &typed : {QStringLiteral("class"), QStringLiteral("[ffff]"), QStringLiteral("NETWORK"),
                                        QStringLiteral("1af4:104"), QStringLiteral("Device")}) {
                QTest::keyClick(dialog->Filter, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(dialog->Filter, Qt::Key_Delete);
                QTest::keyClicks(dialog->Filter, typed);
                int shown = 0;
                for (int i = 0; i < dialog->List->topLevelItemCount(); ++i)
                    shown += !dialog->List->topLevelItem(i)->isHidden();
                add({label + QStringLiteral(", filter"), typed, QString::number(shown)});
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
    QString save(const QString &path, QString *offered = nullptr, QStringList *filters = nullptr)
    {
        NextModal dialog(QStringLiteral("SaveDialog"), [&](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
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

private slots:
    void theTableBothWindowsShow()
    {
        QVERIFY(folder.isValid());
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->StringGrid1->setFocus();

        form->IdsPath = folder.filePath(QStringLiteral("none.ids")).toStdString();
        listRows(QStringLiteral("without pci.ids"));
        form->IdsPath = (Fixtures + QStringLiteral("/both-windows.ids")).toStdString();
        listRows(QStringLiteral("with pci.ids"));

        focusAfterAChoice(form->StringGrid1);
        focusAfterAChoice(form->Edit2);

        form->Edit1->setText(QStringLiteral("0"));
        form->Edit2->setText(QStringLiteral("3"));
        form->Edit3->setText(QStringLiteral("0"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        form->StringGrid1->setFocus();
        QTest::keyClick(form->StringGrid1, Qt::Key_C, Qt::ControlModifier);
        for (const QString &line : QGuiApplication::clipboard()->text().split(QLatin1Char('\n')))
            add({QStringLiteral("copied"), line});

        QString offered;
        QStringList filters;
        const QString typed = folder.filePath(QStringLiteral("table"));
        QCOMPARE(save(typed, &offered, &filters), QString());
        add({QStringLiteral("save, the name offered"), offered});
        add(QStringList{QStringLiteral("save, the filters")} + filters);
        add({QStringLiteral("save, \"table\" typed, saved as"),
             QDir(folder.path()).entryList({QStringLiteral("table*")}, QDir::Files).join(QLatin1Char(' '))});

        const QString link = folder.filePath(QStringLiteral("link.txt")), pipe = folder.filePath(QStringLiteral("pipe.txt"));
        QVERIFY(QFile::link(typed + QStringLiteral(".txt"), link));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        add({QStringLiteral("save, failed on a link"), save(link).replace(link, QStringLiteral("PATH"))});
        add({QStringLiteral("save, failed on a pipe"), save(pipe).replace(pipe, QStringLiteral("PATH"))});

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
