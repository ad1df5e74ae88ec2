/*
 * Writes the record file and keeps its path in the session's m_hRegKey, which is empty after a
 * failed write.
 */
#include "device/DeviceRecord.h"

#include "device/ConnectionState.h"
#include "platform/DeviceRecordFile.h"

int SaveDeviceRecord(TargetSession& session, std::string_view productId, const std::string& recordPath)
{
    if (WriteDeviceRecord(recordPath, kTargetVendorId, productId.substr(0, 4))) {
        session.m_hRegKey = recordPath;
    } else {
        session.m_hRegKey.clear();
        session.Trace().Write("Create Key error !");
    }
    return 1;
}
