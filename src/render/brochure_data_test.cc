#include "render/brochure_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/run_error.h"

namespace fm {
namespace {

struct FieldCase {
  const char* line;
  const char* name;
  const char* value;
};

TEST(HiddenFieldValue, ReadsNameAndDecodedValue) {
  const FieldCase cases[] = {
      {R"(<input type="hidden" name="feat1" value="Pool">)", "feat1", "Pool"},
      {R"(<INPUT TYPE="HIDDEN" NAME="Feat1" VALUE="Pool">)", "Feat1", "Pool"},
      {R"(<input type="hidden" name="feat1">)", "feat1", ""},
      {R"(<input type="hidden" name="feat1 value="x">)", "feat1 value=", "x"},
      {R"(<input type="hidden" name="a" value="Tom &#38; Jerry">)", "a", "Tom & Jerry"},
      {R"(<input type="hidden" name="a" value="&#65;&#66;">)", "a", "AB"},
      {R"(<input type="hidden" name="a" value="&#x41;&#X142;">)", "a", "A\u0142"},
      {R"(<input type="hidden" name="a" value="&#8217;&#8212;&#8364;">)", "a",
       "\u2019\u2014\u20ac"},
      {R"(<input type="hidden" name="a" value="&#x1F600;&#0000233;">)", "a", "\U0001F600\u00e9"},
      // 128 to 159 name the Windows-1252 characters there, as browsers read them.
      {R"(<input type="hidden" name="a" value="&#150;&#128;">)", "a", "\u2013\u20ac"},
      // References that name no character stay as written.
      {R"(<input type="hidden" name="a" value="&#0;&#xD800;&#x110000;&#xG1;&#x;">)", "a",
       "&#0;&#xD800;&#x110000;&#xG1;&#x;"},
      {R"(<input type="hidden" name="a" value="5 &# 6">)", "a", "5 &# 6"},
      {R"(<input type="hidden" name="a" value="&#65">)", "a", "&#65"},
      {R"(<input type="hidden" name="a" value="&#300;">)", "a", "\u012c"},
      {R"(<input type="hidden" name="a" value="&#99999999999999999999;">)", "a",
       "&#99999999999999999999;"},
      {R"(<input type="hidden" name="a" value="&#;">)", "a", "&#;"},
      {R"(<input type="hidden" name="a" value="&amp;">)", "a", "&amp;"},
      // The decoded "&" is not read again as the start of a reference.
      {R"(<input type="hidden" name="a" value="&#38;#65;">)", "a", "&#65;"},
      {R"(<input type="hidden" name="a" value="caf&#233;">)", "a", "caf\u00e9"},
      // Only the first name and value of a line count.
      {R"(name="one" value="1" name="two" value="2")", "one", "1"},
      {"no attributes at all", "", ""},
  };
  for (const FieldCase& c : cases) {
    std::string name = "stale", value = "stale";
    HiddenFieldValue(c.line, &name, &value);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// A value of many references, or of many "&#" with no ";" after them, is read in one pass; each
// reference once shifted the rest of the value, and each "&#" searched to its end.
TEST(HiddenFieldValue, LongValuesOfReferences) {
  std::string many, open;
  for (int i = 0; i < 100000; ++i) many += "&#65;";
  for (int i = 0; i < 100000; ++i) open += "&#1";
  std::string name, value;
  HiddenFieldValue("name=\"a\" value=\"" + many + "&#38;#66;\"", &name, &value);
  EXPECT_EQ(value, std::string(100000, 'A') + "&#66;");
  HiddenFieldValue("name=\"a\" value=\"" + open + "\"", &name, &value);
  EXPECT_EQ(value, open);
}

using Ind = std::map<double, int32_t>;

std::string Field(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
}

TEST(ParseBrochureData, FileOrderKeepsEveryFeatField) {
  std::string text = Field("feat", "First") + "\r\n" + Field("featX", "Second") + "\r\n" +
                     Field("feat3", "  ") + "\r\n" + "<input type=\"hidden\" name=\"feat9\">\r\n" +
                     "<input type=\"text\" name=\"feat2\" value=\"not hidden\">\r\n" +
                     Field("other", "ignored") + "\r\n";
  BrochureData d = ParseBrochureData(text, FeatureRule::kFileOrder);
  EXPECT_EQ(d.features, (std::vector<std::string>{"First", "Second", "  ", ""}));
  EXPECT_TRUE(d.ind.empty());
  EXPECT_TRUE(d.map.empty());
}

TEST(ParseBrochureData, NumberedFeaturesByIndexWithBlanksRemoved) {
  std::string text = Field("feat2", "Two") + "\r\n" + Field("FEAT0", "Zero") + "\r\n" +
                     Field("feat5", "old") + "\r\n" + Field("feat5", "Five") + "\r\n" +
                     Field("feat4", "   ") + "\r\n" + Field("featX", "no number") + "\r\n" +
                     Field("feat", "no number either") + "\r\n" + Field("feat2.5", "Two again");
  BrochureData d = ParseBrochureData(text, FeatureRule::kNumbered);
  // 2.5 rounds half to even, so it replaces feat2.
  EXPECT_EQ(d.features, (std::vector<std::string>{"Zero", "Two again", "Five"}));
}

// Past what a page can show, features are counted and not kept, by either rule alike: the
// features with text the rule gives the list. Numbered ones past the kept numbers still follow
// the rule (a later field replaces an earlier one, a blank one removes it).
TEST(ParseBrochureData, FeaturesPastThoseKeptAreCounted) {
  const size_t total = kKeptFeatures + 500;
  std::string file_order, numbered;
  for (size_t i = 0; i < total; ++i) {
    file_order += Field("feat", i % 100 == 99 ? " " : "Pool") + "\n";
    // Highest numbers first: the kept ones come last in the file.
    numbered += Field("feat" + std::to_string(total - i), "Pool") + "\n";
  }
  numbered += Field("feat" + std::to_string(total), " ") + "\n";         // removed again
  numbered += Field("feat" + std::to_string(total + 1), "Spa") + "\n";   // one more
  numbered += Field("feat" + std::to_string(total + 1), "Spa!") + "\n";  // replaced
  const BrochureData order = ParseBrochureData(file_order, FeatureRule::kFileOrder);
  EXPECT_EQ(order.features.size(), kKeptFeatures);
  EXPECT_EQ(order.features_not_kept, 500u - 5u);  // the blank ones past the kept are not counted
  const BrochureData by_number = ParseBrochureData(numbered, FeatureRule::kNumbered);
  ASSERT_EQ(by_number.features.size(), kKeptFeatures);
  EXPECT_EQ(by_number.features_not_kept, total - kKeptFeatures);
  // A feature longer than a page can show keeps its start, after its leading blanks.
  const std::string huge(kKeptFeatureBytes * 3, 'x');
  const BrochureData one = ParseBrochureData(Field("feat1", "   " + huge), FeatureRule::kNumbered);
  ASSERT_EQ(one.features.size(), 1u);
  EXPECT_EQ(one.features[0], huge.substr(0, kKeptFeatureBytes));
}

TEST(ParseBrochureData, NumberedFeaturesAllBlankGiveEmptyList) {
  std::string text = Field("feat1", " ") + "\n" + Field("feat2", "");
  EXPECT_TRUE(ParseBrochureData(text, FeatureRule::kNumbered).features.empty());
  EXPECT_TRUE(ParseBrochureData("", FeatureRule::kNumbered).features.empty());
}

TEST(ParseBrochureData, IndTableAndMapList) {
  std::string text = Field("ind2", "1") + "\r\n" + Field("IND5", "3") + "\r\n" +
                     Field("map1", "2") + "\r\n" + Field("MAP", "5") + "\r\n" + Field("map2", "x") +
                     "\r\n" + Field("map3", "2.5");
  BrochureData d = ParseBrochureData(text, FeatureRule::kFileOrder);
  EXPECT_EQ(d.ind, (Ind{{2, 1}, {5, 3}}));
  EXPECT_EQ(d.map, (std::vector<int32_t>{2, 5, 0, 2}));
  // A later field replaces an earlier one; a name without a number sets entry 0; 2.5 rounds to 2.
  text = Field("ind2", "1") + "\r\n" + Field("ind2", "4") + "\r\n" + Field("indX", "7") + "\r\n" +
         Field("ind2.5", "-1");
  EXPECT_EQ(ParseBrochureData(text, FeatureRule::kFileOrder).ind, (Ind{{0, 7}, {2, -1}}));
}

TEST(ParseBrochureData, EveryLineEndCounts) {
  const char* ends[] = {"\r\n", "\r", "\n"};
  for (const char* end : ends) {
    std::string text = Field("feat1", "A") + end + Field("feat2", "B") + end + Field("ind1", "2") +
                       end + Field("map", "1");
    BrochureData d = ParseBrochureData(text, FeatureRule::kFileOrder);
    EXPECT_EQ(d.features, (std::vector<std::string>{"A", "B"})) << int(end[0]);
    EXPECT_EQ(d.ind, (Ind{{1, 2}}));
    EXPECT_EQ(d.map, std::vector<int32_t>{1});
  }
}

TEST(ParseBrochureData, NegativeNumbersEndTheDrawing) {
  struct Case {
    const char* name;
    FeatureRule rule;
  } cases[] = {
      {"ind-1", FeatureRule::kFileOrder},
      {"ind-0.6", FeatureRule::kFileOrder},
      {"feat-1", FeatureRule::kNumbered},
  };
  for (const Case& c : cases) {
    try {
      ParseBrochureData(Field(c.name, "1"), c.rule);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 9) << c.name;
      EXPECT_EQ(e.description(), "Subscript out of range");
    }
  }
  // A negative feat number in layout 01 means nothing.
  EXPECT_EQ(ParseBrochureData(Field("feat-1", "x"), FeatureRule::kFileOrder).features.size(), 1u);
}

TEST(ParseBrochureData, NumbersOfAnySizeAreKept) {
  // Photo and feature numbers are whatever the site's page generator wrote; a table keyed by them
  // holds only the numbers named, so ten-thousands and beyond cost nothing.
  std::string text = Field("ind10000", "2") + "\n" + Field("ind4000000000", "3") + "\n" +
                     Field("ind1e300", "4") + "\n" + Field("map", "10000");
  BrochureData d = ParseBrochureData(text, FeatureRule::kFileOrder);
  EXPECT_EQ(d.ind, (Ind{{10000, 2}, {4e9, 3}, {1e300, 4}}));
  EXPECT_TRUE(d.names_photo_boxes());
  EXPECT_EQ(d.BoxOf(10000), 2);
  EXPECT_EQ(d.BoxOf(9999), 0);

  text = Field("feat123456789", "Last") + "\n" + Field("feat10000", "Middle") + "\n" +
         Field("feat2", "First") + "\n" + Field("feat1e20", "Very last");
  EXPECT_EQ(ParseBrochureData(text, FeatureRule::kNumbered).features,
            (std::vector<std::string>{"First", "Middle", "Last", "Very last"}));

  // Only entry 0 does not put the photo panel to work.
  EXPECT_FALSE(ParseBrochureData(Field("ind0", "1"), FeatureRule::kFileOrder).names_photo_boxes());
  EXPECT_TRUE(ParseBrochureData(Field("ind1", "0"), FeatureRule::kFileOrder).names_photo_boxes());
}

// A data file is read as UTF-8 after a byte-order mark or when it is well-formed UTF-8, else as
// Windows-1252; references and the file's own characters give the same texts either way.
TEST(ParseBrochureData, EitherEncodingGivesUtf8Texts) {
  struct Case {
    const char* name;
    std::string file;
    const char* feature;
  } cases[] = {
      {"UTF-8", Field("feat1", "Chef\u2019s caf\u00e9, \u0141\u00f3d\u017a"),
       "Chef\u2019s caf\u00e9, \u0141\u00f3d\u017a"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + Field("feat1", "\u0395\u03bb\u03ad\u03bd\u03b7"),
       "\u0395\u03bb\u03ad\u03bd\u03b7"},
      {"Windows-1252", Field("feat1", "Chef\x92s caf\xE9"), "Chef\u2019s caf\u00e9"},
      {"Windows-1252 with references", Field("feat1", "caf\xE9 &#8212; &#x1ec5;"),
       "caf\u00e9 \u2014 \u1ec5"},
      {"ASCII with references", Field("feat1", "Nguy&#7877;n"), "Nguy\u1ec5n"},
      // A mark promises UTF-8; a stray byte after it is kept for the drawing to read.
      {"mark, then a stray byte", "\xEF\xBB\xBF" + Field("feat1", "caf\xE9"), "caf\xE9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseBrochureData(c.file, FeatureRule::kFileOrder).features,
              std::vector<std::string>{c.feature})
        << c.name;
  }
}

TEST(ReadBrochureData, MissingFileIsARunError) {
  EXPECT_THROW(ReadBrochureData("/nonexistent/brochure.htm", FeatureRule::kFileOrder), RunError);
}

}  // namespace
}  // namespace fm
