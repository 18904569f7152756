// The main window as the operator sees it after start-up, in both looks:
// every control at its place with its text, font and style, the keyboard
// order, the menu bar, the colours.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "engine/profiles.h"
#include "platform/win32/win32_platform.h"
#include "window_fixture.h"

namespace updater::testing {
namespace {

using namespace win32;  // NOLINT: the controls' names
using Lines = std::vector<std::string>;

// Each TEST_P in this file runs once for each of the two values.
enum class Look { kPlain, kColoured };

// EnumThreadWindows callback that stores each tooltip window it meets in the HWND that `found`
// points to. It always returns TRUE so the enumeration goes on, which means the last tooltip
// window found wins.
BOOL CALLBACK FindTooltips(HWND window, LPARAM found) {
  wchar_t type[64] = {};
  GetClassNameW(window, type, 64);
  if (wcscmp(type, TOOLTIPS_CLASSW) == 0) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

class MainWindowTest : public WindowTest, public ::testing::WithParamInterface<Look> {
 protected:
  void SetUp() override {
    // The coloured look is reached only through another project's profile,
    // chosen before the first showing.
    if (GetParam() == Look::kPlain) {
      StartUp();
    } else {
      StartUp(Project::kTessam);
    }
  }
  bool Plain() const { return GetParam() == Look::kPlain; }
};

// The lambda gives the instantiated test names the suffix "Plain" or "Coloured" rather than an
// index.
INSTANTIATE_TEST_SUITE_P(Looks, MainWindowTest, ::testing::Values(Look::kPlain, Look::kColoured),
                         [](const auto& info) {
                           return info.param == Look::kPlain ? "Plain" : "Coloured";
                         });

TEST_P(MainWindowTest, TheWindowHasAFixedFrameWithOnlyItsCloseBoxAndOpensCentred) {
  const LONG_PTR style = StyleOf(Main());
  // WS_CAPTION spans two style bits, so it is compared for equality rather than merely tested as
  // non-zero.
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU));
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  RECT client{};
  GetClientRect(Main(), &client);
  // Client size 476×473 matches the width of the groups and the bottom of the button strip in the
  // table below.
  EXPECT_EQ(client.right, 476);
  EXPECT_EQ(client.bottom, 473);
  RECT frame{};
  GetWindowRect(Main(), &frame);
  // Allows one pixel each way for the integer halving of the frame and screen sizes.
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_TRUE(IsWindowVisible(Main()));
}

// The looks a control is shown in, or has a bold font in.
enum InLooks : unsigned { kInNone = 0, kInPlain = 1, kInColoured = 2, kInBoth = 3 };

TEST_P(MainWindowTest, EveryControlHasItsPlaceTextAndFont) {
  const char* const sans = "MS Sans Serif";
  const struct {
    int id;
    int parent;        // 0: the window itself
    RECT place;        // right and bottom 0: sized by its text
    unsigned shown;    // InLooks
    unsigned bold;     // InLooks
    const char* face;  // null: not checked
    const char* text;  // null: the profile's (another test)
  } controls[] = {
      // clang-format off
      // id                parent            place               shown        bold         face      text
      {kConnectionGroup,   0,                {0, 0, 476, 161},   kInBoth,     kInBoth,     sans,     " Подключение  "},
      {kLProgramLocation,  kConnectionGroup, {8, 17, 0, 0},      kInBoth,     kInColoured, sans,     "Путь к обновляемой программе:"},
      {kEProgramLocation,  kConnectionGroup, {8, 32, 438, 53},   kInBoth,     kInNone,     sans,     nullptr},
      {kBbProgramLocation, kConnectionGroup, {443, 30, 467, 54}, kInBoth,     kInNone,     sans,     "..."},
      {kLAdmnPassword,     kConnectionGroup, {8, 58, 0, 0},      kInPlain,    kInNone,     sans,     "Пароль пользователя ADMN (требуется при обновлении сервера):"},
      {kEAdmnPassword,     kConnectionGroup, {8, 73, 185, 94},   kInPlain,    kInNone,     sans,     "1"},
      {kLPassword,         kConnectionGroup, {8, 99, 0, 0},      kInBoth,     kInColoured, sans,     "Системный пароль: (требуется при обновлении "},
      {kLabel1,            kConnectionGroup, {8, 111, 0, 0},     kInBoth,     kInColoured, sans,     "сервера; как правило, не редактируется)"},
      {kEPassword,         kConnectionGroup, {8, 127, 185, 148}, kInBoth,     kInNone,     sans,     "vormelduka"},
      {kLogGroup,          0,                {0, 161, 476, 429}, kInBoth,     kInNone,     sans,     " Лог работы "},
      {kButtonStrip,       0,                {0, 431, 476, 473}, kInBoth,     kInNone,     sans,     ""},
      {kImage1,            kButtonStrip,     {0, 0, 49, 42},     kInNone,     kInNone,     nullptr,  ""},
      {kAProgress,         kButtonStrip,     {4, 0, 45, 41},     kInNone,     kInNone,     nullptr,  ""},
      {kMCaptions,         kButtonStrip,     {49, 5, 329, 37},   kInBoth,     kInBoth,     "Tahoma", ""},
      {kOKBtn,             kButtonStrip,     {332, 8, 400, 33},  kInBoth,     kInNone,     sans,     "&Старт"},
      {kCancelBtn,         kButtonStrip,     {404, 8, 472, 33},  kInBoth,     kInNone,     sans,     "Выход"},
      // clang-format on
  };
  // For example, the ADMN password label is kInPlain. In the coloured look, 1 & 2 is 0, so the
  // label must be hidden there.
  const unsigned this_look = Plain() ? kInPlain : kInColoured;
  for (const auto& c : controls) {
    SCOPED_TRACE("control " + std::to_string(c.id));
    HWND control = Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), c.parent == 0 ? Main() : Control(c.parent));
    const RECT place = PlaceOf(control);
    EXPECT_EQ(place.left, c.place.left);
    EXPECT_EQ(place.top, c.place.top);
    // A zero right edge marks a label sized by its text. Its size is not pinned; it only has to be
    // wider than 50 pixels.
    if (c.place.right != 0) {
      EXPECT_EQ(place.right, c.place.right);
      EXPECT_EQ(place.bottom, c.place.bottom);
    } else {
      EXPECT_GT(place.right - place.left, 50);  // as wide as its text
    }
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(control), c.text);
    }
    EXPECT_EQ(IsWindowVisible(control) != FALSE, (c.shown & this_look) != 0);
    if (c.face != nullptr) {
      const LOGFONTW font = FontOf(control);
      EXPECT_EQ(FaceOf(font), c.face);
      // Bold means a weight of at least FW_BOLD. Labels marked kInColoured must be bold in the
      // coloured look and not bold in the plain one.
      EXPECT_EQ(font.lfWeight >= FW_BOLD, (c.bold & this_look) != 0);
    }
  }
  // The point size is checked on one field only.
  EXPECT_EQ(PointsOf(FontOf(Control(kEProgramLocation))), 8);
}

TEST_P(MainWindowTest, TheFieldsAndAreasHaveTheirStyles) {
  for (int id : {kEAdmnPassword, kEPassword}) {
    EXPECT_TRUE(StyleOf(Control(id)) & ES_PASSWORD);
    EXPECT_EQ(SendMessageW(Control(id), EM_GETPASSWORDCHAR, 0, 0), L'*');
  }
  EXPECT_FALSE(StyleOf(Control(kEProgramLocation)) & (ES_PASSWORD | ES_READONLY));
  const LONG_PTR log = StyleOf(Control(kMLog));
  EXPECT_TRUE((log & ES_MULTILINE) && (log & ES_READONLY) && (log & WS_VSCROLL) &&
              (log & WS_HSCROLL));
  // The log is read-only with scroll bars both ways and does not want Enter, so Enter still goes
  // to the window.
  EXPECT_FALSE(log & ES_WANTRETURN);
  const LONG_PTR captions = StyleOf(Control(kMCaptions));
  EXPECT_TRUE((captions & ES_MULTILINE) && (captions & ES_READONLY));
  EXPECT_FALSE((captions & WS_BORDER) || (ExStyleOf(Control(kMCaptions)) & WS_EX_CLIENTEDGE));
  EXPECT_EQ(ColoursOf(Control(kMCaptions)).text, RGB(128, 0, 0));
  EXPECT_TRUE(StyleOf(Control(kImage1)) & SS_CENTERIMAGE);
  EXPECT_FALSE(IsWindowVisible(Control(kAProgress)));

  // The tooltips of Start and Exit.
  HWND tips = nullptr;
  // Enumerates the thread's windows to find its tooltip control. If the thread had more than one,
  // only the last would be checked.
  EnumThreadWindows(GetCurrentThreadId(), FindTooltips, reinterpret_cast<LPARAM>(&tips));
  ASSERT_NE(tips, nullptr);
  Lines texts;
  const int count = static_cast<int>(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    // Setting cbSize to the V2 size lets TTM_ENUMTOOLSW copy each tool's text into `text`.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.lpszText = text;
    SendMessageW(tips, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool));
    // The tool's uId is read as a window handle, and each tip is labelled with that control's text
    // followed by the tip text.
    texts.push_back(TextOf(reinterpret_cast<HWND>(tool.uId)) + ": " + platform::Narrow(text));
  }
  // The expected order is the order in which the tools are enumerated, so the Start tip must come
  // before the Exit tip.
  EXPECT_EQ(texts, (Lines{"&Старт: Запустить обновление", "Выход: Выход из программы"}));
}

TEST_P(MainWindowTest, StartHasTheFocusAndTheKeyboardGoesStripGroupLog) {
  EXPECT_EQ(GetFocus(), Control(kOKBtn));
  std::vector<int> order;
  HWND control = Control(kOKBtn);
  // At most 12 steps, so a tab cycle that never returns to Start cannot loop forever. The loop
  // breaks as soon as the order wraps back to Start.
  for (int i = 0; i < 12; ++i) {
    order.push_back(GetDlgCtrlID(control));
    control = GetNextDlgTabItem(Main(), control, FALSE);
    if (control == Control(kOKBtn)) break;
  }
  std::vector<int> expected{kOKBtn, kCancelBtn, kMCaptions, kEProgramLocation, kBbProgramLocation};
  // The ADMN password field is only in the plain look's tab order, between the browse button and
  // the system password.
  if (Plain()) expected.push_back(kEAdmnPassword);
  expected.insert(expected.end(), {kEPassword, kMLog});
  EXPECT_EQ(order, expected);
}

TEST_P(MainWindowTest, TheLookDecidesCaptionMenusAndColours) {
  const std::string caption =
      Plain() ? "Updater_Marlix" : "Updater ПО КЕЛЬМ ГК \"Бренвик\": обновление проекта Tessam";
  EXPECT_EQ(TextOf(Main()), caption);
  EXPECT_EQ(MenuBarTexts(GetMenu(Main())),
            Plain() ? Lines{"Сервис"} : (Lines{"Проект", "Сервис", "Справка"}));
  LOGBRUSH menu{};
  // The menu brush is read back with GetObjectW to compare its solid colour.
  GetObjectW(form->MenuBrush(), sizeof menu, &menu);
  EXPECT_EQ(menu.lbColor, Plain() ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));

  UpdateWindow(Main());
  // UpdateWindow above paints the window before any pixel is read, and `panel` is the background
  // colour each look paints.
  const COLORREF panel = GetSysColor(Plain() ? COLOR_BTNFACE : COLOR_CAPTIONTEXT);
  // A spot of the connection group without controls, over the logo when it
  // is shown, and spots of the log group's frame and of the strip.
  HWND connection = Control(kConnectionGroup);
  const POINT spot{300, 90};
  // The logo's pixel is read at (-2, -15) from the spot, so the logo is expected at (2, 15) inside
  // the group. Spot (300, 90) compares against logo pixel (298, 75).
  const COLORREF logo = BitmapPixel(form->Logo(), spot.x - 2, spot.y - 15);
  // If the logo's pixel equalled the panel colour, the next check would pass in either look. This
  // assertion rules that out.
  EXPECT_NE(logo, panel) << "the logo's spot must show the logo, not the background";
  // The plain look paints the panel colour over that spot, while the coloured look shows the logo
  // there.
  EXPECT_EQ(PixelOf(connection, spot.x, spot.y), Plain() ? panel : logo);
  EXPECT_EQ(PixelOf(Control(kButtonStrip), 200, 40), panel);
  EXPECT_EQ(PixelOf(Control(kLogGroup), 300, 2), panel);

  // The three connection labels take the window-text colour in the plain look and the window
  // colour in the coloured one.
  const COLORREF label = GetSysColor(Plain() ? COLOR_WINDOWTEXT : COLOR_WINDOW);
  for (int id : {kLProgramLocation, kLPassword, kLabel1}) {
    EXPECT_EQ(ColoursOf(Control(id)).text, label) << id;
  }
  EXPECT_EQ(ColoursOf(Control(kMCaptions)).background,
            GetSysColor(Plain() ? COLOR_BTNFACE : COLOR_WINDOW));
}

TEST_P(MainWindowTest, StartUpAppliedTheDefaultProfileAndLockedTheProjectMenu) {
  // StartUp applied each look's default profile; the client library and server prefix are the same
  // for both.
  EXPECT_EQ(form->Profile().ProjectCode, Plain() ? "Marlix" : "TESSAM");
  EXPECT_EQ(TextOf(Control(kEProgramLocation)),
            Plain() ? "C:\\WEXR\\Marlix" : "C:\\Program files\\BrenvikSoft\\TESSAM_RU");
  EXPECT_EQ(TextOf(Control(kEAdmnPassword)), "1");
  EXPECT_EQ(form->Profile().ClientLibrary, "fbclient.dll");
  EXPECT_EQ(form->Profile().ServerPrefix, "localhost/3051:");
  // Locked: only the Marlix entry is left, disabled; it keeps its check mark
  // until another project's handler takes it.
  HMENU project = form->ProjectMenu();
  ASSERT_EQ(MenuBarTexts(project), Lines{"Marlix"});
  // Both looks leave the entry greyed. Only the plain look keeps its check mark, since the
  // coloured look was reached through another project's handler.
  EXPECT_EQ(GetMenuState(project, kMmProjectMarlix, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED),
            static_cast<UINT>(Plain() ? MF_CHECKED | MF_GRAYED : MF_GRAYED));
}

// Switching project after the first showing changes the caption only; the look stays plain and the
// menu bar keeps its single menu.
TEST_F(WindowTest, TheLookIsChosenOnceAtTheFirstShowing) {
  StartUp();
  ASSERT_TRUE(form->PlainLook());
  form->mmProject_TessamClick();
  form->ShowCentred();
  EXPECT_TRUE(form->PlainLook());
  EXPECT_EQ(MenuBarTexts(GetMenu(Main())), Lines{"Сервис"});
  EXPECT_EQ(TextOf(Main()), "Updater ПО КЕЛЬМ ГК \"Бренвик\": обновление проекта Tessam");
}

}  // namespace
}  // namespace updater::testing
