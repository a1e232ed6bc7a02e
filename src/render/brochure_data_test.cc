#include "render/brochure_data.h"

#include <gtest/gtest.h>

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
      {R"(<input type="hidden" name="a" value="&#x41;">)", "a", "&#x41;"},
      {R"(<input type="hidden" name="a" value="5 &# 6">)", "a", "5 &# 6"},
      {R"(<input type="hidden" name="a" value="&#65">)", "a", "&#65"},
      {R"(<input type="hidden" name="a" value="&#300;">)", "a", "&#300;"},
      {R"(<input type="hidden" name="a" value="&#99999999999999999999;">)", "a",
       "&#99999999999999999999;"},
      {R"(<input type="hidden" name="a" value="&#;">)", "a", "&#;"},
      {R"(<input type="hidden" name="a" value="&amp;">)", "a", "&amp;"},
      // The decoded "&" is not read again as the start of a reference.
      {R"(<input type="hidden" name="a" value="&#38;#65;">)", "a", "&#65;"},
      {R"(<input type="hidden" name="a" value="caf&#233;">)", "a", "caf\xE9"},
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
  EXPECT_EQ(d.ind, std::vector<int32_t>{0});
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
  EXPECT_EQ(d.ind, (std::vector<int32_t>{0, 0, 1, 0, 0, 3}));
  EXPECT_EQ(d.map, (std::vector<int32_t>{2, 5, 0, 2}));
  // A later field replaces an earlier one; a name without a number sets entry 0; 2.5 rounds to 2.
  text = Field("ind2", "1") + "\r\n" + Field("ind2", "4") + "\r\n" + Field("indX", "7") + "\r\n" +
         Field("ind2.5", "-1");
  EXPECT_EQ(ParseBrochureData(text, FeatureRule::kFileOrder).ind, (std::vector<int32_t>{7, 0, -1}));
}

TEST(ParseBrochureData, EveryLineEndCounts) {
  const char* ends[] = {"\r\n", "\r", "\n"};
  for (const char* end : ends) {
    std::string text = Field("feat1", "A") + end + Field("feat2", "B") + end + Field("ind1", "2") +
                       end + Field("map", "1");
    BrochureData d = ParseBrochureData(text, FeatureRule::kFileOrder);
    EXPECT_EQ(d.features, (std::vector<std::string>{"A", "B"})) << int(end[0]);
    EXPECT_EQ(d.ind, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(d.map, std::vector<int32_t>{1});
  }
}

TEST(ParseBrochureData, NegativeOrHugeNumbersEndTheDrawing) {
  struct Case {
    const char* name;
    FeatureRule rule;
  } cases[] = {
      {"ind-1", FeatureRule::kFileOrder},    {"ind10000", FeatureRule::kFileOrder},
      {"ind1e300", FeatureRule::kFileOrder}, {"feat-1", FeatureRule::kNumbered},
      {"feat10000", FeatureRule::kNumbered},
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
  // The largest allowed number still works, and a negative feat number in layout 01 means
  // nothing.
  EXPECT_EQ(ParseBrochureData(Field("ind9999", "1"), FeatureRule::kFileOrder).ind.size(), 10000u);
  EXPECT_EQ(ParseBrochureData(Field("feat-1", "x"), FeatureRule::kFileOrder).features.size(), 1u);
}

TEST(ReadBrochureData, MissingFileIsARunError) {
  EXPECT_THROW(ReadBrochureData("/nonexistent/brochure.htm", FeatureRule::kFileOrder), RunError);
}

}  // namespace
}  // namespace fm
