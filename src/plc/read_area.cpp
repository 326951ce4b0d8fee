#include "plc/read_area.h"

#include "common/area.h"

namespace kelvarn {

int ReadArea(TS7Client& client, const TParsedEntry& entry, uint8_t* buffer) {
  const TArea* area = FindArea(entry.Area);
  switch (area != nullptr ? area->LibraryArea : DROVIK_AREA_DB) {
    case DROVIK_AREA_PE:
      return client.EBRead(entry.Start, entry.Bytes, buffer);
    case DROVIK_AREA_PA:
      return client.ABRead(entry.Start, entry.Bytes, buffer);
    case DROVIK_AREA_MK:
      return client.MBRead(entry.Start, entry.Bytes, buffer);
    case DROVIK_AREA_CT:
      return client.CTRead(entry.Start, entry.Items(), buffer);
    case DROVIK_AREA_TM:
      return client.TMRead(entry.Start, entry.Items(), buffer);
    default:
      return client.DBRead(entry.DbNumber, entry.Start, entry.Bytes, buffer);
  }
}

}  // namespace kelvarn
