// Shared by the window tests: the application over the simulated host bridge, and the next error box.
#pragma once

#include "Application.h"
#include "fixture.h"
#include "portio.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
