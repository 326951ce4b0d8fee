/* Drovik: an S7 client over ISO-on-TCP (RFC 1006), with the Cli_ C interface.
 *
 * Every function returns 0 on success and a positive error code on failure, except Cli_Create,
 * Cli_Destroy and Cli_ErrorText (see each). Cli_ErrorText turns any code into a text. No function
 * throws; no state is shared between handles. Every function that takes a client handle fails
 * with the no-client code (its text: "LIB : No client - ...") for a zero handle, before it looks
 * at its other arguments, and sets the Result of the items and jobs handed in to it.
 *
 * Address text: an IPv4 address or host name, optionally followed by ":port" (default 102).
 *
 * On 32-bit Windows the functions use the stdcall convention and are exported under their plain
 * names (Cli_Create, not _Cli_Create@0), so that any library of this interface can stand in.
 */
#ifndef DROVIK_H
#define DROVIK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define DROVIK_CALL __stdcall
#if defined(DROVIK_BUILDING)
#define DROVIK_API __declspec(dllexport)
#else
#define DROVIK_API __declspec(dllimport)
#endif
#else
#define DROVIK_CALL
#define DROVIK_API __attribute__((visibility("default")))
#endif

/* Opaque, pointer-sized client handle. */
typedef uintptr_t S7Object;

/* The controller clock as Cli_GetPlcDateTime fills it: nine 32-bit fields, in this order. */
typedef struct {
  int32_t Sec;   /* 0..59 */
  int32_t Min;   /* 0..59 */
  int32_t Hour;  /* 0..23 */
  int32_t MDay;  /* 1..31 */
  int32_t Mon;   /* 0..11, 0 = January */
  int32_t Year;  /* years since 1900 */
  int32_t WDay;  /* 0..6, 0 = Sunday */
  int32_t YDay;  /* 0..365 */
  int32_t IsDst; /* always 0: the controller does not say */
} DrovikCalendar;

/* Connection types for Cli_SetConnectionType: the high byte of the remote TSAP. */
#define DROVIK_CONN_PG 1
#define DROVIK_CONN_OP 2
#define DROVIK_CONN_BASIC 3

/* Creates a client that is not connected. Returns 0 only when memory is exhausted; every call on
 * that handle then fails with the no-client code. */
DROVIK_API S7Object DROVIK_CALL Cli_Create(void);
/* Disconnects and releases the client, then sets *client to 0. A null or zero handle is ignored. */
DROVIK_API void DROVIK_CALL Cli_Destroy(S7Object* client);

/* Sets the connection type (1 PG, 2 OP, 3 S7 basic) used by the next Cli_ConnectTo. */
DROVIK_API int DROVIK_CALL Cli_SetConnectionType(S7Object client, uint16_t connection_type);
/* Connects to a controller by rack (0..7) and slot (0..31): the remote TSAP is
 * connection type * 256 + rack * 32 + slot, the local TSAP 0x0100. */
DROVIK_API int DROVIK_CALL Cli_ConnectTo(S7Object client, const char* address, int rack, int slot);
/* Records address and TSAPs for the next Cli_Connect (LOGO! modules and gateways). */
DROVIK_API int DROVIK_CALL Cli_SetConnectionParams(S7Object client, const char* address,
                                                   uint16_t local_tsap, uint16_t remote_tsap);
/* Connects with the parameters of the last Cli_SetConnectionParams or Cli_ConnectTo. */
DROVIK_API int DROVIK_CALL Cli_Connect(S7Object client);
/* Sets a deadline for every wait of the client: from this call on, no wait (the TCP connect with
 * the host-name lookup, the connection request, the setup, every reply) lasts beyond
 * `milliseconds` from the moment of the call; each wait's own timeout (3 s) is cut to it. A step
 * that finds the deadline passed fails at once with its timeout code: the TCP connect timeout for
 * Cli_Connect and Cli_ConnectTo, the reply timeout for the steps after it, which closes the
 * connection as any timeout does. milliseconds < 0 removes the limit; a new client has none. The
 * deadline holds across Cli_Disconnect and new connections until it is set again. */
DROVIK_API int DROVIK_CALL Cli_SetDeadline(S7Object client, int32_t milliseconds);
/* Closes the connection; harmless when not connected. */
DROVIK_API int DROVIK_CALL Cli_Disconnect(S7Object client);
/* *connected = 1 when the client holds a working connection, else 0. */
DROVIK_API int DROVIK_CALL Cli_GetConnected(S7Object client, int32_t* connected);
/* The PDU length asked for (480) and the one the controller granted (0 before a connection). */
DROVIK_API int DROVIK_CALL Cli_GetPduLength(S7Object client, int32_t* requested,
                                            int32_t* negotiated);

/* Reads `size` bytes from byte `start` of a data block, the flags (M), the process inputs (E)
 * or the process outputs (A) into `buffer`. Reads larger than one PDU are split into several
 * jobs. On failure the buffer's content is unspecified. */
DROVIK_API int DROVIK_CALL Cli_DBRead(S7Object client, int db_number, int start, int size,
                                      void* buffer);
DROVIK_API int DROVIK_CALL Cli_MBRead(S7Object client, int start, int size, void* buffer);
DROVIK_API int DROVIK_CALL Cli_EBRead(S7Object client, int start, int size, void* buffer);
DROVIK_API int DROVIK_CALL Cli_ABRead(S7Object client, int start, int size, void* buffer);

/* Reads `amount` counters (Z, also written C) or timers (T) of an S7-300/400 from number `start`
 * (0..65535; start + amount - 1 at most 65535) into `buffer`, 2 bytes each, high byte first, as
 * the controller keeps them: a counter's value as BCD 0..999, a timer's as S5TIME (time base in
 * bits 12-13: 10 ms, 100 ms, 1 s, 10 s; BCD 0..999 in bits 0-11). Reads larger than one PDU are
 * split into several jobs, one item each. On failure the buffer's content is unspecified. */
DROVIK_API int DROVIK_CALL Cli_CTRead(S7Object client, int start, int amount, void* buffer);
DROVIK_API int DROVIK_CALL Cli_TMRead(S7Object client, int start, int amount, void* buffer);

/* Areas of a read item (the S7 area codes). */
#define DROVIK_AREA_PE 0x81 /* process inputs (E) */
#define DROVIK_AREA_PA 0x82 /* process outputs (A) */
#define DROVIK_AREA_MK 0x83 /* flags (M) */
#define DROVIK_AREA_DB 0x84 /* data blocks */
#define DROVIK_AREA_CT 0x1C /* counters (Z, C), as Cli_CTRead reads them */
#define DROVIK_AREA_TM 0x1D /* timers (T), as Cli_TMRead reads them */

/* The most items one Cli_ReadItems call takes. */
#define DROVIK_MAX_READ_ITEMS 64

/* One item of Cli_ReadItems: what to read, where to put it, and how it went. For the counters
 * (DROVIK_AREA_CT) and timers (DROVIK_AREA_TM), Start is the number of the first one, Size how
 * many, and Buffer gets 2 bytes each, as Cli_CTRead and Cli_TMRead describe. */
typedef struct {
  int32_t Area;     /* DROVIK_AREA_* */
  int32_t DbNumber; /* for DROVIK_AREA_DB; ignored for the other areas */
  int32_t Start;    /* first byte; first counter or timer */
  int32_t Size;     /* bytes to read (counters or timers), at least 1 */
  void* Buffer;     /* at least DROVIK_READ_ITEM_DATA_BYTES(Area, Size) bytes; written only when
                       Result is 0 (but see Cli_ReadJobs) */
  int32_t Result;   /* out: 0, or this item's error code (same codes as Cli_DBRead etc.) */
} DrovikReadItem;

/* Reads `count` items (1..DROVIK_MAX_READ_ITEMS) in ONE request and ONE reply. Returns 0 when the
 * controller answered the job: each item's Result then says whether that item was read. Returns
 * a non-zero code when the job as a whole failed (not connected, transport or protocol failure,
 * an S7 header error such as access denied, an invalid argument, or items that do not fit one
 * request and one reply of the negotiated PDU); every item's Result is then set to that code.
 * Fit, for a negotiated PDU of P bytes and n items whose data are d1..dn bytes
 * (di = DROVIK_READ_ITEM_DATA_BYTES(Area, Size) of item i; the macros below):
 *   request: DROVIK_READ_REQUEST_BYTES(n) <= P
 *   reply:   DROVIK_READ_REPLY_HEADER_BYTES
 *              + sum over items of DROVIK_READ_REPLY_ITEM_BYTES(di, i is the last item) <= P  */
DROVIK_API int DROVIK_CALL Cli_ReadItems(S7Object client, DrovikReadItem* items, int count);

/* How a read job is counted against the PDU, the rule Cli_ReadItems applies before it sends a job,
 * for callers that plan their jobs to fit:
 * - the request: S7 header 10, function and item count 2, and an item address of 12 per item;
 * - the reply: ack-data header 12, function and item count 2, then per item a 4-byte item header,
 *   its data (2 bytes per counter or timer, else its bytes), and a fill byte after odd-length
 *   data unless the item is the last. A failed item takes less, so this is the most the reply
 *   may need. */
#define DROVIK_READ_ITEM_DATA_BYTES(area, size) \
  (((area) == DROVIK_AREA_CT || (area) == DROVIK_AREA_TM) ? 2 * (size) : (size))
#define DROVIK_READ_REQUEST_BYTES(item_count) (10 + 2 + 12 * (item_count))
#define DROVIK_READ_REPLY_HEADER_BYTES (12 + 2)
#define DROVIK_READ_REPLY_ITEM_BYTES(size, last) (4 + (size) + ((size) % 2 != 0 && !(last) ? 1 : 0))

/* The parallel jobs asked for in the setup communication (8) and the number the controller
 * granted (1..8; 0 before a connection): how many jobs Cli_ReadJobs keeps in flight. */
DROVIK_API int DROVIK_CALL Cli_GetParallelJobs(S7Object client, int32_t* requested,
                                               int32_t* granted);

/* One job of Cli_ReadJobs: the items of one request and reply, as for Cli_ReadItems. */
typedef struct {
  DrovikReadItem* Items; /* 1..DROVIK_MAX_READ_ITEMS items */
  int32_t Count;
  int32_t Result; /* out: what Cli_ReadItems returns for these items */
} DrovikReadJob;

/* Runs `count` read jobs on the connection, keeping up to the granted number of parallel jobs in
 * flight: requests go out back to back, and each reply is matched to its job by its PDU reference,
 * in whatever order the controller answers. Each job ends as Cli_ReadItems would end it, with its
 * Result (and every item's Result and Buffer) set as Cli_ReadItems sets them, except:
 * - a failure of the connection (a timeout, a close or reset, a malformed reply) fails every job
 *   still in flight with that failure's code, and the jobs not sent yet with the code of a read
 *   on the closed connection;
 * - in a call that may keep more than one job in flight (a grant above 1 and more than one job),
 *   a reply whose PDU reference names a job already answered (in this call or earlier on the
 *   connection) or no job ever sent, whenever it comes, shows that the controller's references
 *   cannot be trusted, so that an answer taken before may have been another job's: every job of
 *   the call that was sent fails with the protocol error code, the jobs already answered
 *   included (their Result and every item's Result set to it; their buffers may hold bytes,
 *   which are not to be used), the connection closes with that cause, and the jobs not sent yet
 *   fail as above;
 * - a job refused on its own (an invalid job, an S7 header error) fails alone; the others go on.
 * In a call that keeps one job at a time in flight (a grant of 1 or a call of one job, and so also
 * in Cli_ReadItems, the area reads and the clock read), a reply under the reference of a job
 * answered before on the connection is a duplicate: it is dropped, and the job in flight waits
 * for its own reply until its reply timeout. A reference never sent fails that job as a malformed
 * reply does.
 * With a grant of 1 the jobs run one after the other, exactly as calls of Cli_ReadItems do.
 * Returns 0 when every job's Result is 0, else the Result of the first job (in the order given)
 * that failed; the invalid-argument code, touching no job, when jobs is null or count < 1. */
DROVIK_API int DROVIK_CALL Cli_ReadJobs(S7Object client, DrovikReadJob* jobs, int count);

/* Reads the controller clock into *date_time. */
DROVIK_API int DROVIK_CALL Cli_GetPlcDateTime(S7Object client, DrovikCalendar* date_time);

/* System status lists: what the controller keeps about itself, read by list ID and index, e.g.
 * 0x0424 index 0 the current operating mode, 0x0074 the LEDs, 0x00A0 the diagnostic buffer,
 * 0x0011 and 0x001C the identity, 0x0131 and 0x0132 the communication capabilities and status.
 * A list is read as its block: list ID (2 bytes), index (2), record length in bytes (2), record
 * count (2), then the records, every number high byte first, as the controller sent them, the
 * pieces of a long answer joined. Which lists a controller gives differs by model and firmware. */

/* The most bytes a list block may have; a longer one fails with the code of a list too long. */
#define DROVIK_MAX_LIST_BYTES 65536

/* Reads list `list_id` (0..0xFFFF) with `index` (0..0xFFFF) into `buffer`. *size: in, the bytes
 * the buffer holds (buffer may be null when it is 0); out, the bytes of the block written when
 * the call returns 0, or the bytes the block needs when the buffer is too small (its own code;
 * the buffer is then untouched). On any other failure *size is left as it was and the buffer's
 * content is unspecified. A long answer comes in pieces, each asked for when the one before it
 * has come, and each checked against the first (sequence number, data unit reference) and
 * against the list asked for (list ID and index). Fails with a code of its own, leaving the
 * connection open, when the controller refuses the list (one code per refusal it gives, the
 * most common "not available"), when the block does not fit its own header (record length x
 * record count) or its pieces do not continue one another, and when it would exceed
 * DROVIK_MAX_LIST_BYTES. Every exchange keeps the deadline and the reply timeout of the reads,
 * and a transport or protocol failure closes the connection as it does for them. */
DROVIK_API int DROVIK_CALL Cli_ReadSZL(S7Object client, int list_id, int index, void* buffer,
                                       int32_t* size);

/* Operating states of Cli_GetPlcStatus. The controller names its mode with a code 0x01..0x0F
 * (list 0x0424, the requested-mode half of the bzu-id byte of the current mode transition);
 * the states fold those codes, and each state's number is the code of its plain mode:
 *   0x01 STOP (update), 0x02 STOP (memory reset), 0x03 STOP (self initialization),
 *   0x04 STOP (internal)                                        -> DROVIK_CPU_STATUS_STOP
 *   0x05 STARTUP (warm restart), 0x06 STARTUP (cold restart), 0x07 STARTUP (hot restart),
 *   0x0B LINK-UP, 0x0C UPDATE (the standby CPU of a redundant system joining) -> STARTUP
 *   0x08 RUN, 0x09 RUN (redundant)                              -> DROVIK_CPU_STATUS_RUN
 *   0x0A HOLD                                                   -> DROVIK_CPU_STATUS_HOLD
 *   0x0D DEFECT                                                 -> DROVIK_CPU_STATUS_DEFECT
 *   any other code                                              -> DROVIK_CPU_STATUS_UNKNOWN */
#define DROVIK_CPU_STATUS_UNKNOWN 0x00
#define DROVIK_CPU_STATUS_STOP 0x04
#define DROVIK_CPU_STATUS_STARTUP 0x05
#define DROVIK_CPU_STATUS_RUN 0x08
#define DROVIK_CPU_STATUS_HOLD 0x0A
#define DROVIK_CPU_STATUS_DEFECT 0x0D

/* Reads list 0x0424 index 0 and sets *status to the operating state of its first record. Fails
 * as Cli_ReadSZL does, and with the code of a malformed list when the list holds no record of
 * at least 4 bytes; *status is then untouched. */
DROVIK_API int DROVIK_CALL Cli_GetPlcStatus(S7Object client, int32_t* status);

/* One list of Cli_ReadJobsAndLists: what to read, where to put it, and how it went. */
typedef struct {
  int32_t ListId; /* 0..0xFFFF */
  int32_t Index;  /* 0..0xFFFF */
  void* Buffer;   /* may be null when Size is 0 */
  int32_t Size;   /* in: the bytes Buffer holds; out: as *size of Cli_ReadSZL */
  int32_t Result; /* out: what Cli_ReadSZL returns for this list */
} DrovikListJob;

/* Runs read jobs and list reads in one window, so that lists cost no round trips of their own
 * beside the reads: up to the granted number of parallel jobs are in flight at once, each
 * request of a list, first or follow-up, counting as one job. The first requests of the lists
 * go out first, then the read jobs fill the window as Cli_ReadJobs fills it; when a piece of a
 * list comes and more follow, its follow-up goes out at once, in the place the piece freed, so
 * that a list of several pieces runs beside the read jobs rather than after them. Replies are
 * matched to their requests by PDU reference under the rules of Cli_ReadJobs (duplicates,
 * references that cannot be trusted, failures of the connection), which end lists as they end
 * jobs: a list in flight or done when the references cannot be trusted fails with the protocol
 * error code, one in flight when the connection fails with that failure's code. Each read job
 * ends as Cli_ReadJobs ends it; each list as Cli_ReadSZL ends it, with its Result and Size; a
 * list refused, malformed or too long fails alone. With no lists the call is Cli_ReadJobs.
 * Returns 0 when every job and list ended with Result 0, else the Result of the first that
 * failed, the read jobs in the order given before the lists; the invalid-argument code, touching
 * nothing, when a count is below 0, both counts are 0, or an array is null with a count above 0. */
DROVIK_API int DROVIK_CALL Cli_ReadJobsAndLists(S7Object client, DrovikReadJob* jobs, int job_count,
                                                DrovikListJob* lists, int list_count);

/* Writes the NUL-terminated text of `code` into `text` (at most text_length bytes including the
 * NUL). Returns 0, or a non-zero value when the code is unknown or the arguments are unusable. */
DROVIK_API int DROVIK_CALL Cli_ErrorText(int code, char* text, int text_length);

#ifdef __cplusplus
}
#endif

#endif /* DROVIK_H */
