#pragma once
// Everything a component class or a client usually needs.
//
// A component class: derive from com::Object<Class, Interfaces...> (mix-ins such as
// ProvideClassInfo, ConnectionPoints<...>, SupportErrorInfo<...>, ObjectSafety and
// PersistStreamArchive go in the same list), declare `static constexpr com::ClassInfo classInfo`
// and a `static constexpr auto members = com::members(...)` table (members.h), and write the bodies.
// Create with com::make<Class>(); serve from a module with TORVEK_COM_SERVER (server.h); create
// by ProgID with com::createInstance<I>("Vendor.Class.1") (class_registry.h).
#include "platform/com/boundary.h"
#include "platform/com/bstr.h"
#include "platform/com/class_info.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumerators.h"
#include "platform/com/error_info.h"
#include "platform/com/exceptions.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/object_safety.h"
#include "platform/com/safearray.h"
#include "platform/com/type_info.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
