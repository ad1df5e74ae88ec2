#pragma once

#include "cli/Console.h"
#include "cli/EventSink.h"
#include "session/OperationObserver.h"

#include <mutex>
#include <string>

class TargetSession;

// What the operations tell, for the command line: turned into named events: "status", "step",
// "progress" (with its step and, where known, the bytes done of the total), "chip", "installed",
// "identity", "message", "question" and "warning". Texts are trimmed of padding and line ends; a
// status or step text shown again is no new event. The events of the dialog's texts keep the
// number of the dialog's control that shows the same ("control"), as the event format has always
// carried it.
// Questions are asked on the console when someone can answer them there, and carry the installed
// and the new firmware version.
class ConsoleObserver final : public OperationObserver {
public:
    // `assumeYes`: every question is answered OK without asking (--yes).
    ConsoleObserver(EventSink& events, Console& console, bool assumeYes);
    // Questions take the installed version from this session's report.
    void AttachSession(TargetSession* session);
    // The image the questions offer (its file name).
    void SetOfferedImage(std::string fileName);

    void Step(std::string_view text) override;
    void Status(std::string_view text) override;
    void Progress(int percent) override;
    void ProgressBytes(int percent, std::int64_t done, std::int64_t total) override;
    void Message(std::string_view text) override;
    bool Ask(std::string_view text) override;
    void Warning(std::string_view title, std::string_view text) override;
    void Fact(OperationFact fact, std::string_view text) override;

    // One more event of the front end's own, in line with the others.
    void Emit(const JsonObject& event);
    // A warning of the program's own.
    void Warn(std::string_view text);
    // The result event, the run's last.
    void Finish(const JsonObject& result);
    // The result event, then `lastLine` on the console, and the process ends with the result's
    // exit status at once; nothing the running operation says afterwards gets through.
    [[noreturn]] void FinishAndExit(const JsonObject& result, std::string_view lastLine);
    // The text of the last message, for the line that ends the run.
    [[nodiscard]] std::string LastMessage() const;

private:
    [[nodiscard]] std::string InstalledVersion() const;
    // A text event; `shown` texts (status, step) are not repeated.
    void Text(const char* event, int control, std::string_view text, std::string* shown);

    EventSink& m_events;
    Console& m_console;
    const bool m_assumeYes;
    TargetSession* m_session = nullptr;

    mutable std::mutex m_lock;
    std::string m_offered;
    std::string m_status;
    std::string m_step;
    std::string m_lastMessage;
};

// A text as events carry it: without the blanks and line ends around it.
std::string TrimmedText(std::string_view text);
