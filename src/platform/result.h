#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

// Failures as values, the one convention of the sensor's code: an operation that can fail returns
// a TResult, which holds either its value or a TFailure, the kind of failure (a small enum of the
// operation's own, for callers that act on the kind) and a sentence for the person who reads it.
// A failure a caller can expect is never thrown; only main decides the process's exit. The S7
// library keeps its C codes at its interface (plc's TS7Client hands them on as they are, and
// ErrorText turns any of them into its text), as the system keeps errno at its calls.
//
// It stands in the lowest layer so that every layer can return it, the platform's seam included.
namespace kelvarn {

// The kind of the failures of an operation that fails in one way only.
enum class TFault { Failed };

template <typename TKind = TFault>
struct TFailure {
  TKind Kind;
  std::string Text;  // a sentence for the answer, the log or the document
};

// The failure of an operation that fails in one way only.
inline TFailure<TFault> Failure(std::string text) { return {TFault::Failed, std::move(text)}; }

// A failure of the kind `kind`.
template <typename TKind>
TFailure<TKind> Failure(TKind kind, std::string text) {
  return {kind, std::move(text)};
}

template <typename T, typename TKind = TFault>
class [[nodiscard]] TResult {
 public:
  TResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  TResult(TFailure<TKind> failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // The value; only when Ok.
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // The failure; only when not Ok.
  const TFailure<TKind>& Failed() const { return std::get<1>(state_); }
  TKind Kind() const { return Failed().Kind; }
  const std::string& Text() const { return Failed().Text; }

 private:
  std::variant<T, TFailure<TKind>> state_;
};

// The result of an operation that gives no value: success (the default) or a failure.
template <typename TKind>
class [[nodiscard]] TResult<void, TKind> {
 public:
  TResult() = default;
  TResult(TFailure<TKind> failure) : failure_(std::move(failure)) {}

  bool Ok() const { return !failure_; }
  explicit operator bool() const { return Ok(); }

  const TFailure<TKind>& Failed() const { return *failure_; }
  TKind Kind() const { return failure_->Kind; }
  const std::string& Text() const { return failure_->Text; }

 private:
  std::optional<TFailure<TKind>> failure_;
};

using TStatus = TResult<void>;

}  // namespace kelvarn
