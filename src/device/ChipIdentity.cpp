/*
 * Reads the two identifier bytes of the connected chip and publishes the outcome in the trace, the
 * session, the report and the observer.
 */
#include "device/ChipIdentity.h"

#include "boot/daverivur.h"
#include "device/ConnectionState.h"
#include "session/Format.h"

#include <array>

void ReadChipIdentity(TargetSession& session)
{
    const DeviceHandle device = session.Device();
    // Returning here leaves the identifiers of an earlier read in place.
    if (!device)
        return;
    std::array<std::uint8_t, kStatusReplyLength> reply{};
    // Cleared before the request, so a failed read cannot leave the previous chip's identifiers
    // behind.
    session.m_strCompanyId.clear();
    session.m_strChipId.clear();
    if (!IbrReadChipId(device, session.Trace(), reply)) {
        session.m_report.SetChip(std::string(connection_text::kUnknown));
        session.Observer().Fact(OperationFact::Chip, connection_text::kUnknown);
        return;
    }
    // No zero padding: a byte of 0x0A becomes "a".
    const std::string companyId = Format("%x", reply[0]);
    const std::string chipId = Format("%x", reply[1]);
    session.Trace().Write(Format("CompanyID =%s\n", companyId.c_str()));
    session.Trace().Write(Format("ChipID =%s\n", chipId.c_str()));
    session.m_strCompanyId = companyId;
    session.m_strChipId = chipId;

    // Every chip that answers is named the same; its flash size is not known.
    session.m_strStatus = kChipName;
    session.m_strFlashSize.clear();
    // The name is followed by three spaces, two from the format and one from the argument.
    const std::string shown = Format("%s  %s", session.m_strStatus.c_str(), " ");
    session.m_report.SetChip(shown);
    session.Observer().Fact(OperationFact::Chip, shown);
}
