// The card table's rows, cells and clicks, without a window.
#include "app/model/card_grid_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/card_texts.h"

using namespace velt;

namespace {

// A table showing one present card at address 3 in row 1.
struct Table {
  // Lists the card once, with row 1 then holding address 3. Later changes through card() show
  // without another listing, since the grid keeps the addresses of its rows and Cell is handed the
  // cards anew on each call.
  Table() {
    TCard& c = cards[3];
    c.Present = 1;
    c.Kind = CardKind::Ours;
    c.Selected = 1;
    c.VersionText = "v 1.01";
    c.AppDate = "12-05-2009";
    grid.ListFoundCards(cards);
  }
  TCard& card() { return cards[3]; }
  // Looks at row 1 only. The default of 120 records is what the lines done are measured against:
  // 30 lines make 25 percent.
  CellLook cell(int col, size_t records = 120) const { return grid.Cell(col, 1, cards, records); }
  TCards cards{};
  CardGridModel grid;
};

}  // namespace

TEST(CardGridModel, HeadersAndGlyphs) {
  EXPECT_STREQ(CardGridModel::Header(0), "-");
  EXPECT_STREQ(CardGridModel::Header(1), "Addr");
  EXPECT_STREQ(CardGridModel::Header(2), "Version");
  EXPECT_STREQ(CardGridModel::Header(3), "State");
  EXPECT_EQ(CardGridModel::BoxGlyph(true), 254);
  EXPECT_EQ(CardGridModel::BoxGlyph(false), 168);
}

TEST(CardGridModel, ListingPutsPresentCardsInAddressOrder) {
  TCards cards{};
  CardGridModel grid;
  for (int a : {0, 7, 15}) cards[static_cast<size_t>(a)].Present = 1;
  cards[7].Kind = CardKind::Other;
  // The result tells whether a present card is of our kind, not whether a row was filled: the
  // three rows below are listed although it is false.
  EXPECT_FALSE(grid.ListFoundCards(cards)) << "none of our kind";
  EXPECT_EQ(grid.Address(1), 0);
  EXPECT_EQ(grid.Address(2), 7);
  EXPECT_EQ(grid.Address(3), 15);
  EXPECT_EQ(grid.Address(4), -1);
  EXPECT_EQ(grid.Address(0), -1) << "the header row";
  cards[15].Kind = CardKind::Ours;
  EXPECT_TRUE(grid.ListFoundCards(cards));
  cards[0].Present = 0;
  grid.ListFoundCards(cards);
  // With card 0 gone the others move up a row. Row 3 has to be cleared by the listing, or address
  // 15 would stand in both row 2 and row 3.
  EXPECT_EQ(grid.Address(1), 7);
  EXPECT_EQ(grid.Address(2), 15);
  EXPECT_EQ(grid.Address(3), -1) << "a card never shows twice";
}

TEST(CardGridModel, RowsWithoutAPresentCardStayEmpty) {
  Table t;
  EXPECT_TRUE(t.grid.Cell(0, 2, t.cards, 120).Empty) << "a row without an address";
  // No new listing follows, so row 1 still holds address 3: the cell has to look at Present itself
  // and not only at the row's address.
  t.card().Present = 0;
  for (int col = 0; col < 4; ++col) EXPECT_TRUE(t.cell(col).Empty) << col;
}

TEST(CardGridModel, FirstThreeColumns) {
  struct Case {
    // Cast to CardKind below. Of the values used here only 2 turns the first three columns grey.
    int kind;
    uint8_t selected;
    std::string version, date;
    int glyph;
    // Version, one blank and date, the blank kept even when the date is empty. In the last case 11
    // characters, the blank and 10 of the date make 22, so the final 9 is cut off.
    std::string versionCell;
    Rgb colour;
  } cases[] = {
      {1, 1, "v 1.01", "12-05-2009", 254, "v 1.01 12-05-2009", kBlack},
      {1, 0, "Manual", "", 168, "Manual ", kBlack},
      {2, 0, "v 2.00", "01-01-2010", 168, "v 2.00 01-01-2010", kGrey},
      {0, 0, "---", "", 168, "--- ", kBlack},
      {1, 0, "v 12.345678", "12-05-2009", 168, "v 12.345678 12-05-200", kBlack},  // cut to 21
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Table t;
    t.card().Kind = static_cast<CardKind>(c.kind);
    t.card().Selected = c.selected;
    t.card().VersionText = c.version;
    t.card().AppDate = c.date;
    const CellLook box = t.cell(0), addr = t.cell(1), version = t.cell(2);
    EXPECT_TRUE(box.Glyph);
    EXPECT_EQ(box.GlyphCode, c.glyph);
    EXPECT_EQ(box.Colour, c.colour);
    EXPECT_FALSE(addr.Glyph || version.Glyph);
    EXPECT_EQ(addr.Text, "3");
    EXPECT_EQ(version.Text, c.versionCell);
    for (const CellLook& l : {box, addr, version}) {
      EXPECT_FALSE(l.Empty);
      EXPECT_EQ(l.Colour, c.colour);
      EXPECT_FALSE(l.Centred) << "2 pixels in from the left";
      EXPECT_FALSE(l.Bar.has_value());
      // An absent NewStatusText means that the remembered state text stays as it is; these columns
      // have no stage to report.
      EXPECT_FALSE(l.NewStatusText.has_value());
    }
  }
}

TEST(CardGridModel, StateColumnByStatus) {
  struct Case {
    uint8_t status;
    bool erased;  // the card holds no firmware (found in its boot loader)
    std::string text;
  } cases[] = {
      {0, true, "No firmware"},
      {0, false, ""},
      {15, false, "Device identification"},
      {21, false, ""},
      {22, false, "Memory clearing"},
      {23, false, "Memory clearing completed"},
      {31, false, "Updating completing"},
      {32, false, "Updating completing"},
      {33, false, "Updating completing"},
      {34, false, "Events removing ..."},
      {35, false, "Events removed!"},
      {36, false, "Updating completed"},
      {37, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.status));
    // Both kinds run through the same cases, to show that the grey of another type's first three
    // columns does not reach the state column.
    for (int kind : {1, 2}) {
      Table t;
      t.card().Kind = static_cast<CardKind>(kind);
      t.card().Status = c.status;
      t.card().Erased = c.erased;
      t.card().VersionText = c.erased ? "---" : "v 1.01";
      const CellLook l = t.cell(3);
      EXPECT_EQ(l.Text, c.text);
      EXPECT_EQ(l.Colour, kBlue) << "blue whatever the kind";
      EXPECT_TRUE(l.Centred);
      EXPECT_FALSE(l.Bar.has_value());
      // Must hold before the value is read. For statuses 0 (with firmware), 21 and 37 the text is
      // present but empty, which is not the same as absent: it replaces the remembered stage with
      // nothing.
      ASSERT_TRUE(l.NewStatusText.has_value());
      EXPECT_EQ(*l.NewStatusText, c.text);
    }
  }
}

TEST(CardGridModel, ProgressWhileTheFirmwareIsWritten) {
  struct Case {
    uint8_t status;
    int32_t done;
    size_t records;
    std::string text;
    // The exact fraction, not the percentage shown: 1 line of 3 reads 33% while the bar is a full
    // third.
    double bar;  // < 0: none
  } cases[] = {
      {29, 30, 120, "Firmware updating 25%", 0.25},
      {28, 1, 3, "Firmware updating 33%", 1.0 / 3},
      {27, 120, 120, "Firmware updating 100%", 1.0},
      {30, 42, 100, "Firmware updating 42%", 0.42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Table t;
    t.card().Status = c.status;
    t.card().LinesDone = c.done;
    const CellLook l = t.cell(3, c.records);
    EXPECT_EQ(l.Text, c.text);
    EXPECT_EQ(l.Colour, kBlue);
    EXPECT_TRUE(l.Centred);
    ASSERT_TRUE(l.Bar.has_value());
    EXPECT_DOUBLE_EQ(*l.Bar, c.bar);
    // The percentage is part of what is remembered, so a failure after this can read "Error!
    // Firmware updating 42%".
    EXPECT_EQ(l.NewStatusText, c.text);
  }
  // The first line not yet acknowledged: at the left, no bar, StatusText kept.
  for (uint8_t s : {27, 28, 29, 30}) {
    // With no line done there is no new text to remember either, so a card that fails at this
    // point still names the stage before.
    Table t;
    t.card().Status = s;
    t.card().LinesDone = 0;
    const CellLook l = t.cell(3);
    EXPECT_EQ(l.Text, "Firmware updating");
    EXPECT_FALSE(l.Centred);
    EXPECT_FALSE(l.Bar.has_value());
    EXPECT_FALSE(l.NewStatusText.has_value());
  }
  // A quarter of 100 pixels; halves to the even neighbour.
  EXPECT_EQ(CardGridModel::BarPixels(0.25, 100), 25);
  // 2.5 goes down to 2 and 3.5 up to 4. Rounding halves up would give 3 in the first case, and
  // cutting off the fraction would give 3 in the second, so the pair rules out both.
  EXPECT_EQ(CardGridModel::BarPixels(0.5, 5), 2);
  EXPECT_EQ(CardGridModel::BarPixels(0.5, 7), 4);
  EXPECT_EQ(CardGridModel::BarPixels(0.0, 7), 0);
}

TEST(CardGridModel, AFailureNamesTheLastStageInRed) {
  for (const char* last : {"Memory clearing", "Firmware updating 42%", ""}) {
    Table t;
    t.card().Status = 2;
    // The 3 is the card's address, not its row, which is 1. An empty stage leaves "Error! " with
    // its trailing blank.
    t.grid.RememberStateText(3, last);
    const CellLook l = t.cell(3);
    EXPECT_EQ(l.Text, std::string("Error! ") + last);
    EXPECT_EQ(l.Colour, kRed);
    EXPECT_TRUE(l.Centred);
    // Were the red text offered for remembering, the next drawing would put the prefix before it
    // again: "Error! Error! ...".
    EXPECT_FALSE(l.NewStatusText.has_value()) << "the remembered text is not changed";
  }
}

// The window's words for each outcome the engine decides: the state cell of
// a ticked card after an update, whatever its status says meanwhile, until
// the next process.
TEST(CardGridModel, TheWindowsWordsForEachOutcome) {
  struct Row {
    // The second value is the count of lines the bar is drawn from: 30 of 120 records is 0.25,
    // where the card's own LinesDone of 77 would give about 0.64. A bar is expected only for
    // NoFirmware with some lines written; 119 lines under another result draw none.
    CardOutcome outcome;
    const char* text;
    Rgb colour;
    double bar;  // < 0: none
  } rows[] = {
      {{CardResult::Updated, 119, true}, "Updating completed", kBlue, -1},
      {{CardResult::UpdatedEventsKept, 119, true}, "Updating completed", kBlue, -1},
      {{CardResult::NotUpdated, 119, true}, "Not updated", kBlue, -1},
      {{CardResult::NotUpdated, 0, false}, "Not updated", kBlue, -1},
      {{CardResult::NotStarted, 0, false}, "Not updated", kBlue, -1},
      {{CardResult::RestartUnconfirmed, 119, true}, "Written, restart not confirmed", kRed, -1},
      {{CardResult::Failed, 0, false}, "Error! Memory clearing", kRed, -1},
      {{CardResult::NoFirmware, 30, false}, "No firmware: update it again", kRed, 0.25},
      {{CardResult::NoFirmware, 30, false, true}, "No firmware: update it again", kRed, 0.25},
      {{CardResult::NoFirmware, 0, false}, "No firmware: update it again", kRed, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.outcome.Result));
    Table t;
    t.card().Status = 29;  // what the engine's status says is not read
    t.card().LinesDone = 77;
    // Only the Failed outcome takes up this stage in its text; the other outcomes have fixed
    // words.
    t.grid.RememberStateText(3, "Memory clearing");
    CardOutcomes outcomes;
    outcomes[3] = r.outcome;
    t.grid.RecordOutcomes(outcomes);
    const CellLook l = t.cell(3, 120);
    EXPECT_EQ(l.Text, r.text);
    EXPECT_EQ(l.Colour, r.colour);
    EXPECT_TRUE(l.Centred);
    EXPECT_EQ(l.Bar.has_value(), r.bar >= 0);
    // Checks the optional again because the expectation above does not stop the test when it
    // fails, and reading an empty one is undefined.
    if (l.Bar && r.bar >= 0) EXPECT_DOUBLE_EQ(*l.Bar, r.bar);
    EXPECT_FALSE(l.NewStatusText.has_value()) << "the stage a failure names stays";
    EXPECT_EQ(t.grid.CardsWithoutFirmware(t.cards),
              r.outcome.Result == CardResult::NoFirmware ? std::vector<int>{3} : std::vector<int>{});
  }
  // Not ticked: the cell shows the card's state as before.
  Table t;
  t.card().Status = 36;
  // Default outcomes stand for cards that took no part in the update, so the cell goes back to
  // reading the status, and offers its text for remembering again.
  t.grid.RecordOutcomes(CardOutcomes{});
  EXPECT_EQ(t.cell(3).Text, "Updating completed");
  EXPECT_EQ(t.cell(3).NewStatusText, "Updating completed");
}

TEST(CardGridModel, StatusTextKeepsAtMost255Characters) {
  Table t;
  t.card().Status = 0;
  t.card().Erased = true;  // "No firmware"
  t.card().VersionText = "---";
  EXPECT_LE(t.cell(3).NewStatusText->size(), 255u);
}

TEST(CardGridModel, APressFlipsOnlyAnOwnBoxInAnAllowedState) {
  Table t;
  t.cards[5].Present = 1;
  t.cards[5].Kind = CardKind::Other;
  // Listed again because the table's own listing was made before card 5 was present.
  t.grid.ListFoundCards(t.cards);  // row 1: address 3, row 2: address 5
  struct Case {
    int col, row;
    bool allowed;
    // The address of the card whose box the press flips, or -1 for none: a press on row 1 gives 3,
    // not 1.
    int toggled;
  } cases[] = {
      {0, 1, true, 3}, {1, 1, true, -1}, {2, 1, true, -1}, {3, 1, true, -1}, {0, 1, false, -1},
      {0, 2, true, -1},  // another type
      {0, 3, true, -1},  // no card
      {0, 0, true, -1},  // the header
  };
  for (const Case& c : cases)
    EXPECT_EQ(t.grid.Toggled(c.col, c.row, t.cards, c.allowed), c.toggled) << c.col << "," << c.row << " " << c.allowed;
}

TEST(CardGridModel, AddTakesTheFirstFreeRow) {
  TCards cards{};
  CardGridModel grid;
  cards[1].Present = 1;
  grid.ListFoundCards(cards);
  struct Case {
    int addr;
    bool added;
    int row;
  } cases[] = {{1, false, -1}, {-1, false, -1}, {16, false, -1}, {9, true, 2}, {0, true, 3}};
  for (const Case& c : cases) {
    const CardGridModel::AddResult r = grid.Add(c.addr, cards);
    EXPECT_EQ(r.Added, c.added) << c.addr;
    EXPECT_EQ(r.Row, c.row) << c.addr;
    if (r.Added) cards[static_cast<size_t>(c.addr)].Present = 1;
  }
  EXPECT_EQ(grid.Address(2), 9);
  EXPECT_EQ(grid.Address(3), 0);
  // Every row taken: the card is added, no row shows it.
  TCards full{};
  for (TCard& c : full) c.Present = 1;
  CardGridModel crowded;
  crowded.ListFoundCards(full);  // 16 rows
  // Row 5 still holds address 4, as nothing is listed again, so no row is free. Whether the card
  // can be added goes by Present, hence Added is true while Row is -1.
  full[4].Present = 0;           // gone since the listing
  const CardGridModel::AddResult r = crowded.Add(4, full);
  EXPECT_TRUE(r.Added);
  EXPECT_EQ(r.Row, -1);
}

TEST(CardGridModel, ColumnsAreFittedToTheirTextsWithinTheGrid) {
  using W = std::array<int, CardGridModel::kColumns>;
  struct Row {
    const char* name;
    W laid, need;
    int viewport;
    // The widths as laid out come to 380, four less than the viewport, and that is the room shared
    // out. In the second case 30 + 31 + 100 leaves 219 for the state column. In the third it would
    // get 219 too but needs 230, so the columns together exceed the room. The last case shows that
    // spare room is not handed out.
    W fitted;
  } rows[] = {
      {"all fit as laid out", {25, 25, 95, 235}, {20, 20, 90, 200}, 384, {25, 25, 95, 235}},
      {"a wider font: the state column gives up room", {25, 25, 95, 235}, {30, 31, 100, 200}, 384,
       {30, 31, 100, 219}},
      {"down to its own need, no further", {25, 25, 95, 235}, {30, 31, 100, 230}, 384, {30, 31, 100, 230}},
      {"a narrow state column as laid out stays", {25, 25, 95, 150}, {20, 20, 90, 120}, 384, {25, 25, 95, 150}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CardGridModel::FittedWidths(r.laid, r.need, r.viewport), r.fitted);
  }
}

TEST(CardGridModel, ColumnTextsHoldTheHeaderAndTheWidestCellTexts) {
  for (int col = 0; col < CardGridModel::kColumns; ++col) {
    const std::vector<std::string> texts = CardGridModel::ColumnTexts(col);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), CardGridModel::Header(col));
  }
  const auto has = [](int Col, const std::string& Text) {
    const std::vector<std::string> t = CardGridModel::ColumnTexts(Col);
    return std::find(t.begin(), t.end(), Text) != t.end();
  };
  EXPECT_TRUE(has(1, "88"));
  // The trailing blank counts, since the lookup compares whole texts and the cell of a card
  // without a date ends in it.
  EXPECT_TRUE(has(2, "Manual "));
  EXPECT_TRUE(has(2, "v 8.88 88-88-8888"));
  EXPECT_TRUE(has(3, "Updating completed"));
  // A failed card's cell puts the prefix before the remembered stage, so the column has to be
  // measured with it as well as without.
  EXPECT_TRUE(has(3, "Error! Updating completed"));
  EXPECT_TRUE(has(3, ProgressText(88, 100)));
}

// The keyboard's row moves over the rows with cards only: a row, a page, or
// to either end, never past the first or the last card; the table scrolls
// no further than its last card.
TEST(CardGridModel, TheKeyboardsRowStaysOnTheCards) {
  struct Case {
    int cards, from, delta, to;
  } cases[] = {
      {5, 1, 1, 2},    {5, 2, -1, 1},   {5, 1, -1, 1},  {5, 5, 1, 5},   // a row, and at either end
      {5, 1, 3, 4},    {5, 1, 9, 5},    {5, 5, -9, 1},  {5, 4, -2, 2},  // a page, stopping at the last card
      {16, 1, 9, 10},  {16, 10, 9, 16}, {16, 16, -9, 7},                // every row full
      {5, 3, -CardGridModel::kRows, 1}, {5, 3, CardGridModel::kRows, 5}, // Home and End
      {1, 1, 9, 1},    {1, 1, -9, 1},                                   // one card
  };
  for (const Case& c : cases) {
    TCards cards{};
    for (int a = 0; a < c.cards; ++a) cards[static_cast<size_t>(a)].Present = 1;
    CardGridModel grid;
    grid.ListFoundCards(cards);
    grid.EnsureCurrent();
    // The current row starts at 1 after EnsureCurrent, so moving by from - 1 lands on the starting
    // row; the check after it keeps a wrong start from passing as a wrong move.
    grid.MoveCurrent(c.from - 1);
    ASSERT_EQ(grid.CurrentRow(), c.from);
    // The target is from + delta held between 1 and the last card's row: from 16 by -9 gives 7,
    // while from 5 by -9 would be -4 and stops at 1.
    grid.MoveCurrent(c.delta);
    EXPECT_EQ(grid.CurrentRow(), c.to) << c.cards << " cards, from row " << c.from << " by " << c.delta;
  }
}

TEST(CardGridModel, TheTableScrollsNoFurtherThanItsLastCard) {
  struct Case {
    int cards, visible, lastRow, lastTop;
  } cases[] = {
      {0, 9, 0, 1}, {3, 9, 3, 1}, {9, 9, 9, 1}, {10, 9, 10, 2}, {16, 9, 16, 8}, {16, 1, 16, 16}, {16, 0, 16, 16},
  };
  for (const Case& c : cases) {
    TCards cards{};
    // Fills the addresses from 15 downwards, so that rows and addresses differ: three cards at 13,
    // 14 and 15 must give a last row of 3.
    for (int a = 0; a < c.cards; ++a) cards[static_cast<size_t>(15 - a)].Present = 1;
    CardGridModel grid;
    grid.ListFoundCards(cards);
    EXPECT_EQ(grid.LastRow(), c.lastRow) << c.cards << " cards";
    // The last top row is the last row less the rows in sight plus one, but at least 1: 16 cards
    // with 9 in sight give 8, and 3 cards give 1. No rows in sight counts as one, otherwise 16
    // cards would give 17, a row past the last card.
    EXPECT_EQ(grid.LastTopRow(c.visible), c.lastTop) << c.cards << " cards, " << c.visible << " rows in sight";
  }
}
