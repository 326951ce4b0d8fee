// The ConText dialect: one "ConText." line per channel.
#include "common/text.h"
#include "output/dialects.h"
#include "output/line_writer.h"

namespace kelvarn {
namespace {

class TContextWriter : public TLineWriter {
 public:
  using TLineWriter::TLineWriter;

  void Channel(const TChannel& channel) override {
    const std::string name = PrintableText(channel.Name);
    TDocumentLines()
        .Add("ConText." + SanitiseName(name) + " " + PrintableText(channel.Value) + ", <" + name +
             " (" + UnitOrHash(PrintableText(channel.Unit)) + ")>")
        .WriteTo(os_);
  }
};

}  // namespace

std::unique_ptr<TDocumentWriter> MakeContextWriter(TPlatform& os) {
  return std::make_unique<TContextWriter>(os);
}

}  // namespace kelvarn
