#include "locale/letter_case.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

TEST(LetterCase, UpperAndLowerByLocale) {
  const struct {
    const char *locale, *in, *upper, *lower;
  } cases[] = {
      // The cases the program's own case functions have been tested with give the same here.
      {"en-US", "AbC\u00c9", "ABC\u00c9", "abc\u00e9"},
      {"en-US", "\u0142ukasz \u03b5\u03bb\u03ad\u03bd\u03b7 \u0451\u0436 nguy\u1ec5n \u0153\u00ff",
       "\u0141UKASZ \u0395\u039b\u0395\u039d\u0397 \u0401\u0416 NGUY\u1ec4N \u0152\u0178",
       "\u0142ukasz \u03b5\u03bb\u03ad\u03bd\u03b7 \u0451\u0436 nguy\u1ec5n \u0153\u00ff"},
      // Greek capitals drop the tonos, precomposed or combining, and keep the dialytika, in any
      // locale but Turkish, Azerbaijani and Lithuanian; lower case keeps the accents.
      {"en-US", "\u03c3\u03c0\u03af\u03c4\u03b9 \u038f\u03c1\u03b1 \u0390 \u03b0 \u03b1\u0301",
       "\u03a3\u03a0\u0399\u03a4\u0399 \u03a9\u03a1\u0391 \u03aa \u03ab \u0391",
       // (a letter and its combining accent come back as the precomposed letter)
       "\u03c3\u03c0\u03af\u03c4\u03b9 \u03ce\u03c1\u03b1 \u0390 \u03b0 \u03ac"},
      {"pl-PL", "\u03a3\u03a0\u038a\u03a4\u0399", "\u03a3\u03a0\u0399\u03a4\u0399",
       "\u03c3\u03c0\u03af\u03c4\u03b9"},
      {"el-GR", "\u03bf\u03b4\u03cc\u03c2 \u039f\u0394\u039f\u03a3",
       "\u039f\u0394\u039f\u03a3 \u039f\u0394\u039f\u03a3",
       "\u03bf\u03b4\u03cc\u03c2 \u03bf\u03b4\u03bf\u03c2"},  // a final sigma at a word's end
      // Greek keeps the accent on the word ή ("or") alone, to tell it from the article η, and
      // sets polytonic letters without breathings and accents.
      {"en-US", "\u03bc\u03ae\u03bb\u03bf \u03ae \u03b7", "\u039c\u0397\u039b\u039f \u0389 \u0397",
       "\u03bc\u03ae\u03bb\u03bf \u03ae \u03b7"},
      {"en-US", "\u1f00\u03b8\u1fc6\u03bd\u03b1\u03b9", "\u0391\u0398\u0397\u039d\u0391\u0399",
       "\u1f00\u03b8\u1fc6\u03bd\u03b1\u03b9"},
      // Turkish and Azerbaijani dotted and dotless i.
      {"tr-TR", "istanbul \u0131s\u0131k", "\u0130STANBUL ISIK", "istanbul \u0131s\u0131k"},
      {"tr-TR", "ISTANBUL \u0130Z", "ISTANBUL \u0130Z", "\u0131stanbul iz"},
      {"az-AZ", "bak\u0131 i", "BAKI \u0130", "bak\u0131 i"},
      {"en-US", "istanbul \u0131", "ISTANBUL I", "istanbul \u0131"},
      {"en-US", "ISTANBUL \u0130", "ISTANBUL \u0130", "istanbul i\u0307"},
      // Unicode's full upper case: ß becomes SS and the micro sign the Greek capital mu, where the
      // program's own case functions keep both as Windows-1252 had them.
      {"de-AT", "stra\u00dfe \u00b5", "STRASSE \u039c", "stra\u00dfe \u00b5"},
      {"en-US", "\ufb01ve \u0192", "FIVE \u0191", "\ufb01ve \u0192"},  // ligatures too
      {"en-US", "caf\xe9", "CAF\u00c9", "caf\u00e9"},  // a stray byte read as Windows-1252
      {"en-US", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCase(c.in, c.locale), c.upper) << c.locale << " " << c.in;
    EXPECT_EQ(LowerCase(c.in, c.locale), c.lower) << c.locale << " " << c.in;
  }
}

}  // namespace
}  // namespace fm
