#include "support/html_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace fm {
namespace {

TEST(HtmlAttributesTest, AttributeValue) {
  struct Case {
    const char* tag;
    const char* name;
    const char* value;
  } cases[] = {
      {R"(<meta http-equiv="refresh" content="0; URL=http://x/">)", "http-equiv", "refresh"},
      {R"(<meta HTTP-EQUIV='Refresh' content='5'>)", "http-equiv", "Refresh"},
      {R"(<meta http-equiv=refresh content=5>)", "http-equiv", "refresh"},
      {R"(<meta http-equiv=refresh>)", "http-equiv", "refresh"},
      {R"(<meta content="5">)", "http-equiv", ""},
      {R"(<meta http-equiv="refresh>)", "http-equiv", ""},
      {R"(<meta content=>)", "content", ""},
      {"0; URL=http://a/b?c=1", "url", "http://a/b?c=1"},
      {"0;url='http://a/'", "URL", "http://a/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlAttributeValue(c.tag, c.name), c.value) << c.tag;
  }
}

TEST(HtmlAttributesTest, RefreshTargetIsTheFirstThatLeadsElsewhere) {
  struct Case {
    const char* html;
    const char* target;
  } const cases[] = {
      {R"(<META HTTP-EQUIV="Refresh" CONTENT="0; URL=/b">)", "/b"},
      {R"(<p><meta http-equiv=refresh content='1;url=/p?a=1&amp;b=2'>)", "/p?a=1&b=2"},
      {R"(<meta http-equiv=refresh content="0;url=/a">)", ""},  // the page itself
      {R"(<meta http-equiv=refresh content="0;url=/a"><meta http-equiv=refresh content="0;url=/c">)",
       "/c"},
      {R"(<meta name=x content="0;url=/b"><meta http-equiv=refresh content=5>)", ""},
      {R"(<meta http-equiv=refresh content="0;url=/b")", ""},  // never closed
      {"no tags at all", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MetaRefreshTarget(c.html, "/a"), c.target) << c.html;
}

// Text inside a tag is no tag of its own. Reading every "<meta " inside one long unclosed tag again
// up to its end took time in proportion to the square of the body's length.
TEST(HtmlAttributesTest, RefreshFoundPastOneLongUnclosedTag) {
  std::string body;
  for (int i = 0; i < 50000; ++i) body += "<meta ";
  body += "name=x><meta http-equiv=\"refresh\" content=\"0; URL=/b\">";
  EXPECT_EQ(MetaRefreshTarget(body, "/a"), "/b");
}

}  // namespace
}  // namespace fm
