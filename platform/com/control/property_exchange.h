#pragma once
// Saving and loading a control's properties: one exchange() call per property, the same code for
// both directions and for both forms (a stream, or a property bag of named values). A property
// missing from what is loaded (or of a type that does not convert) takes its default.
//
// Stream form (little-endian): 4-byte version, then each property in exchange order as a variant
// in the framework's variant encoding (see platform/com/persist.h). Property bag form: the version
// as "_Version", then a value per property name. Both forms hold the same items in the same order
// (the base's stock items first: see ControlInfo in control.h).
#include "platform/com/com.h"
#include "torvekcontrol_export.h"

namespace control {

class TORVEKCONTROL_EXPORT PropertyExchange {
public:
    virtual ~PropertyExchange() = default;
    virtual bool isLoading() const = 0;
    // The version the properties were saved with (when loading), or the control's current version.
    uint32_t version() const { return version_; }

    // True when the value came from what was loaded (always when saving), false when it took the
    // default.
    template <class T>
    bool exchange(const char* name, T& value, const T& defaultValue) {
        if (isLoading()) {
            com::Variant v;
            if (read(name, v)) {
                T loaded{};
                if (com::SUCCEEDED(com::detail::fromVariant(v, loaded))) {
                    value = std::move(loaded);
                    return true;
                }
            }
            value = defaultValue;
            return false;
        }
        write(name, com::detail::toVariant(value));
        return true;
    }

protected:
    virtual bool read(const char* name, com::Variant& out) = 0;
    virtual void write(const char* name, const com::Variant& value) = 0;
    uint32_t version_ = 0;
};


}  // namespace control
