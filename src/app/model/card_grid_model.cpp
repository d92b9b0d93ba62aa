/*
 * Works out what the card table shows from a snapshot of the cards and three records of its own
 * per address: outcomes, read-back versions and last state texts. ListFoundCards and Add fill
 * rows_, and cells, clicks and the keyboard row reach a card through Address. Cell changes
 * nothing: the state text to keep goes back in NewStatusText and returns through
 * RememberStateText, so that a later failure can name the stage. ForgetOutcomes empties the three
 * records but leaves the rows.
 */
#include "app/model/card_grid_model.h"

#include <algorithm>
#include <cmath>

#include "engine/card_texts.h"
#include "engine/current_firmware.h"
#include "engine/steps.h"
#include "tools/version_text.h"

namespace velt {

namespace {
// Limits the remembered state text only; the text shown in the cell is not cut.
constexpr size_t kMaxStatusText = 255;
constexpr size_t kMaxVersionCell = 21;

// The state cell of a card the last update left without firmware, over a bar
// of the share of its lines written.
constexpr const char* kNoFirmwareText = "No firmware: update it again";
constexpr const char* kUpdatedText = "Updating completed";
constexpr const char* kNotStartedText = "Not updated";
constexpr const char* kRestartUnconfirmedText = "Written, restart not confirmed";
constexpr const char* kAlreadyCurrentText = "Already current";

// The version cell's text: as the search writes it.
std::string VersionCellText(const AppVersion& V) { return CardVersionText(V.Digits) + " " + CardDateText(V.Date); }
}  // namespace

const char* CardGridModel::Header(int Col) {
  static const char* const headers[kColumns] = {"-", "Addr", "Version", "State"};
  return Col >= 0 && Col < kColumns ? headers[Col] : "";
}

std::vector<std::string> CardGridModel::ColumnTexts(int Col) {
  std::vector<std::string> texts = {Header(Col)};
  if (Col == 1) texts.push_back("88");
  if (Col == 2) {
    texts.insert(texts.end(), {"Manual ", "--- "});
    // Digits may differ in width in the font used, so each digit fills a whole version cell once:
    // 3 version digits and 8 date digits.
    for (char d = '0'; d <= '9'; ++d) {
      texts.push_back(CardVersionText(std::string(3, d)) + " " + CardDateText(std::string(8, d)));
    }
  }
  if (Col == 3) {
    std::vector<std::string> states;
    TCard c;
    c.Erased = true;  // status 0 then reads "No firmware"
    for (int s = 0; s <= kStepUpdateEnd; ++s) {
      c.Status = static_cast<uint8_t>(s);
      states.push_back(StateText(c));
    }
    for (int pct : {100, 88}) states.push_back(ProgressText(pct, 100));
    states.insert(states.end(),
                  {kNoFirmwareText, kUpdatedText, kNotStartedText, kRestartUnconfirmedText, kAlreadyCurrentText});
    // A failed card shows its last state text behind "Error! ", so each state is measured both
    // ways.
    for (const std::string& t : states) texts.insert(texts.end(), {t, "Error! " + t});
  }
  return texts;
}

// With Laid 25, 25, 95, 231 and Viewport 380, the first three columns and their lines use 148,
// leaving 380 - 148 - 1 = 231 for the state column. If Need raises them to 25, 30, 110, they use
// 168 and the state column shrinks to 211, unless its own need is larger.
std::array<int, CardGridModel::kColumns> CardGridModel::FittedWidths(const std::array<int, kColumns>& Laid,
                                                                     const std::array<int, kColumns>& Need,
                                                                     int Viewport) {
  std::array<int, kColumns> w{};
  int used = 0;
  for (int col = 0; col < kColumns - 1; ++col) {
    w[col] = std::max(Laid[col], Need[col]);
    used += w[col] + 1;  // and the line after it
  }
  w[kColumns - 1] = std::max(Need[kColumns - 1], std::min(Laid[kColumns - 1], Viewport - used - 1));
  return w;
}

// Half of 5 pixels is 2.5 and gives 2, half of 7 is 3.5 and gives 4, under the default rounding
// mode.
int CardGridModel::BarPixels(double Share, int InnerWidth) {
  return static_cast<int>(std::nearbyint(Share * InnerWidth));
}

int CardGridModel::Address(int Row) const { return Row > 0 && Row < kRows ? rows_[Row] : -1; }

// The row counter is raised before each store, which keeps row 0 for the header: cards at 3 and 7
// land in rows 1 and 2. current_ is not touched, so EnsureCurrent has to follow in case its row is
// now blank.
bool CardGridModel::ListFoundCards(const TCards& Cards) {
  for (int& r : rows_) r = -1;
  bool ours = false;
  int row = 0;
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = Cards[static_cast<size_t>(a)];
    if (!c.Present) continue;
    rows_[++row] = a;
    if (c.Kind == CardKind::Ours) ours = true;
  }
  return ours;
}

CellLook CardGridModel::Cell(int Col, int Row, const TCards& Cards, size_t Records) const {
  CellLook look;
  const int addr = Address(Row);
  if (addr < 0) return look;
  const TCard& card = Cards[static_cast<size_t>(addr)];
  if (!card.Present) return look;
  look.Empty = false;
  look.Colour = card.Kind == CardKind::Other ? kGrey : kBlack;
  switch (Col) {
    case 0:
      look.Glyph = true;
      look.GlyphCode = BoxGlyph(card.Selected != 0);
      look.Text = std::string(1, static_cast<char>(look.GlyphCode));
      break;
    case 1:
      look.Text = std::to_string(addr);
      break;
    case 2:
      look.Text = readBack_[static_cast<size_t>(addr)].empty() ? card.VersionText + " " + card.AppDate
                                                              : readBack_[static_cast<size_t>(addr)];
      look.Text = look.Text.substr(0, kMaxVersionCell);
      break;
    case 3:
      look.Colour = kBlue;
      // A recorded outcome hides the live status. This branch leaves NewStatusText unset, so the
      // remembered stage survives and repainting a failure keeps naming the same one.
      if (const CardOutcome& o = outcomes_[static_cast<size_t>(addr)]; o.Result != CardResult::NotTicked) {
        // The outcome of the update that ended last, until the next process.
        const CellLook words = OutcomeLook(o, ShownStateText(addr), Records);
        look.Centred = true;
        look.Text = words.Text;
        look.Colour = words.Colour;
        look.Bar = words.Bar;
        return look;
      }
      if (card.Status == kStepFailed) {
        look.Colour = kRed;
        look.Text = "Error! " + ShownStateText(addr);
      } else if (IsProgramming(card.Status) && card.LinesDone <= 0) {
        look.Text = ProgressText(0, Records);
        return look;  // at the left; StatusText unchanged
      } else if (IsProgramming(card.Status) && Records > 0) {
        look.Bar = static_cast<double>(card.LinesDone) / static_cast<double>(Records);
        look.Text = ProgressText(card.LinesDone, Records);
      } else if (card.Status == kStepNone && RunsFirmware(card, imageVersion_)) {
        look.Text = kAlreadyCurrentText;
      } else {
        look.Text = StateText(card);
      }
      // An error text is not handed back, or the next paint would put a second "Error! " before
      // it.
      if (card.Status != kStepFailed) look.NewStatusText = look.Text.substr(0, kMaxStatusText);
      look.Centred = true;
      break;
    default:
      look.Empty = true;
      break;
  }
  return look;
}

// Starting from the header row, one step down finds the first card; with no cards listed the row
// stays 0.
void CardGridModel::EnsureCurrent() {
  if (Address(current_) >= 0) return;
  current_ = 0;
  MoveCurrent(1);
}

// Rows without a card are passed over without being counted. With cards in rows 1 to 3, moving 5
// down from row 2 stops at 3, because current_ changes only on a row that holds a card.
void CardGridModel::MoveCurrent(int Delta) {
  const int step = Delta < 0 ? -1 : 1;
  int left = Delta < 0 ? -Delta : Delta;
  for (int row = current_ + step; left > 0 && row > 0 && row < kRows; row += step) {
    if (Address(row) >= 0) {
      current_ = row;
      --left;
    }
  }
}

int CardGridModel::LastRow() const {
  int last = 0;
  for (int row = 1; row < kRows; ++row)
    if (Address(row) >= 0) last = row;
  return last;
}

// With the last card in row 16 and 10 rows visible the result is 7, so rows 7 to 16 show. A table
// that fits whole gives 1.
int CardGridModel::LastTopRow(int Visible) const { return std::max(1, LastRow() - std::max(1, Visible) + 1); }

// Empty keeps its default of true in the result, so Cell copies only text, colour and bar from it.
CellLook CardGridModel::OutcomeLook(const CardOutcome& Outcome, const std::string& Stage, size_t Records) {
  CellLook look;
  look.Colour = kBlue;
  switch (Outcome.Result) {
    case CardResult::Updated:
    case CardResult::UpdatedEventsKept:
      look.Text = kUpdatedText;
      break;
    case CardResult::NotUpdated:
    case CardResult::NotStarted:
      look.Text = kNotStartedText;
      break;
    case CardResult::Failed:
      look.Colour = kRed;
      look.Text = "Error! " + Stage;
      break;
    case CardResult::RestartUnconfirmed:
      look.Colour = kRed;
      look.Text = kRestartUnconfirmedText;
      break;
    case CardResult::NoFirmware:
      look.Colour = kRed;
      look.Text = kNoFirmwareText;
      if (Records > 0 && Outcome.LinesWritten > 0)
        look.Bar = std::min(1.0, static_cast<double>(Outcome.LinesWritten) / static_cast<double>(Records));
      break;
    case CardResult::NotTicked:
      break;
  }
  return look;
}

void CardGridModel::RecordOutcomes(const CardOutcomes& Outcomes) { outcomes_ = Outcomes; }

void CardGridModel::ForgetOutcomes() {
  outcomes_ = {};
  readBack_ = {};
  stateTexts_ = {};  // an error names a stage of this process, not of the one before
}

CardResult CardGridModel::Outcome(int Addr) const {
  return IsCardAddress(Addr) ? outcomes_[static_cast<size_t>(Addr)].Result : CardResult::NotTicked;
}

std::vector<int> CardGridModel::CardsWithoutFirmware(const TCards& Cards) const {
  std::vector<int> cards;
  for (int a = 0; a < kCardCount; ++a)
    if (Outcome(a) == CardResult::NoFirmware || HoldsNoFirmware(Cards[static_cast<size_t>(a)])) cards.push_back(a);
  return cards;
}

std::vector<int> CardGridModel::CardsWith(CardResult Result) const {
  std::vector<int> cards;
  for (int a = 0; a < kCardCount; ++a)
    if (Outcome(a) == Result) cards.push_back(a);
  return cards;
}

void CardGridModel::RecordReadBack(int Addr, const AppVersion& Version) {
  if (IsCardAddress(Addr)) readBack_[static_cast<size_t>(Addr)] = VersionCellText(Version);
}

// Returns a reference, so an address outside the table gets a static empty string that outlives
// the call.
const std::string& CardGridModel::ShownStateText(int Addr) const {
  static const std::string none;
  return IsCardAddress(Addr) ? stateTexts_[static_cast<size_t>(Addr)] : none;
}

void CardGridModel::RememberStateText(int Addr, std::string Text) {
  if (IsCardAddress(Addr)) stateTexts_[static_cast<size_t>(Addr)] = std::move(Text);
}

int CardGridModel::Toggled(int Col, int Row, const TCards& Cards, bool Allowed) const {
  const int addr = Address(Row);
  if (!Allowed || Col != 0 || addr < 0) return -1;
  return Cards[static_cast<size_t>(addr)].Kind == CardKind::Other ? -1 : addr;
}

// Takes the first free row, not the one in address order: with 3 and 7 listed, adding 5 fills row
// 3 until the next ListFoundCards sorts it. Presence is read from the snapshot, so the caller must
// mark the card and pass a fresh snapshot before the next Add, or the same address takes a second
// row.
CardGridModel::AddResult CardGridModel::Add(int Addr, const TCards& Cards) {
  AddResult r;
  if (Addr < 0 || Addr >= kCardCount || Cards[static_cast<size_t>(Addr)].Present) return r;
  r.Added = true;
  for (int row = 1; row < kRows; ++row) {
    if (rows_[row] < 0) {
      rows_[row] = Addr;
      r.Row = row;
      break;
    }
  }
  return r;
}

}  // namespace velt
