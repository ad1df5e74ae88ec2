#include "ConsoleControlMap.h"

#include "ControlIds.h"
#include "JsonText.h"
#include "TargetSession.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr int kBarWidth = 30;

bool IsStatusText(int control)
{
    return control == ctl::kStatus || control == ctl::kProgressText;
}

}  // namespace

ConsoleControlMap::ConsoleControlMap(Style style, std::FILE* out, std::FILE* err, std::FILE* in)
    : m_style(style), m_out(out), m_err(err), m_in(in)
{
}

void ConsoleControlMap::AttachSession(TargetSession* session)
{
    std::lock_guard lock(m_lock);
    m_session = session;
}

std::string ConsoleControlMap::Text(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

void ConsoleControlMap::SetText(int control, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_texts[control] = std::string(text);
    if (m_style.json) {
        EmitJson({{"event", "text"}, {"control", control}, {"text", text}});
        return;
    }
    // A status shown again (every chunk says "Write CODE to SPI Flash ...") is news to nobody.
    if (!IsStatusText(control) || m_style.quiet || text.empty() || text == m_status)
        return;
    m_status = std::string(text);
    if (m_style.progressLine) {
        DrawProgressLine();
    } else {
        std::fprintf(m_err, "%s\n", m_status.c_str());
        std::fflush(m_err);
    }
}

bool ConsoleControlMap::IsChecked(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_checked.find(control);
    return found != m_checked.end() && found->second;
}

void ConsoleControlMap::SetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
}

bool ConsoleControlMap::IsEnabled(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_enabled.find(control);
    return found == m_enabled.end() || found->second;
}

void ConsoleControlMap::Enable(int control, bool enable)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enable;
}

void ConsoleControlMap::Show(int, bool) {}

void ConsoleControlMap::SetProgress(int percent)
{
    std::lock_guard lock(m_lock);
    m_progress = percent;
    if (m_style.json) {
        EmitJson({{"event", "progress"}, {"percent", percent}});
        return;
    }
    if (m_style.quiet || percent == m_lastPrintedProgress)
        return;
    m_lastPrintedProgress = percent;
    if (m_style.progressLine) {
        DrawProgressLine();
    } else if (percent > 0) {
        std::fprintf(m_err, "%3d%%\n", percent);
        std::fflush(m_err);
    }
}

int ConsoleControlMap::ModeSelection()
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void ConsoleControlMap::SelectMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
}

void ConsoleControlMap::MessageBox(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_lastMessage = std::string(text);
    if (m_style.json) {
        EmitJson({{"event", "message"}, {"text", text}});
        return;
    }
    EndProgressLine();
    std::fprintf(m_err, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(m_err);
}

bool ConsoleControlMap::AskOkCancel(std::string_view text)
{
    std::lock_guard lock(m_lock);
    bool answer = m_style.assumeYes;
    if (!m_style.assumeYes && m_style.canAsk) {
        EndProgressLine();
        std::fprintf(m_err, "%s\n%.*s\nContinue? [y/N] ", std::string(kQuestionCaption).c_str(),
                     static_cast<int>(text.size()), text.data());
        std::fflush(m_err);
        char line[64] = {};
        answer = std::fgets(line, sizeof line, m_in) != nullptr &&
                 std::tolower(static_cast<unsigned char>(line[0])) == 'y';
    }
    if (m_style.json) {
        EmitJson({{"event", "question"}, {"text", text}, {"answer", answer}});
    } else if (!m_style.canAsk || m_style.assumeYes) {
        EndProgressLine();
        std::fprintf(m_err, "%s %.*s -> %s\n", std::string(kQuestionCaption).c_str(),
                     static_cast<int>(text.size()), text.data(), answer ? "OK" : "Cancel");
        std::fflush(m_err);
    }
    return answer;
}

void ConsoleControlMap::ShowWarning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    if (m_style.json) {
        EmitJson({{"event", "warning"}, {"title", title}, {"text", text}});
        return;
    }
    EndProgressLine();
    std::fprintf(m_err, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(m_err);
}

void ConsoleControlMap::UpdateData(bool save)
{
    std::lock_guard lock(m_lock);
    if (!m_session)
        return;
    if (save) {
        m_session->m_strNumber = m_texts[ctl::kNumber];
        m_session->m_strOffset = m_texts[ctl::kOffset];
    } else {
        m_texts[ctl::kNumber] = m_session->m_strNumber;
        m_texts[ctl::kOffset] = m_session->m_strOffset;
    }
}

void ConsoleControlMap::StartVersionTimer()
{
    std::lock_guard lock(m_lock);
    m_versionTimer = true;
}

bool ConsoleControlMap::VersionTimerStarted() const
{
    std::lock_guard lock(m_lock);
    return m_versionTimer;
}

void ConsoleControlMap::Event(const JsonObject& object)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        EmitJson(object);
}

void ConsoleControlMap::Finish(bool ok, int exitCode, const std::vector<std::string>& warnings)
{
    std::lock_guard lock(m_lock);
    EndProgressLine();
    if (!m_style.json)
        return;
    EmitJson({{"event", "result"}, {"ok", ok}, {"exit", exitCode}, {"warnings", warnings}});
}

std::string ConsoleControlMap::LastMessage() const
{
    std::lock_guard lock(m_lock);
    return m_lastMessage;
}

void ConsoleControlMap::Warn(std::string_view text)
{
    std::lock_guard lock(m_lock);
    EndProgressLine();
    std::fprintf(m_err, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(m_err);
    if (m_style.json)
        EmitJson({{"event", "warning"}, {"text", text}});
}

void ConsoleControlMap::FinishAndExit(int exitCode, std::string_view lastLine)
{
    std::lock_guard lock(m_lock);  // held to the end: the worker prints nothing more
    EndProgressLine();
    if (m_style.json)
        EmitJson({{"event", "result"}, {"ok", false}, {"exit", exitCode}, {"warnings", JsonObject::array()}});
    std::fprintf(m_err, "%.*s\n", static_cast<int>(lastLine.size()), lastLine.data());
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void ConsoleControlMap::DrawProgressLine()
{
    const int percent = std::clamp(m_progress, 0, 100);
    const int filled = percent * kBarWidth / 100;
    std::fprintf(m_err, "\r\033[K[%s%s] %3d%% %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent,
                 m_status.c_str());
    std::fflush(m_err);
    m_lineOpen = true;
}

void ConsoleControlMap::EndProgressLine()
{
    if (m_lineOpen) {
        std::fputc('\n', m_err);
        m_lineOpen = false;
    }
}

void ConsoleControlMap::EmitJson(const JsonObject& object)
{
    std::fprintf(m_out, "%s\n", JsonLine(object).c_str());
    std::fflush(m_out);
}
