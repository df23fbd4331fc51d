/*
 * Helpers that put a control into a visible window, set its properties and run the Qt event loop
 * on the calling thread until it settles. controlApp must come before a Host, since Qt windows
 * need the application object. A control is activated by site and closed by its SitedControl's
 * destructor.
 */
#include "testing/sited_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

namespace torvek_testing {

void controlApp() {
    // QApplication keeps references to argc and argv, so both are static; later calls reuse the
    // first application.
    static int argc = 1;
    static char name[] = "control_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    (void)a;
}

Host::Host() {
    window.resize(400, 300);
    window.show();
}

SitedControl::SitedControl(control::ControlCore& made)
    : core(&made), unknown(made.controlUnknown()), dispatch(unknown.query<com::IDispatch>()) {}

SitedControl::~SitedControl() {
    if (sited) unknown.query<control::IOleObject>()->Close();
}

void SitedControl::site(const QRect& rect, control::IOleClientSite* clientSite) {
    EXPECT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, clientSite,
                                                            &host.window, rect),
              com::S_OK);
    // Set even when activation failed, as EXPECT_EQ does not stop the test, so Close runs then
    // too.
    sited = true;
    drainEvents();
}

void SitedControl::put(com::DISPID id, const com::Variant& value) { com::putProperty(dispatch.get(), id, value); }

com::HRESULT MemoryBag::Read(const char* name, com::VARIANT* value, control::IErrorLog*) {
    auto it = values.find(name);
    if (it == values.end()) return com::E_INVALIDARG;
    return com::VariantCopy(value, &it->second);
}

com::HRESULT MemoryBag::Write(const char* name, com::VARIANT* value) {
    // Writing A, B, A leaves the order A, B with the newer value for A.
    if (!values.count(name)) order.push_back(name);
    values[name] = *value;
    return com::S_OK;
}

com::HRESULT putResult(com::IDispatch* control, com::DISPID id, const com::Variant& value) {
    try {
        com::putProperty(control, id, value);
        return com::S_OK;
    } catch (const com::DispatchException& e) {
        return e.scode();
    } catch (const com::OleException& e) {
        return e.scode();
    }
}

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling events.
    while (!done()) {
        if (timer.elapsed() > 2000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void drainEvents() {
    // Repeated because handling an event may post another; it does not wait for timers.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace torvek_testing
