// The profile reference (docs/profile.md) and the Windows kit's INSTALL.txt list the type words
// and the dialect words in tables of their own; the tables of the code are the source. A row added
// to a table of the code without the documents, or a word the documents name that no row has,
// fails here; so does a copy of those tables in another page of docs/ or in the README that lists
// other words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/dialects.h"
#include "values/value_type.h"

namespace kelvarn {
namespace {

using TWordSet = std::set<std::string>;
using TDocLines = std::vector<std::string>;

TDocLines SourceFileLines(const std::string& relative) {
  std::ifstream file(std::string(KELVARN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  TDocLines lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The words in backquotes of the first cell of each row of every Markdown table whose header
// row starts with `header` ("| type word |"), a "[n]" after a word dropped: "`String`,
// `String[n]`" is String.
TWordSet MarkdownFirstCells(const TDocLines& lines, const std::string& header) {
  static const std::regex quoted("`([^`\\[]+)(\\[n\\])?`");
  TWordSet words;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(header)) continue;
    // The header, then the line of dashes, then the rows.
    for (size_t row = i + 2; row < lines.size() && lines[row].starts_with("|"); ++row) {
      const std::string cell = lines[row].substr(1, lines[row].find('|', 1) - 1);
      for (std::sregex_iterator it(cell.begin(), cell.end(), quoted), end; it != end; ++it) {
        words.insert((*it)[1]);
      }
    }
  }
  return words;
}

// The first word of each row of every plain-text table that follows a line for which `starts`
// holds (after empty lines, if any): rows are "  Word   text" (two blanks, the word, two or more
// blanks), lines indented further continue a row, and the table ends at an empty line.
TWordSet TextTableWords(const TDocLines& lines,
                        const std::function<bool(const std::string&)>& starts) {
  static const std::regex row("^  ([^ ]+?)(\\[n\\])?  +[^ ].*");
  TWordSet words;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!starts(lines[i])) continue;
    size_t at = i + 1;
    while (at < lines.size() && lines[at].empty()) ++at;
    for (; at < lines.size() && !lines[at].empty(); ++at) {
      std::smatch match;
      if (std::regex_match(lines[at], match, row)) words.insert(match[1]);
    }
  }
  return words;
}

TWordSet TableTypeWords() {
  TWordSet words;
  for (const TValueType& type : ValueTypes()) {
    for (const TTypeWord& word : type.Words) {
      if (word.Listed) words.insert(std::string(word.Text));
    }
  }
  return words;
}

TWordSet TableDialectWords() {
  TWordSet words;
  for (const TDialectInfo& dialect : Dialects()) words.insert(std::string(dialect.Word));
  return words;
}

// README.md and every page of docs/, as paths relative to the source tree.
std::vector<std::string> MarkdownDocuments() {
  std::vector<std::string> documents;
  const std::filesystem::path docs = std::filesystem::path(KELVARN_SOURCE_DIR) / "docs";
  for (const auto& entry : std::filesystem::directory_iterator(docs)) {
    if (entry.path().extension() == ".md") {
      documents.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::sort(documents.begin(), documents.end());
  documents.insert(documents.begin(), "README.md");
  return documents;
}

TEST(DocumentedTablesTest, TheProfileReferenceListsEveryTypeAndDialectOfTheTables) {
  const TDocLines profile = SourceFileLines("docs/profile.md");
  ASSERT_FALSE(profile.empty()) << "docs/profile.md not found below " << KELVARN_SOURCE_DIR;
  EXPECT_EQ(MarkdownFirstCells(profile, "| type word |"), TableTypeWords());
  EXPECT_EQ(MarkdownFirstCells(profile, "| first line |"), TableDialectWords());
}

// The README and the other pages point to the profile reference; a table of type or dialect
// words they hold all the same must not list other words.
TEST(DocumentedTablesTest, NoOtherDocumentListsOtherTypesOrDialects) {
  const std::vector<std::string> documents = MarkdownDocuments();
  ASSERT_GE(documents.size(), 2u) << "no page in docs/ below " << KELVARN_SOURCE_DIR;
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const TDocLines lines = SourceFileLines(document);
    ASSERT_FALSE(lines.empty());
    const TWordSet types = MarkdownFirstCells(lines, "| type word |");
    const TWordSet dialects = MarkdownFirstCells(lines, "| first line |");
    if (!types.empty()) {
      EXPECT_EQ(types, TableTypeWords());
    }
    if (!dialects.empty()) {
      EXPECT_EQ(dialects, TableDialectWords());
    }
  }
}

TEST(DocumentedTablesTest, TheKitsInstallTextListsEveryTypeAndDialectOfTheTables) {
  const TDocLines install = SourceFileLines("packaging/INSTALL.txt");
  ASSERT_FALSE(install.empty()) << "packaging/INSTALL.txt not found below " << KELVARN_SOURCE_DIR;
  EXPECT_EQ(TextTableWords(
                install, [](const std::string& line) { return line.starts_with("  Type words"); }),
            TableTypeWords());
  EXPECT_EQ(TextTableWords(install,
                           [](const std::string& line) {
                             return line.starts_with("monitor expects. Its first line is one word");
                           }),
            TableDialectWords());
}

// The readers above find what they should, so that an empty or partial reading cannot pass: a
// table of the documents' forms with a row too many and one missing.
TEST(DocumentedTablesTest, TheReadersTakeEveryRowAndNothingElse) {
  const TDocLines markdown = {"| type word | value |",
                              "|---|---|",
                              "| `Int` (default) | x |",
                              "| `String`, `String[n]` | y `Real` |",
                              "",
                              "| `Bcd` | not in a table |"};
  EXPECT_EQ(MarkdownFirstCells(markdown, "| type word |"), (TWordSet{"Int", "String"}));
  const TDocLines text = {"  Type words (last)",
                          "  Int        the default",
                          "             DInt as a continuation",
                          "  String[n]  n + 2 bytes",
                          "  or followed by a blank",
                          "",
                          "  Bcd        after the table"};
  EXPECT_EQ(TextTableWords(
                text, [](const std::string& line) { return line.starts_with("  Type words"); }),
            (TWordSet{"Int", "String"}));
}

}  // namespace
}  // namespace kelvarn
