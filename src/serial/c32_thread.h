#pragma once
// The event thread of an open port: waits for port events or its stop
// signal (the stop signal wins), has the UI thread run the component's
// event dispatch for each event and waits until that has run. It releases
// itself when it ends; nobody joins it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/line_settings.h"
#include "serial/os_port.h"
#include "tools/ui_thread.h"

namespace velt {

class TC32Thread : public std::enable_shared_from_this<TC32Thread> {
 public:
  using TC32SignalEvent = std::function<void(TC32Thread& Thread, uint32_t EventMask)>;

  // Starts the thread at once. OnSignal runs on the UI thread. Of the modem
  // events (CTS, DSR, RLSD, ring) only those in Listened are watched.
  // Null, with Why set, when the thread or its signals cannot be made;
  // nothing is left running then. Never throws.
  static std::shared_ptr<TC32Thread> Create(std::shared_ptr<PortDevice> Device, TC32EventType Events,
                                            uint32_t Listened, UiThread& Ui, TC32SignalEvent OnSignal,
                                            std::string& Why) noexcept;

  void SignalStop() { stop_.Set(); }
  void Terminate() { terminated_ = true; }

  // Set by the dispatch: bytes reported and left unread by the handlers.
  void SetKnownWaiting(int Count) { known_ = Count; }
  int KnownWaiting() const { return known_; }
  // The modem events that have a listener now; the thread starts or stops
  // polling the modem lines accordingly.
  void SetListened(uint32_t Events);

  // Event threads that have not ended yet (for orderly shut-down and tests).
  static int LiveCount();
  // Event threads inside their wait on a device now (for tests).
  static int WaitingCount();

 private:
  TC32Thread(std::shared_ptr<PortDevice> Device, uint32_t Mask, uint32_t Listened, UiThread& Ui,
             TC32SignalEvent OnSignal);
  void Execute();
  void DoSignal();

  std::shared_ptr<PortDevice> device_;
  const uint32_t monitored_;
  std::atomic<uint32_t> listened_;
  UiThread& ui_;
  TC32SignalEvent onSignal_;
  EventSignal stop_;
  EventSignal rearm_;  // the listened events changed
  std::atomic<bool> terminated_{false};
  uint32_t eventMask_ = 0;  // written before a hand-over, read during it
  int known_ = 0;           // written during a hand-over, read after it
};

}  // namespace velt
