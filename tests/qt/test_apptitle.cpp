// The application title as the program file's name makes it: copies of this
// test under other names open an error box and report the caption it shows.
#include "Application.h"
#include "windowtest.h"

#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

constexpr const char *CopyVariable = "PCIVIEW_TITLE_COPY";

// In a copy: the caption of the error box, on stdout as UTF-8.
int reportCaption(int argc, char **argv)
{
    ViewerApplication app(argc, argv);
    QString caption;
    windowtest::NextBox box([&caption](QMessageBox *shown) {
        // A window of no title is captioned with the display name by Qt's
        // platform windows.
        caption = shown->windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : shown->windowTitle();
    });
    ViewerApplication::ShowException(QStringLiteral("x"));
    std::fputs(caption.toUtf8().constData(), stdout);
    return 0;
}

}  // namespace

class TestAppTitle : public QObject {
    Q_OBJECT

private slots:
    void captionOfTheErrorBox_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << QStringLiteral("TOOL.EXE") << QStringLiteral("Tool");
        QTest::newRow("two dots") << QStringLiteral("My.Tool.exe") << QStringLiteral("My");
        QTest::newRow("umlauts") << QStringLiteral("\u00DC\u00D6\u00C4X") << QStringLiteral("\u00DC\u00F6\u00E4x");
        QTest::newRow("greek") << QStringLiteral("\u0394\u0399\u0391") << QStringLiteral("\u0394\u03B9\u03B1");
        QTest::newRow("dot first") << QStringLiteral(".hidden") << QString();
    }

    void captionOfTheErrorBox()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess process;
        windowtest::startCopy(process, dir, file, CopyVariable);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), title);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(CopyVariable))
        return reportCaption(argc, argv);
    QCoreApplication app(argc, argv);
    TestAppTitle test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_apptitle.moc"
