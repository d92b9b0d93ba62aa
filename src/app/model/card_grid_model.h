#pragma once
// What the card table shows and does, apart from how it is drawn: which
// address each row shows, each cell's text, colour and progress, what a
// click or the Add button does. It reads a snapshot of the engine's 16 cards
// and returns its edits of them as intents for the caller to apply.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/model/colours.h"
#include "engine/app_version.h"
#include "engine/card_outcome.h"
#include "engine/card_table.h"

namespace velt {

// One cell as the table shows it.
struct CellLook {
  // The cell is painted white (every data cell is); Empty: nothing more.
  bool Empty = true;
  std::string Text;  // Latin-1; for column 0 the box glyph's one character
  Rgb Colour = kBlack;
  // Where the text goes: 2 pixels in from the cell's left, or centred.
  bool Centred = false;
  // Column 0: the text is a box glyph (254 ticked, 168 empty, in the glyph
  // font), drawn at the cell's top instead of 2 pixels below it.
  bool Glyph = false;
  int GlyphCode = 0;
  // The progress bar's share of the cell's inner width (2 pixels in on each
  // side), in a lime fill with a blue frame; none when empty.
  std::optional<double> Bar;
  // The card's state text becomes this (the text column 3 last showed; an
  // error names the stage by it).
  std::optional<std::string> NewStatusText;
};

class CardGridModel {
 public:
  static constexpr int kColumns = 4;
  static constexpr int kRows = 17;  // the header row and one per address
  static constexpr int kWidths[kColumns] = {25, 25, 95, 231};
  static constexpr int kRowHeight = 19;

  static const char* Header(int Col);
  static int BoxGlyph(bool Selected) { return Selected ? 254 : 168; }
  // The bar's width in pixels: the share of the inner width, rounded to the
  // nearest pixel, halves to the even neighbour.
  static int BarPixels(double Share, int InnerWidth);

  // The texts a column must have room for: its header and the widest texts
  // its cells show (column 0's boxes are the view's to measure).
  static std::vector<std::string> ColumnTexts(int Col);
  // The columns' widths for the fonts in use: Laid as laid out (the state
  // column filling the grid), Need the room each column's texts need in
  // pixels. Columns 0 to 2 are at least as laid out and as needed; the state
  // column gives up what they take beyond that, down to its own need, so the
  // table stays within Viewport (a line of 1 pixel after each column).
  static std::array<int, kColumns> FittedWidths(const std::array<int, kColumns>& Laid,
                                                const std::array<int, kColumns>& Need, int Viewport);

  // The bus address a data row shows (1 to 16); -1: none.
  int Address(int Row) const;

  // Lists the present cards into the rows, in address order, and clears the
  // rows below them. True when a present card is of our kind (1). The
  // caller clears the cards' statuses (the listing shows them as 0).
  bool ListFoundCards(const TCards& Cards);

  // The look of a cell. Records is the number of program lines of the image.
  CellLook Cell(int Col, int Row, const TCards& Cards, size_t Records) const;

  // The address whose tick a press at the cell flips, or -1 when the press
  // does nothing. Allowed: whether the window's state takes clicks.
  int Toggled(int Col, int Row, const TCards& Cards, bool Allowed) const;

  // The Add button at an address: -1 when nothing happens (outside 0 to 15,
  // or already present); otherwise the row that now shows it (-1 as well
  // when no row is free: the card is still added), and the caller marks the
  // card added by hand. Update turns on when a row was found.
  struct AddResult {
    bool Added = false;
    int Row = -1;
  };
  AddResult Add(int Addr, const TCards& Cards);

  // At the end of an update (completed, aborted, a No to the events
  // question, a lost adapter): each card's outcome as the engine decides it
  // (card_outcome.h), kept until ForgetOutcomes (the next search or update)
  // and shown in the state cell of each ticked card.
  void RecordOutcomes(const CardOutcomes& Outcomes);
  void ForgetOutcomes();
  // NotTicked also while no update has ended since the last process began.
  CardResult Outcome(int Addr) const;
  const CardOutcomes& Outcomes() const { return outcomes_; }
  // The cards on the bus without firmware, in address order: those the
  // last update left so, and any other that holds none (Cards: the
  // engine's cards now), ticked or not.
  std::vector<int> CardsWithoutFirmware(const TCards& Cards) const;
  // The cards the last update left with Result, in address order.
  std::vector<int> CardsWith(CardResult Result) const;
  // The window's words for an outcome in the state cell: its text (Stage:
  // the text the cell showed last, named by a failure), its colour, and the
  // share of lines written for a card left without firmware (Records: the
  // image's program lines).
  static CellLook OutcomeLook(const CardOutcome& Outcome, const std::string& Stage, size_t Records);
  // The version a card gave when asked after its update: its version cell
  // shows it until ForgetOutcomes.
  void RecordReadBack(int Addr, const AppVersion& Version);
  // The version a card written with the image reports ("1.02"; empty: not
  // known): a card found running it reads "Already current" until an update
  // reaches it.
  void SetImageVersion(std::string Version) { imageVersion_ = std::move(Version); }

  // The row the keyboard is on (0: none): EnsureCurrent puts it on the first
  // row with a card when it is on none; MoveCurrent goes up to Delta rows
  // with a card up (negative) or down, stopping at the first or the last
  // (a page, or the whole table for Home and End).
  int CurrentRow() const { return current_; }
  void EnsureCurrent();
  void MoveCurrent(int Delta);
  // The last row showing a card (0: none), and the lowest first row a table
  // that shows Visible rows may be scrolled to: the table scrolls no
  // further than its last card.
  int LastRow() const;
  int LastTopRow(int Visible) const;

  // The text the state column last showed for the card at Addr (the
  // table's own record, not the engine's).
  const std::string& ShownStateText(int Addr) const;
  void RememberStateText(int Addr, std::string Text);

 private:
  std::array<std::string, kCardCount> stateTexts_;
  int current_ = 0;
  CardOutcomes outcomes_;
  std::array<std::string, kCardCount> readBack_;  // the version cell's text after a read-back
  std::string imageVersion_;
  int rows_[kRows] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace velt
