#include "ops/Upgrade.h"

#include "boot/daverivur.h"
#include "ops/LoaderUpgrade.h"
#include "ops/UpgradePlan.h"
#include "ops/UpgradeSequence.h"
#include "session/TargetSession.h"

namespace {

constexpr int kReadyQueries = 4;

}  // namespace

OperationResult RunUpgrade(TargetSession& session, TargetDetector& detector, const UpgradePlan& plan)
{
    const OperationStart start(session);
    session.m_outcome = Outcome::None;
    // A new run: its first step starts the bar again, whatever the last run left in it.
    session.Observer().BeginStep("Download to SPI Falsh", 0);
    const DeviceHandle device = session.Device();
    if (!IbrProbe(device, session.m_reply)) {
        session.m_outcome = Outcome::NoTarget;
        return ResultOf(session, start);
    }
    for (int attempt = 0; attempt < kReadyQueries; ++attempt)
        if (IbrQueryReady(device, session.Trace(), session.m_reply))
            break;
    // What runs is the plan checked before: nothing reads a field again.
    const bool viaLoader = session.m_reply[0] != kLoaderReady;
    if (viaLoader)
        UpgradeViaLoader(session, detector, plan);
    else
        UpgradeFirmware(session, plan);
    OperationResult result = ResultOf(session, start);
    result.route = viaLoader ? OperationResult::Route::ViaLoader : OperationResult::Route::Sequence;
    return result;
}
