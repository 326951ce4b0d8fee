#include "exporter/http/web_config.h"

#include <fcntl.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "exporter/http/basic_auth.h"

namespace kelvarn {
namespace {

// A fault of the file, as its sentence goes on after the file's name: the line when the YAML
// parser knows it (0-based; -1: none), then the reason.
TFailure<> Fault(int line, const std::string& reason) {
  return Failure((line >= 0 ? ", line " + std::to_string(line + 1) : "") + ": " + reason);
}

TFailure<> Fault(const YAML::Node& node, const std::string& reason) {
  return Fault(node.Mark().line, reason);
}

// The file's text; a fault with the system's reason when it cannot be read. `what` names a file
// the configuration names (its key, at line `line`), empty for the configuration itself.
TResult<std::string> ReadWhole(const std::string& path, const std::string& what, int line = -1) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  int failure = fd < 0 ? errno : 0;
  char buffer[16384];
  for (ssize_t got = 1; failure == 0 && got > 0;) {
    got = read(fd, buffer, sizeof buffer);
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) failure = errno;
  }
  if (fd >= 0) close(fd);
  if (failure != 0) {
    const std::string named = what.empty() ? "" : what + " " + path + " ";
    return Fault(line, named + "cannot be read: " + std::strerror(failure));
  }
  return text;
}

// The keys of the map `node` (a fault if it is no map, or a key stands twice), each handed to
// `take` with its value, until `take` fails. `where` names the map in faults.
template <typename TTake>
TStatus EachKey(const YAML::Node& node, const std::string& where, TTake take) {
  if (!node.IsMap()) return Fault(node, where + " must be a map of keys and values");
  std::set<std::string> seen;
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    if (!entry.first.IsScalar() || key.empty()) {
      return Fault(entry.first, "a key of " + where + " is no name");
    }
    if (!seen.insert(key).second)
      return Fault(entry.first, "'" + key + "' stands twice in " + where);
    if (TStatus taken = take(key, entry.first, entry.second); !taken) return taken;
  }
  return {};
}

TResult<std::string> Text(const YAML::Node& key, const YAML::Node& value, const std::string& name) {
  if (!value.IsScalar() || value.Scalar().empty()) return Fault(key, name + " must be a text");
  return value.Scalar();
}

TFailure<> UnknownKey(const YAML::Node& key, const std::string& name, const std::string& where,
                      const std::set<std::string>& unsupported) {
  if (unsupported.count(name) != 0) {
    return Fault(key, "'" + name + "' in " + where + " is not supported by this exporter");
  }
  return Fault(key, "unknown key '" + name + "' in " + where);
}

TResult<TClientAuth> ClientAuthNamed(const YAML::Node& key, const std::string& name) {
  static const std::pair<const char*, TClientAuth> kTypes[] = {
      {"NoClientCert", TClientAuth::NoClientCert},
      {"RequestClientCert", TClientAuth::RequestClientCert},
      {"RequireAnyClientCert", TClientAuth::RequireAnyClientCert},
      {"VerifyClientCertIfGiven", TClientAuth::VerifyClientCertIfGiven},
      {"RequireAndVerifyClientCert", TClientAuth::RequireAndVerifyClientCert},
  };
  for (const auto& [text, type] : kTypes) {
    if (name == text) return type;
  }
  return Fault(key, "client_auth_type '" + name +
                        "' is none of NoClientCert, RequestClientCert, RequireAnyClientCert, "
                        "VerifyClientCertIfGiven, RequireAndVerifyClientCert");
}

TResult<TTlsVersion> VersionNamed(const YAML::Node& key, const std::string& field,
                                  const std::string& name) {
  static const std::pair<const char*, TTlsVersion> kVersions[] = {
      {"TLS10", TTlsVersion::Tls10},
      {"TLS11", TTlsVersion::Tls11},
      {"TLS12", TTlsVersion::Tls12},
      {"TLS13", TTlsVersion::Tls13},
  };
  for (const auto& [text, version] : kVersions) {
    if (name == text) return version;
  }
  return Fault(key, field + " '" + name + "' is none of TLS10, TLS11, TLS12, TLS13");
}

// A file the TLS section names, as written (relative to the configuration's directory), and the
// line of its key.
struct TNamedFile {
  std::string Path;
  int Line = -1;
};

// One key of tls_server_config into `tls` or the files.
TStatus TakeTlsKey(const std::string& name, const YAML::Node& key, const YAML::Node& value,
                   const std::string& dir, TTlsSettings* tls, TNamedFile* cert,
                   TNamedFile* key_file, TNamedFile* ca) {
  static const std::set<std::string> kUnsupported = {"cert",
                                                     "key",
                                                     "client_ca",
                                                     "client_allowed_sans",
                                                     "cipher_suites",
                                                     "prefer_server_cipher_suites",
                                                     "curve_preferences"};
  const bool known = name == "cert_file" || name == "key_file" || name == "client_ca_file" ||
                     name == "client_auth_type" || name == "min_version" || name == "max_version";
  if (!known) return UnknownKey(key, name, "tls_server_config", kUnsupported);
  const TResult<std::string> text = Text(key, value, name);
  if (!text) return text.Failed();
  TNamedFile* file = name == "cert_file"        ? cert
                     : name == "key_file"       ? key_file
                     : name == "client_ca_file" ? ca
                                                : nullptr;
  if (file != nullptr) {
    *file = {text->front() == '/' ? *text : dir + "/" + *text, key.Mark().line};
    return {};
  }
  if (name == "client_auth_type") {
    const TResult<TClientAuth> auth = ClientAuthNamed(key, *text);
    if (!auth) return auth.Failed();
    tls->ClientAuth = *auth;
    return {};
  }
  const TResult<TTlsVersion> version = VersionNamed(key, name, *text);
  if (!version) return version.Failed();
  (name == "min_version" ? tls->MinVersion : tls->MaxVersion) = *version;
  return {};
}

TResult<TTlsSettings> TlsSection(const YAML::Node& section, const YAML::Node& section_key,
                                 const std::string& dir) {
  TTlsSettings tls;
  TNamedFile cert, key, ca;
  const TStatus taken =
      EachKey(section, "tls_server_config",
              [&](const std::string& name, const YAML::Node& name_key, const YAML::Node& value) {
                return TakeTlsKey(name, name_key, value, dir, &tls, &cert, &key, &ca);
              });
  if (!taken) return taken.Failed();
  if (cert.Path.empty() || key.Path.empty()) {
    return Fault(section_key, "tls_server_config needs both cert_file and key_file");
  }
  if (tls.MinVersion > tls.MaxVersion)
    return Fault(section_key, "min_version is above max_version");
  if (VerifiesClientCert(tls.ClientAuth) && ca.Path.empty()) {
    return Fault(section_key,
                 "client_auth_type checks client certificates: it needs client_ca_file");
  }
  if (!ca.Path.empty() && tls.ClientAuth == TClientAuth::NoClientCert) {
    return Fault(section_key,
                 "client_ca_file is given, but client_auth_type NoClientCert asks for no "
                 "client certificate");
  }
  TResult<std::string> cert_pem = ReadWhole(cert.Path, "cert_file", cert.Line);
  if (!cert_pem) return cert_pem.Failed();
  TResult<std::string> key_pem = ReadWhole(key.Path, "key_file", key.Line);
  if (!key_pem) return key_pem.Failed();
  tls.CertPem = std::move(*cert_pem);
  tls.KeyPem = std::move(*key_pem);
  if (const TStatus usable = CheckCertificate(tls.CertPem, tls.KeyPem); !usable) {
    return Fault(cert.Line, "cert_file " + cert.Path + " and key_file " + key.Path +
                                " cannot serve TLS: " + usable.Text());
  }
  if (!ca.Path.empty()) {
    TResult<std::string> ca_pem = ReadWhole(ca.Path, "client_ca_file", ca.Line);
    if (!ca_pem) return ca_pem.Failed();
    tls.ClientCaPem = std::move(*ca_pem);
    if (const TStatus usable = CheckClientCa(tls.ClientCaPem); !usable) {
      return Fault(ca.Line, "client_ca_file " + ca.Path +
                                " cannot serve as the client CA: " + usable.Text());
    }
  }
  return tls;
}

TResult<std::map<std::string, std::string>> UsersSection(const YAML::Node& section) {
  std::map<std::string, std::string> users;
  const TStatus taken = EachKey(
      section, "basic_auth_users",
      [&](const std::string& user, const YAML::Node& key, const YAML::Node& value) {
        const std::string hash = value.IsScalar() ? value.Scalar() : "";
        if (const TStatus bcrypt = CheckBcryptHash(hash); !bcrypt) {
          return TStatus(Fault(key, "the password hash of user '" + user + "' " + bcrypt.Text()));
        }
        users[user] = hash;
        return TStatus();
      });
  if (!taken) return taken.Failed();
  return users;
}

TResult<TWebConfig> Parse(const std::string& text, const std::string& dir) {
  const YAML::Node root = YAML::Load(text);
  TWebConfig config;
  if (root.IsNull()) return config;  // an empty file: plain HTTP, no login
  static const std::set<std::string> kUnsupported = {"http_server_config", "rate_limit"};
  const TStatus taken =
      EachKey(root, "the file",
              [&](const std::string& name, const YAML::Node& key, const YAML::Node& value) {
                if (name == "tls_server_config") {
                  TResult<TTlsSettings> tls = TlsSection(value, key, dir);
                  if (!tls) return TStatus(tls.Failed());
                  config.Tls = std::move(*tls);
                } else if (name == "basic_auth_users") {
                  if (value.IsNull()) return TStatus();
                  TResult<std::map<std::string, std::string>> users = UsersSection(value);
                  if (!users) return TStatus(users.Failed());
                  config.Users = std::move(*users);
                } else {
                  return TStatus(UnknownKey(key, name, "the file", kUnsupported));
                }
                return TStatus();
              });
  if (!taken) return taken.Failed();
  return config;
}

}  // namespace

TResult<TWebConfig> ReadWebConfig(const std::string& path) {
  // The files it names are relative to its own directory.
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  TResult<TWebConfig> config = Failure("");
  // The YAML parser reports a file that is no YAML by its exception, which stops here.
  try {
    const TResult<std::string> text = ReadWhole(path, "");
    config = text ? Parse(*text, dir) : TResult<TWebConfig>(text.Failed());
  } catch (const YAML::Exception& failure) {
    config = Fault(failure.mark.line, "not YAML: " + failure.msg);
  }
  if (!config) return Failure("web config " + path + config.Text());
  return config;
}

}  // namespace kelvarn
