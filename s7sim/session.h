// One client connection of the simulated controller, from the connection request to the end,
// with the transport faults of faults.h applied on the way.
#ifndef S7SIM_SESSION_H
#define S7SIM_SESSION_H

#include "s7sim/config.h"
#include "s7sim/request_log.h"
#include "s7sim/stop_signal.h"

namespace s7sim {

// How the caller must end the connection when ServeConnection returns.
enum class TSessionEnd { Close, Reset };

// Serves the connected socket fd until the client goes away, a fault or a broken request ends
// the connection, or `stop` is raised (the caller then shuts the socket down to wake the read).
// `refuse` closes the connection as soon as the connection request has arrived. Every S7 PDU
// received is added to *log when log is not null. A client that keeps more jobs in flight than
// the setup granted is disconnected: when a job is read, that job, the answers held back by the
// out_of_order fault and the requests already complete in the stream must not outnumber the
// grant. Does not close fd.
TSessionEnd ServeConnection(int fd, const TSimConfig& config, bool refuse, const TStopSignal& stop,
                            TRequestLog* log = nullptr);

}  // namespace s7sim

#endif  // S7SIM_SESSION_H
