// The Win32 dialog under Wine, driven by window messages: the template's controls in place, the
// detection and a whole upgrade against the simulated transmitter, the question before closing
// inside the write window, a dropped file, and how it looks.
#include "app-win32/Utf16.h"
#include "app-win32/Win32AboutBox.h"
#include "dialog/AboutBox.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ProgressBarText.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/app-win32/DialogOnThread.h"
#include "tests/support/PortablePixmap.h"
#include "tests/support/RecordingTraceSink.h"
#include "tests/windows/WinProcess.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A working folder with the sample image and loader, the dialog's current folder.
class SampleFolder {
public:
    SampleFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_previous = fs::current_path();
        m_path =
            fs::temp_directory_path() / ("ovov-dlg-" + std::to_string(::GetCurrentProcessId()) + "-" + info->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        WriteSampleFiles(m_path);
        fs::current_path(m_path);
    }
    ~SampleFolder()
    {
        fs::current_path(m_previous);
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    [[nodiscard]] const fs::path& Path() const { return m_path; }

private:
    fs::path m_previous;
    fs::path m_path;
};

// The dialog against the simulated transmitter on virtual time.
class Win32DialogTest : public ::testing::Test {
protected:
    void StartDialog(SimConfig config = {})
    {
        target = std::make_shared<SimulatedTransmitter>(clock, std::move(config));
        platform = std::make_unique<SimulatedPlatform>(target);
        dialog = std::make_unique<DialogOnThread>(
            Win32DialogServices{clock, trace, *platform, (folder.Path() / "device.ini").string(), nullptr});
        ASSERT_NE(dialog->Window(), nullptr) << "the dialog came up";
    }

    void TearDown() override
    {
        dialog.reset();
        platform.reset();
    }

    [[nodiscard]] std::string Text(int id) const { return ControlText(dialog->Window(), id); }
    [[nodiscard]] HWND Control(int id) const { return ::GetDlgItem(dialog->Window(), id); }
    [[nodiscard]] bool WaitForText(int id, const std::string& text)
    {
        return WaitUntil([&] { return Text(id) == text; });
    }
    void Click(int id)
    {
        ::PostMessageW(dialog->Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }
    [[nodiscard]] bool WaitUntilIdle()
    {
        return WaitUntil([this] {
            bool idle = false;
            dialog->Invoke([&] { idle = !dialog->Dialog().Logic().Session().HasPendingJobs(); });
            return idle;
        });
    }

    SampleFolder folder;
    VirtualClock clock;
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target;
    std::unique_ptr<SimulatedPlatform> platform;
    std::unique_ptr<DialogOnThread> dialog;
};

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    std::wstring text = name;
    std::transform(text.begin(), text.end(), text.begin(), ::towupper);
    return text;
}

const wchar_t* ExpectedClass(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::HexEdit: return L"EDIT";
    case ControlKind::PushButton:
    case ControlKind::ColourButton:
    case ControlKind::PictureButton:
    case ControlKind::CheckBox: return L"BUTTON";
    case ControlKind::ComboBox: return L"COMBOBOX";
    case ControlKind::Static:
    case ControlKind::ProgressBar: return L"STATIC";
    }
    return L"";
}

RECT PlaceInDialog(HWND dialog, HWND control)
{
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

TEST_F(Win32DialogTest, ComesUpWithTheTemplatesControlsInPlaceInTabOrder)
{
    StartDialog();
    const HWND window = dialog->Window();
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    EXPECT_EQ(ToUtf8(title), "Vedarer Ovov v1.4");

    RECT client{};
    ::GetClientRect(window, &client);
    RECT whole{0, 0, MainDialogTemplate().width, MainDialogTemplate().height};
    ::MapDialogRect(window, &whole);
    EXPECT_EQ(client.right, whole.right);
    EXPECT_EQ(client.bottom, whole.bottom);

    // Every control of the template, in the template's order, which is the tab order.
    HWND expected = ::GetWindow(window, GW_CHILD);
    for (const ControlTemplate& entry : MainDialogTemplate().controls) {
        SCOPED_TRACE(entry.text);
        SCOPED_TRACE(entry.id);
        ASSERT_NE(expected, nullptr);
        if (entry.id != kNoControlId) {
            EXPECT_EQ(expected, Control(entry.id));
        }
        EXPECT_EQ(ClassOf(expected), ExpectedClass(entry.kind));
        RECT place{entry.x, entry.y, entry.x + entry.width, entry.y + entry.height};
        ::MapDialogRect(window, &place);
        const RECT actual = PlaceInDialog(window, expected);
        EXPECT_EQ(actual.left, place.left);
        EXPECT_EQ(actual.top, place.top);
        if (entry.kind != ControlKind::ComboBox && (entry.styles & style::kElideMiddle) == 0) {
            EXPECT_EQ(actual.right, place.right);
            EXPECT_EQ(actual.bottom, place.bottom);
        }
        expected = ::GetWindow(expected, GW_HWNDNEXT);
    }

    const std::vector<int> shown{ctl::kStatus,   ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kInstalledVersion,
                                 ctl::kProgress, ctl::kExecute,      ctl::kExit};
    for (const ControlTemplate& entry : MainDialogTemplate().controls) {
        if (entry.id != kNoControlId) {
            EXPECT_EQ(::IsWindowVisible(Control(entry.id)) != FALSE,
                      std::find(shown.begin(), shown.end(), entry.id) != shown.end())
                << entry.id;
        }
    }
    EXPECT_EQ(Text(ctl::kExecute), "Upgrade");
    EXPECT_EQ(Text(ctl::kCodeFileName), "TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(::SendMessageW(Control(ctl::kMode), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessageW(Control(ctl::kMode), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(::SendMessageW(Control(ctl::kNumber), EM_GETLIMITTEXT, 0, 0), 8);

    // The hexadecimal fields drop what is no hexadecimal digit as it is typed.
    const std::string number = Text(ctl::kNumber);
    for (const wchar_t typed : {L'g', L'Z', L' ', L'-'})
        ::SendMessageW(Control(ctl::kNumber), WM_CHAR, typed, 0);
    EXPECT_EQ(Text(ctl::kNumber), number);
    ::SendMessageW(Control(ctl::kNumber), WM_CHAR, L'5', 0);
    EXPECT_EQ(Text(ctl::kNumber).size(), number.size() + 1);
}

TEST_F(Win32DialogTest, ConnectsAndExecuteRunsTheWholeUpgradeToComplete)
{
    StartDialog();
    ASSERT_TRUE(WaitForText(ctl::kStatus, "Connected"));
    ASSERT_TRUE(WaitForText(ctl::kInstalledVersion, "TX_Zarn_Can_V1000"));
    ASSERT_TRUE(WaitUntilIdle()) << "Execute does nothing while the version is read";
    Click(ctl::kExecute);
    ASSERT_TRUE(WaitForText(ctl::kProgressText, "Complete!"));
    ASSERT_TRUE(WaitUntilIdle());
    const std::vector<std::uint8_t> flash = target->Flash();
    const std::vector<std::uint8_t> image = MakeSampleImage();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    ASSERT_TRUE(WaitForText(ctl::kInstalledVersion, "TX_Zarn_Can_V1010")) << "timer 2 read the new version";
    EXPECT_EQ(Text(ctl::kStatus), "Connected");
    EXPECT_FALSE(dialog->HasEnded());
}

// Inside the flash write window the close box asks under "Warning!!" with Cancel as the default,
// and Windows may not shut down; Cancel lets the upgrade go on to its end.
TEST_F(Win32DialogTest, TheCloseBoxDuringTheWriteAsksAndCancelLetsTheUpgradeFinish)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    ASSERT_TRUE(WaitForText(ctl::kStatus, "Connected"));
    ASSERT_TRUE(WaitUntilIdle());
    bool tried = false;
    bool shutdownRefused = false;
    std::string question;
    bool cancelIsDefault = false;
    const HWND window = dialog->Window();
    const DWORD dialogThread = dialog->ThreadId();
    clock.OnSleep([&](Clock::TimePoint) {
        if (tried || dialog->Dialog().Logic().MayStopNow())
            return;
        tried = true;
        // Windows asking before it shuts down is refused now, with a reason.
        DWORD_PTR answer = TRUE;
        ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 30000, &answer);
        shutdownRefused = answer == FALSE;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = FindThreadWindow(dialogThread, L"Warning!!")) != nullptr; }))
            return;
        question = ControlText(box, 0xFFFF);
        cancelIsDefault = (::GetWindowLongW(::GetDlgItem(box, IDCANCEL), GWL_STYLE) & BS_DEFPUSHBUTTON) != 0;
        ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return FindThreadWindow(dialogThread, L"Warning!!") == nullptr; });
    });
    Click(ctl::kExecute);
    ASSERT_TRUE(WaitForText(ctl::kProgressText, "Complete!"));
    ASSERT_TRUE(WaitUntilIdle());
    clock.OnSleep(nullptr);
    ASSERT_TRUE(tried);
    EXPECT_EQ(question, kStopWhileWritingQuestion);
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_TRUE(shutdownRefused);
    EXPECT_FALSE(dialog->HasEnded());
    DWORD_PTR answer = FALSE;
    ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 30000, &answer);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "verified and done: the system may shut down";

    // Verified and done: the close box ends the dialog at once.
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([this] { return dialog->HasEnded(); }));
    EXPECT_EQ(dialog->Result(), 0);
}

// The question asked inside the write window goes away by itself once the write has ended, as if
// Cancel was chosen: the dialog stays, the upgrade is done.
TEST_F(Win32DialogTest, TheStopQuestionIsWithdrawnWhenTheWriteEnds)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    ASSERT_TRUE(WaitForText(ctl::kStatus, "Connected"));
    ASSERT_TRUE(WaitUntilIdle());
    const HWND window = dialog->Window();
    const DWORD dialogThread = dialog->ThreadId();
    bool asked = false;
    clock.OnSleep([&](Clock::TimePoint) {
        if (asked || dialog->Dialog().Logic().MayStopNow())
            return;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        // Left unanswered: the upgrade goes on under it.
        asked = WaitUntil([&] { return FindThreadWindow(dialogThread, L"Warning!!") != nullptr; });
    });
    Click(ctl::kExecute);
    ASSERT_TRUE(WaitForText(ctl::kProgressText, "Complete!"));
    clock.OnSleep(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(WaitUntil([&] { return FindThreadWindow(dialogThread, L"Warning!!") == nullptr; }))
        << "the question went away by itself";
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_FALSE(dialog->HasEnded());
    const std::vector<std::uint8_t> flash = target->Flash();
    const std::vector<std::uint8_t> image = MakeSampleImage();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

// The window that has the keyboard on the dialog's thread.
HWND FocusOf(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// A key as the keyboard gives it: to the window with focus, through the dialog's message loop.
void PressKey(DWORD thread, WPARAM key)
{
    const HWND focus = FocusOf(thread);
    ::PostMessageW(focus, WM_KEYDOWN, key, 1);
    ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

// The keyboard stays alive through a run: Execute is disabled while it runs and focus waits on a
// control that is not; Escape during the write asks as the close box does; after "Complete!" focus
// is back on Execute, Enter starts nothing new and Tab moves on.
TEST_F(Win32DialogTest, TheKeyboardWorksDuringAndAfterARun)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    ASSERT_TRUE(WaitForText(ctl::kStatus, "Connected"));
    ASSERT_TRUE(WaitUntilIdle());
    const HWND window = dialog->Window();
    const DWORD dialogThread = dialog->ThreadId();
    const HWND execute = Control(ctl::kExecute);
    dialog->Invoke([&] {
        ::SetForegroundWindow(window);
        ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(execute), TRUE);
    });
    ASSERT_EQ(FocusOf(dialogThread), execute);
    bool tried = false;
    HWND focusDuringWrite = nullptr;
    bool focusEnabled = false;
    std::string question;
    clock.OnSleep([&](Clock::TimePoint) {
        if (tried || dialog->Dialog().Logic().MayStopNow())
            return;
        tried = true;
        focusDuringWrite = FocusOf(dialogThread);
        focusEnabled = focusDuringWrite != nullptr && ::IsWindowEnabled(focusDuringWrite);
        PressKey(dialogThread, VK_ESCAPE);
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = FindThreadWindow(dialogThread, L"Warning!!")) != nullptr; }))
            return;
        question = ControlText(box, 0xFFFF);
        ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return FindThreadWindow(dialogThread, L"Warning!!") == nullptr; });
    });
    Click(ctl::kExecute);
    ASSERT_TRUE(WaitForText(ctl::kProgressText, "Complete!"));
    ASSERT_TRUE(WaitUntilIdle());
    clock.OnSleep(nullptr);
    ASSERT_TRUE(tried);
    EXPECT_NE(focusDuringWrite, execute);
    EXPECT_TRUE(focusEnabled) << "focus on an enabled control during the write";
    EXPECT_EQ(question, kStopWhileWritingQuestion) << "Escape asks";
    EXPECT_FALSE(dialog->HasEnded());

    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialogThread) == execute; })) << "focus came back";
    // Enter after "Complete!" takes note of it: the same upgrade does not run again.
    ASSERT_TRUE(WaitForText(ctl::kInstalledVersion, "TX_Zarn_Can_V1010"));
    ASSERT_TRUE(WaitUntilIdle());
    target->ClearSeenCommands();
    PressKey(dialogThread, VK_RETURN);
    // The keys are taken in turn: once Tab has moved focus, Enter has been handled.
    PressKey(dialogThread, VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialogThread) != execute && FocusOf(dialogThread) != nullptr; }))
        << "Tab moves focus";
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(target->SeenCommands().empty()) << "Enter started nothing new";
    EXPECT_EQ(Text(ctl::kProgressText), "Complete!");
    // Escape after the run ends the dialog at once, as the close box does.
    PressKey(dialogThread, VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([this] { return dialog->HasEnded(); }));
    EXPECT_EQ(dialog->Result(), 0);
}

// The About box shows every line whole: each label is at least as wide as its text in the label's
// own font (a system message box cut "Win32 edition").
TEST_F(Win32DialogTest, TheAboutBoxShowsEachLineWhole)
{
    StartDialog();
    const DWORD dialogThread = dialog->ThreadId();
    // Opened from the dialog's thread, as its menu does; the test goes on while the box is up.
    dialog->Invoke([this] {
        dialog->Dialog().AfterStart(0,
                                    [this] { dialog->Dialog().Logic().OnContextCommand(DialogLogic::kAboutCommand); });
    });
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindThreadWindow(dialogThread, ToWide(kAboutBoxTitle))) != nullptr; }));
    const auto lines = AboutBoxLines("Windows, Win32 edition");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const HWND label = ::GetDlgItem(box, kAboutLineId + static_cast<int>(i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(ControlText(box, kAboutLineId + static_cast<int>(i)), lines[i]);
        const std::wstring text = ToWide(lines[i]);
        const HDC dc = ::GetDC(label);
        const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::SelectObject(dc, previous);
        ::ReleaseDC(label, dc);
        RECT client{};
        ::GetClientRect(label, &client);
        EXPECT_GE(client.right, size.cx) << "the line fits its label";
        EXPECT_GE(client.bottom, size.cy);
        EXPECT_TRUE(::IsWindowVisible(label));
    }
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return FindThreadWindow(dialogThread, ToWide(kAboutBoxTitle)) == nullptr; }));
    EXPECT_FALSE(dialog->HasEnded());
}

// The owner-drawn controls have the names a screen reader reads: MSAA's proxy of a button or
// static window names it by its window text. (Wine's oleacc makes no proxy for them, so the texts
// are read here rather than through AccessibleObjectFromWindow.)
TEST_F(Win32DialogTest, TheOwnerDrawnControlsHaveAccessibleNames)
{
    StartDialog();
    ASSERT_TRUE(WaitForText(ctl::kStatus, "Connected"));
    EXPECT_EQ(Text(ctl::kExecute), "Upgrade");
    EXPECT_EQ(Text(ctl::kExit), "Exit");
    EXPECT_EQ(Text(ctl::kProgress), kProgressBarName);
}

// What the shell hands a window that takes dropped files.
HGLOBAL DropOf(const std::vector<fs::path>& files, POINT at)
{
    std::wstring names;
    for (const fs::path& file : files)
        names += file.wstring() + L'\0';
    names += L'\0';
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    const HGLOBAL memory = ::GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return memory;
}

TEST_F(Win32DialogTest, ADroppedFileBecomesTheImage)
{
    StartDialog();
    ASSERT_TRUE(WaitForText(ctl::kInstalledVersion, "TX_Zarn_Can_V1000"));
    ASSERT_TRUE(WaitUntilIdle()) << "no drops while an operation runs";
    const fs::path small = folder.Path() / "small.bin";
    std::ofstream(small, std::ios::binary) << "123456789";
    const fs::path other = folder.Path() / "other.bin";
    std::ofstream(other, std::ios::binary) << "other";
    ::PostMessageW(dialog->Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({small, other}, POINT{300, 120})),
                   0);
    ASSERT_TRUE(WaitForText(ctl::kCodeFileName, "small.bin"));
    EXPECT_EQ(Text(ctl::kCodeFileSize), "9 Bytes");
    std::string chosen;
    dialog->Invoke([&] { chosen = dialog->Dialog().Logic().Session().CopyPaths().codePath; });
    EXPECT_EQ(fs::path(chosen), small);
    EXPECT_NE(trace.All().find("POS_Y="), std::string::npos);
}

// The dialog's client area as the screen shows it.
PortablePixmap Screenshot(HWND window)
{
    RECT client{};
    ::GetClientRect(window, &client);
    PortablePixmap shot = PortablePixmap::Blank(client.right, client.bottom);
    const HDC screen = ::GetDC(window);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) {
            const COLORREF colour = ::GetPixel(memory, x, y);
            shot.Set(x, y, GetRValue(colour), GetGValue(colour), GetBValue(colour));
        }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    return shot;
}

// The picture's layout without its details: grey averages over a grid of a fixed size.
PortablePixmap Layout(const PortablePixmap& shot)
{
    constexpr int kColumns = 64;
    constexpr int kRows = 40;
    PortablePixmap layout = PortablePixmap::Blank(kColumns, kRows);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int x0 = column * shot.width / kColumns;
            const int x1 = (column + 1) * shot.width / kColumns;
            const int y0 = row * shot.height / kRows;
            const int y1 = (row + 1) * shot.height / kRows;
            long sum = 0;
            long count = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++count)
                    sum += (shot.Channel(x, y, 0) + shot.Channel(x, y, 1) + shot.Channel(x, y, 2)) / 3;
            const int grey = count > 0 ? static_cast<int>(sum / count) : 0;
            layout.Set(column, row, grey, grey, grey);
        }
    return layout;
}

bool WriteRequested()
{
    const char* write = std::getenv("OVOV_WRITE_REFERENCES");
    return write != nullptr && std::string(write) == "1";
}

// One screenshot, compared loosely with the reference: where the picture, the labels and the
// controls are, not how the fonts draw.
TEST_F(Win32DialogTest, LooksLikeItsReferenceOnceConnected)
{
    StartDialog();
    ASSERT_TRUE(WaitForText(ctl::kStatus, "Connected"));
    ASSERT_TRUE(WaitForText(ctl::kInstalledVersion, "TX_Zarn_Can_V1000"));
    const HWND window = dialog->Window();
    dialog->Invoke([window] {
        ::SetForegroundWindow(window);
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    const PortablePixmap shot = Screenshot(window);
    fs::create_directories(OVOV_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.Write(std::string(OVOV_SCREENSHOT_DIR) + "/dialog-connected.ppm"));

    const PortablePixmap layout = Layout(shot);
    if (WriteRequested()) {
        ASSERT_TRUE(layout.Write(OVOV_LAYOUT_REFERENCE));
        return;
    }
    const PortablePixmap reference = PortablePixmap::Read(OVOV_LAYOUT_REFERENCE);
    ASSERT_FALSE(reference.IsEmpty());
    // A cell may differ where text is drawn in another font; the layout may not.
    const long differing = DifferingPixels(layout, reference, 48);
    EXPECT_LE(differing, layout.width * layout.height / 20) << "cells of the layout that differ";
}

// Mean brightness of a window's client area, 0 to 255.
double MeanBrightness(HWND window)
{
    const PortablePixmap shot = Screenshot(window);
    double sum = 0.0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            sum += (shot.Channel(x, y, 0) + shot.Channel(x, y, 1) + shot.Channel(x, y, 2)) / 3.0;
    return shot.width * shot.height > 0 ? sum / (shot.width * shot.height) : 0.0;
}

// The picture buttons look disabled when they are: their picture washed out, and back when enabled.
TEST_F(Win32DialogTest, ThePictureButtonsLookDisabledWhenTheyAre)
{
    StartDialog();
    const HWND execute = Control(ctl::kExecute);
    const auto shown = [&](bool enabled) {
        dialog->Invoke([&] {
            ::EnableWindow(execute, enabled ? TRUE : FALSE);
            ::RedrawWindow(execute, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        });
        return MeanBrightness(execute);
    };
    const double enabled = shown(true);
    const double disabled = shown(false);
    EXPECT_GT(disabled, enabled + 20.0) << "washed out";
    EXPECT_NEAR(shown(true), enabled, 1.0) << "as before once enabled again";
}

}  // namespace
