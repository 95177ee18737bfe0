// Every domain-0 function of this machine through the window, as root over the
// kernel's config files: the table copied and saved is what lspci prints, and
// lspci reads the saved file back as the same bytes.
#include "Application.h"
#include "RegisterView.h"
#include "Unit1.h"
#include "fixture.h"
#include "kernel.h"
#include "portio.h"
#include "windowtest.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

// Why the kernel's config files cannot be read whole here; empty when they can.
QString refused;

// lspci's standard output, or its standard error and status where it fails.
bool lspci(const QStringList &args, QString &out)
{
    QProcess process;
    process.start(QStringLiteral("lspci"), args);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    out = QString::fromUtf8(ok ? process.readAllStandardOutput() : process.readAllStandardError());
    if (!ok)
        out = QStringLiteral("lspci %1: status %2: %3").arg(args.join(QLatin1Char(' '))).arg(process.exitCode()).arg(out);
    return ok;
}

// The lines of one function's dump after its heading, up to the blank line.
QStringList hexLinesOf(const QString &dump)
{
    const QStringList lines = dump.split(QLatin1Char('\n'));
    const qsizetype blank = lines.indexOf(QString());
    return lines.mid(1, blank < 0 ? -1 : blank - 1);
}

}  // namespace

class TestMachine : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;
    QList<std::pair<QString, QList<int>>> functions;   // "BB:DD.F" and its three numbers

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the whole configuration space needs root");
        if (!QFileInfo(QString::fromLatin1(portio::KernelBackend::DefaultDevices)).isDir())
            QSKIP("no /sys/bus/pci/devices: this machine shows no PCI bus");
        if (QStandardPaths::findExecutable(QStringLiteral("lspci")).isEmpty())
            QSKIP("lspci is missing: install pciutils");
        if (!refused.isEmpty())
            QSKIP(qPrintable(refused));

        QString listed;
        QVERIFY2(lspci({QStringLiteral("-n")}, listed), qPrintable(listed));
        // lspci names the domain only where there is more than one.
        static const QRegularExpression slot(QStringLiteral("^(?:0000:)?(([0-9a-f]{2}):([0-9a-f]{2})\\.([0-7])) "));
        for (const QString &line : listed.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = slot.match(line);
            if (m.hasMatch())
                functions.append({m.captured(1),
                                  {m.captured(2).toInt(nullptr, 16), m.captured(3).toInt(nullptr, 16),
                                   m.captured(4).toInt()}});
        }
        if (functions.isEmpty())
            QSKIP("lspci -n lists no function of domain 0");

        QVERIFY(dir.isValid());
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->SysfsDevices = portio::KernelBackend::DefaultDevices;   // as the program sets it
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void registerViewCopyIsPcitableVv_data() { copiedAndSavedTextIsLspcis_data(); }

    // The register view's Ctrl+C on a function of this machine: pcitable
    // -vv's text, the kernel's lines (driver, modules) and BAR sizes with it.
    void registerViewCopyIsPcitableVv()
    {
        QFETCH(QList<int>, numbers);
        const QString slot = QString::fromLatin1(QTest::currentDataTag());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QLineEdit *const fields[] = {form->Edit1, form->Edit2, form->Edit3};
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(fields[i], Qt::LeftButton);
            QTest::keyClick(fields[i], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(fields[i], QString::number(numbers[i]));
        }
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, QPoint(2 * 20 + 9, 2 * 20 + 9));
        QTest::keyClick(form->StringGrid1, Qt::Key_R, Qt::ControlModifier);
        RegisterView *view = form->RegisterView1;
        QVERIFY(view && QTest::qWaitForWindowExposed(view));
        view->activateWindow();
        view->Tree->setFocus();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view->Tree, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        view->close();

        QProcess pcitable;
        pcitable.start(QStringLiteral(PCITABLE), {QStringLiteral("-vv"), QStringLiteral("-s"), slot});
        QVERIFY(pcitable.waitForFinished(30000));
        QCOMPARE(pcitable.exitCode(), 0);
        QCOMPARE(copied.split(QLatin1Char('\n')), QString::fromUtf8(pcitable.readAllStandardOutput()).split(QLatin1Char('\n')));
    }

    void cleanupTestCase()
    {
        Form1 = nullptr;
        form.reset();
    }

    void copiedAndSavedTextIsLspcis_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        for (const auto &[slot, numbers] : std::as_const(functions))
            QTest::newRow(qPrintable(slot)) << numbers;
    }

    // One window, each function in turn, as a user goes through them.
    void copiedAndSavedTextIsLspcis()
    {
        QFETCH(QList<int>, numbers);
        const QString slot = QString::fromLatin1(QTest::currentDataTag());
        windowtest::NextBox error;   // any error box is read, closed and fails the row
        // The offscreen platform hands the activation back to no window when
        // the last row's dialog closes, where a window manager would.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        // Each field's whole text selected and overtyped with the number in
        // decimal, then FRESH clicked.
        QLineEdit *const fields[] = {form->Edit1, form->Edit2, form->Edit3};
        for (int i = 0; i < 3; ++i) {
            QLineEdit *edit = fields[i];
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::number(numbers[i]));
            QCOMPARE(edit->text(), QString::number(numbers[i]));
        }
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY2(!error.seen, qPrintable(error.text));

        // A click on the data cell at offset 11 gives the grid the focus; its Ctrl+C copies.
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, QPoint(2 * 20 + 9, 2 * 20 + 9));
        QVERIFY(form->StringGrid1->hasFocus());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(form->StringGrid1, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();

        // Ctrl+S, the file's name given in the dialog and Save.
        const QString path = dir.filePath(QString(slot).replace(QLatin1Char(':'), QLatin1Char('-')) +
                                          QStringLiteral(".txt"));
        windowtest::NextModal dialog(QStringLiteral("SaveDialog"), [&](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
            fileDialog->selectFile(path);
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        QTest::keyClick(form->StringGrid1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(dialog.seen);
        QVERIFY2(!error.seen, qPrintable(error.text));
        QFile saved(path);
        QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.errorString()));
        QCOMPARE(QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n')), copied.split(QLatin1Char('\n')));

        // lspci looks names up in udev's hwdb before pci.ids, where the window
        // reads pci.ids alone: without the hwdb and from the window's file its
        // heading must be the same line, names, class and revision.
        const QStringList sameNames = {QStringLiteral("-O"), QStringLiteral("hwdb.disable=1"), QStringLiteral("-i"),
                                       QString::fromStdString(form->IdsPath)};
        QString shown, readBack;
        QVERIFY2(lspci(sameNames + QStringList{QStringLiteral("-xxx"), QStringLiteral("-s"), QStringLiteral("0000:") + slot},
                       shown),
                 qPrintable(shown));
        QVERIFY2(lspci(sameNames + QStringList{QStringLiteral("-F"), path, QStringLiteral("-xxx")}, readBack),
                 qPrintable(readBack));
        shown.remove(QRegularExpression(QStringLiteral("^0000:")));   // a machine of several domains

        const QString heading = copied.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(heading.startsWith(slot + QLatin1Char(' ')), qPrintable(heading));
        QCOMPARE(heading, shown.section(QLatin1Char('\n'), 0, 0));
        QCOMPARE(hexLinesOf(shown).size(), 16);   // lspci too read all 256 bytes
        QCOMPARE(hexLinesOf(copied), hexLinesOf(shown));
        QCOMPARE(copied.split(QLatin1Char('\n')), shown.split(QLatin1Char('\n')));   // and nothing after the blank line
        QCOMPARE(readBack.section(QLatin1Char('\n'), 0, 0), heading);
        QCOMPARE(hexLinesOf(readBack), hexLinesOf(copied));
    }
};

int main(int argc, char **argv)
{
    ViewerApplication app(argc, argv);
    // As the program binds it as root: the kernel's config files read by this
    // process itself, no helper.
    std::unique_ptr<portio::KernelBackend> kernel;
    try {
        kernel = std::make_unique<portio::KernelBackend>(portio::KernelBackend::DefaultDevices);
    } catch (const portio::AccessRefused &e) {
        refused = QString::fromLocal8Bit(e.what());
    }
    std::optional<fixture::BoundPorts> bound;
    if (kernel)
        bound.emplace(*kernel);
    TestMachine test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_machine.moc"
