// The Statistic dialect: a "Message." and a "Statistic." line for each of the first channels of a
// run.
#include "common/text.h"
#include "output/dialects.h"
#include "output/line_writer.h"

namespace kelvarn {
namespace {

class TStatisticWriter : public TLineWriter {
 public:
  using TLineWriter::TLineWriter;

  void Channel(const TChannel& channel) override {
    // Later channels are dropped without notice.
    if (++written_ > kStatisticChannels) return;
    // Filtered before the key is made from the name, so that a line break in a name becomes a
    // "_" in the key like any blank.
    const std::string name = PrintableText(channel.Name);
    const std::string key = SanitiseName(name);
    TDocumentLines()
        .Add("Message." + key + ": " + name + " (" + UnitOrHash(PrintableText(channel.Unit)) + ")")
        .Add("Statistic." + key + ": " + PrintableText(channel.Value))
        .Empty()
        .WriteTo(os_);
  }

 private:
  int written_ = 0;
};

}  // namespace

std::unique_ptr<TDocumentWriter> MakeStatisticWriter(TPlatform& os) {
  return std::make_unique<TStatisticWriter>(os);
}

}  // namespace kelvarn
