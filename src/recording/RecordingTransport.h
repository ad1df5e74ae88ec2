#pragma once

#include "boot/BootTransport.h"
#include "recording/Recorder.h"

#include <memory>

// A transport that records every command it carries, with its answer and how long it took.
class RecordingTransport final : public BootTransport {
public:
    RecordingTransport(DeviceHandle inner, std::string node, std::shared_ptr<Recorder> recorder);
    bool Transfer(BootCommand& command) override;
    [[nodiscard]] std::string Describe() const override { return m_inner->Describe(); }
    [[nodiscard]] int NativeHandle() const override { return m_inner->NativeHandle(); }

private:
    DeviceHandle m_inner;
    std::string m_node;
    std::shared_ptr<Recorder> m_recorder;
};
