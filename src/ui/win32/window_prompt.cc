/*
 * Shows modal boxes built at run time. Each public WindowPrompt method fills a BoxDesign and
 * passes it to Show, which opens a dialog from an empty in-memory template with the design's
 * address as its parameter. BoxProc keeps that pointer on WM_INITDIALOG and lets Build create the
 * icon, text and buttons and then size and centre the box. A button, Esc or the close box records
 * an answer in the design before the dialog ends, and Show returns that answer. ShowFailure alone
 * uses the system MessageBoxW instead.
 */
#include "ui/win32/window_prompt.h"

#include <algorithm>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "ui/win32/gdi_handles.h"
#include "ui/win32/panels.h"

namespace updater::win32 {
namespace {

// One box as it is to be shown.
struct BoxDesign {
  std::wstring caption;
  std::wstring text;
  LPCWSTR icon;  // a system icon, or null for none
  struct Button {
    int id;
    const wchar_t* text;
    PromptAnswer answer;
  };
  // Creation order, which is also the Tab order; the on-screen order comes from sorting by id in
  // Build.
  std::vector<Button> buttons;  // in keyboard order
  // Also made the default button, so Enter chooses it.
  int focused_id;               // the button with the focus at first
  PromptAnswer escape_answer;
  FontHandle font;  // the system's message font
  // Written by BoxProc; it stays Cancel when the box ends without a choice.
  PromptAnswer answer = PromptAnswer::Cancel;
};

constexpr int kIconId = 20;
constexpr int kTextId = 21;
// All sizes here are client pixels, not dialog units.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;

// The returned font belongs to the caller; Show keeps it in design.font for the box's lifetime.
HFONT MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Lays the box out around its text, centres it on the screen and sets the
// first focus.
void Build(HWND box, BoxDesign& design) {
  SetWindowTextW(box, design.caption.c_str());
  HFONT font = design.font.get();
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, font);
  // Lines wrap at half the screen's width; DT_CALCRECT only measures, setting right to the widest
  // line and bottom to the wrapped height.
  RECT text_size{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
  DrawTextW(dc, design.text.c_str(), -1, &text_size,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(box, dc);

  const int icon_size = design.icon != nullptr ? GetSystemMetrics(SM_CXICON) : 0;
  // With a 32-pixel icon the text starts at 12 + 32 + 12 = 56; without an icon it starts at 12.
  const int text_left = kMargin + (icon_size > 0 ? icon_size + kMargin : 0);
  const int content_height = std::max<int>(icon_size, text_size.bottom);
  // For two buttons: 2 * (75 + 8) - 8 = 158.
  const int buttons_width =
      static_cast<int>(design.buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  // Whichever is wider wins: the text with its margins or the button row with its margins (182 for
  // two buttons).
  const int client_width =
      std::max<int>(text_left + text_size.right + kMargin, buttons_width + 2 * kMargin);
  const int buttons_top = kMargin + content_height + kMargin;
  const int client_height = buttons_top + kButtonHeight + kMargin;

  if (design.icon != nullptr) {
    HWND icon = CreateChildControl(box,
                                   {L"STATIC", nullptr, WS_VISIBLE | SS_ICON, 0, kIconId, kMargin,
                                    kMargin, icon_size, icon_size},
                                   font);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, design.icon)), 0);
  }
  // Centres a short text against a taller icon; a 13-pixel line beside a 32-pixel icon gets
  // text_top = 12 + 19 / 2 = 21.
  const int text_top = kMargin + (content_height - text_size.bottom) / 2;
  // SS_NOPREFIX matches DT_NOPREFIX above, so an ampersand in the text is shown as itself, just as
  // it was measured.
  CreateChildControl(
      box,
      {L"STATIC", design.text.c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0,
       kTextId, text_left, text_top, text_size.right, text_size.bottom},
      font);

  // The buttons stand left to right in their usual places (Yes before No),
  // while their order of creation is the keyboard order.
  std::vector<BoxDesign::Button> by_place = design.buttons;
  // IDYES sorts before IDNO, so Yes stands on the left however the buttons are listed.
  std::sort(by_place.begin(), by_place.end(),
            [](const BoxDesign::Button& a, const BoxDesign::Button& b) { return a.id < b.id; });
  const int buttons_left = (client_width - buttons_width) / 2;
  for (const BoxDesign::Button& button : design.buttons) {
    const auto place = std::find_if(by_place.begin(), by_place.end(),
                                    [&](const BoxDesign::Button& b) { return b.id == button.id; });
    // In the box that focuses No, the list is No then Yes: No is created first (first in Tab
    // order), but its place index is 1, so it stands to the right of Yes.
    const int left =
        buttons_left + static_cast<int>(place - by_place.begin()) * (kButtonWidth + kButtonGap);
    CreateChildControl(box,
                       {L"BUTTON", button.text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
                        button.id, left, buttons_top, kButtonWidth, kButtonHeight},
                       font);
  }

  RECT frame{0, 0, client_width, client_height};
  // Turns the client size into a window size by adding the caption and frame for the template's
  // styles.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the primary screen, not on the owner.
  SetWindowPos(box, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);

  HWND focused = GetDlgItem(box, design.focused_id);
  // The focused button also becomes the default; WM_NEXTDLGCTL with TRUE moves the focus to that
  // handle through the dialog manager, so the default-button highlight follows it.
  SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(design.focused_id), 0);
  SendMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focused), TRUE);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* design = reinterpret_cast<BoxDesign*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(box, DWLP_USER, lparam);
      Build(box, *reinterpret_cast<BoxDesign*>(lparam));
      return FALSE;  // Build has set the focus
    case WM_COMMAND: {
      // Enter and Esc also arrive as BN_CLICKED (notification code zero) with the default id or
      // IDCANCEL.
      if (design == nullptr || HIWORD(wparam) != BN_CLICKED) break;
      const int id = LOWORD(wparam);
      if (id == IDCANCEL) {
        // Esc: the dialog manager reports it as IDCANCEL, which no button has.
        design->answer = design->escape_answer;
        // The value passed to EndDialog is not used; the answer travels in the design.
        EndDialog(box, 0);
        return TRUE;
      }
      // An id that is not one of the design's buttons leaves the answer unchanged and is not
      // handled here.
      for (const BoxDesign::Button& button : design->buttons) {
        if (button.id == id) {
          design->answer = button.answer;
          EndDialog(box, 0);
          return TRUE;
        }
      }
      break;
    }
    case WM_CLOSE:
      // The close box or Alt+F4: closed without a button.
      if (design != nullptr) design->answer = PromptAnswer::Cancel;
      EndDialog(box, 0);
      return TRUE;
    default:
      break;
  }
  return FALSE;
}

// An empty dialog template: the box's controls are made when it opens.
std::vector<WORD> EmptyTemplate() {
  // The header is followed by three zero words for the menu, class and title; the zeroed vector
  // also leaves no controls and a zero position and size, which Build then sets.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
  // Without DS_SETFONT no font block follows the title; Build gives the controls the message font
  // itself.
  header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
  header->dwExtendedStyle = WS_EX_DLGMODALFRAME;
  // Then: no menu, the standard dialog class, an empty title (three zero words).
  return words;
}

// The design is taken by value and lives on this frame for the whole modal loop, which BoxProc's
// stored pointer relies on; its font is freed on return.
PromptAnswer Show(HINSTANCE instance, HWND owner, BoxDesign design) {
  design.font.Reset(MessageFont());
  const std::vector<WORD> dialog = EmptyTemplate();
  const INT_PTR shown =
      DialogBoxIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(dialog.data()),
                              owner != nullptr && IsWindow(owner) ? owner : nullptr, BoxProc,
                              reinterpret_cast<LPARAM>(&design));
  // A box that cannot be shown at all (no memory for a window) answers as a
  // box closed without a button: the callers treat that as the safe answer.
  if (shown == -1) return PromptAnswer::Cancel;
  return design.answer;
}

const BoxDesign::Button kOk{IDOK, L"OK", PromptAnswer::Ok};
const BoxDesign::Button kYes{IDYES, L"&Yes", PromptAnswer::Yes};
const BoxDesign::Button kNo{IDNO, L"&No", PromptAnswer::No};

}  // namespace

// Adds LF after each CR that has none, so a bare CR still breaks the line in the static control;
// CR LF pairs and bare LFs stay as they are. Example: "a\rb" becomes "a\r\nb".
std::wstring DisplayText(const std::string& text) {
  std::string crlf;
  crlf.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    crlf += text[i];
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) crlf += '\n';
  }
  return platform::Widen(crlf);
}

// Only OK; Esc answers Ok too, and the close box answers Cancel.
PromptAnswer WindowPrompt::ShowWarning(const std::string& text) {
  return Show(instance_, owner_,
              {L"Warning", DisplayText(text), IDI_WARNING, {kOk}, IDOK, PromptAnswer::Ok, {}});
}

PromptAnswer WindowPrompt::ShowInformation(const std::string& text) {
  return Show(
      instance_, owner_,
      {L"Information", DisplayText(text), IDI_INFORMATION, {kOk}, IDOK, PromptAnswer::Ok, {}});
}

PromptAnswer WindowPrompt::ShowError(const std::string& text) {
  return Show(instance_, owner_,
              {L"Error", DisplayText(text), IDI_ERROR, {kOk}, IDOK, PromptAnswer::Ok, {}});
}

// Titled with the application title and shown without an icon.
PromptAnswer WindowPrompt::ShowNotice(const std::string& text) {
  return Show(
      instance_, owner_,
      {platform::Widen(title_), DisplayText(text), nullptr, {kOk}, IDOK, PromptAnswer::Ok, {}});
}

// Yes has the focus and Enter; Esc answers No.
PromptAnswer WindowPrompt::AskYesNo(const std::string& text) {
  return Show(
      instance_, owner_,
      {L"Warning", DisplayText(text), IDI_WARNING, {kYes, kNo}, IDYES, PromptAnswer::No, {}});
}

// No is created first and focused, so Tab starts at No and Enter answers No, while Yes still
// stands on the left.
PromptAnswer WindowPrompt::AskYesNoFocusNo(const std::string& text) {
  return Show(instance_, owner_,
              {L"Information",
               DisplayText(text),
               IDI_INFORMATION,
               {kNo, kYes},
               IDNO,
               PromptAnswer::No,
               {}});
}

// Uses the system message box instead of Show and returns nothing; the text gets the same CR
// handling.
void WindowPrompt::ShowFailure(const std::string& text) {
  MessageBoxW(owner_ != nullptr && IsWindow(owner_) ? owner_ : nullptr, DisplayText(text).c_str(),
              platform::Widen(title_).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace updater::win32
