/*
 * Gives each job a thread and a shared flag that it sets on ending; the next start reaps flagged
 * jobs, stopAll takes the rest.
 */
#include "KaltrisApp/Model/BackgroundWork.h"

#include <exception>

namespace klt {

BackgroundWork::~BackgroundWork() {
    stopAll();
}

void BackgroundWork::start(std::function<void(std::stop_token)> job) {
    std::lock_guard lock(*mutex_);
    reap();
    Job& made = jobs_.emplace_back();
    made.thread = std::jthread([job = std::move(job), ended = made.ended, mutex = mutex_](std::stop_token stop) {
        try {
            job(stop);
        } catch (const std::exception&) {
        }
        std::lock_guard done(*mutex);
        *ended = true;
    });
}

void BackgroundWork::stopAll() {
    std::list<Job> jobs;
    {
        std::lock_guard lock(*mutex_);
        // Swapped out so the joins happen unlocked: an ending job needs the mutex for its flag and
        // would otherwise deadlock.
        jobs.swap(jobs_);
    }
    for (Job& job : jobs)
        job.thread.request_stop();
    jobs.clear();  // joins
}

void BackgroundWork::reap() {
    jobs_.remove_if([](Job& job) { return *job.ended; });
}

}  // namespace klt
