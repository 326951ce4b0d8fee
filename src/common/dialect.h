#pragma once

namespace kelvarn {

// The form of the result document that the monitor expects. A fixed setting of the installation.
enum TDialect {
  dlXml,         // the EXE/XML document: <Prtg>, <Result>, <Error>
  dlStatistic,   // "Message." and "Statistic." lines
  dlContext,     // "ConText." lines
  dlNagios,      // a plugin's status line, performance data and exit code (Nagios, Icinga 2, ...)
  dlPrometheus,  // the Prometheus text exposition format
};

}  // namespace kelvarn
