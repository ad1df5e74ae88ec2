#pragma once

#include "boot/BootTransport.h"
#include "platform/FileDescriptor.h"

#include <memory>
#include <string>

// A boot-mode target behind its SCSI generic node (/dev/sgN). The node must be open read-write:
// the kernel lets vendor opcodes through only then.
class SgIoTransport final : public BootTransport {
public:
    // Opens the node; on failure returns null with errno set.
    static std::shared_ptr<SgIoTransport> Open(const std::string& nodePath);

    SgIoTransport(FileDescriptor fd, std::string nodePath);
    bool Transfer(BootCommand& command) override;
    [[nodiscard]] std::string Describe() const override { return m_nodePath; }
    [[nodiscard]] int NativeHandle() const override { return m_fd.Get(); }

private:
    FileDescriptor m_fd;
    std::string m_nodePath;
};
