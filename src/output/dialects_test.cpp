#include "output/dialects.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/text.h"
#include "output/document.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

// The word with each letter passed through `change` (std::tolower, std::toupper).
std::string DialectWordIn(std::string_view word, int (*change)(int)) {
  std::string changed(word);
  for (char& c : changed) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return changed;
}

// The whole document of a run in the dialect that shows one number channel and, when asked, a
// text channel after it.
std::string DocumentWithText(TDialect dialect, bool with_text) {
  testing::TFakePlatform os;
  os.Args = {"a.prf", "Scan=All"};
  TRunContext ctx;
  ctx.Os = &os;
  ctx.Dialect = dialect;
  OpenDocument(ctx);
  TChannel number;
  number.Name = "MW10: Speed";
  number.Address = "MW10";
  number.Value = number.Number = "300";
  number.Reading = UnsignedValue(300);
  EmitChannel(ctx, number);
  if (with_text) {
    TChannel text;
    text.Name = "DB10.DBB8: Recipe";
    text.Address = "DB10.DBB8";
    text.Value = "Recipe 7";
    text.Reading = TextValue("Recipe 7");
    EmitChannel(ctx, text);
  }
  EmitSummary(ctx, "Values of Scan=All");
  CloseDocument(ctx);
  EndRun(ctx, TRunFacts());
  return os.Stdout;
}

// Each row's word picks it in any letter case and with blanks around it, and every message that
// lists the dialects names it; its writer leaves a text out of the document exactly when the row
// says so.
TEST(DialectsTest, EachRowIsWhatItsWriterAndItsWordDo) {
  for (const TDialectInfo& row : Dialects()) {
    const std::string word(row.Word);
    for (const std::string& written :
         {word, " " + DialectWordIn(word, std::tolower) + " ", DialectWordIn(word, std::toupper)}) {
      const TDialectInfo* named = DialectOfWord(written);
      ASSERT_NE(named, nullptr) << written;
      EXPECT_EQ(named->Dialect, row.Dialect) << written;
    }
    EXPECT_EQ(&DialectInfo(row.Dialect), &row) << word;
    EXPECT_NE(DialectWordList().find(word), std::string::npos) << word;
    const bool left_out =
        DocumentWithText(row.Dialect, true) == DocumentWithText(row.Dialect, false);
    EXPECT_EQ(left_out, row.Texts == TTextShown::LeftOut) << word;
  }
  // A word that names no dialect, and the list of words as messages write it.
  EXPECT_EQ(DialectOfWord("Nodialect"), nullptr);
  EXPECT_TRUE(DialectWordList().ends_with(" or " + std::string(Dialects().back().Word)));
}

}  // namespace
}  // namespace kelvarn
