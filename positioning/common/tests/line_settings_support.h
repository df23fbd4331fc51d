#pragma once
// The line a receiver's port sets up, checked two ways: read back from the pseudo-terminal the
// port opened (speed, character size, parity, stop bits, raw mode, flow control), and asked of
// the port's own hooks for what a pseudo-terminal cannot report (the DTR and RTS lines, which
// it has no modem lines for, and the quiet time that ends a read).
#include "platform/serial/pty_pair.h"
#include "platform/serial/serial_port_engine.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdint>

namespace positioning_testing {

struct LineExpectation {
    const char* receiver;
    speed_t speed;           // the termios code
    uint32_t baudRate;       // the same in bits per second
    uint32_t readInterval;   // milliseconds of a quiet line that end a read
};

// A receiver's port whose settings hooks the test can call as the engine does.
template <class Port>
class LineProbe : public Port {
public:
    using Port::Port;
    // What the hooks make of the settings a port reports before anything was set.
    serial::CommState requestedState() {
        serial::CommState s;
        s.baudRate = 115200;
        s.dtr = s.rts = serial::CommState::LineControl::Disable;
        s.ctsFlow = s.xonXoffIn = s.xonXoffOut = s.parityCheck = true;
        s.parity = serial::CommState::Parity::Even;
        s.stopBits = serial::CommState::StopBits::Two;
        s.dataBits = 7;
        this->SetCommState(s);
        return s;
    }
    serial::CommTimeouts requestedTimeouts() {
        serial::CommTimeouts t;
        t.readInterval = 250;
        t.readTotalMultiplier = t.readTotalConstant = 7;
        this->SetTimeouts(t);
        return t;
    }
};

// A terminal set far from any receiver's settings, so that a port that sets nothing fails.
inline void scrambleLine(int terminal) {
    termios t {};
    ASSERT_EQ(::tcgetattr(terminal, &t), 0);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    t.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &t), 0);
}

inline void expectLineOnTerminal(int terminal, const LineExpectation& e) {
    termios t {};
    ASSERT_EQ(::tcgetattr(terminal, &t), 0) << e.receiver;
    EXPECT_EQ(cfgetispeed(&t), e.speed) << e.receiver;
    EXPECT_EQ(cfgetospeed(&t), e.speed) << e.receiver;
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << e.receiver;
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << e.receiver << ": no parity, one stop bit, no RTS/CTS";
    EXPECT_NE(t.c_cflag & CREAD, 0u) << e.receiver;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), 0u) << e.receiver << ": no XON/XOFF, no parity check";
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << e.receiver << ": raw bytes";
}

inline void expectRequestedLine(const serial::CommState& s, const serial::CommTimeouts& t, const LineExpectation& e) {
    using Line = serial::CommState::LineControl;
    EXPECT_EQ(s.baudRate, e.baudRate) << e.receiver;
    EXPECT_EQ(s.dataBits, 8) << e.receiver;
    EXPECT_EQ(s.parity, serial::CommState::Parity::None) << e.receiver;
    EXPECT_EQ(s.stopBits, serial::CommState::StopBits::One) << e.receiver;
    EXPECT_TRUE(s.binary) << e.receiver;
    EXPECT_EQ(s.dtr, Line::Enable) << e.receiver << ": DTR on";
    EXPECT_EQ(s.rts, Line::Enable) << e.receiver << ": RTS on";
    EXPECT_FALSE(s.ctsFlow || s.dsrFlow || s.dsrSensitivity || s.xonXoffIn || s.xonXoffOut || s.parityCheck ||
                 s.discardNulls || s.abortOnError)
        << e.receiver;
    EXPECT_EQ(t.readInterval, e.readInterval) << e.receiver;
    EXPECT_EQ(t.readTotalMultiplier, 0u) << e.receiver;
    EXPECT_EQ(t.readTotalConstant, 0u) << e.receiver;
}

}  // namespace positioning_testing
