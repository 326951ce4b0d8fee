#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/result.h"

// HTTP basic authentication against bcrypt hashes, as the Prometheus exporters' web
// configuration gives them (user name to hash). The hashing is the system's crypt (libxcrypt).
namespace kelvarn {

// Whether `hash` can be a user's password hash; when it cannot, the failure says why in words
// that quote nothing of it ("is no bcrypt hash (...)"). A hash is bcrypt's "$2a$", "$2b$" or
// "$2y$", a cost of 04 to 31, and 53 characters of salt and digest (60 in all), as crypt reads
// them.
TStatus CheckBcryptHash(const std::string& hash);

class TBasicAuth {
 public:
  // `users` maps each user name to its hash (each one CheckBcryptHash accepts). Fails when the
  // hash that stands in for unknown users cannot be made.
  static TResult<std::unique_ptr<TBasicAuth>> Create(std::map<std::string, std::string> users);

  // Whether `user` is known and `password` is its password. nullptr for either: the request
  // gave no credentials. Computes exactly one bcrypt hash whatever the outcome: an unknown or
  // missing user is checked against a hash of the users' highest cost made at start, so that
  // a wrong user takes as long as a wrong password. Safe to call from many threads at once.
  bool Check(const char* user, const char* password) const;

 private:
  TBasicAuth(std::map<std::string, std::string> users, std::string stand_in)
      : users_(std::move(users)), stand_in_(std::move(stand_in)) {}

  std::map<std::string, std::string> users_;
  std::string stand_in_;
};

}  // namespace kelvarn
