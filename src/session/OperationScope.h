#pragma once

#include "session/TargetSession.h"

// An operation running on the session: while it lives, m_bBusy is set and the controls that start
// or feed an operation are locked. Leaving it (on every way out) frees the controls and then
// clears m_bBusy, so whoever sees m_bBusy cleared also sees the final texts and outcome.
// An operation that runs inside another (the identity rewrite inside the upgrade sequence) leaves
// both to the outer one: the sequence stays busy and locked from its first step to its last. The
// outermost one also closes the flash write window that its steps opened.
class OperationScope {
public:
    explicit OperationScope(TargetSession& session);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Frees the controls before the end, for an operation that shows a last text after doing so.
    void FreeControls();

private:
    TargetSession& m_session;
    const bool m_outermost;
    bool m_controlsLocked;
};
