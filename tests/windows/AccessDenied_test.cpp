/*
 * Lets a simulated target refuse to open with EACCES and checks that detection ends as not
 * answering, with a single message that names the node and the Windows remedy. The detector runs
 * as a session job; the session keeps the outcome, and the message is read from the recorded
 * controls.
 */
#include "device/TargetDetector.h"
#include "dialog/DialogObserver.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/support/RecordingControlMap.h"
#include "tests/support/RecordingTraceSink.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

constexpr const char* kRecordKey = "Software\\Ferrocopy-test-detector";

// A target whose drive this user may not open: the user is told once what to do on Windows.
TEST(AccessDenied, TellsTheUserToRunAsAdministrator)
{
    VirtualClock clock;
    RecordingControlMap controls;
    DialogObserver observer{controls};
    RecordingTraceSink trace;
    auto target = std::make_shared<SimulatedTransmitter>(clock);
    SimulatedPlatform platform(target);
    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    TargetSession session(observer, trace, clock);
    // Starts with a value the test does not expect, so the check fails if the job never sets it.
    ConnectionState state = ConnectionState::Detecting;
    {
        // The inner scope ends the detector before its registry key is deleted.
        TargetDetector detector(session, platform, std::string("HKEY_CURRENT_USER\\") + kRecordKey);
        session.RunJob([&] { state = detector.DetectTarget(1); });
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kRecordKey);

    EXPECT_EQ(state, ConnectionState::NotAnswering);
    EXPECT_EQ(session.m_outcome, Outcome::NoPermission);
    ASSERT_EQ(controls.Messages().size(), 1u);
    const std::string message = controls.Messages()[0];
    EXPECT_NE(message.find(SimulatedPlatform::kTargetNode), std::string::npos) << message;
    EXPECT_NE(message.find("\"Run as administrator\""), std::string::npos) << message;
    // Advice about udev belongs to Linux and must not appear here.
    EXPECT_EQ(message.find("udev"), std::string::npos) << message;
}

}  // namespace
