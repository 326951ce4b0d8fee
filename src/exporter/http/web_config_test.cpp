// The web configuration file as the exporter reads it, against certificates made by openssl in a
// temporary directory: what a good file gives, and the sentence each kind of fault stops the start
// with (the file, the line, the reason).
#include "exporter/http/web_config.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>

#include "exporter/http/basic_auth.h"

namespace kelvarn {
namespace {

std::string WebTestDir;

// A bcrypt hash of `password` at the cheapest cost, made by the system's crypt.
std::string CheapBcrypt(const char* password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  crypt_data work{};
  if (crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt) == nullptr) return "";
  const char* hash = crypt_rn(password, salt, &work, sizeof work);
  return hash == nullptr ? "" : hash;
}

void WriteWebTestFile(const std::string& name, const std::string& text) {
  std::ofstream(WebTestDir + "/" + name, std::ios::binary) << text;
}

class WebConfigTest : public ::testing::Test {
 protected:
  // A CA, a server certificate it signed and its key, and a key of another certificate.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/kelvarn-webconfig-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    WebTestDir = pattern;
    const std::string make =
        "cd '" + WebTestDir +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 "
        "-subj /CN=ca 2>/dev/null && openssl req -newkey rsa:2048 -nodes -keyout server.key "
        "-out server.csr -subj /CN=127.0.0.1 2>/dev/null && openssl x509 -req -in server.csr "
        "-CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make the certificates";
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + WebTestDir + "'").c_str()); }

  // Reads `text` as the file web.yml of the test directory; the error, empty when it was read.
  static std::string ReadText(const std::string& text, TWebConfig* config) {
    WriteWebTestFile("web.yml", text);
    TResult<TWebConfig> read = ReadWebConfig(WebTestDir + "/web.yml");
    if (!read) return read.Text();
    *config = std::move(*read);
    return "";
  }
};

TEST_F(WebConfigTest, AGoodFileGivesTlsAndUsersWithFilesBesideIt) {
  const std::string hash = CheapBcrypt("secret");
  ASSERT_FALSE(hash.empty());
  TWebConfig config;
  // The names are relative to the file's directory, whatever the current directory is.
  ASSERT_EQ(ReadText("tls_server_config:\n"
                     "  cert_file: server.crt\n"
                     "  key_file: " +
                         WebTestDir +
                         "/server.key\n"
                         "  client_auth_type: RequireAndVerifyClientCert\n"
                         "  client_ca_file: ca.crt\n"
                         "  min_version: TLS13\n"
                         "basic_auth_users:\n"
                         "  prometheus: " +
                         hash +
                         "\n"
                         "  'grafana agent': '" +
                         hash + "'\n",
                     &config),
            "");
  ASSERT_TRUE(config.Tls.has_value());
  EXPECT_EQ(config.Tls->CertPem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_NE(config.Tls->KeyPem.find("PRIVATE KEY-----"), std::string::npos);
  EXPECT_EQ(config.Tls->ClientCaPem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_EQ(config.Tls->ClientAuth, TClientAuth::RequireAndVerifyClientCert);
  EXPECT_EQ(TlsPriorities(*config.Tls), "NORMAL:-VERS-ALL:+VERS-TLS1.3");
  EXPECT_EQ(config.Users.size(), 2u);
  EXPECT_EQ(config.Users["grafana agent"], hash);

  // The defaults: no client certificate, TLS 1.2 and 1.3; an empty file is plain HTTP.
  ASSERT_EQ(ReadText("tls_server_config: {cert_file: server.crt, key_file: server.key}\n", &config),
            "");
  EXPECT_EQ(config.Tls->ClientAuth, TClientAuth::NoClientCert);
  EXPECT_EQ(TlsPriorities(*config.Tls), "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2");
  EXPECT_TRUE(config.Users.empty());
  ASSERT_EQ(ReadText("", &config), "");
  EXPECT_FALSE(config.Tls.has_value());
  EXPECT_TRUE(config.Users.empty());
}

TEST_F(WebConfigTest, EveryFaultNamesTheFileTheLineAndTheReason) {
  const std::string tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
  const std::string hash = CheapBcrypt("secret");
  struct TCase {
    std::string text;
    std::string error;  // after "web config DIR/web.yml"
  } cases[] = {
      {"tls_server_config: [a\n", ", line 2: not YAML: "},
      {"listen: 1\n", ", line 1: unknown key 'listen' in the file"},
      {"- a\n", ", line 1: the file must be a map"},
      {tls + "  cert_file: server.crt\n",
       ", line 4: 'cert_file' stands twice in tls_server_config"},
      {tls + "  certfile: x\n", ", line 4: unknown key 'certfile' in tls_server_config"},
      {tls + "  cipher_suites: [x]\n",
       ", line 4: 'cipher_suites' in tls_server_config is not supported by this exporter"},
      {"http_server_config: {http2: false}\n",
       ", line 1: 'http_server_config' in the file is not supported by this exporter"},
      {"tls_server_config:\n  cert_file: server.crt\n", ", line 1: tls_server_config needs both"},
      {tls + "  client_auth_type: RequireClientCert\n",
       ", line 4: client_auth_type 'RequireClientCert' is none of"},
      {tls + "  min_version: TLS14\n", ", line 4: min_version 'TLS14' is none of"},
      {tls + "  min_version: TLS13\n  max_version: TLS12\n", ", line 1: min_version is above"},
      {tls + "  client_auth_type: VerifyClientCertIfGiven\n",
       ", line 1: client_auth_type checks "
       "client certificates: it needs"},
      {tls + "  client_ca_file: ca.crt\n", ", line 1: client_ca_file is given, but"},
      {"tls_server_config:\n  cert_file: nothing.crt\n  key_file: server.key\n",
       ", line 2: cert_file " + WebTestDir + "/nothing.crt cannot be read: No such file"},
      {"tls_server_config:\n  cert_file: server.crt\n  key_file: ca.key\n",
       ", line 2: cert_file " + WebTestDir + "/server.crt and key_file " + WebTestDir +
           "/ca.key cannot serve TLS: "},
      {tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: server.key\n",
       ", line 5: client_ca_file " + WebTestDir +
           "/server.key cannot serve as the client CA: it holds no certificate"},
      {"basic_auth_users:\n  alice: secret\n",
       ", line 2: the password hash of user 'alice' is no bcrypt hash"},
      {"basic_auth_users:\n  alice: " + hash.substr(0, 59) + "\n",
       ", line 2: the password hash of user 'alice' is no bcrypt hash"},
      {"basic_auth_users:\n  alice: $6$salt$digest\n", ", line 2: the password hash of user"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TWebConfig config;
    const std::string error = ReadText(c.text, &config);
    EXPECT_EQ(error.rfind("web config " + WebTestDir + "/web.yml" + c.error, 0), 0u) << error;
    // A password hash is never shown.
    EXPECT_EQ(error.find("secret", error.find("'alice'") + 1), std::string::npos) << error;
  }
  const TResult<TWebConfig> none = ReadWebConfig(WebTestDir + "/none.yml");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.Text(),
            "web config " + WebTestDir + "/none.yml: cannot be read: No such file or directory");
}

TEST(BasicAuthTest, OnlyAKnownUserWithItsPasswordPasses) {
  const std::string alice = CheapBcrypt("alice's secret");
  const std::string bob = CheapBcrypt("bob's secret");
  const auto created = TBasicAuth::Create({{"alice", alice}, {"bob", bob}});
  ASSERT_TRUE(created) << created.Text();
  const auto& auth = *created;
  EXPECT_TRUE(auth->Check("alice", "alice's secret"));
  EXPECT_TRUE(auth->Check("bob", "bob's secret"));
  EXPECT_FALSE(auth->Check("alice", "bob's secret"));
  EXPECT_FALSE(auth->Check("alice", "alice's secre"));
  EXPECT_FALSE(auth->Check("alice", ""));
  EXPECT_FALSE(auth->Check("alice", nullptr));
  EXPECT_FALSE(auth->Check("carol", "alice's secret"));
  EXPECT_FALSE(auth->Check(nullptr, nullptr));
  // What bcrypt's other spellings and a hash of a cost that is not two digits make of it.
  struct TCase {
    std::string hash;
    bool bcrypt;
  } cases[] = {
      {alice, true},
      {"$2y" + alice.substr(3), true},
      {"$2a" + alice.substr(3), true},
      {"$2x" + alice.substr(3), false},
      {"$2b$4$" + alice.substr(7), false},
      {"$2b$32" + alice.substr(6), false},
      {alice.substr(0, 59), false},
      {alice + "x", false},
      {alice.substr(0, 59) + "!", false},
      {"", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CheckBcryptHash(c.hash).Ok(), c.bcrypt) << c.hash;
  }
}

}  // namespace
}  // namespace kelvarn
