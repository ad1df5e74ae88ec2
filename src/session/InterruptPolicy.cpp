/*
 * Turns each signal into a verdict from the write window's state and the last warning's time.
 */
#include "session/InterruptPolicy.h"

InterruptPolicy::Verdict InterruptPolicy::OnSignal(bool mayStopNow, TimePoint now)
{
    if (mayStopNow)
        return Verdict::StopNow;
    if (m_warnedAt && now - *m_warnedAt <= kConfirmWithin)
        return Verdict::StopInsideWriteWindow;
    // A signal 6 s after the last warning lands here and starts a new five seconds.
    m_warnedAt = now;
    return Verdict::Warn;
}
