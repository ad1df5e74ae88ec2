#pragma once

#include "ControlMap.h"
#include "ControlState.h"
#include "StationObserver.h"

#include <mutex>
#include <string>
#include <vector>

class TargetSession;

// The dialog's controls for one unit of a station: keeps their state in memory, hands what the
// operations show to the station's observer under the unit's port, and keeps every message for
// the audit log. Questions are never asked (several units run at once): they are answered OK
// with `assumeYes`, Cancel otherwise, as `ovov upgrade` answers them without a terminal.
class UnitControlMap final : public ControlMap {
public:
    UnitControlMap(std::string port, StationObserver& observer, bool assumeYes);
    // The data exchange copies the serial-number edits to and from this session.
    void AttachSession(TargetSession* session);

    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    void Show(int, bool) override {}
    void SetProgress(int percent) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool) override {}
    void MessageBox(std::string_view text) override;
    bool AskOkCancel(std::string_view text) override;
    void ShowWarning(std::string_view title, std::string_view text) override;
    void UpdateData(bool save) override;
    void StartVersionTimer() override;

    [[nodiscard]] bool VersionTimerStarted() const;
    // Every message, warning and question (with its answer) shown so far, in order.
    [[nodiscard]] std::vector<std::string> Shown() const;

private:
    const std::string m_port;
    StationObserver& m_observer;
    const bool m_assumeYes;

    ControlState m_state;
    mutable std::mutex m_lock;
    TargetSession* m_session = nullptr;
    bool m_versionTimer = false;
    std::vector<std::string> m_shown;
};
