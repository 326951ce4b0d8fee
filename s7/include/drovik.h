/* Drovik: an S7 client over ISO-on-TCP (RFC 1006), with the Cli_ C interface.
 *
 * Every function returns 0 on success and a positive error code on failure, except Cli_Create,
 * Cli_Destroy and Cli_ErrorText (see each). Cli_ErrorText turns any code into a text. No function
 * throws; no state is shared between handles.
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

/* Creates a client that is not connected. Returns 0 only when memory is exhausted. */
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

/* Reads the controller clock into *date_time. */
DROVIK_API int DROVIK_CALL Cli_GetPlcDateTime(S7Object client, DrovikCalendar* date_time);

/* Writes the NUL-terminated text of `code` into `text` (at most text_length bytes including the
 * NUL). Returns 0, or a non-zero value when the code is unknown or the arguments are unusable. */
DROVIK_API int DROVIK_CALL Cli_ErrorText(int code, char* text, int text_length);

#ifdef __cplusplus
}
#endif

#endif /* DROVIK_H */
