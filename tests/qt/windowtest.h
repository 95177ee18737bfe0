// Shared by the window tests: the application over the simulated host bridge, the next error box or dialog.
#pragma once

#include "Application.h"
#include "fixture.h"
#include "portio.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <utility>

namespace windowtest {

// Hands the next message box to `read` as soon as it is up and closes it with
// OK, so that the call that opened it returns.
class NextBox : public QObject {
public:
    explicit NextBox(std::function<void(QMessageBox *)> read = {}) : read_(std::move(read))
    {
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll_.stop();
            seen = true;
            text = box->text();
            if (read_)
                read_(box);
            box->button(QMessageBox::Ok)->click();
        });
        poll_.start();
    }

    bool seen = false;
    QString text;

private:
    std::function<void(QMessageBox *)> read_;
    QTimer poll_;
};

// While it lives, answers a save's boxes as a user would: Yes to the question
// whether to replace a file; any other box is read and closed with OK.
class SaveBoxes : public QObject {
public:
    SaveBoxes()
    {
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible())
                return;
            if (QAbstractButton *yes = shown->button(QMessageBox::Yes)) {
                yes->click();
                return;
            }
            seen = true;
            text = shown->text();
            shown->button(QMessageBox::Ok)->click();
        });
        poll_.start();
    }

    bool seen = false;
    QString text;

private:
    QTimer poll_;
};

// Hands the next modal window named `name` to `answer`, which must close it.
class NextModal : public QObject {
public:
    NextModal(const QString &name, std::function<void(QWidget *)> answer) : answer_(std::move(answer))
    {
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this, name] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != name || !modal->isVisible())
                return;
            poll_.stop();
            seen = true;
            answer_(modal);
        });
        poll_.start();
    }
    bool seen = false;

private:
    std::function<void(QWidget *)> answer_;
    QTimer poll_;
};

// How many configuration bytes the window has read through the bridge so far.
inline int reads(const portio::SimulatedBridge &bridge)
{
    int n = 0;
    for (const auto &access : bridge.traffic())
        n += access.kind == portio::PortAccess::Read8;
    return n;
}

// Starts this test program again as a copy named `file` in `dir`, with
// `variable` set, so that the copy's main does the copy's part: the name a
// program file has is what the application's title is made of.
inline void startCopy(QProcess &process, const QTemporaryDir &dir, const QString &file, const char *variable)
{
    const QString copy = dir.filePath(file);
    QFile::copy(QCoreApplication::applicationFilePath(), copy);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(copy, {});
}

// Runs a QTest object with the port layer bound to this machine's simulated
// host bridge, which `bridge` names meanwhile.
template <class Test>
int exec(int argc, char **argv, portio::SimulatedBridge *&bridge)
{
    ViewerApplication app(argc, argv);
    portio::SimulatedBridge simulated(fixture::images("qemu-virtio.lspci"));
    fixture::BoundPorts bound(simulated);
    bridge = &simulated;
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace windowtest
