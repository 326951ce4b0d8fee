#include "exporter/http/basic_auth.h"

#include <crypt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvarn {
namespace {

constexpr std::size_t kBcryptHashLength = 60;

// The cost of a hash CheckBcryptHash accepted: the two digits after "$2x$".
int BcryptCost(const std::string& hash) { return (hash[4] - '0') * 10 + (hash[5] - '0'); }

// Hashes `password` with the salt and cost of `hash` and compares the result with it, in time
// that does not depend on where they differ. The work area is 32 KiB: on the heap, not on a
// connection thread's stack.
bool PasswordMatches(const char* password, const std::string& hash) {
  auto work = std::make_unique<crypt_data>();
  const char* hashed = crypt_rn(password, hash.c_str(), work.get(), sizeof *work);
  if (hashed == nullptr || std::strlen(hashed) != hash.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < hash.size(); ++i) difference |= hashed[i] ^ hash[i];
  return difference == 0;
}

}  // namespace

TStatus CheckBcryptHash(const std::string& hash) {
  const bool bcrypt_prefix = hash.size() > 7 && hash.compare(0, 2, "$2") == 0 &&
                             (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') &&
                             hash[3] == '$' && hash[6] == '$';
  if (!bcrypt_prefix) {
    return Failure("is no bcrypt hash (it must begin $2a$, $2b$ or $2y$ and the cost)");
  }
  const bool digits = hash[4] >= '0' && hash[4] <= '9' && hash[5] >= '0' && hash[5] <= '9';
  if (!digits || BcryptCost(hash) < 4 || BcryptCost(hash) > 31) {
    return Failure("is no bcrypt hash (its cost must be 04 to 31)");
  }
  if (hash.size() != kBcryptHashLength || crypt_checksalt(hash.c_str()) != CRYPT_SALT_OK) {
    return Failure("is no bcrypt hash (it must have 60 characters of bcrypt's alphabet)");
  }
  return {};
}

TResult<std::unique_ptr<TBasicAuth>> TBasicAuth::Create(std::map<std::string, std::string> users) {
  int cost = 4;
  for (const auto& [user, hash] : users) cost = std::max(cost, BcryptCost(hash));
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  crypt_data work{};
  const char* stand_in = nullptr;
  if (crypt_gensalt_rn("$2b$", cost, nullptr, 0, salt, sizeof salt) != nullptr) {
    stand_in = crypt_rn("no user has this password", salt, &work, sizeof work);
  }
  if (stand_in == nullptr || stand_in[0] == '*') {
    return Failure(std::string("cannot make a bcrypt hash: ") + std::strerror(errno));
  }
  return std::unique_ptr<TBasicAuth>(new TBasicAuth(std::move(users), stand_in));
}

bool TBasicAuth::Check(const char* user, const char* password) const {
  const auto found = user == nullptr ? users_.end() : users_.find(user);
  const bool known = found != users_.end();
  const bool matches =
      PasswordMatches(password == nullptr ? "" : password, known ? found->second : stand_in_);
  return known && matches;
}

}  // namespace kelvarn
