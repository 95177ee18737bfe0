// Texts pasted from a desktop's clipboard into the real window's fields: very
// long ones, bytes that are no valid UTF-8, control and bidirectional
// characters, format directives. The field keeps what was pasted, FRESH shows
// the exact message for it, and the table, the corner and the ports stay as
// they were.
#include "Application.h"
#include "Unit1.h"
#include "fixture.h"
#include "portio.h"
#include "windowtest.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

portio::SimulatedBridge *bridge = nullptr;

}  // namespace

class TestPastedTexts : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    QStringList cells() const
    {
        QStringList all;
        for (int row = 0; row <= 16; ++row)
            for (int col = 0; col <= 16; ++col)
                all << form->StringGrid1->cellText(col, row);
        return all;
    }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        Form1 = nullptr;
        form.reset();
    }

    void pasted_data()
    {
        QTest::addColumn<int>("field");          // 1 BUS, 2 DEV, 3 FUNC
        QTest::addColumn<QByteArray>("utf8");    // the clipboard's text/plain bytes, as another program left them

        QTest::newRow("100,000 digits") << 1 << QByteArray(100000, '7');
        QTest::newRow("100,000 blanks, then a space") << 2 << QByteArray(99999, ' ') + "5 ";
        QTest::newRow("invalid UTF-8: stray, overlong, cut short") << 1 << QByteArray("\xFF" "5\xC0\xB5\xE6\x96");
        QTest::newRow("encoded surrogate, past U+10FFFF") << 3 << QByteArray("\xED\xA0\x80\xF4\x90\x80\x80");
        QTest::newRow("Windows-1252 quotes") << 2 << QByteArray("\x93" "5\x94");
        QTest::newRow("UTF-16 bytes with byte-order mark") << 1 << QByteArray("\xFF\xFE" "5\0", 4);
        // At the start, the clipboard's decoding drops it as a byte-order mark.
        QTest::newRow("byte-order mark after 5") << 1 << QByteArray("5\xEF\xBB\xBF");
        QTest::newRow("full-width five") << 3 << QByteArray("\xEF\xBC\x95");
        QTest::newRow("control characters") << 1 << QByteArray("\x1B[31m5\b\x7F");
        QTest::newRow("tab before 5") << 2 << QByteArray("\t5");
        QTest::newRow("right-to-left mark before 5") << 1 << QByteArray("\xE2\x80\x8F" "5");
        QTest::newRow("right-to-left override") << 2 << QByteArray("\xE2\x80\xAE" "51");
        QTest::newRow("format directives") << 3 << QByteArray("%s%n%x");
        QTest::newRow("markup") << 1 << QByteArray("<b>5</b>&amp;");
    }

    void pasted()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, utf8);

        QLineEdit *edits[] = {form->Edit1, form->Edit2, form->Edit3};
        for (QLineEdit *edit : edits)
            edit->setText(QStringLiteral("0"));
        form->Edit2->setText(QStringLiteral("3"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->StringGrid1, Qt::LeftButton, {}, QPoint(6 * 20 + 9, 4 * 20 + 9));
        const QStringList before = cells();
        QCOMPARE(before.at(0), QStringLiteral("35"));
        bridge->clearTraffic();

        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), utf8);
        QGuiApplication::clipboard()->setMimeData(mime);
        const QString pasted = QGuiApplication::clipboard()->text();
        QLineEdit *edit = edits[field - 1];
        edit->setFocus();
        edit->selectAll();
        edit->paste();
        // Whatever the desktop handed over reaches the conversion whole
        // (QLineEdit's own default would keep only 32767 characters).
        QCOMPARE(edit->text().size(), pasted.size());
        QCOMPARE(edit->text(), pasted);

        windowtest::NextBox box;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("'") + pasted + QStringLiteral("' is not a valid integer value."));
        QCOMPARE(cells(), before);
        QVERIFY(bridge->traffic().empty());
    }

    // A single-line field takes pasted text up to its first line break, as
    // the platform's edit control does; the rest of the field stays.
    void lineBreakEndsThePaste_data()
    {
        QTest::addColumn<QString>("field");      // before the paste
        QTest::addColumn<int>("from");           // the selection the paste replaces
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("keys");       // the paste: "Ctrl+V" or "Shift+Ins"

        QTest::newRow("5 LF over all") << "0" << 0 << 1 << "5\n" << "5" << "Ctrl+V";
        QTest::newRow("5 CR LF over all") << "0" << 0 << 1 << "5\r\n" << "5" << "Ctrl+V";
        QTest::newRow("5 CR over all") << "0" << 0 << 1 << "5\r" << "5" << "Shift+Ins";
        QTest::newRow("two lines into the middle") << "12" << 1 << 1 << "3\n4" << "132" << "Ctrl+V";
        QTest::newRow("a line break first") << "12" << 2 << 2 << "\n5" << "12" << "Ctrl+V";
        QTest::newRow("same digit before") << "55" << 0 << 0 << "5\n" << "555" << "Ctrl+V";
    }

    void lineBreakEndsThePaste()
    {
        QFETCH(QString, field);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        QFETCH(QString, keys);

        form->Edit1->setText(field);
        form->Edit1->setFocus();
        form->Edit1->setSelection(from, to - from);
        QGuiApplication::clipboard()->setText(clipboard);
        const QKeySequence paste(keys);
        QTest::keyClick(form->Edit1, Qt::Key(paste[0].key()), paste[0].keyboardModifiers());
        QCOMPARE(form->Edit1->text(), after);
        QCOMPARE(form->Edit1->cursorPosition(), int(after.size() - (field.size() - to)));

        // FRESH reads the number as typed, with no box.
        windowtest::NextBox box;
        form->Edit2->setText(QStringLiteral("3"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!box.seen);
    }
};

int main(int argc, char **argv) { return windowtest::exec<TestPastedTexts>(argc, argv, bridge); }

#include "test_pastedtexts.moc"
