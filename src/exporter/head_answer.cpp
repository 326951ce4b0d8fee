#include "exporter/head_answer.h"

#include "output/exposition.h"

namespace kelvarn {

THttpAnswer HeadAnswer(const std::string& path) {
  if (path == "/probe" || path == "/metrics") return {200, kExpositionContentType, ""};
  if (path == "/") return {200, "text/html; charset=utf-8", ""};
  return {404, "text/plain; charset=utf-8", ""};
}

}  // namespace kelvarn
