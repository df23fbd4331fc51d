#pragma once
// Feeds a program endpoint (platform/ipc/endpoint.h) or object server (call_channel.h) from the Qt event loop of the thread that
// makes this object: a socket notifier on the endpoint's descriptor serves it whenever
// something arrives, so the handler runs on the GUI thread like a window-message handler, also
// while a modal dialog runs its own loop.
#include <memory>

class QSocketNotifier;

namespace ipc {

class Endpoint;
class CallServer;

class EndpointNotifier {
public:
    // Watches `endpoint`, which must be open and outlive this object. Destroy this object before
    // closing the endpoint from outside its handler.
    explicit EndpointNotifier(Endpoint& endpoint);
    // The same for an object server (call_channel.h).
    explicit EndpointNotifier(CallServer& server);
    ~EndpointNotifier();
    EndpointNotifier(const EndpointNotifier&) = delete;
    EndpointNotifier& operator=(const EndpointNotifier&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ipc
