// The system status lists the simulated controller gives, built from its health (health.h) and
// config, and the lists each model gives; the rest it refuses. Pure functions; the exchange that
// cuts a list into pieces is list_answer.h.
//
// The lists, as the public system software documentation lays them out (every number high byte
// first; texts filled with 00 bytes, the order number with blanks):
//   0x0011 index any    every identification record; 0x0111 index 1, 6 or 7 the one record:
//                       index(2) order number(20) module type(2) version(2) version(2), 28 bytes;
//                       index 1 the module, 6 the hardware, 7 the firmware ("V" and the first
//                       number, then the second and third)
//   0x001C index any    every component (1 name of the automation system, 2 module name,
//                       3 plant designation, 5 serial number, 7 module type name); 0x011C the one
//                       given by the index: index(2) text(32), 34 bytes
//   0x0074 index any    every LED; 0x0174 the one LED whose ID the index names:
//                       LED ID(2) on(1) flashing(1), 4 bytes
//   0x0424 index any    the current mode transition: event ID(2) FF(1) previous|requested
//                       mode(1) reserved(4) start-up info(4) time stamp(8), 20 bytes
//   0x00A0 index any    the diagnostic buffer, newest first; 0x01A0 the newest `index` entries:
//                       event ID(2) information(10) time stamp(8), 20 bytes
//   0x0131 index 1      communication capabilities: index(2) largest PDU(2) most connections(2)
//                       MPI rate(4) bus rate(4) reserved(26), 40 bytes
//   0x0132 index 1      communication status: index(2) reserved PG and OP connections(2+2),
//                       PG and OP connections in use(2+2), configured and their established
//                       connections(2+2), free connections(2), free ones used(2), load %(2),
//                       reserved(20), 40 bytes
//   0x0132 index 4      protection: index(2) key switch level(2) assigned level(2) level in
//                       force(2) mode switch(2) CRST/WRST switch(2) reserved(2) checksums
//                       valid(2) hardware checksums(2+2) program checksums(2+2) reserved(16);
//                       the checksums low byte first
// Time stamps are DATE_AND_TIME: BCD year (90..99 for 19xx), month, day, hour, minute, second,
// the milliseconds' hundreds and tens, their units (high nibble) and the weekday (low nibble).
#ifndef S7SIM_STATUS_LISTS_H
#define S7SIM_STATUS_LISTS_H

#include <cstdint>
#include <string>

#include "s7sim/config.h"

namespace s7sim {

// The error code of a list the controller does not give, and of an index of a list it gives
// that names no record.
inline constexpr uint16_t kListNotAvailable = 0xD401;
inline constexpr uint16_t kListIndexNotAvailable = 0xD402;

// What a request for a list gets: the list block (header and records), or a refusal.
struct TListAnswer {
  uint16_t Error = 0;  // not 0: refused with this code, Block empty
  std::string Block;
};

// The list `list_id` with `index` as the config's model and health give it, without the faults.
TListAnswer BuildStatusList(const TSimConfig& config, uint16_t list_id, uint16_t index);

// True when the model gives the list (its ID; the index decides the records).
bool ModelGivesList(TModel model, uint16_t list_id);

}  // namespace s7sim

#endif  // S7SIM_STATUS_LISTS_H
