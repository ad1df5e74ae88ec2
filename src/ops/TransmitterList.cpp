/*
 * Walks the target nodes the platform shows, probes each one when the request asks for it, and
 * returns the finds with an outcome drawn from whether there were any.
 */
#include "ops/TransmitterList.h"

#include "device/TargetList.h"
#include "session/TargetSession.h"

OperationResult ListTransmitters(TargetSession& session, DevicePlatform& platform, const ListRequest& request)
{
    const OperationStart start(session);
    std::vector<ListedTransmitter> found;
    for (const TargetNodeInfo& target : ListTargetNodes(platform)) {
        ListedTransmitter transmitter{target.nodePath, target.usbKey, target.serial, false, false};
        // Without asking, both flags keep the false they were built with, so false can also mean
        // not asked.
        if (request.askEach) {
            const TargetNodeState state = ProbeTargetNode(platform, target.nodePath, session.Trace());
            transmitter.answers = state.answers;
            transmitter.loaderRunning = state.loaderRunning;
        }
        found.push_back(std::move(transmitter));
    }
    if (found.empty())
        session.Observer().Message(kNoTransmitterFound);
    // Reads found, so it must come before the move below.
    OperationResult result = ResultOf(session, start, found.empty() ? Outcome::NoTarget : Outcome::Done);
    result.transmitters = std::move(found);
    return result;
}
