#pragma once

#include <map>
#include <memory>
#include <string>

// HTTP basic authentication against bcrypt hashes, as the Prometheus exporters' web
// configuration gives them (user name to hash). The hashing is the system's crypt (libxcrypt).
namespace kelvarn {

// Why `hash` cannot be a user's password hash, in a sentence that quotes nothing of it; empty
// when it can. A hash is bcrypt's "$2a$", "$2b$" or "$2y$", a cost of 04 to 31, and 53 characters
// of salt and digest (60 in all), as crypt reads them.
std::string BcryptHashProblem(const std::string& hash);

class TBasicAuth {
 public:
  // `users` maps each user name to its hash (each one BcryptHashProblem accepts). nullptr, with
  // *error set, when the hash that stands in for unknown users cannot be made.
  static std::unique_ptr<TBasicAuth> Create(std::map<std::string, std::string> users,
                                            std::string* error);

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
