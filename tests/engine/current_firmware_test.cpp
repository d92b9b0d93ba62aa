// Whether a card found by the search already runs the image's firmware.
#include "engine/current_firmware.h"

#include <gtest/gtest.h>

using namespace velt;

namespace {

// A card of ours as the search's first and second passes record it.
TCard Found(const char (&Digits)[4]) {
  // Digits takes exactly three characters plus the terminating NUL, so a literal of another length
  // does not compile.
  CardTable t;
  // "102" becomes "v 1.02": the first digit, a point, then the other two.
  const std::string text = std::string("v ") + Digits[0] + "." + Digits[1] + Digits[2];
  t.RecordType(3, {Digits[0], Digits[1], Digits[2]}, CardKind::Ours, text);
  // Both records carry the same digits and text, so the card is consistent whichever of them a
  // check reads. The closing false says it holds no stored events.
  t.RecordVersion(3, VersionAnswer{{Digits[0], Digits[1], Digits[2]}, 0, "12052009",
                                   text, false});
  return t.Card(3);
}

}  // namespace

// Each card below starts as the one that matches, 1.02, and differs in one respect, so a row that
// fails names the condition that broke.
TEST(CurrentFirmware, OnlyACardThatToldTheImagesVersion) {
  TCard other = Found("102");
  other.Kind = CardKind::Other;
  TCard inBoot = Found("102");
  inBoot.Erased = true;
  TCard manual = Found("102");
  MarkAddedByHand(manual);
  TCard noDigits = Found("102");
  // A NUL in the middle leaves the first and last digits right, so a check of those two alone
  // would be caught.
  noDigits.VersionDigits[1] = '\0';
  // Written again by an update since the search.
  TCard rewritten = Found("102");
  rewritten.Status = kStepQuietNext;
  TCard unconfirmed = rewritten;
  // Copied from the rewritten card, so the unanswered reset is the only difference between a row
  // that expects true and one that expects false.
  unconfirmed.ResetUnanswered = true;
  TCard atItsReset = Found("102");
  atItsReset.Status = kStepReset;
  TCard failed = Found("102");
  failed.Status = kStepFailed;
  const struct {
    const char* what;
    TCard card;
    std::string imageVersion;
    bool runs;
  } rows[] = {
      {"the same version", Found("102"), "1.02", true},
      {"an older version", Found("101"), "1.02", false},
      {"a newer version", Found("103"), "1.02", false},
      {"an image that does not tell its version", Found("102"), "", false},
      {"a card of another type", other, "1.02", false},
      {"a card holding no firmware", inBoot, "1.02", false},
      {"a card added by hand", manual, "1.02", false},
      {"digits that are none", noDigits, "1.02", false},
      {"not present", TCard{}, "1.02", false},
      {"written again since, and restarted", rewritten, "1.02", true},
      {"written again since, its restart unconfirmed", unconfirmed, "1.02", false},
      {"stopped at its reset since (in its boot loader)", atItsReset, "1.02", false},
      {"failed in an update since", failed, "1.02", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(RunsFirmware(r.card, r.imageVersion), r.runs);
    TCards cards;
    cards[3] = r.card;
    // Ticked in every row, even the one not present, so that the tick is never what keeps card 3
    // out of the mask.
    cards[3].Selected = 1;
    cards[5] = Found("102");  // present and current, but not ticked
    cards[5].Selected = 0;
    // The mask has one bit per address: card 3 gives 1 << 3 = 8. Card 5 would add 32 if its
    // missing tick were ignored.
    EXPECT_EQ(CardsRunning(cards, r.imageVersion), r.runs ? 1u << 3 : 0u);
  }
}
