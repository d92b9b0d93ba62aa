/*
 * Draws the card table in a child window of its own and turns mouse and keyboard input into
 * controller calls. Proc receives the messages; for a paint, Paint takes one snapshot of the cards
 * and has DrawCell draw the header and the rows in sight. CellRect and CellAt both work from
 * widths_, rowHeight_ and topRow_, so drawing and hit testing agree. RepaintSoon arms a timer that
 * ends in RepaintNow, which brings the scroll bar up to date before it paints. Until a controller
 * is attached, only the header and white rows appear.
 */
#include "app/win32/card_grid.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "app/win32/win32_text.h"
#include "app/win32/window_setup.h"

namespace velt {

namespace {
constexpr const wchar_t* kClassName = L"TStringGrid";
constexpr UINT_PTR kRepaintTimer = 1;

COLORREF Colour(Rgb c) { return RGB(c.R, c.G, c.B); }

// Measures with the font selected in Dc, so the caller selects the right one first. The width
// stays 0 if the measuring fails.
int TextWidth(HDC Dc, const std::wstring& Text) {
  SIZE s{};
  GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &s);
  return s.cx;
}

// The left edge that centres the text in the cell (a wider text starts left
// of the cell).
int CentredX(const RECT& Rect, HDC Dc, const std::wstring& Text) {
  // In a cell 50 wide starting at 100, a text 30 wide starts at 110 and one 60 wide at 95.
  return Rect.left + ((Rect.right - Rect.left) - TextWidth(Dc, Text)) / 2;
}

void Fill(HDC Dc, const RECT& Rect, COLORREF C) {
  HBRUSH b = CreateSolidBrush(C);
  FillRect(Dc, &Rect, b);
  DeleteObject(b);
}
}  // namespace

CardGrid::CardGrid(HWND Parent, int Id, int X, int Y, int W, int H) {
  RegisterWindowClass(kClassName, Proc, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int c = 0; c < CardGridModel::kColumns; ++c) widths_[c] = Scaled(CardGridModel::kWidths[c]);
  // Must be set before UpdateScrollBar below, because VisibleRows divides by it.
  rowHeight_ = Scaled(CardGridModel::kRowHeight);
  window_ = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_CLIPCHILDREN,
                            Scaled(X), Scaled(Y), Scaled(W), Scaled(H), Parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr),
                            nullptr);
  // Messages sent during creation come before this pointer is set and get the default handling in
  // Proc.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  font_ = UiFont(8, false);
  // The tick boxes are Wingdings characters where the font is there; a drawn
  // box otherwise.
  if (HasFont(L"Wingdings"))
    glyphFont_ = CreateFontW(-MulDiv(14, Scaled(96), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Wingdings");
  UpdateScrollBar();
  FitColumns();
}

// The state column takes the rest of the grid's width as laid out; then
// every column is made wide enough for its texts in the fonts this machine
// has (the window's fonts fall back to wider ones where MS Sans Serif is
// missing).
void CardGrid::FitColumns() {
  RECT client;
  GetClientRect(window_, &client);  // without the scroll bar
  const int viewport = client.right;
  std::array<int, CardGridModel::kColumns> laid{}, need{};
  int used = 0;
  for (int c = 0; c < CardGridModel::kColumns; ++c) {
    laid[c] = widths_[c];
    // The extra pixel is the line drawn right of each column. The last column is left out, as its
    // width is what remains.
    if (c < CardGridModel::kColumns - 1) used += laid[c] + 1;
  }
  // With a viewport of 399 and 199 used by the others, 399 - 199 - 1 leaves 199; the 1 is this
  // column's own line. A wider laid-out width is kept.
  laid[3] = std::max(laid[3], viewport - used - 1);
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_);
  // Room for a text drawn 2 pixels in (or centred with 2 spare on each side).
  for (int c = 0; c < CardGridModel::kColumns; ++c)
    for (const std::string& t : CardGridModel::ColumnTexts(c))
      need[c] = std::max(need[c], TextWidth(dc, Wide(t)) + Scaled(4));
  // Column 0 must hold the box both ticked and unticked, measured in the font it will be drawn
  // with.
  if (glyphFont_) {
    SelectObject(dc, glyphFont_);
    for (bool ticked : {true, false})
      need[0] = std::max(need[0],
                         TextWidth(dc, std::wstring(1, static_cast<wchar_t>(CardGridModel::BoxGlyph(ticked)))) +
                             Scaled(4));
  } else {
    need[0] = std::max(need[0], Scaled(13) + Scaled(4));  // the drawn box
  }
  // The old font goes back before the DC is released, so that font_ is not left selected in it.
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  const std::array<int, CardGridModel::kColumns> fitted = CardGridModel::FittedWidths(laid, need, viewport);
  std::copy(fitted.begin(), fitted.end(), widths_);
}

// Milliseconds since the grid was made, from a steady clock, so a change of the system time does
// not upset the pacing.
int64_t CardGrid::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// Counts whole rows only, after the header and its line: a client height of 200 with rows of 18
// gives (200 - 18 - 1) / 18 = 10. The least is 1, so paging still moves and the scroll page is
// never 0 in a tiny window.
int CardGrid::VisibleRows() const {
  RECT r;
  GetClientRect(window_, &r);
  return std::max(1, static_cast<int>(r.bottom - rowHeight_ - 1) / rowHeight_);
}

// Without a controller, all rows count. kRows includes the header as row 0, so 17 rows with 10 in
// sight give 7, which shows rows 7 to 16.
int CardGrid::LastTopRow() const {
  return controller_ ? controller_->Model().Grid().LastTopRow(VisibleRows())
                     : std::max(1, CardGridModel::kRows - VisibleRows());
}

// The first row shown kept within the rows with cards, and the scroll bar
// told so.
void CardGrid::UpdateScrollBar() {
  const int last = LastTopRow();
  topRow_ = std::clamp(topRow_, 1, last);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // Always there (off when nothing is out of sight): the columns are fitted beside it.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 1;
  // A Win32 scroll bar stops at nMax - nPage + 1, so this sum makes it stop at the last top row:
  // with last 7 and 10 rows in sight, nMax is 16 and the thumb ends at 7.
  si.nMax = last + VisibleRows() - 1;
  si.nPage = static_cast<UINT>(VisibleRows());
  si.nPos = topRow_;
  SetScrollInfo(window_, SB_VERT, &si, TRUE);
}

void CardGrid::Scroll(int Request) {
  const int last = LastTopRow();
  int top = topRow_;
  switch (Request) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= VisibleRows(); break;
    case SB_PAGEDOWN: top += VisibleRows(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(window_, SB_VERT, &si);
      // The thumb's live position must be asked for, since Proc passes on only the request code.
      top = si.nTrackPos;
      break;
    }
    // Other requests, such as SB_ENDSCROLL, move nothing.
    default: return;
  }
  topRow_ = std::clamp(top, 1, last);
  UpdateScrollBar();
  InvalidateRect(window_, nullptr, FALSE);
}

// Row 0 stays at the top whatever the scrolling; data rows start below the header and its
// one-pixel line. With rows of 18 and topRow_ 3, row 3 starts at 19 and row 5 at 55. A row above
// topRow_ gets a place under or above the header, so callers that draw must stay within the rows
// in sight.
RECT CardGrid::CellRect(int Col, int Row) const {
  RECT r{};
  for (int c = 0; c < Col; ++c) r.left += widths_[c] + 1;
  r.right = r.left + widths_[Col];
  r.top = Row == 0 ? 0 : rowHeight_ + 1 + (Row - topRow_) * rowHeight_;
  r.bottom = r.top + rowHeight_;
  return r;
}

// The reverse of CellRect. The line right of a column counts as part of that column, and the line
// under the header as header: with rows of 18, Y 18 is row 0 and Y 19 is topRow_. Col and Row may
// have been written even when the answer is false.
bool CardGrid::CellAt(int X, int Y, int& Col, int& Row) const {
  if (X < 0 || Y < 0) return false;
  Row = Y < rowHeight_ + 1 ? 0 : topRow_ + (Y - rowHeight_ - 1) / rowHeight_;
  if (Row >= CardGridModel::kRows) return false;
  int left = 0;
  for (Col = 0; Col < CardGridModel::kColumns; ++Col) {
    if (X < left + widths_[Col] + 1) return true;
    left += widths_[Col] + 1;
  }
  return false;
}

// Takes over any repaint still waiting on the timer, so the same change is not painted twice.
// UpdateWindow paints before it returns, which lets the pacer count from the end of the drawing.
void CardGrid::RepaintNow() {
  KillTimer(window_, kRepaintTimer);
  repaintArmed_ = false;
  UpdateScrollBar();  // the rows shown may have changed
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
  pacer_.Done(NowMs());
}

void CardGrid::RepaintSoon() {
  // Further requests join the one already armed; RepaintNow clears the flag.
  if (repaintArmed_) return;
  repaintArmed_ = true;
  SetTimer(window_, kRepaintTimer, static_cast<UINT>(std::max<int64_t>(USER_TIMER_MINIMUM, pacer_.Delay(NowMs()))),
           nullptr);
}

// Scrolls no further than needed: with 10 rows in sight from row 1, row 12 makes row 3 the top, so
// rows 3 to 12 show. Row 0 or less only redraws, and UpdateScrollBar keeps the result within
// range.
void CardGrid::ShowRow(int Row) {
  if (Row > 0) {
    if (Row < topRow_) topRow_ = Row;
    if (Row >= topRow_ + VisibleRows()) topRow_ = Row - VisibleRows() + 1;
    UpdateScrollBar();
  }
  InvalidateRect(window_, nullptr, FALSE);
}

void CardGrid::Paint(HDC Dc, const RECT& Client) {
  Fill(Dc, Client, RGB(255, 255, 255));
  // One snapshot serves the whole pass, so cells of one row cannot show different states.
  const TCards cards = controller_ ? controller_->Snapshot() : TCards{};
  HGDIOBJ oldFont = SelectObject(Dc, font_);
  SetBkMode(Dc, TRANSPARENT);
  HPEN line = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(Dc, line);
  // One row more than fits whole, so that a row cut off by the bottom edge is drawn too.
  const int lastRow = std::min(CardGridModel::kRows - 1, topRow_ + VisibleRows());
  for (int c = 0; c < CardGridModel::kColumns; ++c) {
    DrawCell(Dc, c, 0, CellRect(c, 0), cards);
    for (int r = topRow_; r <= lastRow; ++r) DrawCell(Dc, c, r, CellRect(c, r), cards);
    // The line right of the column, and under the header row.
    const RECT h = CellRect(c, 0);
    MoveToEx(Dc, h.right, 0, nullptr);
    LineTo(Dc, h.right, Client.bottom);
    MoveToEx(Dc, h.left, h.bottom, nullptr);
    // LineTo leaves out its end point, so the + 1 joins this line to the vertical one.
    LineTo(Dc, h.right + 1, h.bottom);
  }
  // A pen must not be selected in a DC when it is deleted, hence this order.
  SelectObject(Dc, oldPen);
  DeleteObject(line);
  SelectObject(Dc, oldFont);
  // The keyboard's row, while the table has the keyboard.
  const int focusRow = controller_ ? controller_->Model().Grid().CurrentRow() : 0;
  if (GetFocus() == window_ && focusRow >= topRow_ && focusRow <= lastRow) {
    RECT row = CellRect(0, focusRow);
    row.right = CellRect(CardGridModel::kColumns - 1, focusRow).right;
    DrawFocusRect(Dc, &row);
  }
}

void CardGrid::DrawCell(HDC Dc, int Col, int Row, const RECT& Rect, const TCards& Cards) {
  SelectObject(Dc, font_);  // every cell starts from the grid's font
  if (Row == 0) {
    FillRect(Dc, &Rect, GetSysColorBrush(COLOR_BTNFACE));
    const std::wstring t = Wide(CardGridModel::Header(Col));
    SetTextColor(Dc, RGB(0, 0, 0));
    TextOutW(Dc, CentredX(Rect, Dc, t), Rect.top + 2, t.c_str(), static_cast<int>(t.size()));
    return;
  }
  Fill(Dc, Rect, RGB(255, 255, 255));
  if (!controller_) return;
  const CellLook look = controller_->Cell(Col, Row, Cards);
  if (look.Empty) return;
  int top = Rect.top + Scaled(2);
  std::wstring text = Wide(look.Text);
  if (look.Glyph) {
    // A glyph starts at the cell's top edge, without the offset other texts get.
    top = Rect.top;
    if (!glyphFont_) {
      // No Wingdings: the box drawn as a check box.
      const int side = std::min(Scaled(13), static_cast<int>(Rect.bottom - Rect.top) - 2);
      // Centred in height: a side of 13 in a row of 18 starts 2 pixels down.
      RECT box{Rect.left + Scaled(2), Rect.top + (Rect.bottom - Rect.top - side) / 2, 0, 0};
      box.right = box.left + side;
      box.bottom = box.top + side;
      DrawFrameControl(Dc, &box, DFC_BUTTON,
                       DFCS_BUTTONCHECK | DFCS_FLAT |
                           (look.GlyphCode == CardGridModel::BoxGlyph(true) ? DFCS_CHECKED : 0));
      return;
    }
    SelectObject(Dc, glyphFont_);
    text = std::wstring(1, static_cast<wchar_t>(look.GlyphCode));
  }
  if (look.Bar) {
    // The filled part goes first, the frame over it and the text last, so the text stays readable
    // on the bar.
    RECT inner = Rect;
    InflateRect(&inner, -Scaled(2), -Scaled(2));
    RECT bar = inner;
    bar.right = inner.left + CardGridModel::BarPixels(*look.Bar, inner.right - inner.left);
    Fill(Dc, bar, Colour(kLime));
    HBRUSH blue = CreateSolidBrush(Colour(kBlue));
    FrameRect(Dc, &inner, blue);
    DeleteObject(blue);
  }
  if (text.empty()) return;
  const int left = look.Centred ? CentredX(Rect, Dc, text) : Rect.left + Scaled(2);
  SetTextColor(Dc, Colour(look.Colour));
  TextOutW(Dc, left, top, text.c_str(), static_cast<int>(text.size()));
}

LRESULT CALLBACK CardGrid::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* self = reinterpret_cast<CardGrid*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (self) {
    switch (Msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        RECT client;
        GetClientRect(Wnd, &client);
        // Drawn off screen, then copied: no flicker while the cards change.
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(mem, bitmap);
        self->Paint(mem, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the DC before it can be deleted.
        SelectObject(mem, old);
        DeleteObject(bitmap);
        DeleteDC(mem);
        EndPaint(Wnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND:
        // Claims the background is erased: Paint fills the whole client area itself, and an erase
        // on screen would flash.
        return 1;
      case WM_TIMER:
        if (W == kRepaintTimer) self->RepaintNow();
        return 0;
      case WM_VSCROLL:
        self->Scroll(LOWORD(W));
        return 0;
      case WM_MOUSEWHEEL:
        // One row for each wheel message, whatever the size of its delta.
        self->Scroll(GET_WHEEL_DELTA_WPARAM(W) > 0 ? SB_LINEUP : SB_LINEDOWN);
        return 0;
      case WM_GETDLGCODE:
        // Keeps the dialog keys from using the arrows to move to another control; Tab still leaves
        // the grid.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_SETFOCUS:
        // The controller hears of the focus first, so the redraw asked for below shows what it
        // changed.
        if (self->controller_) self->controller_->TableFocused();
        InvalidateRect(Wnd, nullptr, FALSE);
        return 0;
      case WM_KILLFOCUS:
        InvalidateRect(Wnd, nullptr, FALSE);
        return 0;
      case WM_KEYDOWN: {
        using K = WindowController::TableKey;
        static const std::map<WPARAM, K> keys = {{VK_UP, K::Up},    {VK_DOWN, K::Down}, {VK_PRIOR, K::PageUp},
                                                 {VK_NEXT, K::PageDown}, {VK_HOME, K::Home}, {VK_END, K::End},
                                                 {VK_SPACE, K::Space}};
        const auto key = keys.find(W);
        if (!self->controller_ || key == keys.end()) break;
        self->controller_->TableKeyDown(key->second, self->VisibleRows());
        // The controller moves the current row; this brings the new one into sight and redraws.
        self->ShowRow(self->controller_->Model().Grid().CurrentRow());
        return 0;
      }
      case WM_CHAR:
        if (W == L' ') return 0;  // taken as a key above
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN: {
        // A click does not give a plain window the keyboard by itself. If the grid lacked it,
        // WM_SETFOCUS is handled inside this call, so TableFocused runs before CellPressed.
        SetFocus(Wnd);
        int col, row;
        // The casts keep the sign: without them -1 would arrive as 65535 instead of being turned
        // away by CellAt.
        if (self->CellAt(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)), col, row) && self->controller_)
          self->controller_->CellPressed(col, row);
        return 0;
      }
    }
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace velt
