// The window's costs: start to first painted window, one FRESH from click to
// repaint, and peak memory, each beside a floor that shows what is ours.
//
//   bench_window startup [RUNS]        whole processes, exec to first paint,
//                                      pciview's steps against an empty Qt window
//   bench_window fresh BUS DEV FUNC [RUNS]
//                                      a click on FRESH until the grid has
//                                      repainted, against the refresh alone
//   bench_window commands BUS DEV FUNC [RUNS]
//                                      one auto-refresh tick against a FRESH,
//                                      each to the repainted grid; the About
//                                      box and the (scanned) device list to
//                                      their first paint, against a repaint
//   bench_window details BUS DEV FUNC [RUNS]
//                                      the register view (Ctrl+R) to its first
//                                      paint, against the device list's
//
// Reads real sysfs through the Linux backend: run it as root. It shows real
// windows: run it with a DISPLAY (bench/window.sh starts Xvfb when there is none).
#include "Application.h"
#include "DeviceList.h"
#include "RegisterView.h"
#include "Unit1.h"
#include "busscan.h"
#include "registertable.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double nowMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Calls `done` once `widget` has been painted and the frame handed to the
// window system (the zero timer runs after the backing store's flush).
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *widget, std::function<void()> done) : done_(std::move(done)) { widget->installEventFilter(this); }
    bool armed = true;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && armed) {
            armed = false;
            QTimer::singleShot(0, this, [this] { done_(); });
        }
        return false;
    }

private:
    std::function<void()> done_;
};

// One child process: the four steps of pciview's entry module, or an empty Qt
// window, up to the first paint; prints the time since `startMs` and exits.
int child(bool empty, double startMs, int argc, char **argv)
{
    ViewerApplication app(argc, argv);
    QWidget *shown = nullptr;
    std::unique_ptr<QWidget> plain;
    if (empty) {
        plain = std::make_unique<QWidget>();
        plain->resize(564, 487);
        shown = plain.get();
        plain->show();
    } else {
        if (!app.Initialize())
            return 1;
        app.CreateForm(Form1);
        shown = Form1->StringGrid1;
        Form1->show();
    }
    PaintWatch watch(shown, [&] {
        std::printf("%.3f\n", nowMs() - startMs);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

struct Run {
    double ms;
    long maxRssKb;
};

Run spawn(const char *self, bool empty)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(2);
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const std::string startText = std::to_string(start);
        execl(self, self, empty ? "child-empty" : "child-pciview", startText.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    char buf[64] = {};
    ssize_t got = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_window: the %s child failed (status %d)\n", empty ? "empty" : "pciview", status);
        std::exit(1);
    }
    return {std::atof(buf), usage.ru_maxrss};
}

int startup(const char *self, int runs)
{
    std::vector<double> ours, floor;
    std::vector<double> oursRss, floorRss;
    spawn(self, false);   // warm the page cache and the font cache
    spawn(self, true);
    for (int i = 0; i < runs; ++i) {
        Run a = spawn(self, false), b = spawn(self, true);
        ours.push_back(a.ms);
        floor.push_back(b.ms);
        oursRss.push_back(double(a.maxRssKb));
        floorRss.push_back(double(b.maxRssKb));
    }
    const double t = median(ours), f = median(floor), m = median(oursRss), mf = median(floorRss);
    std::printf("start to first painted window: pciview %.1f ms, empty Qt window %.1f ms, ratio %.2f\n", t, f, t / f);
    std::printf("peak memory (max RSS): pciview %.1f MiB, empty Qt window %.1f MiB, ratio %.2f\n", m / 1024, mf / 1024,
                m / mf);
    return 0;
}

// Form1 shown with BUS, DEV and FUNC filled in, its first paint awaited;
// after arm(), settle() waits for the grid's next paint.
struct ShownForm {
    ShownForm(ViewerApplication &application, const char *bus, const char *dev, const char *func)
        : app(application)
    {
        app.CreateForm(Form1);
        Form1->Edit1->setText(QString::fromLocal8Bit(bus));
        Form1->Edit2->setText(QString::fromLocal8Bit(dev));
        Form1->Edit3->setText(QString::fromLocal8Bit(func));
        Form1->show();
        watch = std::make_unique<PaintWatch>(Form1->StringGrid1, [this] { painted = true; });
        settle();
    }
    void arm()
    {
        painted = false;
        watch->armed = true;
    }
    void settle()
    {
        while (!painted)
            app.processEvents(QEventLoop::WaitForMoreEvents);
    }

    ViewerApplication &app;
    bool painted = false;
    std::unique_ptr<PaintWatch> watch;
};

int fresh(int argc, char **argv, const char *bus, const char *dev, const char *func, int runs)
{
    ViewerApplication app(argc, argv);
    if (!app.Initialize())
        return 1;
    ShownForm shown(app, bus, dev, func);

    QPushButton *button = Form1->Button1;
    const QPointF centre = QRectF(button->rect()).center();
    std::vector<double> clicks, refreshes, paints;
    for (int i = 0; i < runs + 1; ++i) {
        shown.arm();
        const double t0 = nowMs();
        QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
        shown.settle();
        const double t1 = nowMs();

        // The floor: the same refresh without a window.
        viewer::RegisterTable table;
        const double t2 = nowMs();
        table.refresh(std::string_view(bus), std::string_view(dev), std::string_view(func));
        const double t3 = nowMs();

        // The grid's repaint alone.
        const double t4 = nowMs();
        Form1->StringGrid1->repaint();
        const double t5 = nowMs();
        if (i > 0) {   // the first one warms caches
            clicks.push_back(t1 - t0);
            refreshes.push_back(t3 - t2);
            paints.push_back(t5 - t4);
        }
    }
    const double c = median(clicks), r = median(refreshes), p = median(paints);
    std::printf("FRESH %s %s %s, click to repainted grid: %.2f ms; the refresh alone %.2f ms (ratio %.2f); "
                "the grid's paint alone %.2f ms\n",
                bus, dev, func, c, r, c / r, p);
    return 0;
}

// Milliseconds from `open` until a window named `name` has painted and the
// frame gone to the window system; the window is then closed.
double toFirstPaint(QApplication &app, const std::function<void()> &open, const char *name)
{
    struct Watch : QObject {
        const char *name;
        double paintedMs = 0;
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (e->type() == QEvent::Paint && !paintedMs && widget && widget->window()->objectName() == QLatin1String(name)) {
                QWidget *window = widget->window();
                QTimer::singleShot(0, window, [this, window] {
                    paintedMs = nowMs();
                    window->close();
                });
            }
            return false;
        }
    } watch;
    watch.name = name;
    app.installEventFilter(&watch);
    const double t0 = nowMs();
    open();   // returns once the window is closed (a modal one), or at once
    while (!watch.paintedMs)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    app.removeEventFilter(&watch);
    return watch.paintedMs - t0;
}

int commands(int argc, char **argv, const char *bus, const char *dev, const char *func, int runs)
{
    ViewerApplication app(argc, argv);
    if (!app.Initialize())
        return 1;
    ShownForm shown(app, bus, dev, func);
    Form1->AutoRefreshItem->trigger();   // the tick's handler, as the menu binds it
    const std::vector<viewer::PciFunction> functions = viewer::scanBus();
    Form1->Ids();   // the database read once, as the first command reads it

    std::vector<double> ticks, freshes, abouts, lists, repaints;
    auto timed = [&](const std::function<void()> &read) {
        shown.arm();
        const double t0 = nowMs();
        read();
        shown.settle();
        return nowMs() - t0;
    };
    auto fresh = [] { Form1->Button1->click(); };
    auto tick = [] { Form1->Timer1Timer(Form1->Timer1); };
    for (int i = 0; i < runs + 1; ++i) {
        // In turn first and second, so that neither always follows the other.
        const double a = timed(i % 2 ? fresh : tick), b = timed(i % 2 ? tick : fresh);
        if (i > 0) {   // the first one warms caches
            freshes.push_back(i % 2 ? a : b);
            ticks.push_back(i % 2 ? b : a);
        }
    }
    for (int i = 0; i < runs + 1; ++i) {
        const double about = toFirstPaint(app, [] { Form1->AboutItem->trigger(); }, "AboutBox");
        const double list = toFirstPaint(app, [&] {
            DeviceList dialog(functions, Form1->Ids(), Form1);
            dialog.exec();
        }, "DeviceList");
        const double t0 = nowMs();
        Form1->StringGrid1->repaint();
        const double repaint = nowMs() - t0;
        if (i > 0) {
            abouts.push_back(about);
            lists.push_back(list);
            repaints.push_back(repaint);
        }
    }
    const double t = median(ticks), f = median(freshes), a = median(abouts), l = median(lists), r = median(repaints);
    std::printf("auto-refresh tick %s %s %s to repainted grid: %.2f ms; a FRESH's %.2f ms (ratio %.2f)\n", bus, dev,
                func, t, f, t / f);
    std::printf("About box to its first paint %.2f ms, device list (%zu functions, scanned) %.2f ms; "
                "the grid's repaint %.2f ms (ratios %.1f, %.1f)\n",
                a, functions.size(), l, r, a / r, l / r);
    return 0;
}

// Each opening makes the view anew, as each device list is made anew.
int details(int argc, char **argv, const char *bus, const char *dev, const char *func, int runs)
{
    ViewerApplication app(argc, argv);
    if (!app.Initialize())
        return 1;
    ShownForm shown(app, bus, dev, func);
    shown.arm();
    Form1->Button1->click();
    shown.settle();
    const std::vector<viewer::PciFunction> functions = viewer::scanBus();
    Form1->Ids();

    std::vector<double> views, lists;
    for (int i = 0; i < runs + 1; ++i) {
        const double view = toFirstPaint(app, [] { Form1->RegisterViewItem->trigger(); }, "RegisterView");
        delete Form1->RegisterView1;
        Form1->RegisterView1 = nullptr;
        const double list = toFirstPaint(app, [&] {
            DeviceList dialog(functions, Form1->Ids(), Form1);
            dialog.exec();
        }, "DeviceList");
        if (i > 0) {
            views.push_back(view);
            lists.push_back(list);
        }
    }
    const double v = median(views), l = median(lists);
    std::printf("register view %s %s %s to its first paint %.2f ms; device list (%zu functions, scanned) %.2f ms "
                "(ratio %.2f)\n",
                bus, dev, func, v, functions.size(), l, v / l);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // The application hands Qt the program's name alone, never these arguments.
    if ((mode == "child-pciview" || mode == "child-empty") && argc > 2)
        return child(mode == "child-empty", std::atof(argv[2]), argc, argv);
    if (mode == "startup")
        return startup(argv[0], argc > 2 ? std::atoi(argv[2]) : 20);
    if (mode == "fresh" && argc > 4)
        return fresh(argc, argv, argv[2], argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 50);
    if (mode == "commands" && argc > 4)
        return commands(argc, argv, argv[2], argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 50);
    if (mode == "details" && argc > 4)
        return details(argc, argv, argv[2], argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 30);
    std::fprintf(stderr, "usage: bench_window startup [RUNS] | fresh|commands|details BUS DEV FUNC [RUNS]\n");
    return 2;
}
