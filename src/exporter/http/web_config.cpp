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

// A fault of the file: its reason and, when the YAML parser knows it, the line (0-based; -1:
// none).
struct TWebConfigFault {
  int Line = -1;
  std::string Reason;
};

[[noreturn]] void Fault(const YAML::Node& node, std::string reason) {
  throw TWebConfigFault{node.Mark().line, std::move(reason)};
}

// The file's text; a fault with the system's reason when it cannot be read. `what` names a file
// the configuration names (its key, at line `line`), empty for the configuration itself.
std::string ReadWhole(const std::string& path, const std::string& what, int line = -1) {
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
    throw TWebConfigFault{line, named + "cannot be read: " + std::strerror(failure)};
  }
  return text;
}

// The keys of the map `node` (a fault if it is no map, or a key stands twice), each handed to
// `take` with its value. `where` names the map in faults.
template <typename TTake>
void EachKey(const YAML::Node& node, const std::string& where, TTake take) {
  if (!node.IsMap()) Fault(node, where + " must be a map of keys and values");
  std::set<std::string> seen;
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    if (!entry.first.IsScalar() || key.empty())
      Fault(entry.first, "a key of " + where + " is no name");
    if (!seen.insert(key).second) Fault(entry.first, "'" + key + "' stands twice in " + where);
    take(key, entry.first, entry.second);
  }
}

std::string Text(const YAML::Node& key, const YAML::Node& value, const std::string& name) {
  if (!value.IsScalar() || value.Scalar().empty()) Fault(key, name + " must be a text");
  return value.Scalar();
}

[[noreturn]] void UnknownKey(const YAML::Node& key, const std::string& name,
                             const std::string& where, const std::set<std::string>& unsupported) {
  if (unsupported.count(name) != 0) {
    Fault(key, "'" + name + "' in " + where + " is not supported by this exporter");
  }
  Fault(key, "unknown key '" + name + "' in " + where);
}

TClientAuth ClientAuthNamed(const YAML::Node& key, const std::string& name) {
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
  Fault(key, "client_auth_type '" + name +
                 "' is none of NoClientCert, RequestClientCert, RequireAnyClientCert, "
                 "VerifyClientCertIfGiven, RequireAndVerifyClientCert");
}

TTlsVersion VersionNamed(const YAML::Node& key, const std::string& field, const std::string& name) {
  static const std::pair<const char*, TTlsVersion> kVersions[] = {
      {"TLS10", TTlsVersion::Tls10},
      {"TLS11", TTlsVersion::Tls11},
      {"TLS12", TTlsVersion::Tls12},
      {"TLS13", TTlsVersion::Tls13},
  };
  for (const auto& [text, version] : kVersions) {
    if (name == text) return version;
  }
  Fault(key, field + " '" + name + "' is none of TLS10, TLS11, TLS12, TLS13");
}

TTlsSettings TlsSection(const YAML::Node& section, const YAML::Node& section_key,
                        const std::string& dir) {
  static const std::set<std::string> kUnsupported = {"cert",
                                                     "key",
                                                     "client_ca",
                                                     "client_allowed_sans",
                                                     "cipher_suites",
                                                     "prefer_server_cipher_suites",
                                                     "curve_preferences"};
  const std::string where = "tls_server_config";
  const auto in_dir = [&dir](const std::string& file) {
    return file.front() == '/' ? file : dir + "/" + file;
  };
  TTlsSettings tls;
  std::string cert_file, key_file, ca_file;
  int cert_line = -1, key_line = -1, ca_line = -1;
  EachKey(section, where,
          [&](const std::string& name, const YAML::Node& key, const YAML::Node& value) {
            if (name == "cert_file") {
              cert_file = in_dir(Text(key, value, name));
              cert_line = key.Mark().line;
            } else if (name == "key_file") {
              key_file = in_dir(Text(key, value, name));
              key_line = key.Mark().line;
            } else if (name == "client_ca_file") {
              ca_file = in_dir(Text(key, value, name));
              ca_line = key.Mark().line;
            } else if (name == "client_auth_type") {
              tls.ClientAuth = ClientAuthNamed(key, Text(key, value, name));
            } else if (name == "min_version") {
              tls.MinVersion = VersionNamed(key, name, Text(key, value, name));
            } else if (name == "max_version") {
              tls.MaxVersion = VersionNamed(key, name, Text(key, value, name));
            } else {
              UnknownKey(key, name, where, kUnsupported);
            }
          });
  if (cert_file.empty() || key_file.empty()) {
    Fault(section_key, "tls_server_config needs both cert_file and key_file");
  }
  if (tls.MinVersion > tls.MaxVersion) Fault(section_key, "min_version is above max_version");
  if (VerifiesClientCert(tls.ClientAuth) && ca_file.empty()) {
    Fault(section_key, "client_auth_type checks client certificates: it needs client_ca_file");
  }
  if (!ca_file.empty() && tls.ClientAuth == TClientAuth::NoClientCert) {
    Fault(section_key,
          "client_ca_file is given, but client_auth_type NoClientCert asks for no "
          "client certificate");
  }
  tls.CertPem = ReadWhole(cert_file, "cert_file", cert_line);
  tls.KeyPem = ReadWhole(key_file, "key_file", key_line);
  if (std::string problem = CertificateProblem(tls.CertPem, tls.KeyPem); !problem.empty()) {
    throw TWebConfigFault{cert_line, "cert_file " + cert_file + " and key_file " + key_file +
                                         " cannot serve TLS: " + problem};
  }
  if (!ca_file.empty()) {
    tls.ClientCaPem = ReadWhole(ca_file, "client_ca_file", ca_line);
    if (std::string problem = ClientCaProblem(tls.ClientCaPem); !problem.empty()) {
      throw TWebConfigFault{
          ca_line, "client_ca_file " + ca_file + " cannot serve as the client CA: " + problem};
    }
  }
  return tls;
}

std::map<std::string, std::string> UsersSection(const YAML::Node& section) {
  std::map<std::string, std::string> users;
  EachKey(section, "basic_auth_users",
          [&](const std::string& user, const YAML::Node& key, const YAML::Node& value) {
            const std::string hash = value.IsScalar() ? value.Scalar() : "";
            if (std::string problem = BcryptHashProblem(hash); !problem.empty()) {
              Fault(key, "the password hash of user '" + user + "' " + problem);
            }
            users[user] = hash;
          });
  return users;
}

TWebConfig Parse(const std::string& text, const std::string& dir) {
  const YAML::Node root = YAML::Load(text);
  TWebConfig config;
  if (root.IsNull()) return config;  // an empty file: plain HTTP, no login
  static const std::set<std::string> kUnsupported = {"http_server_config", "rate_limit"};
  EachKey(root, "the file",
          [&](const std::string& name, const YAML::Node& key, const YAML::Node& value) {
            if (name == "tls_server_config") {
              config.Tls = TlsSection(value, key, dir);
            } else if (name == "basic_auth_users") {
              if (!value.IsNull()) config.Users = UsersSection(value);
            } else {
              UnknownKey(key, name, "the file", kUnsupported);
            }
          });
  return config;
}

}  // namespace

bool ReadWebConfig(const std::string& path, TWebConfig* config, std::string* error) {
  // The files it names are relative to its own directory.
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  try {
    *config = Parse(ReadWhole(path, ""), dir);
    return true;
  } catch (const TWebConfigFault& fault) {
    *error = "web config " + path +
             (fault.Line >= 0 ? ", line " + std::to_string(fault.Line + 1) : "") + ": " +
             fault.Reason;
  } catch (const YAML::Exception& failure) {
    *error = "web config " + path +
             (failure.mark.line >= 0 ? ", line " + std::to_string(failure.mark.line + 1) : "") +
             ": not YAML: " + failure.msg;
  }
  return false;
}

}  // namespace kelvarn
