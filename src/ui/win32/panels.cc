/*
 * Implements a container window class whose PanelState is created on WM_NCCREATE, kept in
 * GWLP_USERDATA and deleted on WM_NCDESTROY. Every exported function reaches that state through
 * StateOf and falls back to a default when there is none. The colour and optional picture are
 * drawn once into a cached bitmap, with a pattern brush made from it. WM_PAINT copies that bitmap
 * and then draws the etched frame and caption, while PanelBackgroundFor lends the same brush to
 * transparent labels. WM_SIZE drops the cache so that the next paint or label request rebuilds it
 * at the new size, and the controls' notifications and colour requests are forwarded to the
 * parent.
 */
#include "ui/win32/panels.h"

#include <algorithm>
#include <string>

#include "ui/win32/bitmaps.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/gdi_handles.h"

namespace updater::win32 {
namespace {

// What one container keeps; it lives from WM_NCCREATE to WM_NCDESTROY.
struct PanelState {
  // Set by CreatePanel; when false there is no caption height, no inner offset and no frame or
  // caption drawn.
  bool framed = false;
  HFONT caption_font = nullptr;  // the main window's font; not owned
  COLORREF colour = RGB(255, 255, 255);
  HBITMAP picture = nullptr;  // not owned
  // Empty before the first paint and after each WM_SIZE; Paint and PanelBackgroundFor rebuild it
  // when they find it empty.
  BitmapHandle background;    // the colour and the picture, as painted
  // Remade from background at the end of every rebuild and handed out by PanelBackgroundFor.
  BrushHandle background_brush;
};

PanelState* StateOf(HWND panel) {
  // Null before WM_NCCREATE has run and after WM_NCDESTROY, which is why every caller checks the
  // result.
  return reinterpret_cast<PanelState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

int CaptionHeight(HWND panel, const PanelState& state) {
  // An unframed panel has no caption, so its height is 0 and no DC is taken.
  if (!state.framed) return 0;
  HDC dc = GetDC(panel);
  HGDIOBJ old = SelectObject(dc, state.caption_font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The previous font is put back before the DC is released, so the panel's DC is returned as it
  // was found.
  SelectObject(dc, old);
  ReleaseDC(panel, dc);
  return metrics.tmHeight;
}

// The inner area's origin as a TGroupBox computes its client area: the
// caption's height, then one pixel of frame and one of its 3-D edge.
POINT InnerOrigin(HWND panel, const PanelState& state) {
  if (!state.framed) return POINT{0, 0};
  // With a caption font whose tmHeight is 13, the inner area starts at (2, 15).
  return POINT{2, CaptionHeight(panel, state) + 2};
}

// Draws the background (colour, picture) into a bitmap of the container's
// size, from which both the container and its transparent labels paint.
void RebuildBackground(HWND panel, PanelState& state) {
  RECT client{};
  GetClientRect(panel, &client);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen rather than with dc, because a new memory DC
  // holds a 1x1 monochrome bitmap and a bitmap made from it would be monochrome.
  state.background.Reset(CreateCompatibleBitmap(screen, client.right, client.bottom));
  ReleaseDC(nullptr, screen);
  HGDIOBJ old_bitmap = SelectObject(dc, state.background.get());
  // The whole client area, frame included, gets the colour first, so everything outside the
  // picture shows it.
  BrushHandle fill(CreateSolidBrush(state.colour));
  FillRect(dc, &client, fill.get());
  if (state.picture != nullptr) {
    const POINT origin = InnerOrigin(panel, state);
    const SIZE size = BitmapSize(state.picture);
    const int inset = state.framed ? 2 : 0;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old_source = SelectObject(source, state.picture);
    // The picture is clipped at the right and bottom edges so that it stays clear of the frame's
    // two pixels. Example: a 200x100 picture at (2, 15) in a 150x80 client copies min(200, 146) by
    // min(100, 63) pixels.
    BitBlt(dc, origin.x, origin.y, std::min<int>(size.cx, client.right - inset - origin.x),
           std::min<int>(size.cy, client.bottom - inset - origin.y), source, 0, 0, SRCCOPY);
    SelectObject(source, old_source);
    DeleteDC(source);
  }
  // The bitmap is taken out of the memory DC before the DC is deleted and before
  // CreatePatternBrush uses it.
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  state.background_brush.Reset(CreatePatternBrush(state.background.get()));
}

void Paint(HWND panel, PanelState& state) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(panel, &paint);
  RECT client{};
  GetClientRect(panel, &client);
  // A WM_SIZE that dropped the cache is honoured here, at the new size.
  if (!state.background) RebuildBackground(panel, state);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old_source = SelectObject(source, state.background.get());
  BitBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
  SelectObject(source, old_source);
  DeleteDC(source);
  if (state.framed) {
    const int caption_height = CaptionHeight(panel, state);
    RECT frame = client;
    // The frame's top line runs through the middle of the caption's height, and the opaque text
    // background in the panel colour hides the line behind the caption.
    frame.top = caption_height / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const std::wstring caption = WindowTextOf(panel);
    HGDIOBJ old_font = SelectObject(dc, state.caption_font);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, state.colour);
    // A disabled panel greys its caption; WM_ENABLE invalidates the panel so that this branch runs
    // again.
    SetTextColor(dc, GetSysColor(IsWindowEnabled(panel) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    TextOutW(dc, 8, 0, caption.c_str(), static_cast<int>(caption.size()));
    SelectObject(dc, old_font);
  }
  EndPaint(panel, &paint);
}

LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  PanelState* state = StateOf(panel);
  switch (message) {
    case WM_NCCREATE:
      // The break lets DefWindowProcW answer WM_NCCREATE, so creation continues with the state
      // already in place.
      SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PanelState));
      break;
    case WM_NCDESTROY:
      delete state;
      SetWindowLongPtrW(panel, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      // Paint covers every pixel from the bitmap, so erasing is only reported as done; this avoids
      // a flash of an erased background.
      return 1;
    case WM_PAINT:
      // Without state (before WM_NCCREATE or after WM_NCDESTROY), default processing paints.
      if (state != nullptr) {
        Paint(panel, *state);
        return 0;
      }
      break;
    case WM_SIZE:
      // The cache is only dropped here; the new size is drawn on the next WM_PAINT.
      if (state != nullptr) state->background.Reset();
      break;
    case WM_SETFONT:
      if (state != nullptr) state->caption_font = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return state != nullptr ? reinterpret_cast<LRESULT>(state->caption_font) : 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // Default processing stores the new text or enabled state first; the panel is then
      // invalidated without erasing, so the caption is redrawn.
      const LRESULT result = DefWindowProcW(panel, message, wparam, lparam);
      InvalidateRect(panel, nullptr, FALSE);
      return result;
    }
    // The controls' notifications belong to the main window, which decides.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      // The panel sits between its controls and the main window; without this forwarding, the main
      // window's command and colour handling would never see these controls.
      return SendMessageW(GetParent(panel), message, wparam, lparam);
    default:
      break;
  }
  return DefWindowProcW(panel, message, wparam, lparam);
}

}  // namespace

void RegisterPanelClass(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  // An already registered class is left as it is, so a second call registers nothing.
  if (GetClassInfoExW(instance, kPanelClass, &window_class)) return;
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = PanelProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kPanelClass;
  RegisterClassExW(&window_class);
}

HWND CreateChildControl(HWND parent, const ChildControl& control, HFONT font) {
  HWND child = CreateWindowExW(
      control.ex_style, control.window_class, control.text, WS_CHILD | control.style, control.left,
      control.top, control.width, control.height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  // No redraw is requested because the control has only just been created.
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

HWND CreatePanel(HWND parent, int id, const RECT& bounds, const wchar_t* caption, bool framed,
                 HFONT caption_font) {
  HWND panel = CreateWindowExW(
      WS_EX_CONTROLPARENT, kPanelClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
      bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  // WM_NCCREATE ran inside CreateWindowExW, so the state exists unless creation failed; a null
  // panel yields no state and nothing is set.
  if (PanelState* state = StateOf(panel)) {
    state->framed = framed;
    state->caption_font = caption_font;
  }
  return panel;
}

POINT PanelInnerOrigin(HWND panel) {
  PanelState* state = StateOf(panel);
  return state != nullptr ? InnerOrigin(panel, *state) : POINT{0, 0};
}

void SetPanelBackground(HWND panel, COLORREF colour, HBITMAP picture) {
  PanelState* state = StateOf(panel);
  if (state == nullptr) return;
  state->colour = colour;
  state->picture = picture;
  // The rebuild happens at once; RDW_ALLCHILDREN repaints the labels too, so they fetch the new
  // brush.
  RebuildBackground(panel, *state);
  RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

COLORREF PanelColour(HWND panel) {
  PanelState* state = StateOf(panel);
  return state != nullptr ? state->colour : GetSysColor(COLOR_BTNFACE);
}

HBRUSH PanelBackgroundFor(HWND panel, HWND control, HDC dc) {
  PanelState* state = StateOf(panel);
  if (state == nullptr) return GetSysColorBrush(COLOR_BTNFACE);
  // A brush is only made from an up-to-date bitmap.
  if (!state->background) RebuildBackground(panel, *state);
  RECT bounds{};
  GetWindowRect(control, &bounds);
  // Converts the control's screen rectangle into the panel's client coordinates as two points
  // (top-left, bottom-right).
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&bounds), 2);
  // The brush's pattern starts at the container's corner, not the label's.
  SetBrushOrgEx(dc, -bounds.left, -bounds.top, nullptr);
  // TRANSPARENT lets the brush-painted background show between the label's glyphs.
  SetBkMode(dc, TRANSPARENT);
  return state->background_brush.get();
}

}  // namespace updater::win32
