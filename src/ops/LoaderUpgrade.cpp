#include "LoaderUpgrade.h"

#include "ControlIds.h"
#include "OperationScope.h"
#include "RawFile.h"
#include "SramDownload.h"
#include "TargetDetector.h"
#include "TargetSession.h"
#include "UpgradeSequence.h"
#include "daverivur.h"

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLoaderChunk = 4096;
constexpr int kDetectionPasses = 10;
constexpr int kAttemptsPerPass = 30;
class LoaderUpgrade {
public:
    LoaderUpgrade(TargetSession& session, TargetDetector& detector)
        : m_session(session), m_detector(detector), m_controls(session.Controls()),
          m_paths(session.CopyPaths()), m_scratch(kScratchReplyLength, 0)
    {
    }

    void Run()
    {
        // One operation from the first loader chunk to the end of the sequence: the re-detection
        // in between leaves the session busy, so no Execute can start another upgrade meanwhile.
        OperationScope scope(m_session);
        if (StartLoader() && Reconnect())
            UpgradeFirmware(m_session);
    }

private:
    bool StartLoader()
    {
        const DeviceHandle device = m_session.Device();
        if (!device) {
            m_controls.MessageBox("No Device Handle");
            return Fail(Outcome::NoTarget);
        }
        if (!IbrSetSramStart(device, m_scratch))
            return Fail(Outcome::Failed);
        RawFile loader;
        if (const int error = loader.OpenForReading(m_paths.loaderPath)) {
            m_controls.SetText(ctl::kProgressText, "");
            m_controls.MessageBox(m_paths.loaderPath + " (the flash loader): " + OpenErrorText(error));
            return Fail(Outcome::BadInput);
        }
        // Starting an empty loader would start whatever SRAM holds.
        if (loader.Length() <= 0) {
            m_controls.SetText(ctl::kProgressText, "");
            m_controls.MessageBox("Please Check your file!");
            return Fail(Outcome::BadInput);
        }
        if (!WriteLoader(device, loader))
            return Fail(Outcome::Failed);
        loader.Close();
        m_session.Trace().Write("Execute\n");
        if (!IbrExecute(device, m_scratch)) {
            m_controls.MessageBox("Send Execute CMD Failed");
            return Fail(Outcome::Failed);
        }
        m_session.m_bNeedReboot = true;
        // The target leaves and comes back as another device; its old handle is of no use now.
        m_session.SetDeviceAt(0, nullptr);
        m_session.Time().Sleep(500ms);
        return true;
    }

    bool WriteLoader(const DeviceHandle& device, RawFile& loader)
    {
        // One buffer for all chunks: a short last chunk goes out padded with the bytes before it.
        std::vector<std::uint8_t> chunk(kLoaderChunk, 0);
        const std::int64_t chunks = (loader.Length() + kLoaderChunk - 1) / kLoaderChunk;
        for (std::int64_t i = 0; i < chunks; ++i) {
            m_session.Trace().Write("Write Data to SRAM\n");
            const std::size_t read = loader.ReadUpTo(chunk);
            const std::size_t length = SramWriteLength(read);
            if (!IbrWrite(device, m_session.Trace(), std::span(chunk).first(length)))
                return false;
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
    ControlMap& m_controls;
    const FilePaths m_paths;
    std::vector<std::uint8_t> m_scratch;
};

}  // namespace

void UpgradeViaLoader(TargetSession& session, TargetDetector& detector)
{
    LoaderUpgrade(session, detector).Run();
}
