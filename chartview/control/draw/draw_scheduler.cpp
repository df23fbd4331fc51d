/*
 * Runs drawing passes one at a time on a worker thread and reports them on the GUI thread. A
 * request sets wanted_ and queues a call to startIfWanted, which hands a Job to workerLoop; the
 * result comes back through done_ and an event to takeDone and finished, which publishes the
 * picture and may start the next pass. Flags such as wanted_, running_ and inPair_ stay on the GUI
 * thread and need no lock, while the hand-over members are reached under mutex_. Hooks are called
 * without that lock held.
 */
#include "chartview/control/draw/draw_scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <exception>
#include <utility>

namespace chartview::draw {

DrawScheduler::DrawScheduler(Hooks hooks) : hooks_(std::move(hooks)) {
    // Started in the body, when the members the loop uses have been constructed.
    worker_ = std::thread([this] { workerLoop(); });
}

DrawScheduler::~DrawScheduler() {
    {
        std::lock_guard lock(mutex_);
        // stop_ makes the worker leave even if a job still waits, and the cancel flag lets a
        // running draw end early; without it the join would last as long as the drawing.
        stop_ = true;
        if (runningCancel_) *runningCancel_ = true;
        if (job_) *job_->cancel = true;
    }
    wake_.notify_all();
    worker_.join();
    // context_ goes with this object, and the queued calls still addressed to it with it.
}

void DrawScheduler::setPassHook(PassHook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void DrawScheduler::request() {
    wanted_ = true;
    // Only raises the flag; the restart comes from finished(), once the worker has handed the
    // cancelled pass back.
    if (interruptible_ && running_ && runningCancel_) *runningCancel_ = true;
    // Three requests in one turn of the event loop share one queued call and so give one pass.
    if (posted_) return;
    posted_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            posted_ = false;
            startIfWanted();
        },
        Qt::QueuedConnection);
}

void DrawScheduler::resetRequested() {
    resetOutstanding_ = true;
    request();
}

void DrawScheduler::recompose() {
    if (picture_.isNull()) {
        if (!wanted_ && !running_) request();
        return;
    }
    if (recomposePosted_) return;
    recomposePosted_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            // picture_ is read when the call runs, so if a pass finished since recompose(), its
            // newer picture is the one shown.
            recomposePosted_ = false;
            ++recompositions_;
            if (hooks_.pictureReady) hooks_.pictureReady(picture_, pictureView_);
        },
        Qt::QueuedConnection);
}

void DrawScheduler::startIfWanted() {
    if (!wanted_ || running_) return;  // a running pass starts the waiting one when it ends
    wanted_ = false;
    Job job;
    job.number = ++passesStarted_;
    job.view = hooks_.snapshot ? hooks_.snapshot() : MapDrawView{};
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    running_ = true;
    // A reset asked for while pass 3 runs is carried by pass 4, not by pass 3. If pass 4 is
    // cancelled, resetOutstanding_ stays set and pass 5 carries it.
    job.carriesReset = resetOutstanding_;
    runningCancel_ = job.cancel;
    // inPair_ is still true when a cancelled pass is restarted, so no second DrawBegin fires.
    const bool begins = !inPair_;
    inPair_ = true;
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    wake_.notify_all();
    // Fired after the pass is handed over, so that a handler's request finds it running.
    if (begins && hooks_.drawBegin) hooks_.drawBegin();
}

void DrawScheduler::finished(int number, bool complete, QImage picture, MapDrawView view, bool carriesReset) {
    if (number != passesStarted_) return;
    running_ = false;
    runningCancel_.reset();
    if (complete) {
        // After the swap `picture` holds the replaced image; for an incomplete pass it is still
        // the abandoned one. Either way it becomes the spare below.
        std::swap(picture_, picture);
        pictureView_ = view;
        if (hooks_.pictureReady) hooks_.pictureReady(picture_, pictureView_);
    }
    {
        std::lock_guard lock(mutex_);
        spare_ = std::move(picture);
    }
    // A newer request restarts an interruptible pass within the same pair.
    if (wanted_ && interruptible_) {
        startIfWanted();
        return;
    }
    // A pass that failed with no request waiting leaves the pair open, and the next complete pass
    // closes it.
    if (complete) {
        inPair_ = false;
        if (hooks_.drawComplete) hooks_.drawComplete();
        if (carriesReset && resetOutstanding_) {
            resetOutstanding_ = false;
            if (hooks_.afterResetMap) hooks_.afterResetMap();
        }
    }
    startIfWanted();
}

void DrawScheduler::workerLoop() {
    for (;;) {
        Job job;
        PassHook hook;
        QImage picture;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || job_.has_value(); });
            if (stop_) return;
            job = std::move(*job_);
            job_.reset();
            hook = hook_;
            picture = std::exchange(spare_, QImage());
        }
        if (hook) hook(job.number, *job.cancel);
        bool complete = false;
        if (!*job.cancel) {
            try {
                complete = hooks_.draw ? hooks_.draw(job.view, picture, [&] { return !job.cancel->load(); }) : true;
            } catch (const std::exception&) {
                complete = false;
            }
        }
        // A cancel that arrives after the last `proceed` check still makes the pass incomplete.
        if (*job.cancel) complete = false;
        // The event is made before the lock is let go, so that the GUI thread, which takes the
        // lock before it reads the event, reads it after it was made as a race checker sees it.
        auto* said = new QEvent(Context::passDoneEvent());
        {
            std::lock_guard lock(mutex_);
            done_.push_back({job.number, complete, std::move(picture), std::move(job.view), job.carriesReset});
        }
        QCoreApplication::postEvent(&context_, said);
    }
}

void DrawScheduler::takeDone() {
    Done done;
    {
        std::lock_guard lock(mutex_);
        if (done_.empty()) return;
        done = std::move(done_.front());
        done_.pop_front();
    }
    // finished() locks mutex_ itself and calls hooks, so the lock must be released before this.
    finished(done.number, done.complete, std::move(done.picture), std::move(done.view), done.carriesReset);
}

QEvent::Type DrawScheduler::Context::passDoneEvent() {
    // Both threads call this; the static is initialised once, so they agree on the event type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool DrawScheduler::Context::event(QEvent* e) {
    { std::lock_guard lock(owner_.mutex_); }  // see workerLoop
    if (e->type() != passDoneEvent()) return QObject::event(e);
    owner_.takeDone();
    return true;
}

}  // namespace chartview::draw
