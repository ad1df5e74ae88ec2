#pragma once

#include <map>
#include <mutex>
#include <string>

class TargetSession;

// The state of the dialog's controls kept in memory, for a front end without a dialog: texts,
// check boxes, what is enabled, the mode, and the data exchange of the serial-number edits with a
// session. Every call locks.
class ControlState {
public:
    [[nodiscard]] std::string Text(int control) const;
    void SetText(int control, std::string text);
    [[nodiscard]] bool IsChecked(int control) const;
    void SetChecked(int control, bool checked);
    [[nodiscard]] bool IsEnabled(int control) const;  // enabled until disabled
    void Enable(int control, bool enable);
    [[nodiscard]] int Mode() const;
    void SelectMode(int index);
    // Save copies edits 1006 and 1007 into the session's strings; load puts them back.
    void Exchange(TargetSession& session, bool save);

private:
    mutable std::mutex m_lock;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;
    int m_mode = 1;
};
