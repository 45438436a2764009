#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace klt {

// The threads of the model's background work: each job runs on a thread of
// its own; the destructor asks every job to stop and joins them all, so none
// outlives what it reports to.
class BackgroundWork {
public:
    BackgroundWork() = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork();

    // Starts the job; any thread. A job that throws ends quietly: its own
    // code reports what it wants to be seen.
    void start(std::function<void(std::stop_token)> job);
    // Asks every running job to stop and waits for all of them.
    void stopAll();

private:
    struct Job {
        std::jthread thread;
        std::shared_ptr<bool> ended = std::make_shared<bool>(false);  // guarded by mutex_
    };
    // Joins the jobs that have ended; mutex_ held.
    void reap();

    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::list<Job> jobs_;
};

}  // namespace klt
