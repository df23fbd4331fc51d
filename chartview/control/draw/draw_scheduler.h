#pragma once
// The drawing passes of a map control. Every change that alters the picture asks for a pass with
// request(); the pass starts from the event loop through a queued call, never inside the call that
// asked, and runs on a worker thread with a cancel flag. The GUI thread fires the events:
//
//   DrawBegin      when a pass starts and no begun pass is outstanding;
//   DrawComplete   when a pass finished and no newer request is waiting to restart it;
//   AfterResetMap  after the DrawComplete of the first pass that started after resetRequested().
//
// Interruptible (the control's bDrawInterrupt TRUE): a request during a pass cancels it and the
// restarted pass continues the same DrawBegin/DrawComplete pair. Not interruptible: the request
// waits, the running pass finishes with its DrawComplete, and the waiting request then begins a
// pair of its own. Requests that arrive while one waits are merged into it.
//
// recompose() is for changes to what is painted over the map only (the spots): the last finished
// picture goes to pictureReady again on the event loop's next turn, with no pass and no event, and
// a running pass is left alone (its own picture is composed again when it arrives).
//
// Make, use and destroy a scheduler on the GUI thread (an object with an event loop's thread).
#include "chartview/control/draw/draw_view.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QImage>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace chartview::draw {

class DrawScheduler {
public:
    struct Hooks {
        // GUI thread: the view of the pass that starts now.
        std::function<MapDrawView()> snapshot;
        // Worker: draws the picture of the view; false when `proceed` stopped it.
        std::function<bool(const MapDrawView& view, QImage& picture, const std::function<bool()>& proceed)> draw;
        // GUI thread.
        std::function<void()> drawBegin;
        std::function<void()> drawComplete;
        std::function<void()> afterResetMap;
        // A finished picture (also of a pass that a newer request superseded), to be shown.
        std::function<void(const QImage& picture, const MapDrawView& view)> pictureReady;
    };

    explicit DrawScheduler(Hooks hooks);
    // Cancels the running pass and waits for the worker; no event fires after this.
    ~DrawScheduler();
    DrawScheduler(const DrawScheduler&) = delete;
    DrawScheduler& operator=(const DrawScheduler&) = delete;

    // Asks for a pass (queued).
    void request();
    // The map was reset: AfterResetMap follows the next complete pass; asks for a pass.
    void resetRequested();
    // Shows the last finished picture again (queued), through pictureReady, without a pass. Before
    // any picture finished, the pass that is wanted or running brings it; without one a pass is
    // requested (there is no map to put anything over yet).
    void recompose();
    int recompositions() const { return recompositions_; }
    void setInterruptible(bool on) { interruptible_ = on; }
    bool interruptible() const { return interruptible_; }
    // Between DrawBegin and its DrawComplete.
    bool isDrawing() const { return inPair_; }
    bool isPassRunning() const { return running_; }
    // The last finished picture.
    const QImage& picture() const { return picture_; }
    int passesStarted() const { return passesStarted_; }

    // Test hook: called on the worker at the start of every pass with the pass number (from 1)
    // and its cancel flag, before anything is drawn. A test holds a pass here.
    using PassHook = std::function<void(int pass, const std::atomic<bool>& cancelled)>;
    void setPassHook(PassHook hook);

private:
    struct Job {
        int number = 0;
        MapDrawView view;
        std::shared_ptr<std::atomic<bool>> cancel;
        bool carriesReset = false;
    };
    // A pass as the worker hands it back.
    struct Done {
        int number = 0;
        bool complete = false;
        QImage picture;
        MapDrawView view;
        bool carriesReset = false;
    };
    // Queued calls onto the GUI thread go through it. A finished pass travels in `done_`, under
    // the lock, and the worker posts only a plain event for it: what the worker made then reaches
    // the GUI thread through a lock a race checker sees (Qt's event queue locks in ways it cannot
    // see into, so a pass carried in a queued call looked like a race).
    class Context : public QObject {
    public:
        explicit Context(DrawScheduler& owner) : owner_(owner) {}
        static QEvent::Type passDoneEvent();
        bool event(QEvent* e) override;

    private:
        DrawScheduler& owner_;
    };
    void startIfWanted();
    void finished(int number, bool complete, QImage picture, MapDrawView view, bool carriesReset);
    // GUI thread: the oldest pass the worker handed back.
    void takeDone();
    void workerLoop();

    Hooks hooks_;
    Context context_{*this};
    bool interruptible_ = true;
    bool posted_ = false;
    bool recomposePosted_ = false;
    int recompositions_ = 0;
    bool wanted_ = false;
    bool running_ = false;
    bool inPair_ = false;
    bool resetOutstanding_ = false;
    int passesStarted_ = 0;
    std::shared_ptr<std::atomic<bool>> runningCancel_;
    QImage picture_;
    MapDrawView pictureView_;

    std::mutex mutex_;  // guards job_, done_, stop_, hook_ and spare_ between the two threads
    std::condition_variable wake_;
    std::optional<Job> job_;
    std::deque<Done> done_;
    bool stop_ = false;
    PassHook hook_;
    // The picture a newer one replaced (or of an abandoned pass), for the next pass to draw over
    // when nobody holds it any more: a new picture of a large view costs the zeroing of its pages.
    QImage spare_;
    std::thread worker_;
};

}  // namespace chartview::draw
