#pragma once
// The program's one serial port and its engine, with the port's stored
// settings.
#include "engine/data_mod.h"
#include "serial/comm64.h"
#include "serial/stored_settings.h"

namespace velt {

class TDataModule {
 public:
  TDataModule(UiThread& Ui, EngineHost& Host, Clock& Clk)
      : Comm(Ui), Engine((Configure(Comm), Comm), Ui, Host, Clk) {}
  TComm64 Comm;
  TDataMod Engine;

 private:
  static TComm64& Configure(TComm64& c) {
    c.DeviceName = kDefaultPortName;
    return ApplyStoredSettings(c);
  }
};

}  // namespace velt
