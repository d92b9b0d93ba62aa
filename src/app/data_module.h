#pragma once
// The program's one serial port and its engine, with the port's stored
// settings.
#include "engine/data_mod.h"
#include "serial/comm64.h"

namespace velt {

class TDataModule {
 public:
  TDataModule(UiThread& Ui, EngineHost& Host, const std::vector<TLDane>& Lines, Clock& Clk)
      : Comm(Ui), Engine((Configure(Comm), Comm), Ui, Host, Lines, Clk) {}
  TComm64 Comm;
  TDataMod Engine;

 private:
  static TComm64& Configure(TComm64& c) {
    c.DeviceName = "COM2";
    c.SetBaudRate(cbr57600);
    c.SetParity(paNone);
    c.SetStopbits(sb1_0);
    c.SetDatabits(da8);
    c.MonitorEvents = TC32EventType::All();
    c.ReadBufferSize = c.WriteBufferSize = 1024;
    return c;
  }
};

}  // namespace velt
