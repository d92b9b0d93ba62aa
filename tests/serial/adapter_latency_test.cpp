// An adapter's latency timer read from a fake sysfs tree, through the port's
// name or a symlink to it (Linux), and the note said when it is slow.
#include "serial/adapter_latency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

using namespace velt;
namespace fs = std::filesystem;

// Windows keeps the timer in the registry: see
// tests/windows/adapter_latency_registry_test.cpp.
#ifndef _WIN32
TEST(AdapterLatency, TheTimerOfTheAdapterBehindThePort) {
  const fs::path root = velt::testing::MakeTempDir("velt-latency-");
  const fs::path sys = root / "sys", dev = root / "dev";
  // Writes one adapter's timer file and returns its path, which is what ReadAdapterLatency must
  // give back as Control.
  auto timer = [&](const std::string& tty, const std::string& text) {
    const fs::path dir = sys / "bus" / "usb-serial" / "devices" / tty;
    fs::create_directories(dir);
    std::ofstream(dir / "latency_timer") << text;
    return (dir / "latency_timer").string();
  };
  fs::create_directories(dev / "serial" / "by-id");
  // Plain empty files take the place of device nodes. ttyS0 exists but gets no timer file, and
  // ttyUSB9 is not created at all, so the two ways of finding no adapter are told apart.
  for (const char* tty : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyS0", "ttyACM0"}) std::ofstream(dev / tty) << "";
  // A relative target is resolved from the link's own directory, so ../../ttyUSB1 leads to
  // dev/ttyUSB1.
  fs::create_symlink("../../ttyUSB1", dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0");
  const std::string usb0 = timer("ttyUSB0", "16\n");
  const std::string usb1 = timer("ttyUSB1", "1\n");
  timer("ttyUSB2", "not a number\n");

  // Where ms is empty no result is expected, and control is not looked at.
  struct Row {
    const char* name;
    std::string port;
    std::optional<int> ms;
    std::string control;
  } rows[] = {
      {"a USB adapter at 16 ms", (dev / "ttyUSB0").string(), 16, usb0},
      {"its bare name", "ttyUSB0", 16, usb0},
      {"a by-id symlink to one at 1 ms", (dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0").string(), 1, usb1},
      {"a timer that is no number", (dev / "ttyUSB2").string(), std::nullopt, ""},
      {"a port without a USB adapter", (dev / "ttyS0").string(), std::nullopt, ""},
      {"a port that is not there", (dev / "ttyUSB9").string(), std::nullopt, ""},
      {"no port", "", std::nullopt, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = ReadAdapterLatency(r.port, sys.string(), dev.string());
    // Ends the test on a mismatch, so *r.ms below is read only when it holds a value.
    ASSERT_EQ(got.has_value(), r.ms.has_value());
    if (!got) continue;
    EXPECT_EQ(got->Ms, *r.ms);
    // Compared as paths, so a doubled separator makes no difference.
    EXPECT_EQ(fs::path(got->Control), fs::path(r.control));
  }
  fs::remove_all(root);
}
#endif

// The limit lies between 2 and 3: a timer of 3 ms gives a note, one of 2 ms does not. An unknown
// latency gives none either.
TEST(AdapterLatency, TheNoteOnlyAbove2MsWithHowToLowerIt) {
#ifdef _WIN32
  const std::string port = "COM7";
  const std::string control = "Device Manager: COM7's Properties, Port Settings, Advanced..., Latency Timer (msec)";
  const std::string lower = "set it to 1 ms in " + control;
#else
  const std::string port = "/dev/ttyUSB0";
  const std::string control = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
  // The note has to contain the whole command with the timer's path, ready to be pasted into a
  // shell.
  const std::string lower = "echo 1 | sudo tee " + control;
#endif
  struct Row {
    std::optional<AdapterLatency> latency;
    bool note;
  } rows[] = {{AdapterLatency{16, control}, true}, {AdapterLatency{3, control}, true},
              {AdapterLatency{2, control}, false}, {AdapterLatency{1, control}, false},
              {std::nullopt, false}};
  for (const Row& r : rows) {
    const std::string note = SlowAdapterNote(port, r.latency);
    SCOPED_TRACE(note);
    EXPECT_EQ(!note.empty(), r.note);
    // Has to come before the latency is dereferenced, as the last row has none.
    if (!r.note) continue;
    EXPECT_NE(note.find("the adapter on " + port), std::string::npos);
    // The note must quote the value it was given, such as "every 16 ms" for the first row.
    std::string every = "every ";
    every += std::to_string(r.latency->Ms);
    every += " ms";
    EXPECT_NE(note.find(every), std::string::npos);
    EXPECT_NE(note.find(lower), std::string::npos);
  }
}
