#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "webprep.h"

namespace {

const std::string kOpen = "<table border=0><tr><td>";
const std::string kClose = "</td></tr></table>";

test::PassRun Fence(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fIMGTagFenceTabelTag(s, t, 1, 0x12345); }, input);
}

struct FenceCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const FenceCase& c) {
  return out << c.name;
}

class FenceImages : public testing::TestWithParam<FenceCase> {};

TEST_P(FenceImages, WrapsEveryImageTag) {
  const test::PassRun run = Fence(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, FenceImages,
    testing::Values(
        FenceCase{"OneImage", "<p><img width=10 src=\"a.gif\" alt=x></p>",
                  "<p>" + kOpen + "<img width=10 src=\"a.gif\" alt=x>" + kClose + "</p>"},
        FenceCase{"UpperCase", "<IMG SRC=a.gif>", kOpen + "<IMG SRC=a.gif>" + kClose},
        FenceCase{"TwoInARow", "<img src=a><Img src=b>",
                  kOpen + "<img src=a>" + kClose + kOpen + "<Img src=b>" + kClose},
        FenceCase{"InsideAComment", "<!--[if gte vml 1]><img src=a><![endif]-->",
                  "<!--[if gte vml 1]>" + kOpen + "<img src=a>" + kClose + "<![endif]-->"},
        FenceCase{"AlreadyInATable", "<table><tr><td><img src=a></td></tr></table>",
                  "<table><tr><td>" + kOpen + "<img src=a>" + kClose + "</td></tr></table>"},
        FenceCase{"OtherTags", "<p><i>x</i><image src=a><iframe></p>",
                  "<p><i>x</i><image src=a><iframe></p>"},
        FenceCase{"UnclosedImageTag", "<img src=a <img src=b>",
                  "<img src=a " + kOpen + "<img src=b>" + kClose},
        FenceCase{"NeverClosedAtTheEnd", "<p>x</p><img src=a", "<p>x</p><img src=a"},
        FenceCase{"NoImages", "<p>\x82\xA0</p>", "<p>\x82\xA0</p>"}, FenceCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<FenceCase>& info) { return info.param.name; });

TEST(FenceImages, ManyImagesAllFit) {
  // More images than a fixed room of 100000 bytes would hold fences for.
  std::string input;
  std::string expected;
  for (int k = 0; k < 5000; ++k) {
    input += "<img src=" + std::to_string(k) + ">";
    expected += kOpen + "<img src=" + std::to_string(k) + ">" + kClose;
  }
  const test::PassRun run = Fence(input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(FenceImages, FindsEveryImageTagAtAnyOffset) {
  // The tags are found from blocks of 64 bytes: an image tag's '<', its
  // "img" and its '>' must be found wherever they fall.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string p(pad, 'x');
    const std::string image = "<iMg" + p + ">";
    const std::string input = p + "<i>" + p + image + p + "<img" + p + image + "<p>" + p;
    const std::string expected = p + "<i>" + p + kOpen + image + kClose + p + "<img" + p + kOpen +
                                 image + kClose + "<p>" + p;
    EXPECT_EQ(Fence(input).output, expected) << pad;
  }
}

TEST(FenceImages, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fIMGTagFenceTabelTag(dir.Path("missing").c_str(), dir.Path("t").c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<img>");
  EXPECT_EQ(fIMGTagFenceTabelTag(dir.Path("s").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(FenceImages, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = Fence(*input);
    EXPECT_EQ(run.result, 1) << path;
    // Taking the fences out gives the document back.
    std::string unfenced = run.output;
    for (const std::string& fence : {kOpen, kClose})
      for (auto at = unfenced.find(fence); at != std::string::npos; at = unfenced.find(fence, at))
        unfenced.erase(at, fence.size());
    EXPECT_TRUE(unfenced == *input) << path;
  }
}

}  // namespace
