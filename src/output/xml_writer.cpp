// The EXE/XML document: <Prtg>, a <Result> element per channel, <Error> and <Text> for errors and
// the summary.
#include <string_view>

#include "common/text.h"
#include "output/dialects.h"
#include "output/document_lines.h"
#include "output/prtg_writer.h"

namespace kelvarn {
namespace {

// The monitor rejects the whole scan when the document is not well formed, so the three markup
// characters in our texts become entities.
std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string TextElement(std::string_view text) {
  return "<Text>" + XmlText(Trim(text)) + "</Text>";
}

// The channel limits of an entry's thresholds, in the monitor's own terms: a minimum and a maximum
// for warnings and for errors, each with the range it comes from as its message. The monitor
// takes them only when it creates the channel. An "@" range has no such form and is left out.
void AddLimits(TDocumentLines& lines, const TThresholds& thresholds) {
  TLimits warn;
  TLimits crit;
  const bool has_warn = thresholds.Warn && RangeLimits(*thresholds.Warn, &warn);
  const bool has_crit = thresholds.Crit && RangeLimits(*thresholds.Crit, &crit);
  if (!has_warn && !has_crit) return;
  lines.Add("<LimitMode>1</LimitMode>");
  const struct {
    bool Has;
    const TLimits& Limits;
    const char* Kind;
    std::string Message;
  } kinds[] = {
      {has_warn, warn, "Warning", has_warn ? "warn=" + thresholds.Warn->Text : ""},
      {has_crit, crit, "Error", has_crit ? "crit=" + thresholds.Crit->Text : ""},
  };
  for (const auto& kind : kinds) {
    if (!kind.Has) continue;
    const std::string name = kind.Kind;
    if (kind.Limits.Min)
      lines.Add("<LimitMin" + name + ">" + *kind.Limits.Min + "</LimitMin" + name + ">");
    if (kind.Limits.Max)
      lines.Add("<LimitMax" + name + ">" + *kind.Limits.Max + "</LimitMax" + name + ">");
    lines.Add("<Limit" + name + "Msg>" + XmlText(kind.Message) + "</Limit" + name + "Msg>");
  }
}

// The error element and its text, as read and fatal errors write them.
void AddError(TDocumentLines& lines, const std::string& message) {
  lines.Add("<Error>1</Error>").Add(TextElement(PrintableText(message))).Empty();
}

class TXmlWriter : public TPrtgWriter {
 public:
  using TPrtgWriter::TPrtgWriter;

  void Open() override { TDocumentLines().Empty().Add("<Prtg>").WriteTo(os_); }

  void Channel(const TChannel& channel) override {
    const std::string unit = PrintableText(channel.Unit);
    TDocumentLines lines;
    lines.Empty().Add("<Result><Channel>" + XmlText(PrintableText(channel.Name)) + "</Channel>");
    if (!unit.empty()) {
      lines.Add("<Unit>Custom</Unit>").Add("<CustomUnit>" + XmlText(unit) + "</CustomUnit>");
    }
    // Without this mark the monitor takes a decimal value as 0.
    if (channel.Decimal) lines.Add("<Float>1</Float>");
    AddLimits(lines, channel.Limits);
    // A coded health entry: the lookup of the Windows kit turns its code into a name and a state.
    if (channel.Health != nullptr && !channel.Health->Lookup.empty()) {
      lines.Add("<ValueLookup>" + std::string(channel.Health->Lookup) + "</ValueLookup>");
    }
    lines.Add("<Value>" + XmlText(PrintableText(channel.Value)) + "</Value></Result>");
    lines.WriteTo(os_);
  }

  void ReadError(const std::string& message, const TParsedEntry*) override {
    TDocumentLines lines;
    AddError(lines, message);
    lines.WriteTo(os_);
  }

  void FatalError(const std::string& message) override {
    TDocumentLines lines;
    AddError(lines, message);
    // The run ends right after this, so the document is closed here, without the final empty
    // line that Close would add.
    lines.Add("</Prtg>").WriteTo(os_);
  }

  void SetupError(const std::string& message, const std::string&) override {
    TDocumentLines lines;
    lines.Add("<Prtg>").Empty();
    AddError(lines, message);
    lines.Add("</Prtg>").WriteTo(os_);
  }

  void Summary(const std::string& text) override {
    TDocumentLines().Empty().Add(TextElement(PrintableText(text))).WriteTo(os_);
  }

  void Close() override { TDocumentLines().Empty().Add("</Prtg>").Empty().WriteTo(os_); }
};

}  // namespace

std::unique_ptr<TDocumentWriter> MakeXmlWriter(TPlatform& os) {
  return std::make_unique<TXmlWriter>(os);
}

}  // namespace kelvarn
