#include "ops/LoaderUpgrade.h"

#include "boot/daverivur.h"
#include "device/TargetDetector.h"
#include "ops/CompareBuffers.h"
#include "ops/RawFile.h"
#include "ops/SramDownload.h"
#include "ops/UpgradePlan.h"
#include "ops/UpgradeSequence.h"
#include "session/OperationScope.h"
#include "session/TargetSession.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLoaderChunk = 4096;
constexpr int kDetectionPasses = 10;
constexpr int kAttemptsPerPass = 30;
constexpr const char* kCheckFile = "Please Check your file!";

// While it lives, detection takes a transmitter on this port only.
class PortBinding {
public:
    PortBinding(TargetSession& session, std::string port) : m_session(session)
    {
        m_session.m_strBoundPort = std::move(port);
    }
    ~PortBinding() { m_session.m_strBoundPort.clear(); }
    PortBinding(const PortBinding&) = delete;
    PortBinding& operator=(const PortBinding&) = delete;

private:
    TargetSession& m_session;
};

class LoaderUpgrade {
public:
    LoaderUpgrade(TargetSession& session, TargetDetector& detector, const UpgradePlan& plan)
        : m_session(session),
          m_detector(detector),
          m_observer(session.Observer()),
          m_plan(plan),
          m_scratch(kScratchReplyLength, 0)
    {
    }

    void Run()
    {
        // One operation from the first loader chunk to the end of the sequence: the re-detection
        // in between leaves the session busy, so no Execute can start another upgrade meanwhile.
        OperationScope scope(m_session);
        // The transmitter that gets the loader is the one that is upgraded: after the loader starts
        // it is looked for on its own port only, never taken from another one.
        if (m_session.m_strPort.empty()) {
            m_observer.Message(kPortUnknown);
            m_session.m_report.SetFailure(kPortUnknown);
            Fail(Outcome::NoTarget);
            return;
        }
        PortBinding binding(m_session, m_session.m_strPort);
        if (StartLoader() && Reconnect())
            UpgradeFirmware(m_session, m_plan);
    }

private:
    bool StartLoader()
    {
        const DeviceHandle device = m_session.Device();
        if (!device) {
            m_observer.Message("No Device Handle");
            return Fail(Outcome::NoTarget);
        }
        if (!IbrSetSramStart(device, m_scratch))
            return Fail(Outcome::Failed);
        std::vector<std::uint8_t> loader;
        if (!ReadLoader(loader))
            return Fail(Outcome::BadInput);
        if (!WriteLoader(device, loader))
            return Fail(Outcome::Failed);
        // What is started must be the loader: SRAM is read back and compared first.
        if (!CompareLoader(device, loader))
            return Fail(Outcome::Failed);
        m_session.Trace().Write("Execute\n");
        if (!IbrExecute(device, m_scratch)) {
            m_observer.Message("Send Execute CMD Failed");
            return Fail(Outcome::Failed);
        }
        m_session.m_bNeedReboot = true;
        // The target leaves and comes back as another device; its old handle is of no use now.
        m_session.SetDeviceAt(0, nullptr);
        m_session.Time().Sleep(500ms);
        return true;
    }

    // The loader as the plan measured it: a file that changed since is not sent.
    bool ReadLoader(std::vector<std::uint8_t>& bytes)
    {
        RawFile file;
        if (const int error = file.OpenForReading(m_plan.loader)) {
            m_observer.Step("");
            m_observer.Message(m_plan.loader + " (the flash loader): " + OpenErrorText(error));
            return false;
        }
        // Starting an empty loader would start whatever SRAM holds; a larger one does not fit it.
        const std::int64_t length = file.Length();
        if (length <= 0 || length != m_plan.loaderLength || length > static_cast<std::int64_t>(kSramSize)) {
            m_observer.Step("");
            m_observer.Message(kCheckFile);
            return false;
        }
        bytes.assign(static_cast<std::size_t>(length), 0);
        if (file.ReadUpTo(bytes) != bytes.size()) {
            m_observer.Step("");
            m_observer.Message(kCheckFile);
            return false;
        }
        return true;
    }

    bool WriteLoader(const DeviceHandle& device, const std::vector<std::uint8_t>& loader)
    {
        // One buffer for all chunks: a short last chunk goes out padded with the bytes before it.
        std::vector<std::uint8_t> chunk(kLoaderChunk, 0);
        for (std::size_t at = 0; at < loader.size(); at += kLoaderChunk) {
            m_session.Trace().Write("Write Data to SRAM\n");
            const std::size_t read = std::min(kLoaderChunk, loader.size() - at);
            std::copy_n(loader.begin() + static_cast<std::ptrdiff_t>(at), read, chunk.begin());
            const std::size_t length = SramWriteLength(read);
            if (!IbrWrite(device, m_session.Trace(), std::span(chunk).first(length)))
                return false;
        }
        return true;
    }

    bool CompareLoader(const DeviceHandle& device, const std::vector<std::uint8_t>& loader)
    {
        if (!IbrSetSramStart(device, m_scratch))
            return false;
        std::vector<std::uint8_t> readBack(kLoaderChunk, 0);
        for (std::size_t at = 0; at < loader.size(); at += kLoaderChunk) {
            const std::size_t count = std::min(kLoaderChunk, loader.size() - at);
            if (!IbrRead(device, m_session.Trace(), static_cast<std::uint32_t>(count), readBack)) {
                m_session.m_report.SetFailure(kLoaderCompareFailed);
                return false;
            }
            if (!CompareBuffers(std::span(loader).subspan(at, count), readBack, static_cast<std::ptrdiff_t>(count),
                                m_session.Trace())) {
                m_observer.Message(kLoaderCompareFailed);
                m_session.m_report.SetFailure(kLoaderCompareFailed);
                return false;
            }
        }
        return true;
    }

    bool Reconnect()
    {
        for (int pass = 0; pass < kDetectionPasses; ++pass) {
            const ConnectionState state = m_detector.DetectTarget(kAttemptsPerPass);
            // The loader came back on a node this user may not open: the detection told why.
            if (state == ConnectionState::NotAnswering && m_session.m_outcome == Outcome::NoPermission)
                return false;
            if (m_session.m_bConnected)
                return true;
        }
        m_session.m_report.SetFailure(kTargetGoneAfterLoader);
        return Fail(Outcome::NoTarget);
    }

    bool Fail(Outcome outcome)
    {
        m_session.m_outcome = outcome;
        return false;
    }

    TargetSession& m_session;
    TargetDetector& m_detector;
    OperationObserver& m_observer;
    const UpgradePlan& m_plan;
    std::vector<std::uint8_t> m_scratch;
};

}  // namespace

void UpgradeViaLoader(TargetSession& session, TargetDetector& detector, const UpgradePlan& plan)
{
    LoaderUpgrade(session, detector, plan).Run();
}
