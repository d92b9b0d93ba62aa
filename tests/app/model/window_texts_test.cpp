// The window's texts, the About lines, the elapsed time, the pacing of the
// log and the repaints, the log's order.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "app/model/about_lines.h"
#include "app/model/colours.h"
#include "app/model/log_queue.h"
#include "app/model/pacer.h"
#include "app/model/window_texts.h"

using namespace velt;

// The version is passed as "1.02" because WindowCaptions puts its own "v." before it. The size
// check pins that a version of ten characters goes into the title whole: 29 + 10 = 39. AboutLines,
// below, cuts its version instead.
TEST(WindowTexts, Captions) {
  const Captions c = WindowCaptions("1.02");
  EXPECT_EQ(c.Title, "VELT-1 PE/RE FLASH program v.1.02");
  EXPECT_EQ(WindowCaptions("ABCDEFGHIJ").Title.size(), 39u) << "29 for the prefix, 10 for the version";
  EXPECT_EQ(c.SearchPanel, "Search ...");
  EXPECT_EQ(c.Add, "Add");
  EXPECT_EQ(c.Search, "Search");
  EXPECT_EQ(c.Update, "Update");
  EXPECT_EQ(c.Abort, "Abort");
  EXPECT_EQ(c.PortLabel, "Select COM port");
  EXPECT_EQ(c.PortText, "---");
  EXPECT_EQ(c.LogButton, "...");
  EXPECT_EQ(c.PictureLabel, "VELT 1 PE");
  EXPECT_STREQ(kApplicationTitle, "FlashVelt1PE");
  EXPECT_STREQ(kQuestionTitle, "Warning");
  EXPECT_EQ(kLabelYellow, (Rgb{235, 206, 46}));
}

// Each main button's Alt letter is one of its caption's, no two alike.
TEST(WindowTexts, AltLettersAreMarkedInTheButtonsCaptions) {
  const Captions c = WindowCaptions("1.02");
  struct Case {
    std::string caption;
    char key;
    const char* marked;
  } cases[] = {
      {c.Search, c.SearchKey, "&Search"}, {c.Update, c.UpdateKey, "&Update"}, {c.Abort, c.AbortKey, "&Abort"},
      {c.Add, c.AddKey, "A&dd"},          {"Add", 'x', "Add"},              {"R&D", 'D', "R&&&D"},
      {"Abba", 'b', "A&bba"},
  };
  // The mark goes before the first letter that matches, so "Abba" with b gives "A&bba". A key that
  // is not in the caption leaves it unmarked. An ampersand of the caption itself is doubled so
  // that it is not taken for a mark: in "R&&&D" the first two stand for the text's own, the third
  // marks the D.
  for (const Case& k : cases) EXPECT_EQ(MarkedCaption(k.caption, k.key), k.marked) << k.caption << " " << k.key;
  // Lower case makes two keys that differ only in case count as the same Alt letter. The casts are
  // needed because tolower returns int, which a braced list of char does not accept.
  const std::string keys = {static_cast<char>(std::tolower(c.SearchKey)), static_cast<char>(std::tolower(c.UpdateKey)),
                            static_cast<char>(std::tolower(c.AbortKey)), static_cast<char>(std::tolower(c.AddKey))};
  // find gives the first position of a letter, so a repeated key fails at its second place: in
  // "suad" every letter is found at its own index, in "suaa" the last one is found at 2 instead of
  // 3.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys.find(keys[i]), i) << "two buttons share " << keys[i];
}

TEST(WindowTexts, Messages) {
  EXPECT_EQ(BadPortMessage("COM7"), "    Error opening port COM7!    ");
  // The flag tells a file that is there but cannot be used (true) from one that is missing
  // (false). A \r separates the lines of a message.
  EXPECT_EQ(UnusableFileMessage("/x/a.img", true), "Selected file is not valid\r/x/a.img");
  EXPECT_EQ(UnusableFileMessage("/x/a.img", false), "Selected file not found\r/x/a.img");
  EXPECT_STREQ(kTerminateQuestion, "Terminate updating?\rTermintation of updating will make the device unusable!");
}

TEST(WindowTexts, TheImageInTheStatusBar) {
  struct Row {
    bool builtIn;
    const char* file;
    const char* text;
  } rows[] = {
      {true, "", "Image v1.02, 16.12.2026, built in"},
      {true, "/ignored/x.img", "Image v1.02, 16.12.2026, built in"},
      {false, "/home/op/new.img", "Image v1.02, 16.12.2026, new.img"},
      {false, "C:\\images\\new.img", "Image v1.02, 16.12.2026, new.img"},
      {false, "new.img", "Image v1.02, 16.12.2026, new.img"},
  };
  // For a built-in image the file argument is ignored, even when it is set. Otherwise only the
  // part after the last slash or backslash is shown, and a bare name stays as it is.
  for (const Row& r : rows) EXPECT_EQ(ImageStatusText("1.02", "16.12.2026", r.builtIn, r.file), r.text) << r.file;
}

TEST(WindowTexts, ElapsedTime) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {86399, "23:59:59"}, {86401, "00:00:01"}};
  // The hours wrap after a day and the days are dropped: 86401 s is one day and one second, shown
  // as 00:00:01. 3725 s is 3600 + 2 * 60 + 5.
  for (const Case& c : cases) EXPECT_EQ(ElapsedText(c.seconds), c.text) << c.seconds;
}

TEST(AboutLines, ByOrigin) {
  TFirmHeader h;
  h.Version = "1.02";
  h.Source = 1;
  EXPECT_EQ(AboutLines(h, "01/01/1970"),
            (std::vector<std::string>{"Firmware v.1.02  01/01/1970 (Memory)", "Loader   v.1.1b 2009.12.02 EN"}));
  // Source 0 puts the file name on a line of its own between the firmware and the loader. Source
  // 2, further down, gets no origin in brackets at all.
  h.Source = 0;
  h.FileName = "my image.img";
  EXPECT_EQ(AboutLines(h, "D"), (std::vector<std::string>{"Firmware v.1.02  D (File)", "my image.img",
                                                          "Loader   v.1.1b 2009.12.02 EN"}));
  h.Source = 2;
  EXPECT_EQ(AboutLines(h, "D")[0], "Firmware v.1.02  D");
  // A long version: the first part is cut to 21, the blanks to 23.
  h.Version = "ABCDEFGHIJKL";
  // "Firmware v." takes 11 of the 21 characters, so ten of the twelve version letters stay and K
  // and L are lost. The date follows the two blanks, at position 23.
  EXPECT_EQ(AboutLines(h, "D")[0], "Firmware v.ABCDEFGHIJ  D");
}

TEST(AboutLines, BuildSeconds) {
  struct Case {
    const char* text;
    int64_t seconds;
  } cases[] = {{"0", 0},         {"1798070400", 1798070400}, {"", 0},          {"12x", 0},
               {"abc", 0},       {"-86400", -86400},         {"+86400", 86400}, {"  086400 ", 86400},
               {"+-86400", 0},   {"0x10", 0}};
  // The whole text must be one decimal number with at most one sign; blanks around it are allowed.
  // Anything else gives 0, so a caller cannot tell an unreadable date from a real "0".
  for (const Case& c : cases) {
    TFirmHeader h;
    h.DateText = c.text;
    EXPECT_EQ(BuildSeconds(h), c.seconds) << c.text;
  }
}

TEST(Pacer, AtMostOnceAnInterval) {
  Pacer p(30);
  EXPECT_EQ(p.Delay(1000), 0) << "nothing done yet";
  p.Done(1000);
  struct Case {
    int64_t now, delay;
  } cases[] = {{1000, 30}, {1010, 20}, {1029, 1}, {1030, 0}, {5000, 0}};
  // What is left is 30 - (now - 1000), and never less than 0: 1 ms at 1029, nothing from 1030 on.
  // Asking does not start a new interval, so one pacer serves all the cases.
  for (const Case& c : cases) EXPECT_EQ(p.Delay(c.now), c.delay) << c.now;
}

// Work that took long waits four times as long before it runs again; work
// that took less than a quarter of the interval keeps the interval.
TEST(Pacer, WorkThatTookLongIsSpacedFurther) {
  struct Case {
    int64_t took, now, delay;
  } cases[] = {{0, 1010, 20},   {7, 1010, 20},   {8, 1010, 22},  {20, 1010, 70},
               {20, 1080, 0},   {250, 1999, 1},  {250, 2000, 0}};
  // The wait is the larger of 30 and 4 * took, counted from the time given to Done. 7 ms gives 28,
  // so 30 holds; 8 ms gives 32, of which 22 are left at 1010; 250 ms gives 1000, over at 2000.
  for (const Case& c : cases) {
    Pacer p(30);
    p.Done(1000, c.took);
    EXPECT_EQ(p.Delay(c.now), c.delay) << "took " << c.took << " ms, asked at " << c.now;
  }
  Pacer p(30);
  p.Done(1000, 100);
  p.Done(2000, 1);
  // Only the latest Done counts: 2000 + 30 - 2010 = 20. Had the 100 ms of the earlier work still
  // counted, 390 would be left.
  EXPECT_EQ(p.Delay(2010), 20) << "quick work again: the interval again";
}

TEST(LogQueue, KeepsTheOrderOfTheAppends) {
  LogQueue q;
  EXPECT_TRUE(q.Append("a")) << "the first waiting line asks for a delivery";
  EXPECT_FALSE(q.Append("b"));
  EXPECT_EQ(q.Take(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(q.Take().empty());
  // Take emptied the queue, so the next line has to ask for a delivery again; otherwise it would
  // wait unseen.
  EXPECT_TRUE(q.Append("c"));

  // Two threads: each one's lines stay in its order, none is lost, and a
  // delivery is asked for exactly when the queue was empty.
  LogQueue shared;
  std::vector<std::string> taken;
  int deliveries = 0;
  std::atomic<int> askedByWriters{0};
  auto writer = [&](char who) {
    for (int i = 0; i < 2000; ++i) {
      std::string line = std::to_string(i);
      line.insert(line.begin(), who);
      if (shared.Append(std::move(line))) ++askedByWriters;
    }
  };
  std::thread t1(writer, 'x'), t2(writer, 'y');
  // The loop ends by count alone, so a lost line shows as a test that does not finish rather than
  // as a failed check.
  while (taken.size() < 4000) {
    auto lines = shared.Take();
    // Empty takes are not counted. The queue goes from empty to filled once for each take that
    // finds lines, which is why this count must equal the number of true results from Append.
    if (!lines.empty()) ++deliveries;
    taken.insert(taken.end(), lines.begin(), lines.end());
    if (taken.size() < 4000) std::this_thread::yield();
  }
  // The writers are joined before the counts are compared: a line can be taken before its writer
  // has come to raise askedByWriters.
  t1.join();
  t2.join();
  EXPECT_EQ(askedByWriters.load(), deliveries);
  int next[2] = {0, 0};
  for (const std::string& l : taken) {
    // Each writer has its own counter, as the two may interleave in any way. "x17" must come when
    // next[0] is 17, so a missing, doubled or swapped line fails here.
    int& n = next[l[0] == 'x' ? 0 : 1];
    EXPECT_EQ(std::stoi(l.substr(1)), n) << l;
    ++n;
  }
  EXPECT_EQ(next[0], 2000);
  EXPECT_EQ(next[1], 2000);
}
