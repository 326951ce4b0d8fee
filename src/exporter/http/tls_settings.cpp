#include "exporter/http/tls_settings.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <memory>

namespace kelvarn {
namespace {

struct TFreeCredentials {
  void operator()(gnutls_certificate_credentials_t credentials) const {
    gnutls_certificate_free_credentials(credentials);
  }
};
using TCredentials =
    std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, TFreeCredentials>;

TCredentials NewCredentials() {
  gnutls_certificate_credentials_t credentials = nullptr;
  if (gnutls_certificate_allocate_credentials(&credentials) != GNUTLS_E_SUCCESS) return nullptr;
  return TCredentials(credentials);
}

gnutls_datum_t Datum(const std::string& text) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
          static_cast<unsigned>(text.size())};
}

const char* VersionName(TTlsVersion version) {
  switch (version) {
    case TTlsVersion::Tls10:
      return "VERS-TLS1.0";
    case TTlsVersion::Tls11:
      return "VERS-TLS1.1";
    case TTlsVersion::Tls12:
      return "VERS-TLS1.2";
    case TTlsVersion::Tls13:
      return "VERS-TLS1.3";
  }
  return "VERS-TLS1.3";
}

// Called by the handshake once the client's certificate is in: a certificate given must be
// signed by a CA of the trust list and be valid now; none given passes here (GNUTLS_CERT_REQUIRE
// has refused that already where one is required). No host name is checked: a client has none
// to match. Non-zero fails the handshake.
int VerifyGivenCertificate(gnutls_session_t session) {
  unsigned count = 0;
  if (gnutls_certificate_get_peers(session, &count) == nullptr || count == 0) return 0;
  unsigned status = 0;
  if (gnutls_certificate_verify_peers2(session, &status) < 0 || status != 0) {
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  return 0;
}

}  // namespace

bool VerifiesClientCert(TClientAuth auth) {
  return auth == TClientAuth::VerifyClientCertIfGiven ||
         auth == TClientAuth::RequireAndVerifyClientCert;
}

std::string TlsPriorities(const TTlsSettings& settings) {
  std::string priorities = "NORMAL:-VERS-ALL";
  for (int v = static_cast<int>(settings.MaxVersion); v >= static_cast<int>(settings.MinVersion);
       --v) {
    priorities += std::string(":+") + VersionName(static_cast<TTlsVersion>(v));
  }
  return priorities;
}

TStatus CheckCertificate(const std::string& cert_pem, const std::string& key_pem) {
  const TCredentials credentials = NewCredentials();
  if (!credentials) return Failure("GnuTLS cannot start");
  gnutls_datum_t cert = Datum(cert_pem);
  gnutls_datum_t key = Datum(key_pem);
  const int result = gnutls_certificate_set_x509_key_mem2(credentials.get(), &cert, &key,
                                                          GNUTLS_X509_FMT_PEM, nullptr, 0);
  if (result < 0) return Failure(gnutls_strerror(result));
  return {};
}

TStatus CheckClientCa(const std::string& ca_pem) {
  const TCredentials credentials = NewCredentials();
  if (!credentials) return Failure("GnuTLS cannot start");
  gnutls_datum_t ca = Datum(ca_pem);
  const int count =
      gnutls_certificate_set_x509_trust_mem(credentials.get(), &ca, GNUTLS_X509_FMT_PEM);
  if (count < 0) return Failure(gnutls_strerror(count));
  if (count == 0) return Failure("it holds no certificate");
  return {};
}

void ApplyClientAuth(void* session, TClientAuth auth) {
  auto* tls = static_cast<gnutls_session_t>(session);
  switch (auth) {
    case TClientAuth::NoClientCert:
      gnutls_certificate_server_set_request(tls, GNUTLS_CERT_IGNORE);
      return;
    case TClientAuth::RequestClientCert:
    case TClientAuth::VerifyClientCertIfGiven:
      gnutls_certificate_server_set_request(tls, GNUTLS_CERT_REQUEST);
      break;
    case TClientAuth::RequireAnyClientCert:
    case TClientAuth::RequireAndVerifyClientCert:
      gnutls_certificate_server_set_request(tls, GNUTLS_CERT_REQUIRE);
      break;
  }
  if (VerifiesClientCert(auth)) gnutls_session_set_verify_function(tls, &VerifyGivenCertificate);
}

}  // namespace kelvarn
