#pragma once
// Where the run on one bus writes: its report (stdout), its messages
// (stderr), its JSON document and progress lines (--json), and its progress
// line rewritten in place on a terminal. A bus alone writes straight to the
// standard streams; with several buses at once (bus_display.h) every line
// names its bus and the buses' progress lines are drawn together.
#include <string>
#include <vector>

namespace velt::flash {

class BusOutput {
 public:
  virtual ~BusOutput() = default;

  // Whole lines of the report, for the standard output.
  virtual void Out(const std::string& Text) = 0;
  // Whole lines of messages, for the standard error.
  virtual void Err(const std::string& Text) = 0;
  // The run's one JSON document (--json).
  virtual void Json(const std::string& Document) = 0;
  // A JSON progress line (--json), for the standard error.
  virtual void JsonLine(const std::string& Line) = 0;

  // True when the progress is a line rewritten in place (a terminal).
  virtual bool InPlace() const = 0;
  // The progress line, rewritten in place; EndProgress ends it, leaving it
  // on the screen.
  virtual void Progress(const std::string& Line) = 0;
  virtual void EndProgress() = 0;

  // A question is about to be asked on the terminal, and has been answered:
  // nothing else is drawn in between.
  virtual void Hold() = 0;
  virtual void Release() = 0;

  // The run has ended with this result (the JSON report's word) and error
  // (empty for none).
  virtual void Ended(const std::string& Result, const std::string& Error) = 0;
  // The cards the run left to do (those its finish commands name); said
  // once it has ended, when there are any.
  virtual void LeftToDo(const std::vector<int>& Cards) { (void)Cards; }
};

// Where the output goes: the standard streams, or a test's record.
class Screen {
 public:
  enum class Stream { Out, Err };
  virtual ~Screen() = default;
  virtual void Write(Stream Which, const std::string& Text) = 0;
  // The terminal's width in columns; 0 when not known.
  virtual int Columns() = 0;
};

// The standard output and error, each text written whole and flushed (the
// output flushed before the error, so that the two keep their order on a
// terminal).
class StandardScreen : public Screen {
 public:
  void Write(Stream Which, const std::string& Text) override;
  int Columns() override;
};

// The standard streams as a bus alone has them.
class DirectOutput : public BusOutput {
 public:
  void Out(const std::string& Text) override;
  void Err(const std::string& Text) override;
  void Json(const std::string& Document) override;
  void JsonLine(const std::string& Line) override;
  bool InPlace() const override;
  void Progress(const std::string& Line) override;
  void EndProgress() override;
  void Hold() override { EndProgress(); }
  void Release() override {}
  void Ended(const std::string&, const std::string&) override {}

 private:
  StandardScreen screen_;
  bool open_ = false;  // a progress line is on the screen, not ended
};

}  // namespace velt::flash
