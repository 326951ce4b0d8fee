#pragma once

#include <map>
#include <optional>
#include <string>

#include "exporter/http/tls_settings.h"
#include "platform/result.h"

// The web configuration file, `--web.config.file=FILE`: TLS and basic authentication in the
// format the Prometheus exporters share (YAML):
//
//   tls_server_config:
//     cert_file: server.crt          # the files relative to this file's directory
//     key_file: server.key
//     client_auth_type: RequireAndVerifyClientCert   # default NoClientCert
//     client_ca_file: ca.crt         # needed by the two Verify... auth types
//     min_version: TLS12             # TLS10..TLS13, default TLS12; max_version default TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...         # bcrypt hashes
//
// Every key is checked: an unknown key, or one of the format's keys this exporter does not
// implement, is an error rather than a setting silently not applied.
namespace kelvarn {

struct TWebConfig {
  std::optional<TTlsSettings> Tls;           // none: plain HTTP
  std::map<std::string, std::string> Users;  // user name to bcrypt hash; none: no login
};

// Reads and checks the file `path`, and the files it names (read whole into memory: the
// certificate and key are checked by GnuTLS, the client CA too, each hash by crypt). A failure is
// a sentence that names the file, the line when the fault has one, and the reason ("web config
// /etc/kelvarn/web.yml, line 3: unknown key 'cert' in tls_server_config"); it never quotes a
// password hash or a key.
TResult<TWebConfig> ReadWebConfig(const std::string& path);

}  // namespace kelvarn
