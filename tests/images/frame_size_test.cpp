#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun Adjust(const std::string& input) {
  return test::RunPass([](const char* s, const char* t) { return fIMGFrameSizeAdjust(s, t, 3, 4); },
                       input);
}

// A shape as Word writes it, inside its conditional comment.
std::string Shape(const std::string& id, const std::string& style) {
  return "<!--[if gte vml 1]><v:shape id=\"" + id + "\" type=\"#_x0000_t75\" style='" + style +
         "'><v:imagedata src=\"a_files/image001.png\"/></v:shape><![endif]-->";
}

struct SizeCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) {
  return out << c.name;
}

class FrameSizeAdjust : public testing::TestWithParam<SizeCase> {};

TEST_P(FrameSizeAdjust, FitsShapesToTheirImages) {
  const test::PassRun run = Adjust(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

const std::string kImage =
    "<img width=300 height=200 src=\"a_files/image002.jpg\" "
    "v:shapes=\"_x0000_i1025\">";

INSTANTIATE_TEST_SUITE_P(
    All, FrameSizeAdjust,
    testing::Values(
        SizeCase{"WordPicture", Shape("_x0000_i1025", "width:225pt;height:150pt") + kImage,
                 Shape("_x0000_i1025", "width:301;height:201") + kImage},
        SizeCase{"ImageBeforeShape", kImage + Shape("_x0000_i1025", "height:150pt;width:225pt"),
                 kImage + Shape("_x0000_i1025", "height:201;width:301")},
        SizeCase{"NoImages", Shape("_x0000_i1025", "width:225pt;height:150pt"),
                 Shape("_x0000_i1025", "width:225pt;height:150pt")},
        SizeCase{"NoMatchingShape", Shape("_x0000_i1026", "width:225pt") + kImage,
                 Shape("_x0000_i1026", "width:225pt") + kImage},
        SizeCase{"ImageWithoutHeight",
                 Shape("s", "width:225pt;height:150pt") + "<img width=300 v:shapes=\"s\">",
                 Shape("s", "width:301;height:150pt") + "<img width=300 v:shapes=\"s\">"},
        SizeCase{"StyleWithOnlyAWidth",
                 Shape("_x0000_i1025", "position:absolute;width:9in") + kImage,
                 Shape("_x0000_i1025", "position:absolute;width:301") + kImage},
        SizeCase{
            "QuotedWidthReadsAsZero",
            Shape("s", "width:225pt;height:150pt") + "<img width=\"300\" height=200 v:shapes=s>",
            Shape("s", "width:1;height:201") + "<img width=\"300\" height=200 v:shapes=s>"},
        SizeCase{"IdBeginningWithTheValue",
                 Shape("_x0000_i10250", "width:225pt") + "<img width=10 v:shapes=\"_x0000_i1025\">",
                 Shape("_x0000_i10250", "width:11") + "<img width=10 v:shapes=\"_x0000_i1025\">"},
        SizeCase{"IdShorterThanTheValue",
                 Shape("_x0000_i102", "width:225pt") + "<img width=10 v:shapes=\"_x0000_i1025\">",
                 Shape("_x0000_i102", "width:225pt") + "<img width=10 v:shapes=\"_x0000_i1025\">"},
        SizeCase{"IdComparedWithCase", Shape("_X0000_I1025", "width:225pt") + kImage,
                 Shape("_X0000_I1025", "width:225pt") + kImage},
        SizeCase{"ShapeTypeIsNoShape",
                 "<v:shapetype id=\"s\" style='width:5pt'></v:shapetype><img width=10 "
                 "v:shapes=\"s\">",
                 "<v:shapetype id=\"s\" style='width:5pt'></v:shapetype><img width=10 "
                 "v:shapes=\"s\">"},
        SizeCase{
            "UpperCaseNames",
            "<V:SHAPE\r\nID=\"s\"\r\nSTYLE='WIDTH:5pt;HEIGHT:6pt'><IMG\r\nWIDTH=10\r\nHEIGHT=20 "
            "V:SHAPES=\"s\">",
            "<V:SHAPE\r\nID=\"s\"\r\nSTYLE='WIDTH:11;HEIGHT:21'><IMG\r\nWIDTH=10\r\nHEIGHT=20 "
            "V:SHAPES=\"s\">"},
        SizeCase{"SpacesAroundTheEquals",
                 "<v:shape id=s style='width:1pt'><img width = 41 v:shapes = \"s\">",
                 "<v:shape id=s style='width:42'><img width = 41 v:shapes = \"s\">"},
        SizeCase{"ValuesAtTheTagEnd", "<v:shape id=s style='width:1pt'><img v:shapes=s width=7>",
                 "<v:shape id=s style='width:8'><img v:shapes=s width=7>"},
        // Only the first id pairs, and only the first width in the style counts.
        SizeCase{"FirstIdAndFirstWidth",
                 "<v:shape id=s id=t style='width:1pt;width:2pt'><img width=7 v:shapes=t>"
                 "<img width=8 v:shapes=s>",
                 "<v:shape id=s id=t style='width:9;width:2pt'><img width=7 v:shapes=t>"
                 "<img width=8 v:shapes=s>"},
        // A style in double quotes has no apostrophes to read between.
        SizeCase{"StyleInDoubleQuotes",
                 "<v:shape id=s style=\"width:1pt\"><img width=7 v:shapes=s>",
                 "<v:shape id=s style=\"width:1pt\"><img width=7 v:shapes=s>"},
        // An image without v:shapes names no shape, not every shape.
        SizeCase{"ImageWithoutShapes", "<v:shape id=s style='width:1pt'><img width=7>",
                 "<v:shape id=s style='width:1pt'><img width=7>"},
        SizeCase{"ShapeNeverClosed", "<img width=7 v:shapes=s><v:shape id=s style='width:1pt'",
                 "<img width=7 v:shapes=s><v:shape id=s style='width:1pt'"},
        // A style value left open at the tag's end is replaced up to the '>' only.
        SizeCase{"StyleValueOpenAtTheTagEnd",
                 "<v:shape id=s style='width:1pt><p>x'</p><img width=7 v:shapes=s>",
                 "<v:shape id=s style='width:8><p>x'</p><img width=7 v:shapes=s>"},
        SizeCase{"EmptyStyleValue", "<v:shape id=s style='width:;'><img width=7 v:shapes=s>",
                 "<v:shape id=s style='width:8;'><img width=7 v:shapes=s>"},
        SizeCase{"HighBytesPassThrough",
                 "<p>\x82\xA0</p><v:shape id=s alt=\"\x93\xFA\" style='width:1pt'><img "
                 "width=7 v:shapes=s>",
                 "<p>\x82\xA0</p><v:shape id=s alt=\"\x93\xFA\" style='width:8'><img "
                 "width=7 v:shapes=s>"},
        // Each tag is read by itself, so one may stand inside the other.
        SizeCase{"ShapeInsideAnImageTag",
                 "<img width=5 height=6 v:shapes=\"a\" <v:shape id=\"a\" "
                 "style='width:1pt;height:2pt'>>",
                 "<img width=5 height=6 v:shapes=\"a\" <v:shape id=\"a\" "
                 "style='width:6;height:7'>>"},
        SizeCase{"ImageInsideAShapeTag",
                 "<v:shape id=\"a\" <img width=5 v:shapes=\"a\"> style='width:1pt'>",
                 "<v:shape id=\"a\" <img width=5 v:shapes=\"a\"> style='width:1pt'>"},
        // A new image tag ends the value and the tag it stands in.
        SizeCase{"ValueCutByANewTag",
                 "<v:shape id=s style='width:1pt'><img width=7<img width=9 v:shapes=s>",
                 "<v:shape id=s style='width:10'><img width=7<img width=9 v:shapes=s>"},
        SizeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Each shape takes the first unpaired image, in document order, whose
// v:shapes value its id begins with, whatever the length of that value.
TEST(FrameSizeAdjust, PairsInImageOrderAcrossValuesOfEveryLength) {
  const std::string images =
      "<img width=10 v:shapes=ab><img width=20 v:shapes=a><img width=30 v:shapes=ab>";
  const std::string shapes =
      "<v:shape id=abc style='width:0'><v:shape id=abc style='width:0'>"
      "<v:shape id=ab style='width:0'><v:shape id=ab style='width:0'>";
  EXPECT_EQ(Adjust(images + shapes).output,
            images +
                "<v:shape id=abc style='width:11'><v:shape id=abc style='width:21'>"
                "<v:shape id=ab style='width:31'><v:shape id=ab style='width:0'>");
}

// Random documents of images and shapes with names of two letters, against
// pairing done the plain way: each shape, in order, tries every image.
TEST(FrameSizeAdjust, PairsLikeTryingEveryImageInTurn) {
  std::mt19937 random(7);
  auto word = [&](int longest) {
    std::string w(1 + random() % longest, 'a');
    for (char& c : w) c = "ab"[random() % 2];
    return w;
  };
  for (int round = 0; round < 400; ++round) {
    struct Image {
      std::string shapes;
      int width;
      bool paired = false;
    };
    std::vector<Image> images;
    std::vector<std::string> ids;
    std::vector<bool> is_image;  // the order the tags stand in
    const int tags = 1 + random() % 12;
    for (int t = 0; t < tags; ++t) {
      is_image.push_back(random() % 2 == 0);
      if (is_image.back()) {
        images.push_back({word(3), static_cast<int>(random() % 100)});
      } else {
        ids.push_back(word(4));
      }
    }
    std::string input;
    std::string expected;
    std::size_t next_image = 0;
    std::size_t next_shape = 0;
    for (bool image : is_image) {
      if (image) {
        const Image& m = images[next_image++];
        const std::string tag =
            "<img width=" + std::to_string(m.width) + " v:shapes=" + m.shapes + ">";
        input += tag;
        expected += tag;
        continue;
      }
      const std::string& id = ids[next_shape++];
      std::string width = "0";
      for (Image& m : images) {
        if (!m.paired && id.compare(0, m.shapes.size(), m.shapes) == 0) {
          m.paired = true;
          width = std::to_string(m.width + 1);
          break;
        }
      }
      input += "<v:shape id=" + id + " style='width:0'>";
      expected += "<v:shape id=" + id + " style='width:" + width + "'>";
    }
    ASSERT_EQ(Adjust(input).output, expected) << input;
  }
}

// As above with values longer than the gaps between the ids, so that what
// follows one id decides the pairing of the ids before it too.
TEST(FrameSizeAdjust, PairsLikeTryingEveryImageInTurnWithLongValues) {
  std::mt19937 random(11);
  auto word = [&](int longest) {
    std::string w(1 + random() % longest, 'a');
    for (char& c : w) c = "ab"[random() % 4 == 0];
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    // The tags in document order: an image's v:shapes value and width, or a
    // shape's id (width -1).
    std::vector<std::pair<std::string, int>> tags;
    const int count = 1 + random() % 16;
    for (int t = 0; t < count; ++t) {
      const bool image = random() % 2 == 0;
      tags.emplace_back(word(image ? 60 : 70), image ? static_cast<int>(random() % 100) : -1);
    }
    std::vector<bool> paired(tags.size(), false);
    std::string input;
    std::string expected;
    for (const auto& [name, width] : tags) {
      if (width >= 0) {
        const std::string tag = "<img width=" + std::to_string(width) + " v:shapes=" + name + ">";
        input += tag;
        expected += tag;
        continue;
      }
      std::string fitted = "0";
      for (std::size_t m = 0; m < tags.size(); ++m) {
        const auto& [value, image_width] = tags[m];
        if (image_width >= 0 && !paired[m] && name.compare(0, value.size(), value) == 0) {
          paired[m] = true;
          fitted = std::to_string(image_width + 1);
          break;
        }
      }
      input += "<v:shape id=" + name + " style='width:0'>";
      expected += "<v:shape id=" + name + " style='width:" + fitted + "'>";
    }
    ASSERT_EQ(Adjust(input).output, expected) << input;
  }
}

struct NumberCase {
  const char* width;
  const char* expected;  // the shape's new width
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
  return out << c.width;
}

class FrameSizeNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(FrameSizeNumbers, ReadsTheAttributeAsAnInteger) {
  const std::string input = std::string("<v:shape id=s style='width:1pt'><img width=") +
                            GetParam().width + " v:shapes=s>";
  const std::string expected = std::string("<v:shape id=s style='width:") + GetParam().expected +
                               "'><img width=" + GetParam().width + " v:shapes=s>";
  EXPECT_EQ(Adjust(input).output, expected);
}

INSTANTIATE_TEST_SUITE_P(All, FrameSizeNumbers,
                         testing::Values(NumberCase{"300px", "301"}, NumberCase{"+7", "8"},
                                         NumberCase{"-5", "-4"}, NumberCase{"0x1F", "32"},
                                         NumberCase{"0X10", "17"}, NumberCase{"0x", "1"},
                                         NumberCase{"010", "9"}, NumberCase{"09", "1"},
                                         NumberCase{"abc", "1"}, NumberCase{"-", "1"},
                                         NumberCase{"2147483647", "2147483648"},
                                         NumberCase{"99999999999", "2147483648"},
                                         NumberCase{"-99999999999", "-2147483647"},
                                         NumberCase{"-2147483648", "-2147483647"},
                                         NumberCase{"7f", "8"}, NumberCase{"1", "2"}));

TEST(FrameSizeAdjust, ManyPicturesPairQuickly) {
  // Pairing each shape against every image would take minutes here.
  std::string images;
  std::string shapes;
  std::string expected_shapes;
  for (int k = 0; k < 40000; ++k) {
    const std::string id = "_x0000_i" + std::to_string(k);
    images += "<img width=" + std::to_string(k) + " v:shapes=\"" + id + "\">";
    shapes += "<v:shape id=\"" + id + "\" style='width:1pt'>";
    expected_shapes += "<v:shape id=\"" + id + "\" style='width:" + std::to_string(k + 1) + "'>";
  }
  const test::PassRun run = Adjust(shapes + images);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected_shapes + images);
}

TEST(FrameSizeAdjust, IdsRunningIntoEachOtherPairQuickly) {
  // Shape tags separated by tabs only, and an image whose v:shapes value
  // spells them: every id begins a long run of bytes that matches the value.
  std::string chain;
  for (int k = 0; k < 20000; ++k) chain += "<v:shape\tid=";
  const std::string input = "<img width=1 v:shapes=" + chain + ">" + chain + ">";
  const test::PassRun run = Adjust(input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == input);
}

TEST(FrameSizeAdjust, NumbersLongerOrShorterThanTheirValues) {
  // Shorter numbers are written over the document itself; once the output
  // would run ahead of what is still to be read, into a buffer of its own.
  const auto image = [](const std::string& id, const std::string& width,
                        const std::string& height) {
    return "<img width=" + width + " height=" + height + " v:shapes=\"" + id + "\">";
  };
  struct Sizes {
    const char* widths[2];  // the style's value, then the image's
    const char* heights[2];
  };
  const Sizes cases[] = {{{"100pt", "133"}, {"50pt", "66"}},  // both shorter
                         {{"1", "12344"}, {"50pt", "66"}},    // the first longer
                         {{"100pt", "13"}, {"5", "1233"}},    // shorter, then longer by more
                         {{"100pt", "1"}, {"5", "123"}}};     // shorter, then longer by less
  for (const Sizes& c : cases) {
    const std::string input =
        Shape("_x1", std::string("width:") + c.widths[0] + ";height:" + c.heights[0]) +
        "<p>text</p>" + image("_x1", c.widths[1], c.heights[1]);
    const std::string expected =
        Shape("_x1", "width:" + std::to_string(std::stoi(c.widths[1]) + 1) +
                         ";height:" + std::to_string(std::stoi(c.heights[1]) + 1)) +
        "<p>text</p>" + image("_x1", c.widths[1], c.heights[1]);
    EXPECT_EQ(Adjust(input).output, expected) << c.widths[0] << " " << c.heights[0];
  }
}

TEST(FrameSizeAdjust, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fIMGFrameSizeAdjust(dir.Path("missing").c_str(), dir.Path("t").c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), kImage);
  EXPECT_EQ(fIMGFrameSizeAdjust(dir.Path("s").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(FrameSizeAdjust, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = Adjust(*input);
    EXPECT_EQ(run.result, 1) << path;
    // The new sizes are bare numbers, which a second run writes again unchanged.
    EXPECT_TRUE(Adjust(run.output).output == run.output) << path;
  }
}

}  // namespace
