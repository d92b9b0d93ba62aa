#pragma once
// What the window controller asks of a window toolkit. A view draws, shows
// and asks; it hands every click, key and timer tick to the controller and
// decides nothing itself. Called on the UI thread, except ShowLogLine.
#include <functional>
#include <string>
#include <vector>

#include "app/model/window_model.h"
#include "app/model/window_texts.h"

namespace velt {

// An item of the port box: the device it opens and the text it shows.
struct PortItem {
  std::string Device;
  std::string Text;
  friend bool operator==(const PortItem&, const PortItem&) = default;
};

class WindowView {
 public:
  virtual ~WindowView() = default;

  // The three buttons as Enabled has them; the port box, the address box,
  // Add and the "Skip current" box follow Search.
  virtual void ShowEnabled(const Controls& Enabled) = 0;
  // The title, the buttons' and labels' captions, the port box's text.
  virtual void ShowCaptions(const Captions& Texts) = 0;
  // The port box gets Items, none picked, and shows Text.
  virtual void ShowPortList(const std::vector<PortItem>& Items, const std::string& Text) = 0;
  // The port box gets Items as its list opens; the text shown and the port
  // picked stay (the port stays picked when it is still listed).
  virtual void RefreshPortList(const std::vector<PortItem>& Items) = 0;
  // The item of Device shown as picked (added at the end when it is not
  // listed), without telling the controller of it.
  virtual void ShowPortPicked(const std::string& Device) = 0;
  // The search panel and its bar (0 to WindowModel::kSearchBarMax).
  virtual void ShowSearchPanel(bool Shown) = 0;
  virtual void ShowSearchProgress(int Position) = 0;
  // The elapsed-time timer: once started, the controller's Timer1Timer every
  // second until it is stopped.
  virtual void StartElapsedTimer() = 0;
  virtual void StopElapsedTimer() = 0;
  // The status bar's panels: the elapsed time, the image.
  virtual void ShowElapsedText(const std::string& Text) = 0;
  virtual void ShowImageText(const std::string& Text) = 0;
  // A date in the system's short format.
  virtual std::string ShortDate(int Year, unsigned Month, unsigned Day) const = 0;
  // The card table drawn again: at once, or paced (many requests make one).
  virtual void RepaintCards(bool Now) = 0;
  // A line for the log window; from any thread, kept in call order.
  virtual void ShowLogLine(const std::string& Line) = 0;
  virtual void ShowLog() = 0;
  virtual void ShowAbout() = 0;
  // Modal boxes owned by the main window; a question's Yes gives true.
  virtual void Message(const std::string& Text) = 0;
  virtual bool Question(const std::string& Text) = 0;
  // The question now open closes as a No would close it (its Question then
  // returns, false unless a Yes was already on its way); nothing when none
  // is open.
  virtual void CloseQuestion() = 0;
  // Runs Fn on the UI thread once the events now waiting have run and at
  // least DelayMs have passed, events running meanwhile (dropped with the
  // window).
  virtual void Later(std::function<void()> Fn, int DelayMs = 0) = 0;
};

}  // namespace velt

// The declarations of WindowView's functions in a view's class, written once
// for every view (each view defines them in its own source).
#define VELT_WINDOW_VIEW_OVERRIDES                                                           \
  void ShowEnabled(const Controls& Enabled) override;                                        \
  void ShowCaptions(const Captions& Texts) override;                                         \
  void ShowPortList(const std::vector<PortItem>& Items, const std::string& Text) override;   \
  void RefreshPortList(const std::vector<PortItem>& Items) override;                         \
  void ShowPortPicked(const std::string& Device) override;                                   \
  void ShowSearchPanel(bool Shown) override;                                                 \
  void ShowSearchProgress(int Position) override;                                            \
  void StartElapsedTimer() override;                                                         \
  void StopElapsedTimer() override;                                                          \
  void ShowElapsedText(const std::string& Text) override;                                    \
  void ShowImageText(const std::string& Text) override;                                      \
  std::string ShortDate(int Year, unsigned Month, unsigned Day) const override;              \
  void RepaintCards(bool Now) override;                                                      \
  void ShowLogLine(const std::string& Line) override;                                        \
  void ShowLog() override;                                                                   \
  void ShowAbout() override;                                                                 \
  void Message(const std::string& Text) override;                                            \
  bool Question(const std::string& Text) override;                                           \
  void CloseQuestion() override;                                                             \
  void Later(std::function<void()> Fn, int DelayMs = 0) override
