#pragma once

// The event loop's side of the program: messages in, update, tasks out to the runtime, and one
// render per turn of the event loop however many messages arrived.

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "ui/element.h"
#include "ui/keyboard.h"
#include "ui/qt/renderer.h"
#include "ui/task.h"

namespace ui::qt {

// Translates a Qt key event into the toolkit-free one, with the key's physical position.
KeyEvent to_key_event(const QKeyEvent& e);

// The window: it receives the key events no widget consumed.
class Window : public QWidget {
public:
    Window() = default;
    std::function<void(const KeyEvent&)> on_key;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
};

// Blocking jobs get this; audio is plugged in by the program.
class QtJobContext : public JobContext {
public:
    explicit QtJobContext(AudioOutput* audio) : audio_(audio) {}
    AudioOutput* audio() override { return audio_; }

private:
    AudioOutput* audio_;
};

template <class Msg>
class App {
public:
    struct Program {
        std::function<Task<Msg>(Msg)> update;
        std::function<Element<Msg>()> view;
        std::function<Msg(const KeyEvent&)> subscription;
    };

    App(Program program, Window* window, std::shared_ptr<JobContext> jobs)
        : program_(std::move(program)),
          window_(window),
          jobs_(std::move(jobs)),
          alive_(std::make_shared<bool>(true)),
          pool_(new QThreadPool),
          renderer_(
              window, [this](Msg m) { dispatch(std::move(m)); }, [this] { schedule_render(); }) {
        // Jobs block on the network and on sound; more of them than cores may wait at once, and
        // a slow one must not hold up a transfer.
        pool_->setMaxThreadCount(8);
        window_->on_key = [this](const KeyEvent& e) { dispatch(program_.subscription(e)); };
        render_now();
    }

    ~App() {
        *alive_ = false;
        pool_->clear();
        // A job still running (a stalled request, a sound) holds the context and its pool; its
        // message is dropped. Waiting for it would keep a closed window's process alive.
        if (pool_->activeThreadCount() == 0) delete pool_;
    }

    // True while a blocking job runs: the program then ends without waiting for it.
    bool jobs_running() const { return pool_->activeThreadCount() > 0; }

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void dispatch(Msg msg) {
        try {
            run(program_.update(std::move(msg)));
        } catch (const std::exception& e) {
            // A failure the program cannot go on from (a store that must stop the program).
            std::cerr << e.what() << std::endl;
            QCoreApplication::exit(1);
            return;
        }
        schedule_render();
    }

    void schedule_render() {
        if (render_pending_) return;
        render_pending_ = true;
        QTimer::singleShot(0, window_, [this] { render_now(); });
    }

    void render_now() {
        render_pending_ = false;
        renderer_.render(program_.view());
    }

    void run(Task<Msg> task) {
        for (auto& leaf : task.leaves()) {
            std::visit([this](auto& l) { run_leaf(std::move(l)); }, leaf);
        }
    }

private:
    using T = Task<Msg>;

    // Results come back through the event loop, never re-entering update.
    void post(Msg m) {
        QTimer::singleShot(0, window_, [this, m = std::move(m)]() mutable { dispatch(std::move(m)); });
    }

    void run_leaf(typename T::Done d) { post(std::move(d.msg)); }

    void run_leaf(typename T::After a) {
        QTimer::singleShot(a.delay, window_,
                           [this, m = std::move(a.msg)]() mutable { dispatch(std::move(m)); });
    }

    void run_leaf(typename T::Perform p) {
        QPointer<Window> target(window_);
        auto alive = alive_;
        auto jobs = jobs_;
        pool_->start([this, job = std::move(p.job), target, alive, jobs] {
            std::optional<Msg> result;
            try {
                result = job(*jobs);
            } catch (const std::exception& e) {
                std::cerr << e.what() << std::endl;
            }
            if (!result || !target) return;
            QMetaObject::invokeMethod(
                target.data(),
                [this, alive, m = std::move(*result)]() mutable {
                    if (*alive) dispatch(std::move(m));
                },
                Qt::QueuedConnection);
        });
    }

    void run_leaf(typename T::ClipboardRead r) {
        QString text = QGuiApplication::clipboard()->text();
        std::optional<std::string> value;
        if (!text.isNull()) value = to_std(text);
        post(r.then(std::move(value)));
    }

    void run_leaf(typename T::ClipboardWrite w) {
        QGuiApplication::clipboard()->setText(to_qstring(w.text));
    }

    Program program_;
    Window* window_;
    std::shared_ptr<JobContext> jobs_;
    std::shared_ptr<bool> alive_;
    QThreadPool* pool_;
    Renderer<Msg> renderer_;
    bool render_pending_ = false;
};

}  // namespace ui::qt
