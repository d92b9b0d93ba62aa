// FlashVelt1PE.exe as one file: the built-in image as its resource RC_DANE
// (read as the program reads it, and loadable), the product picture, its
// icon, version information and manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/win32/image_resource.h"
#include "app/win32/picture.h"
#include "app/win32/win32_text.h"
#include "firmware/builtin_image.h"
#include "firmware/firmware.h"

using namespace velt;

namespace {
// Keeps only the latest message, which the LoadImage check prints if it fails.
struct Messages : MessageSink {
  std::string last;
  void ShowMessage(const std::string& Text) override { last = Text; }
};

// Copies SizeofResource bytes, since resource data need not end in a zero. A missing resource
// gives an empty string, so a find in it fails as an ordinary check.
std::string ResourceText(HMODULE Module, int Id, int Type) {
  HRSRC r = FindResourceW(Module, MAKEINTRESOURCEW(Id), MAKEINTRESOURCEW(Type));
  if (!r) return "";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(Module, r)));
  return bytes ? std::string(bytes, SizeofResource(Module, r)) : "";
}
}  // namespace

TEST(ProgramFile, CarriesTheImageItsIconVersionAndManifest) {
  const std::string path = std::string(VELT_BINARY_DIR) + "/FlashVelt1PE.exe";
  // Maps the program for its resources only: none of its code runs and its imports are not loaded.
  HMODULE exe = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr) << path;
  const std::span<const uint8_t> image = ImageResource(exe), built = BuiltInImage();
  // Two empty ranges compare equal, so without this check a build with no image at all would pass
  // the comparison.
  EXPECT_FALSE(image.empty());
  EXPECT_TRUE(std::ranges::equal(image, built)) << image.size() << " bytes, the build's image " << built.size();
  Messages messages;
  TFirmWare firmware(messages, image);
  EXPECT_TRUE(firmware.LoadImage("")) << messages.last;
  EXPECT_EQ(firmware.Header.Source, 1) << "the built-in image";

  // The picture: the sources' card.jpg, which the system decodes.
  std::ifstream jpeg(std::string(VELT_SOURCE_DIR) + "/resources/card.jpg", std::ios::binary);
  // The stream buffer iterators take every byte, white space included. A file that did not open
  // gives an empty vector, which the check for emptiness below catches.
  const std::vector<uint8_t> card{std::istreambuf_iterator<char>(jpeg), std::istreambuf_iterator<char>()};
  const std::span<const uint8_t> picture = ProgramResource(L"CARD_JPG", exe);
  EXPECT_FALSE(card.empty());
  EXPECT_TRUE(std::ranges::equal(picture, card)) << picture.size() << " bytes, card.jpg " << card.size();
  EXPECT_FALSE(Picture(picture).Empty());

  // Only the presence of these two is checked; the manifest's text is searched as well.
  EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr) << "the icon";
  EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr) << "the version";
  const std::string manifest = ResourceText(exe, 1, 24);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos) << manifest;
  // Comes last because image and picture are spans, which own no bytes. The checks after the load
  // are all EXPECTs, which do not leave the test, so a failed one still gets here.
  FreeLibrary(exe);
}
