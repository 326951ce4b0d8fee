#pragma once

#include <string>

#include "platform/result.h"

// The exporter's TLS, from the web configuration file: the server's certificate and key, the
// minimum and maximum protocol version, and what it asks of a client's certificate. The HTTP
// library runs TLS with GnuTLS; the checks and the per-connection settings here use GnuTLS too.
namespace kelvarn {

// What a client must show, as the web configuration names it.
enum class TClientAuth {
  NoClientCert,               // no certificate asked for
  RequestClientCert,          // asked for, not required, not checked
  RequireAnyClientCert,       // required, not checked
  VerifyClientCertIfGiven,    // asked for; one given must be signed by the client CA
  RequireAndVerifyClientCert  // required and signed by the client CA
};

enum class TTlsVersion { Tls10, Tls11, Tls12, Tls13 };

struct TTlsSettings {
  std::string CertPem;      // the server's certificate (chain), PEM
  std::string KeyPem;       // its private key, PEM
  std::string ClientCaPem;  // the CAs a client's certificate is checked against; may be empty
  TClientAuth ClientAuth = TClientAuth::NoClientCert;
  TTlsVersion MinVersion = TTlsVersion::Tls12;
  TTlsVersion MaxVersion = TTlsVersion::Tls13;
};

// Whether the auth type checks a client's certificate against the client CA (which it then
// needs).
bool VerifiesClientCert(TClientAuth auth);

// GnuTLS's priority string: its defaults with the protocol versions limited to min..max.
std::string TlsPriorities(const TTlsSettings& settings);

// Whether GnuTLS can serve with this certificate and key; when it cannot (unreadable PEM, a key
// that does not belong to the certificate, an encrypted key), the failure says why in GnuTLS's
// words.
TStatus CheckCertificate(const std::string& cert_pem, const std::string& key_pem);
// Whether `ca_pem` can serve as the client CA; when it cannot (no certificate in it, or one
// GnuTLS cannot read), the failure says why.
TStatus CheckClientCa(const std::string& ca_pem);

// Sets what the TLS session `session` (a gnutls_session_t, before its handshake) asks of the
// client: for the verifying auth types the handshake itself fails when a certificate the client
// gives is not signed by a CA of the server's trust list (the client CA) or is not valid now, and
// for the requiring ones when it gives none, so that such a client never gets to send a request.
void ApplyClientAuth(void* session, TClientAuth auth);

}  // namespace kelvarn
