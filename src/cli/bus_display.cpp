/*
 * Lets several buses, each through its own channel, share one screen without mixing their output.
 * Messages take the block of progress lines off the screen, are written where it stood, and the
 * block is drawn again beneath them. While a question is open, messages queue and progress lines
 * are only stored, until Release writes the queue and redraws. One mutex guards the block, the
 * queue and the buses' results; ports and labels are constant and are read without it.
 */
#include "cli/bus_display.h"

#include <set>

#include "cli/json_layout.h"
#include "cli/line_in_place.h"

namespace velt::flash {

namespace {

// The port's last path element; of a USB adapter's stable name
// ("usb-FTDI_FT232R_USB_UART_A10K1AAA-if00-port0": vendor, model, serial
// number, interface), its serial number and interface, which tell one
// adapter from another in a third of the columns.
std::string LastElement(const std::string& Port) {
  const size_t cut = Port.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? Port : Port.substr(cut + 1);
  if (last.empty()) return Port;
  // The last underscore comes before the serial number. A name that ends in one is kept whole, so
  // the label is not empty.
  const size_t serial = last.rfind('_');
  if (last.rfind("usb-", 0) == 0 && serial != std::string::npos && serial + 1 < last.size())
    return last.substr(serial + 1);
  return last;
}

// Text with Prefix before each of its lines but those that begin with two
// blanks.
std::string Labelled(const std::string& Prefix, const std::string& Text) {
  std::string out;
  size_t from = 0;
  while (from < Text.size()) {
    size_t end = Text.find('\n', from);
    end = end == std::string::npos ? Text.size() : end + 1;
    // An empty line inside the text gets the prefix too, since its newline is not two blanks.
    if (Text.compare(from, 2, "  ") != 0) out += Prefix;
    out.append(Text, from, end - from);
    from = end;
  }
  return out;
}

// The progress line Line with "port" first; Line as it is when it is no
// JSON object.
std::string WithPort(const std::string& Port, const std::string& Line) {
  // With exceptions off, text that does not parse gives a discarded value, which is no object, so
  // it passes through unchanged.
  const Json parsed = Json::parse(Line, nullptr, false);
  if (!parsed.is_object()) return Line;
  Json out;
  out["port"] = Port;
  for (const auto& [key, value] : parsed.items()) out[key] = value;
  // Invalid UTF-8 is replaced, where the default handler would throw; indent -1 keeps the object
  // on one line.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Labels keep the order of Ports, so a bus's index serves both. /dev/a/x and /dev/b/x would both
// shorten to x, so both stay whole.
std::vector<std::string> BusLabels(const std::vector<std::string>& Ports) {
  std::vector<std::string> labels;
  std::multiset<std::string> seen;
  for (const std::string& p : Ports) seen.insert(LastElement(p));
  for (const std::string& p : Ports) labels.push_back(seen.count(LastElement(p)) > 1 ? p : LastElement(p));
  return labels;
}

class BusDisplay::Channel : public BusOutput {
 public:
  Channel(BusDisplay& Display, size_t Bus) : d_(Display), bus_(Bus) {}
  void Out(const std::string& Text) override { d_.Write(bus_, Screen::Stream::Out, Text); }
  void Err(const std::string& Text) override { d_.Write(bus_, Screen::Stream::Err, Text); }
  void Json(const std::string& Document) override { d_.Kept(bus_, Document); }
  void JsonLine(const std::string& Line) override {
    d_.Write(bus_, Screen::Stream::Err, WithPort(d_.ports_[bus_], Line) + "\n", false);
  }
  bool InPlace() const override { return d_.inPlace_; }
  void Progress(const std::string& Line) override { d_.SetLine(bus_, Line); }
  // The line stays in the block until the bus's next one.
  void EndProgress() override {}
  void Hold() override { d_.Hold(bus_); }
  void Release() override { d_.Release(); }
  void Ended(const std::string& Result, const std::string& Error) override { d_.Ended(bus_, Result, Error); }
  void LeftToDo(const std::vector<int>& Cards) override { d_.Left(bus_, Cards); }

 private:
  BusDisplay& d_;
  const size_t bus_;
};

BusDisplay::BusDisplay(const std::vector<std::string>& Ports, bool InPlace, Screen& Out)
    : ports_(Ports), labels_(BusLabels(Ports)), inPlace_(InPlace), screen_(Out) {
  for (size_t i = 0; i < ports_.size(); ++i) channels_.push_back(std::make_unique<Channel>(*this, i));
  lines_.resize(ports_.size());
  ends_.resize(ports_.size());
}

// Defined here because destroying the channels needs the complete Channel type.
BusDisplay::~BusDisplay() = default;

BusOutput& BusDisplay::Bus(size_t I) { return *channels_.at(I); }

BusDisplay::BusEnd BusDisplay::EndOf(size_t I) const {
  const std::lock_guard lock(m_);
  return ends_.at(I);
}

// With the block in use, Text has to end in a newline: the block starts at the cursor, and erasing
// it clears its first row from the left edge.
void BusDisplay::Write(size_t Bus, Screen::Stream Which, const std::string& Text, bool WithLabel) {
  const std::string text = WithLabel ? Labelled("[" + labels_[Bus] + "] ", Text) : Text;
  const std::lock_guard lock(m_);
  if (held_) {
    pending_.push_back({Which, text});
    return;
  }
  EraseBlock();
  screen_.Write(Which, text);
  DrawBlock();
}

void BusDisplay::SetLine(size_t Bus, const std::string& Line) {
  const std::lock_guard lock(m_);
  if (lines_[Bus] == Line) return;
  lines_[Bus] = Line;
  // The stored line is not lost while a question is open: Release draws the block from lines_.
  if (held_ || finished_) return;
  if (drawn_ == 0) {
    DrawBlock();
    return;
  }
  // The bus's own row alone: up to it, the row, and back down below the
  // block.
  const std::string rows = std::to_string(drawn_ - Bus);
  // The cursor rests below the block, so of three rows bus 0 is 3 up and bus 2 is 1 up.
  screen_.Write(Screen::Stream::Out, "\x1b[" + rows + "A" + BlockRow(Bus) + "\x1b[" + rows + "B\r");
}

void BusDisplay::Hold(size_t Bus) {
  const std::string note = Labelled("[" + labels_[Bus] + "] ",
                                    "velt-flash: the answer to this question holds for every bus of the run\n");
  const std::lock_guard lock(m_);
  EraseBlock();
  screen_.Write(Screen::Stream::Err, note);
  held_ = true;
}

// The lock is kept throughout, so queued texts come out in their order, ahead of anything newer.
void BusDisplay::Release() {
  const std::lock_guard lock(m_);
  held_ = false;
  for (const Pending& p : pending_) screen_.Write(p.Which, p.Text);
  pending_.clear();
  DrawBlock();
}

void BusDisplay::Ended(size_t Bus, const std::string& Result, const std::string& Error) {
  const std::lock_guard lock(m_);
  ends_[Bus].Result = Result;
  ends_[Bus].Error = Error;
}

void BusDisplay::Left(size_t Bus, const std::vector<int>& Cards) {
  const std::lock_guard lock(m_);
  ends_[Bus].Left = Cards;
}

void BusDisplay::Finish() {
  const std::lock_guard lock(m_);
  EraseBlock();
  finished_ = true;
}

void BusDisplay::Kept(size_t Bus, const std::string& Document) {
  const std::lock_guard lock(m_);
  ends_[Bus].Document = Document;
}

void BusDisplay::EraseBlock() {
  if (drawn_ == 0) return;
  screen_.Write(Screen::Stream::Out, "\x1b[" + std::to_string(drawn_) + "A\r\x1b[J");
  drawn_ = 0;
}

// Once any bus has a line, each gets a row, even an empty one; SetLine relies on row and bus index
// matching.
void BusDisplay::DrawBlock() {
  if (!inPlace_ || drawn_ != 0 || finished_) return;
  bool any = false;
  for (const std::string& l : lines_) any = any || !l.empty();
  if (!any) return;
  std::string block;
  for (size_t i = 0; i < lines_.size(); ++i) block += BlockRow(i) + "\n";
  screen_.Write(Screen::Stream::Out, block);
  drawn_ = lines_.size();
}

std::string BusDisplay::BlockRow(size_t Bus) {
  return InPlaceLine("[" + labels_[Bus] + "] " + lines_[Bus], screen_.Columns());
}

}  // namespace velt::flash
