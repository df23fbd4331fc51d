// The WebConnect server library: the dial-up connection object and its type library's identity.
#include "platform/com/server.h"
#include "webconnect/inet_connect_object.h"

namespace {
const com::TypeLibInfo kWebConnectLib{webconnect::LIBID_WEBCONNECTLib, "WEBCONNECTLib", "5.0"};
}  // namespace

TORVEK_COM_SERVER(&kWebConnectLib, webconnect::INetConnectObject)
