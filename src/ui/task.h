/*
 * Represents pending work as a flat vector of leaves, each an immediate message, a job for a
 * worker thread, a delayed message, a clipboard read or a clipboard write. Each factory except
 * none and batch makes a one-leaf task, batch concatenates leaves, and map rewrites the message
 * type of every leaf so that a child's tasks can be lifted into a parent's message type. leaves()
 * exposes the vector to whatever runs the task, and an empty vector means there is nothing to do.
 */
#pragma once

// Waiting work as a value. A Task does nothing until a Runtime runs it; `update` returns one and
// never blocks.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ui {

class AudioOutput;

// What a blocking job may use while it runs on a worker thread.
class JobContext {
public:
    virtual ~JobContext() = default;
    // Null when the machine has no audio output.
    virtual AudioOutput* audio() = 0;
};

template <class Msg>
class Task {
public:
    struct Done {
        Msg msg;
    };
    // Runs on a worker thread; produces at most one message.
    struct Perform {
        std::function<std::optional<Msg>(JobContext&)> job;
    };
    struct After {
        std::chrono::milliseconds delay;
        Msg msg;
    };
    // then turns the optional text of the read into the message that follows it.
    struct ClipboardRead {
        std::function<Msg(std::optional<std::string>)> then;
    };
    // Carries no message, so map passes it on unchanged.
    struct ClipboardWrite {
        std::string text;
    };
    using Leaf = std::variant<Done, Perform, After, ClipboardRead, ClipboardWrite>;

    Task() = default;

    static Task none() { return {}; }
    static Task done(Msg m) { return Task(Done{std::move(m)}); }
    static Task perform(std::function<std::optional<Msg>(JobContext&)> job) {
        return Task(Perform{std::move(job)});
    }
    static Task after(std::chrono::milliseconds delay, Msg m) {
        return Task(After{delay, std::move(m)});
    }
    static Task clipboard_read(std::function<Msg(std::optional<std::string>)> then) {
        return Task(ClipboardRead{std::move(then)});
    }
    static Task clipboard_write(std::string text) { return Task(ClipboardWrite{std::move(text)}); }
    // Moves the leaves of each task out in argument order, so nested batches flatten and empty
    // tasks vanish: batch({done(a), batch({after(d, b), none()})}) holds Done a, then After b.
    static Task batch(std::vector<Task> tasks) {
        Task out;
        for (auto& t : tasks)
            for (auto& l : t.leaves_) out.leaves_.push_back(std::move(l));
        return out;
    }

    bool empty() const { return leaves_.empty(); }
    const std::vector<Leaf>& leaves() const { return leaves_; }
    std::vector<Leaf>& leaves() { return leaves_; }

    // Consumes the task by moving its leaves out. Done and After get f applied now, on the calling
    // thread. Perform and ClipboardRead capture a copy of f and apply it later to whatever their
    // job or callback yields, and a job's nullopt stays nullopt. F must therefore be copyable and
    // callable from the worker thread a job runs on.
    template <class To, class F>
    Task<To> map(F f) && {
        Task<To> out;
        for (auto& leaf : leaves_) {
            std::visit(
                [&](auto& l) {
                    using L = std::decay_t<decltype(l)>;
                    if constexpr (std::is_same_v<L, Done>) {
                        out.leaves().push_back(typename Task<To>::Done{f(std::move(l.msg))});
                    } else if constexpr (std::is_same_v<L, Perform>) {
                        out.leaves().push_back(typename Task<To>::Perform{
                            [g = std::move(l.job), f](JobContext& ctx) -> std::optional<To> {
                                auto m = g(ctx);
                                if (!m) return std::nullopt;
                                return f(std::move(*m));
                            }});
                    } else if constexpr (std::is_same_v<L, After>) {
                        out.leaves().push_back(
                            typename Task<To>::After{l.delay, f(std::move(l.msg))});
                    } else if constexpr (std::is_same_v<L, ClipboardRead>) {
                        out.leaves().push_back(typename Task<To>::ClipboardRead{
                            [g = std::move(l.then), f](std::optional<std::string> s) {
                                return f(g(std::move(s)));
                            }});
                    } else {
                        out.leaves().push_back(typename Task<To>::ClipboardWrite{std::move(l.text)});
                    }
                },
                leaf);
        }
        return out;
    }

private:
    // Private, so a one-leaf task comes only from the named factories.
    explicit Task(Leaf leaf) { leaves_.push_back(std::move(leaf)); }
    std::vector<Leaf> leaves_;
};

}  // namespace ui
