// Bytes a caller sends to an object server: frames read off the stream as the server reads them,
// each body's operation, object numbers, names and variants read through the call's own readers.
// Nothing may crash, loop or read past the bytes, whatever they say.
#include "platform/com/remote/wire.h"
#include "platform/ipc/call_channel.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const com::remote::ObjectFromWire noObjects = [](uint32_t, bool) { return com::Ptr<com::IUnknown>(); };
    const com::remote::ObjectToWire asNumbers = [](com::IUnknown*) -> std::optional<uint32_t> { return 0u; };
    size_t offset = 0;
    while (offset < size) {
        std::string body;
        size_t consumed = 0;
        if (ipc::decodeCallFrame(data + offset, size - offset, body, consumed) != ipc::FrameStatus::Complete) break;
        offset += consumed;
        com::remote::Reader in(body);
        switch (static_cast<com::remote::Op>(in.u8())) {
        case com::remote::Op::Names: in.u32(); in.text(); break;
        case com::remote::Op::Invoke: {
            in.u32();
            in.i32();
            in.u16();
            in.u64();
            const uint8_t count = in.u8();
            for (uint8_t k = 0; k < count && in.ok() && count <= com::remote::kMaxArguments; ++k) {
                in.u8();
                com::Variant value;
                if (!com::remote::readVariant(in, value, noObjects)) break;
                // What was read writes back as it came.
                com::remote::Writer again;
                (void)com::remote::writeVariant(again, value, asNumbers);
            }
            break;
        }
        case com::remote::Op::Release: in.u32(); break;
        case com::remote::Op::Active: in.text(); break;
        default: break;
        }
    }
    return 0;
}
