#pragma once

#include "dialog/AppOptions.h"

// The application: brings up the main dialog modally and ends the program when it closes.
class CVUROzuzApp {
public:
    explicit CVUROzuzApp(AppOptions options);

    // Runs the dialog; always false, so that the program ends afterwards. When an operation is
    // still running as the dialog closes, the process ends at once, with the exit status, without
    // tearing anything down under the running worker.
    bool InitInstance();

private:
    AppOptions m_options;
};
