/*
 * Serves an endpoint or a call server from the Qt event loop: when its poll descriptor turns
 * readable, the notifier's slot calls serveReady() on the thread that owns the notifier.
 */
#include "platform/ipc/qt/endpoint_notifier.h"

#include "platform/ipc/call_channel.h"
#include "platform/ipc/endpoint.h"

#include <QSocketNotifier>

namespace ipc {

EndpointNotifier::EndpointNotifier(Endpoint& endpoint) {
    // A server that is not open leaves notifier_ null, and nothing is watched.
    if (endpoint.pollFd() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(endpoint.pollFd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this, &endpoint] {
                         endpoint.serveReady();
                         // Closed by its handler (the window went away): its descriptor is gone.
                         if (endpoint.pollFd() < 0) notifier_->setEnabled(false);
                     });
}

EndpointNotifier::EndpointNotifier(CallServer& server) {
    if (server.pollFd() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(server.pollFd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this, &server] {
        server.serveReady();
        // A handler may close the server inside serveReady(), so pollFd() is asked again before
        // the notifier goes on watching.
        if (server.pollFd() < 0) notifier_->setEnabled(false);
    });
}

EndpointNotifier::~EndpointNotifier() = default;

}  // namespace ipc
