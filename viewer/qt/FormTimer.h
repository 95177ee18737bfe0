// A timer component as a form stores it: Enabled and Interval, and a handler.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Only a timer with a handler ever arms a system timer; enabling one without
// a handler costs nothing and does nothing.
class FormTimer : public QObject {
public:
    explicit FormTimer(QObject *owner) : QObject(owner) {}

    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; update(); }
    int Interval() const { return interval_; }
    void setInterval(int ms) { interval_ = ms; update(); }
    void setOnTimer(std::function<void()> handler) { onTimer_ = std::move(handler); update(); }

    bool Armed() const { return timer_ && timer_->isActive(); }

private:
    void update()
    {
        bool arm = enabled_ && interval_ > 0 && onTimer_;
        if (!arm) {
            if (timer_)
                timer_->stop();
            return;
        }
        if (!timer_) {
            timer_ = new QTimer(this);
            connect(timer_, &QTimer::timeout, this, [this] { if (onTimer_) onTimer_(); });
        }
        timer_->start(interval_);
    }

    bool enabled_ = false;
    int interval_ = 1000;
    std::function<void()> onTimer_;
    QTimer *timer_ = nullptr;
};
