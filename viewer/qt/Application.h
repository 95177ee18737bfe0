// The application object on Qt: start-up, the main window's life and the default error display.
#pragma once

#include "helperclient.h"
#include "kernel.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ViewerApplication : public QApplication {
    Q_OBJECT
public:
    // Qt is handed the program's name from argv, nothing else (a start as
    // root has been through LeaveRoot before). When no display can be opened
    // the program says which and ends with status 1.
    ViewerApplication(int &argc, char **argv);
    ~ViewerApplication() override;

    // Made from the program file's name; stands on error boxes and on what
    // the desktop shows for the program (its window class).
    const QString &Title() const { return title_; }

    // Binds the port layer to the kernel's view of configuration space, with
    // `helper` to reach pciview-helper where this user's reads are cut short.
    // When the kernel refuses, shows why and returns false: the program must end.
    bool Initialize(const std::string &devices = portio::KernelBackend::DefaultDevices,
                    const portio::KernelBackend::HelperStart &helper = launch::startHelper);

    // Creates a form owned by the application; the first one is the main window.
    template <class Form>
    void CreateForm(Form *&reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.emplace_back(std::move(form), [&reference] { reference = nullptr; });
    }

    // Shows the main window and runs the event loop until it is closed.
    int Run();

    // Runs an event handler. An error leaving it must not unwind through Qt's
    // frames (Qt is not exception-safe), so it stops here and is shown.
    template <class Handler>
    static void Call(Handler &&handler)
    {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    // The default error display: the error's message, with a full stop where
    // it ends in a letter or the like, shown by ShowException.
    static void HandleException(std::exception_ptr error);
    // A stop box with OK only, captioned with the title, modal for the whole
    // application and owned by none of its windows; afterwards the focus is
    // back where it was.
    static void ShowException(const QString &text);

private:
    QString title_;
    std::unique_ptr<portio::KernelBackend> kernel_;
    // Forms and the globals that name them, cleared when the forms go.
    std::vector<std::pair<std::unique_ptr<QWidget>, std::function<void()>>> forms_;
};
