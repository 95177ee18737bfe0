// The main window through real Qt events on the offscreen platform, with the
// simulated host bridge of this machine behind the port layer.
#include "Application.h"
#include "Unit1.h"
#include "fixture.h"
#include "kernel.h"
#include "portio.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using Cells = QList<QPoint>;   // (column, row) of each selection, in order

namespace {

portio::SimulatedBridge *bridge = nullptr;
const auto machine = fixture::images("qemu-virtio.lspci");

QPoint centre(QPoint cell) { return {cell.x() * 20 + 9, cell.y() * 20 + 9}; }

QString hex2(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

using windowtest::reads;

// What the next message box showed and what copying from it gave.
class BoxReader : public windowtest::NextBox {
public:
    BoxReader() : NextBox([this](QMessageBox *box) { read(box); }) {}

    // What a drag over the whole visible message and Copy from its context
    // menu put on the clipboard.
    static QString copyDraggedOver(QWidget *viewport)
    {
        QGuiApplication::clipboard()->clear();
        const QPoint end = viewport->rect().bottomRight() - QPoint(1, 1);
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
        // The right click, and the context menu event that the platform
        // makes of it (QTest's click alone makes none).
        const QPoint centre = viewport->rect().center();
        QTest::mouseClick(viewport, Qt::RightButton, {}, centre);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, centre, viewport->mapToGlobal(centre));
        QApplication::sendEvent(viewport, &menuEvent);
        if (auto *menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, Qt::Key_C);   // &Copy
        return QGuiApplication::clipboard()->text();
    }

    bool owned = true, plain = false, fits = false, scrolls = false, okIcon = true;
    QString title, copiedBox, copiedSelection;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;

private:
    void read(QMessageBox *box)
    {
        // What the user reads: all of it (zero-width spaces let long runs
        // wrap), wrapped within the box, and the box on the screen.
        auto *view = box->findChild<QTextEdit *>(QStringLiteral("pciview_message_text"));
        fits = view && view->isVisible() && view->toPlainText().remove(QChar(0x200B)) == text &&
               view->horizontalScrollBar()->maximum() == 0 &&
               box->screen()->availableGeometry().contains(box->frameGeometry());
        scrolls = view && view->verticalScrollBar()->maximum() > 0;
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        modality = box->windowModality();
        owned = box->parentWidget() != nullptr;
        plain = box->textFormat() == Qt::PlainText;
        okIcon = !box->button(QMessageBox::Ok)->icon().isNull();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_C, Qt::ControlModifier);
        copiedBox = QGuiApplication::clipboard()->text();
        if (view)
            copiedSelection = copyDraggedOver(view->viewport());
    }
};

}  // namespace

class TestForm1 : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    std::unique_ptr<QSignalSpy> spy;
    RegisterGrid *grid = nullptr;

    Cells selections() const
    {
        Cells cells;
        for (const auto &args : *spy)
            cells << QPoint(args.at(0).toInt(), args.at(1).toInt());
        return cells;
    }

    QStringList dataCells() const
    {
        QStringList cells;
        for (int row = 1; row <= 16; ++row)
            for (int col = 1; col <= 16; ++col)
                cells << grid->cellText(col, row);
        return cells;
    }

    void refresh(const QString &bus, const QString &dev, const QString &func)
    {
        form->Edit1->setText(bus);
        form->Edit2->setText(dev);
        form->Edit3->setText(func);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    // Makes `cell` current with a click and forgets that selection.
    void startAt(QPoint cell)
    {
        QTest::mouseClick(grid, Qt::LeftButton, {}, centre(cell));
        QCOMPARE(grid->currentCell().col, cell.x());
        QCOMPARE(grid->currentCell().row, cell.y());
        spy->clear();
    }

    void wheel(QWidget *target, int angle)
    {
        const QPointF pos = target->rect().center();
        QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }

private slots:
    void init()
    {
        bridge->clearTraffic();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        grid = form->StringGrid1;
        spy = std::make_unique<QSignalSpy>(grid, &RegisterGrid::cellSelected);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        spy.reset();
        Form1 = nullptr;
        form.reset();
    }

    void startState()
    {
        const QString digits = QStringLiteral("0123456789ABCDEF");
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(grid->cellText(0, i + 1), digits[i] + QStringLiteral("X"));
            QCOMPARE(grid->cellText(i + 1, 0), QStringLiteral("X") + digits[i]);
        }
        QCOMPARE(dataCells(), QStringList(256, QString()));
        QCOMPARE(grid->cellText(0, 0), QString());
        for (auto *edit : {form->Edit1, form->Edit2, form->Edit3})
            QCOMPARE(edit->text(), QStringLiteral("0"));
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(grid->currentCell(), viewer::grid::StartCell);
        QVERIFY(spy->isEmpty());
        QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
        // The timer is switched on but, with nothing to drive, never armed.
        QVERIFY(form->Timer1->Enabled());
        QCOMPARE(form->Timer1->Interval(), 1000);
        QVERIFY(!form->Timer1->Armed());
        QCOMPARE(bridge->traffic().size(), size_t(0));
    }

    void refresh_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("dev");
        QTest::addColumn<QString>("func");
        QTest::addColumn<int>("device");   // the function of the fixture expected, -1 for none

        QTest::newRow("host bridge 0, 0, 0") << "0" << "0" << "0" << 0;
        QTest::newRow("network 0, 3, 0") << "0" << "3" << "0" << 3;
        QTest::newRow("truncated 256, 35, 8") << "256" << "35" << "8" << 3;
        QTest::newRow("absent 0, 9, 0") << "0" << "9" << "0" << -1;
    }

    void refresh()
    {
        QFETCH(QString, bus);
        QFETCH(QString, dev);
        QFETCH(QString, func);
        QFETCH(int, device);

        startAt({6, 4});
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("35"));
        bridge->clearTraffic();
        refresh(bus, dev, func);

        QStringList expected;
        const auto image = machine.find({0, uint8_t(device), 0});
        for (int offset = 0; offset < 256; ++offset)
            expected << hex2(device < 0 ? 0xFF : image->second[offset]);
        QCOMPARE(dataCells(), expected);
        QCOMPARE(reads(*bridge), 256);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("35"));
        QVERIFY(spy->isEmpty());
    }

    void press_data()
    {
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<Cells>("expected");

        QTest::newRow("left on a data cell") << QPoint(5, 3) << Qt::LeftButton << false << Cells{{5, 3}};
        QTest::newRow("left on the current cell") << QPoint(1, 1) << Qt::LeftButton << false << Cells{{1, 1}};
        QTest::newRow("left on the last cell") << QPoint(16, 16) << Qt::LeftButton << false << Cells{{16, 16}};
        QTest::newRow("left on a row label") << QPoint(0, 5) << Qt::LeftButton << false << Cells{};
        QTest::newRow("left on a column label") << QPoint(5, 0) << Qt::LeftButton << false << Cells{};
        QTest::newRow("left on the corner") << QPoint(0, 0) << Qt::LeftButton << false << Cells{};
        QTest::newRow("right") << QPoint(5, 3) << Qt::RightButton << false << Cells{};
        QTest::newRow("middle") << QPoint(5, 3) << Qt::MiddleButton << false << Cells{};
        QTest::newRow("double click: first press only") << QPoint(7, 7) << Qt::LeftButton << true << Cells{{7, 7}};
    }

    void press()
    {
        QFETCH(QPoint, cell);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, doubleClick);
        QFETCH(Cells, expected);

        refresh("0", "3", "0");
        const QStringList data = dataCells();

        QTest::mouseClick(grid, button, {}, centre(cell));
        if (doubleClick) {
            QTest::mouseDClick(grid, button, {}, centre(cell));
            QTest::mouseRelease(grid, button, {}, centre(cell));
        }
        QCOMPARE(selections(), expected);
        const QPoint current = expected.isEmpty() ? QPoint(1, 1) : expected.last();
        QCOMPARE(grid->currentCell().col, current.x());
        QCOMPARE(grid->currentCell().row, current.y());
        QCOMPARE(grid->cellText(0, 0), expected.isEmpty() ? QString() : hex2((current.y() - 1) * 16 + current.x() - 1));
        QCOMPARE(dataCells(), data);
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    void dragAcrossCells()
    {
        QTest::mousePress(grid, Qt::LeftButton, {}, centre({2, 2}));
        QTest::mouseMove(grid, centre({3, 2}));
        QTest::mouseMove(grid, centre({3, 2}) + QPoint(4, 4));   // the same cell again
        QTest::mouseMove(grid, centre({3, 3}));
        QTest::mouseMove(grid, centre({2, 3}));
        QTest::mouseRelease(grid, Qt::LeftButton, {}, centre({2, 3}));
        QTest::mouseMove(grid, centre({5, 5}));   // released: no longer tracked
        QCOMPARE(selections(), (Cells{{2, 2}, {3, 2}, {3, 3}, {2, 3}}));
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("21"));
    }

    void dragSteps_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<Cells>("expected");

        auto path = [](QPoint from, QPoint step, QPoint to) {
            Cells cells;
            while (from != to) {
                from = {qBound(1, from.x() + step.x(), 16), qBound(1, from.y() + step.y(), 16)};
                cells << from;
            }
            return cells;
        };
        const int x8 = centre({8, 8}).x(), y8 = centre({8, 8}).y();
        QTest::newRow("over the row labels") << QPoint(8, 8) << QPoint(5, y8) << path({8, 8}, {-1, 0}, {1, 8});
        QTest::newRow("left of the grid") << QPoint(8, 8) << QPoint(-30, y8) << path({8, 8}, {-1, 0}, {1, 8});
        QTest::newRow("above") << QPoint(8, 8) << QPoint(x8, -10) << path({8, 8}, {0, -1}, {8, 1});
        QTest::newRow("right of the grid") << QPoint(8, 8) << QPoint(345, y8) << path({8, 8}, {1, 0}, {16, 8});
        QTest::newRow("below the grid") << QPoint(8, 8) << QPoint(x8, 345) << path({8, 8}, {0, 1}, {8, 16});
        QTest::newRow("top left corner, rows run out first")
            << QPoint(8, 3) << QPoint(-5, -5) << path({8, 3}, {-1, -1}, {1, 1});
        QTest::newRow("bottom right corner") << QPoint(12, 8) << QPoint(400, 400) << path({12, 8}, {1, 1}, {16, 16});
    }

    void dragSteps()
    {
        QFETCH(QPoint, start);
        QFETCH(QPoint, pointer);
        QFETCH(Cells, expected);

        QTest::mousePress(grid, Qt::LeftButton, {}, centre(start));
        spy->clear();
        QTest::mouseMove(grid, pointer);
        QTRY_COMPARE(selections().size(), expected.size());
        QTest::qWait(5 * viewer::grid::DragStepMs);   // clamped: no further steps
        QCOMPARE(selections(), expected);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, pointer);
    }

    void dragStepsStopOverDataAndOnRelease()
    {
        QTest::mousePress(grid, Qt::LeftButton, {}, centre({8, 8}));
        QTest::mouseMove(grid, QPoint(345, centre({8, 8}).y()));
        QTRY_VERIFY(selections().size() >= 2);
        QTest::mouseMove(grid, centre({4, 4}));   // back over the data cells
        const int afterReturn = int(spy->size());
        QTest::qWait(5 * viewer::grid::DragStepMs);
        QCOMPARE(int(spy->size()), afterReturn);
        QCOMPARE(selections().last(), QPoint(4, 4));

        QTest::mouseMove(grid, QPoint(-20, -20));
        QTRY_VERIFY(spy->size() > afterReturn);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(-20, -20));
        const int afterRelease = int(spy->size());
        QTest::qWait(5 * viewer::grid::DragStepMs);
        QCOMPARE(int(spy->size()), afterRelease);
    }

    void keys_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<Cells>("expected");

        const QPoint mid(5, 5);
        QTest::newRow("Left") << mid << int(Qt::Key_Left) << false << Cells{{4, 5}};
        QTest::newRow("Right") << mid << int(Qt::Key_Right) << false << Cells{{6, 5}};
        QTest::newRow("Up") << mid << int(Qt::Key_Up) << false << Cells{{5, 4}};
        QTest::newRow("Down") << mid << int(Qt::Key_Down) << false << Cells{{5, 6}};
        QTest::newRow("PageUp") << mid << int(Qt::Key_PageUp) << false << Cells{{5, 1}};
        QTest::newRow("PageDown") << mid << int(Qt::Key_PageDown) << false << Cells{{5, 16}};
        QTest::newRow("Home") << mid << int(Qt::Key_Home) << false << Cells{{1, 5}};
        QTest::newRow("End") << mid << int(Qt::Key_End) << false << Cells{{16, 5}};
        QTest::newRow("Ctrl+Home") << mid << int(Qt::Key_Home) << true << Cells{{1, 1}};
        QTest::newRow("Ctrl+End") << mid << int(Qt::Key_End) << true << Cells{{16, 16}};
        QTest::newRow("Ctrl+PageUp") << mid << int(Qt::Key_PageUp) << true << Cells{{5, 1}};
        QTest::newRow("Ctrl+PageDown") << mid << int(Qt::Key_PageDown) << true << Cells{{5, 16}};
        QTest::newRow("Ctrl+Left") << mid << int(Qt::Key_Left) << true << Cells{{1, 5}};
        QTest::newRow("Ctrl+Right") << mid << int(Qt::Key_Right) << true << Cells{{16, 5}};
        QTest::newRow("Ctrl+Up moves nothing") << mid << int(Qt::Key_Up) << true << Cells{};
        QTest::newRow("Up on row 0X") << QPoint(3, 1) << int(Qt::Key_Up) << false << Cells{};
        QTest::newRow("Left on column X0") << QPoint(1, 3) << int(Qt::Key_Left) << false << Cells{};
        QTest::newRow("Down on row FX") << QPoint(3, 16) << int(Qt::Key_Down) << false << Cells{};
        QTest::newRow("End on column XF") << QPoint(16, 3) << int(Qt::Key_End) << false << Cells{};
        QTest::newRow("a letter") << mid << int(Qt::Key_A) << false << Cells{};
    }

    void keys()
    {
        QFETCH(QPoint, start);
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(Cells, expected);

        startAt(start);
        const QString corner = grid->cellText(0, 0);
        QTest::keyClick(grid, Qt::Key(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(selections(), expected);
        const QPoint now = expected.isEmpty() ? start : expected.last();
        QCOMPARE(grid->currentCell().col, now.x());
        QCOMPARE(grid->currentCell().row, now.y());
        QCOMPARE(grid->cellText(0, 0), expected.isEmpty() ? corner : hex2((now.y() - 1) * 16 + now.x() - 1));
    }

    void wheel_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QList<int>>("deltas");   // angle deltas, positive away from the user
        QTest::addColumn<QString>("focus");       // the control that has the focus
        QTest::addColumn<QString>("under");       // the control under the pointer
        QTest::addColumn<Cells>("expected");

        const QString g = QStringLiteral("StringGrid1"), e = QStringLiteral("Edit1");
        QTest::newRow("towards the user from 3X X5") << QPoint(6, 4) << QList<int>{-120} << g << g << Cells{{6, 5}};
        QTest::newRow("away from the user") << QPoint(6, 4) << QList<int>{120} << g << g << Cells{{6, 3}};
        QTest::newRow("towards on row FX") << QPoint(6, 16) << QList<int>{-120} << g << g << Cells{};
        QTest::newRow("away on row 0X") << QPoint(6, 1) << QList<int>{120} << g << g << Cells{};
        QTest::newRow("two notches in one event") << QPoint(6, 4) << QList<int>{-240} << g << g << Cells{{6, 5}, {6, 6}};
        QTest::newRow("fine wheel, short of a notch") << QPoint(6, 4) << QList<int>{-40, -40} << g << g << Cells{};
        QTest::newRow("fine wheel, whole notch") << QPoint(6, 4) << QList<int>{-40, -40, -40} << g << g << Cells{{6, 5}};
        QTest::newRow("fine wheel, notch and a half") << QPoint(6, 4) << QList<int>{-60, -60, -60} << g << g << Cells{{6, 5}};
        QTest::newRow("pointer over an edit, grid focused") << QPoint(6, 4) << QList<int>{-120} << g << e << Cells{{6, 5}};
        QTest::newRow("grid not focused") << QPoint(6, 4) << QList<int>{-120} << e << g << Cells{};
    }

    void wheel()
    {
        QFETCH(QPoint, start);
        QFETCH(QList<int>, deltas);
        QFETCH(QString, focus);
        QFETCH(QString, under);
        QFETCH(Cells, expected);

        startAt(start);
        form->findChild<QWidget *>(focus)->setFocus();
        for (int delta : deltas)
            wheel(form->findChild<QWidget *>(under), delta);
        QCOMPARE(selections(), expected);
        const QPoint now = expected.isEmpty() ? start : expected.last();
        QCOMPARE(grid->cellText(0, 0), hex2((now.y() - 1) * 16 + now.x() - 1));   // 45 for row 4X, column X5
    }

    // Pixels of the grid as it paints itself: cell is (column, row), (dx, dy) inside it.
    QColor pixel(const QImage &image, QPoint cell, int dx, int dy) const
    {
        return image.pixelColor(cell.x() * 20 + dx, cell.y() * 20 + dy);
    }

    void paintedLook()
    {
        refresh("0", "3", "0");
        grid->setFocus();
        const QColor white(Qt::white), black(Qt::black), silver(0xC0, 0xC0, 0xC0);
        QImage image = grid->grab().toImage();

        // A label cell: its colour, the raised edge, the black lines among labels.
        QCOMPARE(pixel(image, {0, 5}, 17, 17), grid->FixedColor);
        QCOMPARE(pixel(image, {0, 5}, 0, 10), white);
        QCOMPARE(pixel(image, {0, 5}, 18, 10), QColor(0xA0, 0xA0, 0xA0));
        QCOMPARE(pixel(image, {0, 5}, 19, 10), black);
        // A data cell: window colour, silver lines.
        QCOMPARE(pixel(image, {5, 5}, 17, 17), white);
        QCOMPARE(pixel(image, {5, 5}, 19, 10), silver);
        QCOMPARE(pixel(image, {5, 5}, 10, 19), silver);

        // The text starts 2 pixels in from the cell's top-left.
        QRect ink;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 19; ++x)
                if (pixel(image, {3, 2}, x, y).lightness() < 128)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.left() >= 2 && ink.top() >= 2 && ink.left() <= 4 && ink.top() <= 6,
                 qPrintable(QStringLiteral("ink at %1, %2").arg(ink.left()).arg(ink.top())));

        // The current cell: a dotted focus frame while the grid is the active control...
        QCOMPARE(pixel(image, {1, 1}, 0, 0), black);
        QCOMPARE(pixel(image, {1, 1}, 1, 0), white);
        QCOMPARE(pixel(image, {1, 1}, 17, 17), white);

        // ...highlighted while another control of the window is...
        form->Edit1->setFocus();
        image = grid->grab().toImage();
        QCOMPARE(pixel(image, {1, 1}, 17, 17), grid->palette().color(QPalette::Highlight));
        QCOMPARE(pixel(image, {1, 1}, 0, 0), grid->palette().color(QPalette::Highlight));

        // ...and framed again while another window is active and the grid keeps the window's focus.
        grid->setFocus();
        QWidget other;
        other.setGeometry(10, 10, 100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!form->isActiveWindow());
        image = grid->grab().toImage();
        QCOMPARE(pixel(image, {1, 1}, 0, 0), black);
        QCOMPARE(pixel(image, {1, 1}, 17, 17), white);
    }

    void highlightFollowsAFocusMovedWhileInactive()
    {
        // A click into a field of an inactive window moves the window's focus
        // first and activates it afterwards: the grid sees no focus event.
        QWidget other;
        other.setGeometry(10, 10, 100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form->Edit1->setFocus();
        QVERIFY(!grid->hasFocus());

        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QCoreApplication::processEvents();
        grid->installEventFilter(&counter);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(counter.paints > 0);
        grid->removeEventFilter(&counter);
    }

    void badInput_data()
    {
        QTest::addColumn<int>("field");   // 1 BUS, 2 DEV, 3 FUNC
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("scrolls");   // the message is taller than half the screen

        QTest::newRow("BUS letters") << 1 << "abc" << false;
        QTest::newRow("BUS empty") << 1 << "" << false;
        QTest::newRow("BUS percent") << 1 << "100%" << false;
        QTest::newRow("BUS markup") << 1 << "<b>1</b>" << false;
        QTest::newRow("DEV trailing space") << 2 << "5 " << false;
        QTest::newRow("DEV format directives") << 2 << "%s%d%n%%" << false;
        QTest::newRow("FUNC hex without prefix") << 3 << "1F" << false;
        QTest::newRow("FUNC several hundred characters") << 3 << QString(300, QLatin1Char('7')) + QStringLiteral("x") << false;
        QTest::newRow("BUS 100,000 characters") << 1 << QString(100000, QLatin1Char('7')) << true;
        QTest::newRow("FUNC Chinese") << 3 << QStringLiteral("五") << false;
    }

    void badInput()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, scrolls);

        refresh("0", "3", "0");
        startAt({6, 4});
        const QStringList data = dataCells();
        QLineEdit *edits[] = {form->Edit1, form->Edit2, form->Edit3};
        const QString valid[] = {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2")};
        for (int i = 0; i < 3; ++i)
            edits[i]->setText(i + 1 == field ? text : valid[i]);
        bridge->clearTraffic();

        BoxReader box;
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value."));
        QVERIFY2(box.fits, "the message runs past the box");
        QCOMPARE(box.scrolls, scrolls);
        QVERIFY(box.plain);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.title, QStringLiteral("test_form1"));
        QCOMPARE(box.modality, Qt::ApplicationModal);
        QVERIFY(!box.owned);
        QVERIFY2(!box.okIcon, "OK carries an icon");
        // Ctrl+C copies the box as the platform's message boxes do.
        const QString line = QStringLiteral("---------------------------\n");
        QCOMPARE(box.copiedBox, line + QStringLiteral("test_form1\n") + line + box.text + QStringLiteral("\n") + line +
                                    QStringLiteral("OK   \n") + line);
        // Copying what is selected gives the message's own characters.
        QVERIFY2(!box.copiedSelection.isEmpty() && box.text.startsWith(box.copiedSelection),
                 qPrintable(box.copiedSelection.left(40)));
        QCOMPARE(box.copiedSelection == box.text, !scrolls);

        QCOMPARE(dataCells(), data);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("35"));
        QCOMPARE(reads(*bridge), 0);
        // The fields before the bad one are converted, those after it are not.
        QCOMPARE(int(form->Table().Bus), field > 1 ? 1 : 0);
        QCOMPARE(int(form->Table().Dev), field > 2 ? 5 : 3);
        QCOMPARE(int(form->Table().Func), 0);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Button1));
    }

    void refusedAccessShowsWhy()
    {
        auto *app = qobject_cast<ViewerApplication *>(QCoreApplication::instance());
        BoxReader box;
        QVERIFY(!app->Initialize("/nonexistent/pci/devices"));
        QVERIFY(box.seen);
        QString reason;
        try {
            portio::KernelBackend kernel("/nonexistent/pci/devices");
        } catch (const portio::AccessRefused &refused) {
            reason = QString::fromLocal8Bit(refused.what());
        }
        QVERIFY(reason.startsWith(QStringLiteral("cannot open /nonexistent/pci/devices")));
        QCOMPARE(box.text, reason);   // the reason as it stands, no full stop added
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("test_form1"));
    }

    void runShowsTheMainWindowAndClosingItEndsTheLoop()
    {
        form->hide();   // the loop ends with the last visible window
        auto *app = qobject_cast<ViewerApplication *>(QCoreApplication::instance());
        Form1 = nullptr;
        app->CreateForm(Form1);
        QVERIFY(Form1 && Form1 != form.get());
        bool shownByRun = false;
        QTimer::singleShot(0, Form1, [&] {
            shownByRun = Form1->isVisible();
            Form1->close();
        });
        QTimer guard;   // ends a loop that closing did not end
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, app, [app] { app->exit(99); });
        guard.start(10000);
        QCOMPARE(app->Run(), 0);
        QVERIFY(shownByRun);
        QCOMPARE(bridge->traffic().size(), size_t(0));
    }

    void tabOrder()
    {
        QWidget *order[] = {form->Edit1, form->Edit2, form->Edit3, form->Button1, grid};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Button1));
        QVERIFY(spy->isEmpty());
    }

    void enterAndSpace_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("presses");

        QTest::newRow("Return in BUS") << "Edit1" << int(Qt::Key_Return) << false;
        QTest::newRow("Enter in DEV") << "Edit2" << int(Qt::Key_Enter) << false;
        QTest::newRow("Return in FUNC") << "Edit3" << int(Qt::Key_Return) << false;
        QTest::newRow("Return on the grid") << "StringGrid1" << int(Qt::Key_Return) << false;
        QTest::newRow("Space on the grid") << "StringGrid1" << int(Qt::Key_Space) << false;
        QTest::newRow("Return on FRESH") << "Button1" << int(Qt::Key_Return) << true;
        QTest::newRow("Enter on FRESH") << "Button1" << int(Qt::Key_Enter) << true;
        QTest::newRow("Space on FRESH") << "Button1" << int(Qt::Key_Space) << true;
    }

    void enterAndSpace()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, presses);

        auto *target = form->findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(reads(*bridge), presses ? 256 : 0);
        QCOMPARE(grid->cellText(1, 1).isEmpty(), !presses);
    }

    // Opening a drop-down and leaving it reads nothing and changes nothing.
    void menuCaptionsOpenTheirDropDowns()
    {
        QCOMPARE(form->MainMenu1->actions(), (QList<QAction *>{form->N1, form->N2}));
        QCOMPARE(form->N1->text(), QStringLiteral("文件"));
        QCOMPARE(form->N2->text(), QStringLiteral("帮助"));
        refresh("0", "3", "0");
        startAt({6, 4});
        const QStringList data = dataCells();
        bridge->clearTraffic();
        for (QAction *item : {form->N1, form->N2}) {
            QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(item).center());
            QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(item->menu()));
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);   // and the bar's keyboard mode
        }
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(dataCells(), data);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("35"));
        QCOMPARE(reads(*bridge), 0);
        QVERIFY(spy->isEmpty());
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    // Most of an item's caption box in the highlight colour.
    bool highlighted(QAction *item) const
    {
        const QImage image = form->MainMenu1->grab().toImage();
        const QRect box = form->MainMenu1->actionGeometry(item);
        const QColor highlight = form->MainMenu1->palette().color(QPalette::Highlight);
        int lit = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                lit += image.pixelColor(x, y) == highlight;
        return lit * 2 > box.width() * box.height();
    }

    void altTapShowsTheMenuBarsKeyboardMode()
    {
        QVERIFY(!highlighted(form->N1) && !highlighted(form->N2));
        QTest::keyClick(grid, Qt::Key_Alt);
        QCOMPARE(form->MainMenu1->activeAction(), form->N1);
        QVERIFY(highlighted(form->N1) && !highlighted(form->N2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(!highlighted(form->N1) && highlighted(form->N2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!highlighted(form->N1) && !highlighted(form->N2));
        QCOMPARE(QApplication::focusWidget(), grid);
        QVERIFY(spy->isEmpty());
    }

    void components_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<QString>("caption");

        QTest::newRow("GroupBox2") << "GroupBox2" << "ClientArea" << QRect(8, 56, 369, 369) << 11 << "GroupBox2";
        QTest::newRow("StringGrid1") << "StringGrid1" << "GroupBox2" << QRect(10, 15, 340, 339) << 11 << "";
        QTest::newRow("GroupBox1") << "GroupBox1" << "ClientArea" << QRect(8, 0, 369, 57) << 11 << "GroupBox1";
        QTest::newRow("Label1") << "Label1" << "GroupBox1" << QRect(9, 18, 34, 20) << 16 << "BUS";
        QTest::newRow("Label2") << "Label2" << "GroupBox1" << QRect(80, 17, 34, 20) << 16 << "DEV";
        QTest::newRow("Label3") << "Label3" << "GroupBox1" << QRect(154, 17, 44, 20) << 16 << "FUNC";
        QTest::newRow("Edit1") << "Edit1" << "GroupBox1" << QRect(48, 16, 30, 28) << 16 << "0";
        QTest::newRow("Edit2") << "Edit2" << "GroupBox1" << QRect(118, 16, 30, 28) << 16 << "0";
        QTest::newRow("Edit3") << "Edit3" << "GroupBox1" << QRect(202, 15, 31, 28) << 16 << "0";
        QTest::newRow("Button1") << "Button1" << "GroupBox1" << QRect(256, 16, 105, 25) << 11 << "FRESH";
    }

    void components()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(int, fontPixels);
        QFETCH(QString, caption);

        auto *w = form->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QCOMPARE(w->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(w->font().pixelSize(), fontPixels);
        const char *property = qobject_cast<QGroupBox *>(w) ? "title" : "text";
        if (!caption.isEmpty())
            QCOMPARE(w->property(property).toString(), caption);
    }

    void windowGeometry()
    {
        QCOMPARE(form->frameGeometry(), QRect(376, 27, 564, 487));
        QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form->minimumSize(), QSize(1, 1));
        QCOMPARE(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(form->ClientArea->mapTo(form.get(), QPoint(0, 0)), QPoint(0, form->MainMenu1->height()));
        QCOMPARE(form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    }

    void scrollBars_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");

        QTest::newRow("the layout exactly") << QSize(377, 425) << false << false;
        QTest::newRow("larger") << QSize(900, 700) << false << false;
        QTest::newRow("one pixel narrow") << QSize(376, 600) << true << false;
        QTest::newRow("one pixel low") << QSize(600, 424) << false << true;
        QTest::newRow("both") << QSize(200, 200) << true << true;
    }

    void scrollBars()
    {
        QFETCH(QSize, client);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);

        form->resize(client.width(), client.height() + form->MainMenu1->height());
        QTRY_COMPARE(form->ClientScroller->size(), client);
        QScrollBar *h = form->ClientScroller->horizontalScrollBar();
        QScrollBar *v = form->ClientScroller->verticalScrollBar();
        // The scroll area shows or hides its bars on a queued call.
        QTRY_VERIFY(h->isVisible() || v->isVisible() || (!horizontal && !vertical));
        QCoreApplication::processEvents();
        QCOMPARE(h->isVisible(), horizontal);
        QCOMPARE(v->isVisible(), vertical);

        // Nothing moves or resizes, and the far corner can be scrolled into view.
        QCOMPARE(form->ClientArea->size(), QSize(377, 425));
        QCOMPARE(form->StringGrid1->geometry(), QRect(10, 15, 340, 339));
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        const QRect viewport = form->ClientScroller->viewport()->rect();
        const QPoint farCorner = form->ClientArea->mapTo(form->ClientScroller->viewport(), QPoint(376, 424));
        QVERIFY(viewport.contains(farCorner));
    }
};

int main(int argc, char **argv) { return windowtest::exec<TestForm1>(argc, argv, bridge); }

#include "test_form1.moc"
