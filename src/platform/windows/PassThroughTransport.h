#pragma once

#include "boot/BootTransport.h"
#include "platform/windows/WinHandle.h"

#include <memory>
#include <string>

// A boot-mode target behind the volume of one of its drives, "\\.\E:", on Windows. Commands go
// through the storage driver's SCSI pass-through with the data moved directly; a caller's buffer
// that does not meet the adapter's alignment goes through an aligned copy.
class PassThroughTransport final : public BootTransport {
public:
    // Opens the drive's volume read-write ("E:", "e:", "E:\" and "\\.\E:" all name drive E);
    // on failure returns null with errno set (EACCES: only an administrator may open it).
    static std::shared_ptr<PassThroughTransport> Open(const std::string& drive);

    PassThroughTransport(WinHandle volume, std::string drive, unsigned long alignmentMask);
    bool Transfer(BootCommand& command) override;
    [[nodiscard]] std::string Describe() const override { return m_drive; }
    [[nodiscard]] int NativeHandle() const override;

private:
    WinHandle m_volume;
    std::string m_drive;
    unsigned long m_alignmentMask;
};

// "E:" for the ways a user names a drive ("e:", "E:\", "\\.\E:"); empty for anything else.
std::string DriveName(const std::string& text);
