#include "output/document.h"

#include <string_view>

#include "common/text.h"
#include "output/nagios_document.h"
#include "output/trace.h"

namespace kelvarn {
namespace {

constexpr std::string_view kEol = "\r\n";

// The statistic dialect shows the first channels of a run only; later ones are dropped without
// notice.
constexpr int32_t kStatisticChannelLimit = 10;

bool IsXml(const TRunContext& ctx) { return ctx.Dialect == dlXml; }

// Collects one operation's lines so that they reach standard output in one piece.
class TLines {
 public:
  TLines& Add(std::string_view line) {
    text_.append(line).append(kEol);
    return *this;
  }
  TLines& Empty() { return Add(""); }
  void WriteTo(TRunContext& ctx) const {
    if (!text_.empty()) ctx.Os->WriteStdout(text_);
  }

 private:
  std::string text_;
};

// The monitor rejects the whole scan when the XML document is not well formed, so the three
// markup characters in our texts become entities. The line dialects carry texts unchanged.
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

std::string XmlTextElement(std::string_view text) {
  return "<Text>" + XmlText(Trim(text)) + "</Text>";
}

// The error element and its text, as both read and fatal errors write them.
void AddXmlError(TLines& lines, const std::string& message) {
  lines.Add("<Error>1</Error>").Add(XmlTextElement(message)).Empty();
}

void AddXmlChannel(TLines& lines, const std::string& name, const std::string& value,
                   const std::string& unit, TValueKind kind) {
  lines.Empty().Add("<Result><Channel>" + XmlText(name) + "</Channel>");
  if (!unit.empty()) {
    lines.Add("<Unit>Custom</Unit>").Add("<CustomUnit>" + XmlText(unit) + "</CustomUnit>");
  }
  // Without this mark the monitor takes a decimal value as 0.
  if (kind == TValueKind::Real) lines.Add("<Float>1</Float>");
  lines.Add("<Value>" + XmlText(value) + "</Value></Result>");
}

std::string UnitOrHash(const std::string& unit) { return unit.empty() ? "#" : unit; }

}  // namespace

void OpenDocument(TRunContext& ctx) {
  if (!IsXml(ctx)) return;
  TLines().Empty().Add("<Prtg>").WriteTo(ctx);
}

void CloseDocument(TRunContext& ctx) {
  if (ctx.Dialect == dlNagios) return;
  TLines lines;
  lines.Empty();
  if (IsXml(ctx)) lines.Add("</Prtg>").Empty();
  lines.WriteTo(ctx);
}

void EmitChannel(TRunContext& ctx, const TChannel& channel) {
  if (ctx.Dialect == dlNagios) {
    ++ctx.ChannelCount;
    ctx.Plugin.Channels.push_back(channel);
    return;
  }
  EmitChannel(ctx, channel.Name, channel.Value, channel.Unit, channel.Kind);
}

void EmitChannel(TRunContext& ctx, const std::string& raw_name, const std::string& raw_value,
                 const std::string& raw_unit, TValueKind kind) {
  if (ctx.Dialect == dlNagios) {
    TChannel channel;
    channel.Name = raw_name;
    channel.Value = raw_value;
    channel.Number = raw_value;
    channel.Unit = raw_unit;
    channel.Kind = kind;
    EmitChannel(ctx, channel);
    return;
  }
  ++ctx.ChannelCount;
  // Filtered before the key is made from the name, so that a line break in a name becomes a
  // "_" in the key like any blank.
  const std::string name = PrintableText(raw_name);
  const std::string value = PrintableText(raw_value);
  const std::string unit = PrintableText(raw_unit);
  TLines lines;
  switch (ctx.Dialect) {
    case dlXml:
      AddXmlChannel(lines, name, value, unit, kind);
      break;
    case dlStatistic:
      if (ctx.ChannelCount <= kStatisticChannelLimit) {
        const std::string key = SanitiseName(name);
        lines.Add("Message." + key + ": " + name + " (" + UnitOrHash(unit) + ")")
            .Add("Statistic." + key + ": " + value)
            .Empty();
      }
      break;
    case dlContext:
      lines.Add("ConText." + SanitiseName(name) + " " + value + ", <" + name + " (" +
                UnitOrHash(unit) + ")>");
      break;
    case dlNagios:
      break;
  }
  lines.WriteTo(ctx);
}

void EmitSummary(TRunContext& ctx, const std::string& raw_text) {
  // The Nagios dialect makes its own summary from what it gathered.
  if (ctx.Dialect == dlNagios) return;
  const std::string text = PrintableText(raw_text);
  TLines lines;
  if (IsXml(ctx)) {
    lines.Empty().Add(XmlTextElement(text));
  } else {
    lines.Add("# " + Trim(text));
  }
  lines.WriteTo(ctx);
}

void ReportReadError(TRunContext& ctx, const std::string& raw_message, const std::string& entry) {
  ctx.ErrorSeen = true;
  if (ctx.Dialect == dlNagios) {
    ctx.Plugin.Errors.push_back(entry.empty() ? raw_message : entry + " - " + raw_message);
    return;
  }
  const std::string message = PrintableText(raw_message);
  TLines lines;
  if (IsXml(ctx)) {
    AddXmlError(lines, message);
  } else {
    lines.Add("# Error: " + Trim(message));
  }
  lines.WriteTo(ctx);
}

void ReportFatalError(TRunContext& ctx, const std::string& raw_message) {
  ctx.ErrorSeen = true;
  Trace(ctx, "SPS " + raw_message);
  if (ctx.Dialect == dlNagios) {
    ctx.Plugin.Errors.push_back(raw_message);
    return;
  }
  const std::string message = PrintableText(raw_message);
  TLines lines;
  if (IsXml(ctx)) {
    AddXmlError(lines, message);
    // The run ends right after this, so the document is closed here, without the final empty
    // line that CloseDocument would add.
    lines.Add("</Prtg>");
  } else {
    lines.Add("# Error: " + Trim(message));
  }
  lines.WriteTo(ctx);
}

void ReportSetupError(TRunContext& ctx, const std::string& raw_message) {
  if (ctx.Dialect == dlNagios) {
    if (ctx.Plugin.SetupError.empty()) ctx.Plugin.SetupError = raw_message;
    return;
  }
  const std::string message = PrintableText(raw_message);
  TLines lines;
  if (IsXml(ctx)) {
    lines.Add("<Prtg>").Empty();
    AddXmlError(lines, message);
    lines.Add("</Prtg>");
  } else {
    // The line dialects take a setup error as the bare message, blanks and all.
    lines.Add(message);
  }
  lines.WriteTo(ctx);
}

TPluginState EndRun(TRunContext& ctx) {
  if (ctx.Dialect != dlNagios) return TPluginState::Ok;
  const TNagiosDocument document = RenderNagios(ctx.Plugin, ctx.Description);
  ctx.Os->WriteStdout(document.Text);
  return document.State;
}

std::string SanitiseName(const std::string& name) {
  // The line dialects use the name as a key, which must not hold these characters. Each
  // replacement keeps at most 99 characters after the replaced one; longer names are cut there.
  static constexpr std::string_view kUnfit = " /\\[]*():";
  std::string result = name;
  for (char unfit : kUnfit) {
    const std::string_view needle(&unfit, 1);
    for (int at = Pos(needle, result); at > 0; at = Pos(needle, result)) {
      result = Copy(result, 1, at - 1) + "_" + Copy(result, at + 1);
    }
  }
  return result;
}

}  // namespace kelvarn
