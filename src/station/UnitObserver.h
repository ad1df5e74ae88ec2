#pragma once

#include "session/OperationObserver.h"
#include "station/StationObserver.h"

#include <mutex>
#include <string>
#include <vector>

// What one unit's operations tell, handed to the station's observer under the unit's port, with
// every message kept for the audit log. Questions are never asked (several units run at once):
// they are answered OK with `assumeYes`, Cancel otherwise, as `ovov upgrade` answers them without a
// terminal.
class UnitObserver final : public OperationObserver {
public:
    UnitObserver(std::string port, StationObserver& observer, bool assumeYes);

    void Step(std::string_view text) override;
    void Status(std::string_view text) override;
    void Progress(int percent) override;
    void Message(std::string_view text) override;
    bool Ask(std::string_view text) override;
    void Warning(std::string_view title, std::string_view text) override;
    void Fact(OperationFact fact, std::string_view text) override;

    // Every message, warning and question (with its answer) shown so far, in order.
    [[nodiscard]] std::vector<std::string> Shown() const;

private:
    const std::string m_port;
    StationObserver& m_observer;
    const bool m_assumeYes;

    mutable std::mutex m_lock;
    std::vector<std::string> m_shown;
};
