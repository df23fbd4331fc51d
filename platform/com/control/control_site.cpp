/*
 * Hosts a control inside a widget and carries calls both ways between the two. Creation resolves
 * the class, prepares a site object and, if the control names a default event interface, a sink,
 * and connects that sink before siting and activating the control. Afterwards the host drives the
 * control through its IOleObject, while the control calls back into the site object for ambient
 * properties and commands and into the sink for events. The ambients and the command handler are
 * shared by both directions under one mutex, which is released before a handler runs or the
 * control is told of a change.
 */
#include "platform/com/control/control_site.h"

#include "platform/com/class_registry.h"

#include <QPointer>

#include <mutex>

namespace control {

// DISPPARAMS stores arguments last to first, so the index is mirrored: with three arguments, index
// 0 reads rgvarg[2] and index 2 reads rgvarg[0]. The range check must come first, because the
// unsigned subtraction would wrap for an index past the end.
VARIANT& EventArgs::raw(uint32_t index) const {
    if (index >= params_.cArgs) throw com::OleException(com::DISP_E_BADPARAMCOUNT);
    return params_.rgvarg[params_.cArgs - 1 - index];
}

com::Variant EventArgs::value(uint32_t index) const {
    com::Variant v;
    com::check(com::VariantCopyInd(&v, &raw(index)));
    return v;
}

void EventArgs::set(uint32_t index, const com::Variant& value) {
    // The conversion works on a temporary copy, so the caller's value stays as it was.
    com::check(com::detail::storeByRef(raw(index), com::Variant(value)));
}

namespace {

// An IDispatch reached by dispatch id alone: no type information, and no names to look up.
template <class Derived, class... Is>
class DispatchByIdOnly : public com::Object<Derived, Is...> {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return com::E_POINTER;
        *count = 0;
        return com::S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo**) override { return com::DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, const char* const*, uint32_t count, com::LCID, DISPID* ids) override {
        for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return com::DISP_E_UNKNOWNNAME;
    }
};

// The container's side of one control: the client site answering the ambient properties.
class SiteObject : public DispatchByIdOnly<SiteObject, IOleClientSite, com::IDispatch, IControlCommandSite> {
public:
    // Becomes null by itself when the host widget is destroyed; GetContainerWidget then answers
    // S_OK with a null widget.
    QPointer<QWidget> container;
    int id = 0;
    std::map<DISPID, com::Variant> ambients;
    CommandHandler command;
    std::mutex mutex;  // guards ambients and command

    HRESULT OnControlCommand(int32_t code) override {
        // The handler is copied under the lock and called outside it. It may therefore call
        // onCommand or setAmbient, which take the same non-recursive mutex, and replacing the
        // handler does not destroy the one still running.
        CommandHandler handler;
        {
            std::lock_guard lock(mutex);
            handler = command;
        }
        if (!handler) return com::S_OK;
        try {
            handler(id, code);
            return com::S_OK;
        } catch (...) {
            return com::resultFromCurrentException();
        }
    }

    HRESULT SaveObject() override { return com::S_OK; }
    HRESULT ShowObject() override { return com::S_OK; }
    HRESULT OnShowWindow(bool) override { return com::S_OK; }
    HRESULT GetContainerWidget(QWidget** out) override {
        if (!out) return com::E_POINTER;
        *out = container;
        return com::S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, com::LCID, uint16_t flags, com::DISPPARAMS*, VARIANT* result, com::EXCEPINFO*,
                   uint32_t*) override {
        // The flags are a bit mask: a combined method and property-get call passes, a pure put is
        // refused, so the control cannot change ambients here.
        if (!(flags & com::DISPATCH_PROPERTYGET)) return com::DISP_E_MEMBERNOTFOUND;
        std::lock_guard lock(mutex);
        auto it = ambients.find(id);
        if (it == ambients.end()) return com::DISP_E_MEMBERNOTFOUND;
        // A caller may pass no result just to learn whether the ambient exists. The result is
        // initialised rather than cleared, so anything it held before is not released.
        if (result) {
            com::VariantInit(result);
            return com::VariantCopy(result, &it->second);
        }
        return com::S_OK;
    }
};

// Receives the control's events and hands them to the handlers by dispatch id.
class EventSink : public DispatchByIdOnly<EventSink, com::IDispatch> {
public:
    explicit EventSink(const IID& events) : events_(events) {}
    std::map<DISPID, EventHandler> handlers;

    HRESULT queryRoot(REFIID riid, void** out) override {
        // The event interface is known only at run time, so its id is matched here and answered
        // with the IDispatch pointer. Without this, a connection point that asks its sink for the
        // event interface would be turned away.
        if (out && riid == events_) {
            *out = static_cast<com::IDispatch*>(this);
            addRefRoot();
            return com::S_OK;
        }
        return Object::queryRoot(riid, out);
    }
    HRESULT Invoke(DISPID id, REFIID, com::LCID, uint16_t, com::DISPPARAMS* params, VARIANT*, com::EXCEPINFO* info,
                   uint32_t*) override {
        auto it = handlers.find(id);
        if (it == handlers.end()) return com::S_OK;  // events nobody listens to are fine
        // Declared outside the conditional because EventArgs keeps a reference to it while the
        // handler runs.
        com::DISPPARAMS none;
        EventArgs args(params ? *params : none);
        try {
            it->second(args);
            return com::S_OK;
        } catch (...) {
            return com::dispatchResultFromCurrentException(info);
        }
    }

private:
    IID events_;
};

}  // namespace

// ole is null for a control without IOleObject and sink is null when no default event interface
// was found, so each use tests them first.
struct ControlSite::Impl {
    Ptr<IUnknown> control;
    Ptr<IOleObject> ole;
    Ptr<SiteObject> site;
    Ptr<EventSink> sink;
    com::Advised link;
};

std::unique_ptr<ControlSite> ControlSite::create(std::string_view progId, QWidget* parent, const Options& options) {
    com::CLSID clsid;
    HRESULT hr = com::CLSIDFromProgIDOrString(progId, &clsid);
    if (FAILED(hr)) throw com::DispatchException(std::string(progId) + ": the control is not registered.", 0, hr);
    Ptr<IUnknown> control;
    hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, IUnknown::iid, control.putVoid());
    if (FAILED(hr))
        throw com::DispatchException(std::string(progId) + ": the control cannot be created (" + com::messageOf(hr) + ")",
                                     0, hr);
    std::unique_ptr<ControlSite> s(new ControlSite);
    s->id_ = options.id;
    s->impl_ = std::make_unique<Impl>();
    Impl& m = *s->impl_;
    m.control = control;
    m.site = com::make<SiteObject>();
    m.site->container = parent;
    m.site->id = options.id;
    // Stored before SetClientSite, since a control may read its ambients as soon as it gets the
    // site.
    m.site->ambients[DISPID_AMBIENT_USERMODE] = com::Variant(options.userMode);
    m.ole = control.query<IOleObject>();

    // Events of the default source interface.
    if (Ptr<com::IProvideClassInfo2> info = control.query<com::IProvideClassInfo2>()) {
        com::GUID events;
        if (info->GetGUID(com::GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events) == com::S_OK) {
            m.sink = com::make<EventSink>(events);
            m.link.advise(control.get(), events, m.sink->identity());
        }
    }
    if (m.ole) {
        m.ole->SetClientSite(m.site.get());
        if (options.visible) {
            hr = m.ole->DoVerb(OLEIVERB_SHOW, m.site.get(), parent, options.rect);
        } else {
            // An invisible control is still activated first and then hidden; only the activation's
            // result decides whether creation fails.
            hr = m.ole->DoVerb(OLEIVERB_INPLACEACTIVATE, m.site.get(), parent, options.rect);
            m.ole->DoVerb(OLEIVERB_HIDE, m.site.get(), parent, options.rect);
        }
        // Throwing destroys s, whose destructor disconnects the sink and closes the half-sited
        // control.
        if (FAILED(hr)) throw com::DispatchException(std::string(progId) + ": the control cannot be shown.", 0, hr);
    }
    return s;
}

ControlSite::~ControlSite() {
    if (!impl_) return;
    // Disconnecting comes first, so events fired while the control closes no longer reach the
    // host's handlers.
    impl_->link.unadvise();
    if (impl_->ole) impl_->ole->Close();
}

Ptr<com::IDispatch> ControlSite::dispatch() const { return impl_->control.query<com::IDispatch>(); }
Ptr<IUnknown> ControlSite::object() const { return impl_->control; }

QWidget* ControlSite::widget() const {
    // Stays null when there is no IOleObject or the control reports no widget; the result code is
    // not needed.
    QWidget* w = nullptr;
    if (impl_->ole) impl_->ole->GetWidget(&w);
    return w;
}

void ControlSite::setRect(const QRect& rect) {
    if (impl_->ole) impl_->ole->SetObjectRects(rect);
}

void ControlSite::onEvent(DISPID id, EventHandler handler) {
    // A second handler for the same id replaces the first. Without a sink the handler is dropped
    // silently.
    if (impl_->sink) impl_->sink->handlers[id] = std::move(handler);
}

void ControlSite::onCommand(CommandHandler handler) {
    std::lock_guard lock(impl_->site->mutex);
    impl_->site->command = std::move(handler);
}

void ControlSite::setAmbient(DISPID id, const com::Variant& value) {
    {
        std::lock_guard lock(impl_->site->mutex);
        impl_->site->ambients[id] = value;
    }
    // Told after the lock is released: a control usually reads the new value back at once through
    // the site's Invoke, which would deadlock on the same mutex.
    if (Ptr<IOleControl> c = impl_->control.query<IOleControl>()) c->OnAmbientPropertyChange(id);
}

com::Variant ControlSite::ambient(DISPID id) const {
    std::lock_guard lock(impl_->site->mutex);
    auto it = impl_->site->ambients.find(id);
    // An ambient never set gives an empty variant, whereas the control asking for it gets
    // DISP_E_MEMBERNOTFOUND.
    return it == impl_->site->ambients.end() ? com::Variant() : it->second;
}

HRESULT ControlSite::showProperties(QWidget* parent) {
    if (!impl_->ole) return com::E_NOINTERFACE;
    return impl_->ole->DoVerb(OLEIVERB_PROPERTIES, impl_->site.get(), parent, QRect());
}

// The pointer is borrowed from control_ and adds no reference, so it is meant for the immediate
// call only.
com::IDispatch* ControlWrapper::need() const {
    if (!control_) throw com::OleException(com::E_POINTER);
    return control_.get();
}

}  // namespace control
