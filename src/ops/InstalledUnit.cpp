/*
 * Reads the identity record and a four-byte serial number from flash under one operation scope.
 * Either both values are returned or nothing is.
 */
#include "ops/InstalledUnit.h"

#include "boot/daverivur.h"
#include "ops/FirmwareIdRecord.h"
#include "session/OperationScope.h"
#include "session/TargetSession.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The read command carries no address, so the address must be set first; if that fails, no read is
// sent.
bool ReadAt(TargetSession& session, const DeviceHandle& device, std::uint32_t address, std::span<std::uint8_t> bytes)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength, 0);
    return IbrSetAddress(device, address, scratch) &&
           IbrRead(device, session.Trace(), static_cast<std::uint32_t>(bytes.size()), bytes);
}

}  // namespace

std::optional<InstalledUnit> ReadInstalledUnit(TargetSession& session, std::uint32_t serialOffset)
{
    OperationScope scope(session);
    const DeviceHandle device = session.Device();
    FirmwareIdRecord record;
    std::array<std::uint8_t, 4> number{};
    if (!device || !ReadAt(session, device, FirmwareIdRecord::kAddress, record.bytes) ||
        !ReadAt(session, device, kFlashStart + serialOffset, number))
        return std::nullopt;
    InstalledUnit unit;
    unit.identityName = record.Name();
    for (std::size_t i = 0; i < number.size(); ++i)
        unit.serialNumber |= static_cast<std::uint32_t>(number[i]) << (8 * i);
    return unit;
}
