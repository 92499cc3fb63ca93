// The loading screen and the title drawn with the generated assets through
// the real renderer (under Xvfb); the pictures are kept in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "harness/harness.h"
#include "toolkit/kivo.h"

namespace {

bool HaveAssets() {
  const std::string data = tv::Harness::DataDir();
  return !data.empty() && access((data + "/517/menu.png").c_str(), R_OK) == 0;
}

int DistinctColours(const std::vector<unsigned int>& px) {
  std::set<unsigned int> seen;
  for (size_t i = 0; i < px.size(); i += 97) seen.insert(px[i] & 0xffffffu);
  return static_cast<int>(seen.size());
}

}  // namespace

TEST(TitlePicture, LoadingScreenThenSettledTitle) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
  if (!HaveAssets()) GTEST_SKIP() << "no generated data folder";
  tv::Harness::Options o;
  o.realGL = true;
  o.width = 1280;
  o.height = 720;
  o.renderEachUpdate = true;
  tv::Harness h(o);
  h.Run(45);  // the logo half assembled
  ASSERT_TRUE(h.SavePng(std::string(TAMVEX_BINARY_DIR) + "/loading_screen.png"));
  // The loading screen's sand colour fills the corners.
  const unsigned int corner = h.Pixel(2, 2) & 0xffffffu;
  EXPECT_EQ(corner, (180u << 16) | (160u << 8) | 120u);

  h.SkipLoading();
  h.Run(80);  // everything slid into place
  ASSERT_TRUE(h.SavePng(std::string(TAMVEX_BINARY_DIR) + "/title_screen.png"));
  const std::vector<unsigned int> px = h.ReadWindow();
  EXPECT_GT(DistinctColours(px), 20) << "pictures, panel, logo and text are drawn";
}
