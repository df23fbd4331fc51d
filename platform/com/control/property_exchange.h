#pragma once
// Saving and loading a control's properties: one exchange() call per property, the same code for
// both directions and for both forms (a stream, or a property bag of named values). A property
// missing from what is loaded (or of a type that does not convert) takes its default.
//
// Stream form (little-endian): 4-byte version, then each property in exchange order as a variant
// in the framework's variant encoding (see platform/com/persist.h). Property bag form: a value per
// property name, and the version as "_Version".
#include "platform/com/com.h"
#include "torvekcontrol_export.h"

namespace control {

class TORVEKCONTROL_EXPORT PropertyExchange {
public:
    virtual ~PropertyExchange() = default;
    virtual bool isLoading() const = 0;
    // The version the properties were saved with (when loading), or the control's current version.
    uint32_t version() const { return version_; }

    template <class T>
    void exchange(const char* name, T& value, const T& defaultValue) {
        if (isLoading()) {
            com::Variant v;
            if (read(name, v)) {
                T loaded{};
                if (com::SUCCEEDED(com::detail::fromVariant(v, loaded))) {
                    value = std::move(loaded);
                    return;
                }
            }
            value = defaultValue;
        } else {
            write(name, com::detail::toVariant(value));
        }
    }

protected:
    virtual bool read(const char* name, com::Variant& out) = 0;
    virtual void write(const char* name, const com::Variant& value) = 0;
    uint32_t version_ = 0;
};


}  // namespace control
