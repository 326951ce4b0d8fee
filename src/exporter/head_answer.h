#pragma once

#include <string>

#include "exporter/probe_service.h"

// HEAD requests, answered by the HTTP layer itself: a HEAD asks whether a page is there and what
// it holds, so it runs no scan and builds no page.
namespace kelvarn {

// The answer to HEAD of `path`: the status and content type GET would give, with no body.
// /probe is 200 with the exposition's content type whatever its query (a HEAD tells a health
// check or a proxy that the exporter is up, and must not start a scan of a controller); /metrics
// the same type, / HTML; another path 404 as GET answers it.
THttpAnswer HeadAnswer(const std::string& path);

}  // namespace kelvarn
