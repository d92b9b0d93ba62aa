#pragma once
// Line-setting enumerations of the serial port component, the line settings
// as one value, and the port events, with the values the operating system
// layer is given.
#include <cstdint>

namespace velt {

enum TBaudRate : uint8_t {
  cbr110, cbr300, cbr1200, cbr2400, cbr4800, cbr9600, cbr19200,
  cbr38400, cbr57600, cbr115200, cbr230400, cbr460800, cbr500000, cbr921600
};
enum TParity : uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : uint8_t { sb1_0, sb1_5, sb2_0 };
enum TDatabits : uint8_t { da4, da5, da6, da7, da8 };

inline constexpr uint32_t kBaudValues[] = {110,    300,    1200,   2400,   4800,   9600,   19200,
                                           38400,  57600,  115200, 230400, 460800, 500000, 921600};
inline uint32_t BaudValue(TBaudRate b) { return kBaudValues[b]; }

// The settings of a line as one value, e.g. {cbr4800, da8, paEven, sb1_0}:
// 4800 baud, 8 data bits, even parity, one stop bit.
struct LineSettings {
  TBaudRate Baud;
  TDatabits Databits;
  TParity Parity;
  TStopbits Stopbits;
  bool operator==(const LineSettings&) const = default;
};

// Port events and their event bits (the values of the Win32 comm events).
// The constants below carry the Win32 values under names of their own:
// <windows.h> defines EV_*, CE_* and MS_* as macros.
enum TC32EventState : uint8_t {
  evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty
};
inline constexpr uint32_t kEvRxChar = 0x0001, kEvRxFlag = 0x0002, kEvTxEmpty = 0x0004,
                          kEvCts = 0x0008, kEvDsr = 0x0010, kEvRlsd = 0x0020,
                          kEvBreak = 0x0040, kEvErr = 0x0080, kEvRing = 0x0100;
inline constexpr uint32_t kEventBits[] = {kEvBreak, kEvCts,   kEvDsr,    kEvErr,    kEvRing,
                                          kEvRlsd,  kEvRxChar, kEvRxFlag, kEvTxEmpty};

// A set of port events.
class TC32EventType {
 public:
  constexpr TC32EventType() = default;
  static constexpr TC32EventType All() { return TC32EventType(0x1FF); }
  constexpr TC32EventType& operator<<(TC32EventState e) {
    members_ |= uint16_t(1u << e);
    return *this;
  }
  constexpr bool Contains(TC32EventState e) const { return (members_ >> e) & 1u; }
  constexpr uint32_t Mask() const {
    uint32_t m = 0;
    for (int e = 0; e < 9; ++e)
      if (Contains(TC32EventState(e))) m |= kEventBits[e];
    return m;
  }

 private:
  constexpr explicit TC32EventType(uint16_t m) : members_(m) {}
  uint16_t members_ = 0;
};

// Error bits handed to OnErrorSignal (the values of Win32's CE_ flags).
inline constexpr int32_t kCeRxOver = 0x0001, kCeOverrun = 0x0002, kCeRxParity = 0x0004,
                         kCeFrame = 0x0008, kCeBreak = 0x0010,
                         kCeMode = 0x8000;  // the device has gone away
// Modem line bits for OnCTSSignal (the values of Win32's MS_ flags).
inline constexpr uint32_t kMsCtsOn = 0x0010, kMsDsrOn = 0x0020, kMsRingOn = 0x0040,
                          kMsRlsdOn = 0x0080;

}  // namespace velt
