#include "device/TargetDetector.h"

#include "boot/daverivur.h"
#include "device/ChipIdentity.h"
#include "device/DeviceRecord.h"
#include "platform/DeviceRecordFile.h"
#include "platform/SystemServices.h"
#include "session/Format.h"
#include "session/OperationScope.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration kAttemptPause = 100ms;
constexpr Clock::Duration kProbePause = 100ms;

constexpr const char* kDetectionJob = "detection";
constexpr const char* kRemovalCheckJob = "removal-check";
constexpr const char* kArrivalJob = "arrival";

bool IsPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}

}  // namespace

std::string PermissionNoticeText(std::string_view nodePath)
{
    return Format("The transmitter was found at %.*s, but this user may not open it.\n%s",
                  static_cast<int>(nodePath.size()), nodePath.data(), OpenRefusedAdvice());
}

TargetDetector::TargetDetector(TargetSession& session, DevicePlatform& platform, std::string recordPath)
    : m_session(session), m_platform(platform), m_recordPath(std::move(recordPath)), m_walk(platform, session.Trace())
{
}

TargetDetector::TargetDetector(TargetSession& session, DevicePlatform& platform)
    : TargetDetector(session, platform, DefaultDeviceRecordPath())
{
}

TargetDetector::~TargetDetector()
{
    m_session.WaitForJobs();
}

ConnectionState TargetDetector::DetectTarget(int maxAttempts)
{
    return RunDetection(maxAttempts, [this] { return FindTargetDevice(kTargetProductId); });
}

void TargetDetector::DetectThreadProc()
{
    DetectTarget(kDefaultAttempts);
}

ConnectionState TargetDetector::ConnectNode(const std::string& nodePath)
{
    return RunDetection(1, [this, &nodePath] {
        m_walk.g_driveLetters.assign(1, nodePath);
        m_session.ClearDevices();
        m_session.m_strPort.clear();
        m_session.m_strDeviceId = TargetDeviceId(kTargetProductId);
        // The node the user named is the unit for the whole operation: its port binds it. A named
        // node that does not open is not there (no such drive or node); one refused for lack of
        // permission is there, and RunDetection tells how to get it.
        const std::string port = m_walk.ScanPortOf(nodePath);
        const bool opened = OpenNodes(m_walk.g_driveLetters).has_value();
        if (opened) {
            m_session.Trace().Write("Mass Storage Connected !\n");
            m_session.m_strPort = port;
        }
        return opened || !m_deniedNode.empty();
    });
}

bool TargetDetector::FindTargetDevice(std::string_view productId)
{
    OperationObserver& observer = m_session.Observer();
    m_walk.g_driveLetters.clear();
    m_session.ClearDevices();  // the nodes of the last discovery close once nobody holds them
    m_session.m_strPort.clear();
    observer.ExchangeFields(true);
    m_session.m_strDeviceId = TargetDeviceId(productId);
    m_walk.FindDeviceDrives(m_session.m_strDeviceId);
    // An operation bound to its transmitter finds it again on its port only: a transmitter on
    // another port is never sent a command.
    if (!m_session.m_strBoundPort.empty())
        std::erase_if(m_walk.g_driveLetters,
                      [this](const std::string& node) { return m_walk.PortOf(node) != m_session.m_strBoundPort; });

    if (m_walk.g_driveLetters.empty()) {
        m_session.Trace().Write(" No Device found\n");
        observer.ExchangeFields(true);
        return false;
    }
    m_session.Trace().Write("Mass Storage Connected !\n");
    observer.ExchangeFields(true);
    if (const std::optional<std::string> opened = OpenNodes(m_walk.g_driveLetters))
        m_session.m_strPort = m_walk.PortOf(*opened);
    observer.ExchangeFields(false);
    return true;
}

std::optional<std::string> TargetDetector::OpenNodes(const std::vector<std::string>& nodes)
{
    // The path table holds 8 entries: later nodes are not tried.
    const std::size_t count = std::min(nodes.size(), TargetSession::kDrivePathSlots);
    for (std::size_t i = 0; i < count; ++i) {
        m_session.m_strDrivePath[i] = nodes[i];
        DeviceHandle handle = m_platform.OpenNode(nodes[i]);
        if (!handle) {
            const int error = errno;
            LogCommandResult(m_session.Trace(), error, kOpenFailedResultLine);
            m_session.Trace().Write("No device found!\n");
            if (IsPermissionError(error) && m_deniedNode.empty())
                m_deniedNode = nodes[i];
            continue;
        }
        m_session.SetDeviceAt(i, handle);
        // Commands go to entry 0: it must hold the node that opened, not stay empty.
        if (i != 0)
            m_session.SetDeviceAt(0, handle);
        m_session.Trace().Write(Format("Handle=0x%x\n", static_cast<unsigned>(handle->NativeHandle())));
        return nodes[i];
    }
    return std::nullopt;
}

ConnectionState TargetDetector::RunDetection(int maxAttempts, const Discovery& discover)
{
    ConnectionState state = ConnectionState::Detecting;
    std::string deniedNode;
    {
        OperationScope scope(m_session);
        OperationObserver& observer = m_session.Observer();

        ShowStatus(connection_text::kDetecting);
        observer.DetectionStarted();
        observer.Fact(OperationFact::Chip, connection_text::kRefresh);
        m_session.m_bConnected = false;

        int attempts = 0;
        bool found = false;
        bool refused = false;
        do {
            SaveDeviceRecord(m_session, kTargetProductId, m_recordPath);
            m_deniedNode.clear();
            found = discover();
            // A node that has just come may not be the user's yet: udev gives the access a moment
            // later. Refused is "not there yet" until the attempts are used up.
            refused = found && !m_session.Device() && !m_deniedNode.empty();
            m_session.Time().Sleep(kAttemptPause);
            ++attempts;
            if (!g_bFirstDetection)
                ShowStatus(Format(connection_text::kConnectingFormat, attempts));
        } while ((!found || refused) && attempts < maxAttempts);
        g_bFirstDetection = false;

        state = found ? ConnectFound(scope) : ReportNotFound(scope);
        deniedNode = m_deniedNode;
    }

    if (state == ConnectionState::NotAnswering && !deniedNode.empty()) {
        m_session.m_outcome = Outcome::NoPermission;
        if (!m_permissionTold.exchange(true))
            m_session.Observer().Message(PermissionNoticeText(deniedNode));
    } else if (state != ConnectionState::Connected) {
        m_session.m_outcome = Outcome::NoTarget;
    }
    return state;
}

ConnectionState TargetDetector::ConnectFound(OperationScope& scope)
{
    m_session.m_bConnected = true;
    ShowStatus(connection_text::kConnected);
    m_session.Observer().Step("");

    for (int probe = 0; probe < kProbeAttempts; ++probe) {
        if (IbrProbe(m_session.Device(), m_session.m_reply)) {
            ReadChipIdentity(m_session);
            scope.FreeControls();
            m_session.Observer().VersionCheckDue();
            return ConnectionState::Connected;
        }
        m_session.Time().Sleep(kProbePause);
    }
    // The target's node was found: m_bConnected stays set, so that arrivals leave it alone.
    ShowStatus(connection_text::kNotAnswering);
    scope.FreeControls();
    return ConnectionState::NotAnswering;
}

ConnectionState TargetDetector::ReportNotFound(OperationScope& scope)
{
    OperationObserver& observer = m_session.Observer();
    observer.Status(connection_text::kDisconnected);
    observer.Fact(OperationFact::Chip, connection_text::kUnknown);
    // No node is open now, so there is nobody to ask whether the loader runs.
    m_session.m_bNeedReboot = false;
    scope.FreeControls();
    return ConnectionState::NotFound;
}

void TargetDetector::ShowStatus(std::string_view text)
{
    m_session.m_strStatus = std::string(text);
    m_session.Observer().Status(m_session.m_strStatus);
}

void TargetDetector::StartDetection()
{
    RequestDetection();
}

void TargetDetector::OnReconnect()
{
    RequestDetection();
}

void TargetDetector::RequestDetection()
{
    // One detection may wait behind the running job; a second request would only repeat it.
    m_session.PostJob([this] { DetectThreadProc(); }, kDetectionJob);
}

void TargetDetector::OnDeviceChange(const DeviceEvent& event)
{
    switch (event.kind) {
    case DeviceEvent::Kind::Arrival: OnDeviceArrival(); break;
    case DeviceEvent::Kind::Removal: OnDeviceRemoval(); break;
    }
}

void TargetDetector::OnDeviceArrival()
{
    m_session.Trace().Write("Find USB Device\n");
    // An operation finds its target again itself (the loader upgrade's re-detection).
    if (m_session.m_bBusy)
        return;
    // Decided when the job runs, in order with the other events: a removal check posted before it
    // may find the target gone. The events of one plug-in fold into one waiting job.
    m_session.PostJob(
        [this] {
            if (!m_session.m_bConnected)
                DetectThreadProc();
        },
        kArrivalJob);
}

void TargetDetector::OnDeviceRemoval()
{
    if (!m_session.m_bConnected)
        return;
    // Checked by a job of its own: never between the commands of a running operation.
    m_session.PostJob([this] { ConfirmRemoval(); }, kRemovalCheckJob);
}

void TargetDetector::ConfirmRemoval()
{
    if (!m_session.m_bConnected)
        return;
    std::array<std::uint8_t, kStatusReplyLength> scratch{};
    if (IbrProbe(m_session.Device(), scratch))
        return;  // the target is still there: another device went away

    OperationObserver& observer = m_session.Observer();
    m_session.Trace().Write("Find USB Disconnect\n");
    observer.Status(connection_text::kDisconnected);
    observer.Fact(OperationFact::Chip, connection_text::kUnknown);
    observer.Fact(OperationFact::Installed, connection_text::kUnknown);
    observer.TargetGone();
    m_session.m_bConnected = false;
}
